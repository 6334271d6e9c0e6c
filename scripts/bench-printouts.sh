#!/bin/sh
# SPDX-License-Identifier: MIT

# kvr-prn's drawing against the drawing it replaced, side by side on the
# same spool: builds kvr-prn of commit e72d2e6 (the last with the old
# drawing) from that commit's tree, unpacked under build/old-kvr-prn/, then
# runs kvr_bench_printouts with it.
#
#   scripts/bench-printouts.sh [COMMIT]
set -eu
cd "$(dirname "$0")/.."
OLD=${1:-e72d2e6}
BASE=build/old-kvr-prn
JOBS=${JOBS:-6}
if [ ! -x "$BASE/build/kvr-prn" ]; then
  rm -rf "$BASE/src"
  mkdir -p "$BASE/src"
  git archive "$OLD" | tar -x -C "$BASE/src"
  cmake -S "$BASE/src" -B "$BASE/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKVR_BUILD_TESTS=OFF \
    -DKVR_BUILD_BENCH=OFF >/dev/null
  cmake --build "$BASE/build" -j "$JOBS" --target kvr-prn >/dev/null
fi
cmake --build build -j "$JOBS" --target kvr_bench_printouts kvr-prn >/dev/null
KVR_OLD_KVR_PRN="$PWD/$BASE/build/kvr-prn" build/kvr_bench_printouts
