#!/bin/sh
# The long form of the memory check: the kvr program on the simulated rig
# for HOURS of virtual time (default 24) as fast as the machine runs it, at
# the normal pace of one hundredth of a second per poll pass, in a fresh
# demo directory. Prints the resident set about every second of wall time
# and fails when it grew by more than LIMIT_KB (default 1024) after the
# first tenth of the run.
#   scripts/soak.sh [HOURS] [LIMIT_KB]
set -eu
cd "$(dirname "$0")/.."
HOURS=${1:-24}
LIMIT_KB=${2:-1024}
KVR="$(pwd)/build/kvr"
[ -x "$KVR" ] || { echo "soak: build first (cmake --build build)"; exit 2; }
DIR=$(mktemp -d)
trap 'rm -rf "$DIR"' EXIT
cd "$DIR"
"$KVR" --write-demo-setup >/dev/null
SECONDS_VIRTUAL=$((HOURS * 3600))
echo "$SECONDS_VIRTUAL dump end.json" > soak.txt
echo "$SECONDS_VIRTUAL end" >> soak.txt
"$KVR" --display headless --clock virtual --rig drilling --script soak.txt >/dev/null &
PID=$!
START=$(date +%s)
: > rss.txt
while kill -0 "$PID" 2>/dev/null; do
  RSS=$(awk '/^VmRSS:/ {print $2}' "/proc/$PID/status" 2>/dev/null || true)
  [ -n "$RSS" ] && echo "$(($(date +%s) - START)) $RSS" >> rss.txt
  sleep 1
done
wait "$PID"
echo "wall s   resident kB"
cat rss.txt
awk -v limit="$LIMIT_KB" -v hours="$HOURS" '
  { t[NR] = $1; r[NR] = $2 }
  END {
    if (NR < 2) { print "soak: the run was too short to measure"; exit 0 }
    from = int(NR / 10) + 1; base = r[from]; top = base
    for (i = from; i <= NR; ++i) if (r[i] > top) top = r[i]
    printf "soak: %d h in %d s of wall time; resident %d kB after the first tenth, at most %d kB (+%d kB)\n",
           hours, t[NR], base, top, top - base
    if (top - base > limit) { print "soak: the resident set grew"; exit 1 }
  }' rss.txt
