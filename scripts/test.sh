#!/bin/sh
# SPDX-License-Identifier: MIT

# Builds the instrument and runs every test. With --sanitize the tests are
# built and run under AddressSanitizer and UndefinedBehaviorSanitizer.
set -eu
cd "$(dirname "$0")/.."
scripts/bootstrap.sh
JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}
if [ "${1:-}" = "--sanitize" ]; then
  BUILD=build-asan
  cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Debug -DKVR_WERROR=ON -DKVR_SANITIZE=ON -DKVR_BUILD_TESTS=ON -DKVR_BUILD_BENCH=OFF >/dev/null
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  # Leaks of Debian's libraries are suppressed without a word: LeakSanitizer's
  # summary of them would end up on the standard error the tests read.
  export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan-suppressions.txt:print_suppressions=0"
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
else
  BUILD=build
  # The sources keep one layout (.clang-format).
  find src tests bench tools fuzz -name '*.cpp' -o -name '*.h' | xargs clang-format --dry-run --Werror
  # Tests and benchmarks named: scripts/run-demo.sh builds in the same tree without them.
  cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKVR_WERROR=ON -DKVR_BUILD_TESTS=ON -DKVR_BUILD_BENCH=ON >/dev/null
fi
cmake --build "$BUILD" -j "$JOBS"
ctest --test-dir "$BUILD" --output-on-failure -j "$JOBS"
# The Debian package installed, run as the service runs it, upgraded and
# purged on this machine (root, or through sudo).
if [ "${1:-}" != "--sanitize" ]; then
  scripts/appliance-test.sh
fi
# A short run of every fuzz target (clang, libFuzzer, both sanitizers).
if [ "${1:-}" != "--sanitize" ] && command -v clang++ >/dev/null 2>&1; then
  scripts/fuzz.sh
fi
