#!/bin/sh
# SPDX-License-Identifier: MIT

# Prints how scripts/run-demo.sh shows the instrument here: "sdl" when a
# display server answers, else "headless" with a line on stderr saying why.
# An X server at $DISPLAY must answer within a few seconds (a server that
# is gone, or one that takes the connection and never answers, is no
# display); a Wayland compositor is there when its socket is.
set -u
if [ -n "${DISPLAY:-}" ]; then
  if timeout 3 xdotool getdisplaygeometry >/dev/null 2>&1; then
    echo sdl
    exit 0
  fi
  why="The X display $DISPLAY does not answer"
else
  why="No display found"
fi
if [ -n "${WAYLAND_DISPLAY:-}" ]; then
  case $WAYLAND_DISPLAY in
    /*) socket=$WAYLAND_DISPLAY ;;
    *) socket=${XDG_RUNTIME_DIR:-/run/user/$(id -u)}/$WAYLAND_DISPLAY ;;
  esac
  if [ -S "$socket" ]; then
    echo sdl
    exit 0
  fi
  why="$why, and no Wayland compositor at $socket"
fi
echo "$why: running headless (stop it with Ctrl+C)." >&2
echo headless
