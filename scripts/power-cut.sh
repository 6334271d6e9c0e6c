#!/bin/sh
# SPDX-License-Identifier: MIT

# The long form of the power-cut checks: CUTS power cuts (default 1000)
# played out as the disk takes them, spread over the scenarios of
# tests/disk/ (drilling, drilling at speed, parameter and calibration
# saves, backup, clearing, upgrade), each at a file change chosen among
# those of its kinds with a seed of its own, each followed by the checks
# of what the cut left, a restart and drilling on. SEED (default: the
# time) chooses the cuts; the same SEED and CUTS give the same cuts.
# Prints a tally per scenario and kind of change; a cut that fails is
# named with its change and seed, and its working directory is kept in
# build/power-cuts/.
#   scripts/power-cut.sh [CUTS] [SEED]
set -eu
cd "$(dirname "$0")/.."
CUTS=${1:-1000}
SEED=${2:-$(date +%s)}
TEST="$(pwd)/build/test_disk"
[ -x "$TEST" ] || { echo "power-cut: build the tests first (scripts/test.sh)"; exit 2; }
KEEP="$(pwd)/build/power-cuts"
rm -rf "$KEEP"
echo "power-cut: $CUTS cuts, seed $SEED"
START=$(date +%s)
status=0
KVR_POWER_CUTS=$CUTS KVR_POWER_CUT_SEED=$SEED KVR_POWER_CUT_KEEP="$KEEP" JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)} \
  "$TEST" --gtest_filter='Scenarios/PowerCut.*' > "$KEEP.log" 2>&1 || status=$?
grep -E '^power cuts|^  [A-Za-z]|^[a-z].*, cut at change' "$KEEP.log" || true
awk -v seconds=$(($(date +%s) - START)) '
  /^  .* cuts, .* survived$/ { n = split($0, w, " "); cuts += w[n - 3]; survived += w[n - 1] }
  END { printf "power-cut: %d cuts made, %d survived, in %d s\n", cuts, survived, seconds }' "$KEEP.log"
[ "$status" -eq 0 ] || echo "power-cut: failed; the whole output is in $KEEP.log"
exit "$status"
