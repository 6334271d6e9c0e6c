#!/bin/sh
# SPDX-License-Identifier: MIT

# The long run of the monkey: EVENTS random keys, clicks, drags and held
# buttons (default 1000000) on the instrument drilling on the simulated
# rig, under AddressSanitizer and UndefinedBehaviorSanitizer, from SEED
# (default 1). With WORLD, that world of the seed alone is played again,
# every event on stderr as a line of a monkey script (the replay of a
# failure; EVENTS is then ignored).
#   scripts/monkey.sh [EVENTS] [SEED] [WORLD]
# The sanitizers' build is optimised (build-monkey), so that a million
# events take minutes rather than an hour; scripts/test.sh --sanitize runs
# the short form in its debug build.
set -eu
cd "$(dirname "$0")/.."
EVENTS=${1:-1000000}
SEED=${2:-1}
WORLD=${3:--1}
JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}
BUILD=build-monkey
scripts/bootstrap.sh
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKVR_WERROR=ON -DKVR_SANITIZE=ON -DKVR_BUILD_TESTS=ON \
  -DKVR_BUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD" -j "$JOBS" --target test_monkey
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cd "$BUILD"
KVR_MONKEY_EVENTS=$EVENTS KVR_MONKEY_SEED=$SEED KVR_MONKEY_WORLD=$WORLD \
  ./test_monkey --gtest_filter='Monkey.LongRun'
