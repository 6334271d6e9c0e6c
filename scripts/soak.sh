#!/bin/sh
# SPDX-License-Identifier: MIT

# The long soak: the kvr program drilling on the simulated rig for HOURS of
# virtual time (default 168: seven days) as fast as the machine runs it, at
# the normal pace of a hundredth of a second per poll pass, with automatic
# printing on, in a fresh demo directory. It is watched from outside and
# fails when
#   - the resident set grew by more than LIMIT_KB (default 1024) after the
#     program started drilling,
#   - the hole depth differs from the rig's (the `truth` script command) at
#     any hourly look by more than the instrument's way of measuring allows,
#   - a 0.1 m step drilled has no history record, or a record lies beyond,
#   - a metre drilled has no drilling report in printer.prn with its own
#     hole depth and drilling time (read back from the printer stream).
# It prints the figures: wall time, resident set at the start, at the end
# and after each day, the largest depth difference, records and reports.
# The same check runs in the test suite over a few hours.
#   scripts/soak.sh [HOURS] [LIMIT_KB]
set -eu
cd "$(dirname "$0")/.."
HOURS=${1:-168}
LIMIT_KB=${2:-1024}
JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}
scripts/bootstrap.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKVR_WERROR=ON -DKVR_BUILD_TESTS=ON >/dev/null
cmake --build build -j "$JOBS" --target kvr test_scenarios >/dev/null
KVR_SOAK_HOURS=$HOURS KVR_SOAK_LIMIT_KB=$LIMIT_KB exec build/test_scenarios --gtest_filter='Soak.*'
