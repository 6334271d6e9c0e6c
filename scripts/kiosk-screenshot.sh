#!/bin/sh
# SPDX-License-Identifier: MIT

# The kiosk start as the service makes it: the instrument full screen in the
# compositor cage, on cage's headless output (no display, no GPU: wlroots'
# software renderer, the program's window through Mesa's software EGL),
# photographed with grim. Writes docs/screenshots/kiosk.png, or, with a DIR,
# DIR/kiosk.png (what the display shows) and DIR/framebuffer.png (the
# instrument's own picture of its screen, taken just before; the kiosk
# test compares the two).
#
#   scripts/kiosk-screenshot.sh [DIR] [PROGRAM]
#
# cage does not run as root: as root the kiosk runs as the user nobody.
set -eu
cd "$(dirname "$0")/.."
OUT=$(realpath -m "${1:-docs/screenshots}")
KEEP_FRAMEBUFFER=${1:+yes}
PROGRAM=${2:-}
if [ -z "$PROGRAM" ]; then
  scripts/bootstrap.sh
  cmake -S . -B build >/dev/null
  cmake --build build -j "${JOBS:-6}" --target kvr fonts >/dev/null
  PROGRAM=$(pwd)/build/kvr
fi
mkdir -p "$OUT"
WORK=$(mktemp -d /tmp/kvr-kiosk.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
mkdir "$WORK/data" "$WORK/xdg"
(cd "$WORK/data" && "$PROGRAM" --write-demo-setup >/dev/null)
cat >"$WORK/kiosk.sh" <<INSIDE
#!/bin/sh
# Inside the kiosk: the program as the service starts it (on the simulated
# rig and a virtual clock, so that it shows a drilling rig at once), and
# the photograph once it has drawn ten minutes of drilling.
"$PROGRAM" --workdir "$WORK/data" --fullscreen --clock virtual --start 2024-03-15T09:05:07 \\
  --script "$WORK/shot.txt" 2>"$WORK/kvr.err" &
waited=0
until [ -e "$WORK/framebuffer.png" ] || [ \$waited -ge 600 ]; do sleep 0.05; waited=\$((waited + 1)); done
sleep 0.5
grim "$WORK/kiosk.png"
kill -TERM \$!
wait \$!
INSIDE
echo "600 screenshot $WORK/framebuffer.png" >"$WORK/shot.txt"
chmod 755 "$WORK" "$WORK/kiosk.sh"
chmod 700 "$WORK/xdg"
AS=""
if [ "$(id -u)" -eq 0 ]; then
  chown -R nobody:nogroup "$WORK/data" "$WORK/xdg"
  chmod 777 "$WORK"
  AS="setpriv --reuid=nobody --regid=nogroup --clear-groups --"
fi
# shellcheck disable=SC2086
env -u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR="$WORK/xdg" WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 \
  WLR_RENDERER=pixman SDL_VIDEODRIVER=wayland SDL_RENDER_DRIVER=opengles2 \
  timeout 120 $AS cage -d -- "$WORK/kiosk.sh" >"$WORK/cage.log" 2>&1 || true
if [ ! -s "$WORK/kiosk.png" ] || [ ! -s "$WORK/framebuffer.png" ]; then
  cat "$WORK/cage.log" "$WORK/kvr.err" >&2 2>/dev/null || true
  echo "kiosk-screenshot: no photograph of the kiosk" >&2
  exit 1
fi
cp "$WORK/kiosk.png" "$OUT/"
if [ -n "$KEEP_FRAMEBUFFER" ]; then cp "$WORK/framebuffer.png" "$OUT/"; fi
echo "$OUT/kiosk.png"
