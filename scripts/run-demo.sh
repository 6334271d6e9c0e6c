#!/bin/sh
# Builds the instrument and starts it on its embedded default: the emulated
# board driven by the rig simulator, in an SDL window (headless where no
# display exists). The working directory is demo/ in the project.
set -eu
cd "$(dirname "$0")/.."
scripts/bootstrap.sh
JOBS=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKVR_BUILD_TESTS=OFF -DKVR_BUILD_BENCH=OFF >/dev/null
cmake --build build -j "$JOBS" --target kvr
mkdir -p demo
cd demo
DISPLAY_KIND=sdl
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  DISPLAY_KIND=headless
  echo "No display found: running headless (stop it with Ctrl+C)."
fi
[ -f system.dat ] || ../build/kvr --write-demo-setup
exec ../build/kvr --display "$DISPLAY_KIND" --rig drilling "$@"
