#!/bin/sh
# SPDX-License-Identifier: MIT

# Fuzzes the instrument's readers of outside bytes with libFuzzer, under
# AddressSanitizer and UndefinedBehaviorSanitizer (a clang build in
# build-fuzz/; the targets are in fuzz/, see docs/testing.md).
#
#   scripts/fuzz.sh                     every target for 3 s from its seeds alone (the short
#                                       run of scripts/test.sh; what it finds is not kept)
#   scripts/fuzz.sh TARGET SECONDS [ARG...]  one target; ARGs go to libFuzzer
#   scripts/fuzz.sh all SECONDS [ARG...]     every target in turn
#   scripts/fuzz.sh --list              the targets
#
# Each run starts from the seed corpus the build writes (build-fuzz/seeds/T)
# and keeps the inputs that reach new code in build-fuzz/corpus/T, so a
# later run goes on from there. An input that breaks a target is kept in
# build-fuzz/findings/T/ and the script fails; replay it with
#   build-fuzz/kvr_fuzz_T build-fuzz/findings/T/crash-…
set -eu
cd "$(dirname "$0")/.."
BUILD=build-fuzz
JOBS=$(nproc 2>/dev/null || echo 2)

scripts/bootstrap.sh
cmake -S . -B "$BUILD" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKVR_WERROR=ON \
  -DKVR_FUZZ=ON -DKVR_BUILD_TESTS=OFF -DKVR_BUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD" -j "$JOBS" >/dev/null

targets() {
  for f in fuzz/*_fuzz.cpp; do basename "$f" _fuzz.cpp; done
}

# Leaks of Debian's libraries that are not the instrument's (fontconfig's
# configuration parser) are not findings.
LSAN_OPTIONS="suppressions=$PWD/scripts/lsan-suppressions.txt${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export LSAN_OPTIONS

# The readers that take a path are handed the fuzzed bytes in files of a
# scratch directory: in memory where the machine offers it.
SCRATCH_BASE=/dev/shm
[ -d "$SCRATCH_BASE" ] && [ -w "$SCRATCH_BASE" ] || SCRATCH_BASE="$BUILD"
TMPDIR=$(mktemp -d "$SCRATCH_BASE/kvr-fuzz.XXXXXX")
export TMPDIR
trap 'rm -rf "$TMPDIR"' EXIT INT TERM

# run_target CORPUS_BASE TARGET SECONDS [ARG...]
run_target() {
  corpus=$1/$2
  t=$2
  seconds=$3
  shift 3
  [ -x "$BUILD/kvr_fuzz_$t" ] || { echo "fuzz: no target '$t' (scripts/fuzz.sh --list)"; return 2; }
  mkdir -p "$corpus" "$BUILD/findings/$t" "$BUILD/logs"
  log="$BUILD/logs/$t.log"
  if ! "$BUILD/kvr_fuzz_$t" -max_total_time="$seconds" -timeout=10 -close_fd_mask=1 -print_final_stats=1 \
    -artifact_prefix="$BUILD/findings/$t/" "$@" "$corpus" "$BUILD/seeds/$t" >"$log" 2>&1; then
    tail -n 40 "$log"
    echo "fuzz: $t: FAILED; the input is in $BUILD/findings/$t/, the log in $log"
    return 1
  fi
  runs=$(sed -n 's/^Done \([0-9]*\) runs in \([0-9]*\) second.*/\1 executions in \2 s/p' "$log")
  echo "fuzz: $t: ${runs:-?}, corpus $(ls "$corpus" | wc -l) inputs"
}

case "${1:-}" in
  "")
    status=0
    # A fresh corpus each time: the short run takes the same few seconds
    # however long the corpus of earlier long runs has grown.
    for t in $(targets); do run_target "$TMPDIR/corpus" "$t" 3 || status=1; done
    exit $status
    ;;
  --list)
    targets
    ;;
  all)
    [ $# -ge 2 ] || { echo "usage: scripts/fuzz.sh all SECONDS [ARG...]"; exit 2; }
    seconds=$2
    shift 2
    status=0
    for t in $(targets); do run_target "$BUILD/corpus" "$t" "$seconds" "$@" || status=1; done
    exit $status
    ;;
  *)
    [ $# -ge 2 ] || { echo "usage: scripts/fuzz.sh TARGET SECONDS [ARG...]"; exit 2; }
    t=$1
    seconds=$2
    shift 2
    run_target "$BUILD/corpus" "$t" "$seconds" "$@"
    ;;
esac
