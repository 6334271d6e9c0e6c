#!/bin/sh
# SPDX-License-Identifier: MIT

# Builds the instrument and its tools (kvr, kvr-prn, kvr-export,
# kvr-wits-listen and kvr-fleet-listen, all in build/) and starts it on its
# embedded default: the emulated board driven by the rig simulator, in an
# SDL window, or headless where no display server answers
# (scripts/demo-display.sh decides). The working directory is demo/ in the
# project; the instrument and the simulated rig both go on from where they
# were at the last run. The demo watches the alarms on its limits (--alarms
# on). Options are handed to kvr after the demo's own, so they win (--alarms
# off); --speed X alone (a
# watched demo X times faster than real time) brings the virtual clock it
# needs.
set -eu
cd "$(dirname "$0")/.."
scripts/bootstrap.sh
JOBS=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKVR_BUILD_TESTS=OFF -DKVR_BUILD_BENCH=OFF >/dev/null
cmake --build build -j "$JOBS" --target programs
DISPLAY_KIND=$(scripts/demo-display.sh)
mkdir -p demo
cd demo
CLOCK=""
case " $* " in
  *" --clock"*) ;;
  *" --speed"*) CLOCK="--clock virtual" ;;
esac
if [ -f system.dat ] && [ ! -f rigsim.dat ]; then
  echo "demo/ was made before the rig kept its state: the rig starts afresh at 1500 m." >&2
  echo "Remove demo/ for a rig that matches the instrument again." >&2
fi
[ -f system.dat ] || ../build/kvr --write-demo-setup
# The return-mud alarm limits (the row 返出泥浆报警限, its upper limit at byte
# 180 of system.dat) of a demo/ made before the demo had alarm limits are
# the built-in 90 % and 80 %, which the rig's 62 % would keep in alarm.
ALARMS="--alarms on"
if [ "$(od -An -tf4 -j180 -N4 system.dat | tr -d ' ')" = "90" ]; then
  ALARMS=""
  echo "demo/ was made before the demo had alarm limits: the alarms stay off." >&2
  echo "Remove demo/ for a demo that watches them." >&2
fi
# shellcheck disable=SC2086
exec ../build/kvr --display "$DISPLAY_KIND" --rig drilling $ALARMS $CLOCK "$@"
