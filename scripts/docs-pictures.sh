#!/bin/sh
# SPDX-License-Identifier: MIT

# Makes the README's pictures of the whole-well log and of the live view:
# the demo well's last 100 m drawn by kvr-export as PNG, and the live page
# and the log page as the browser test sees them in headless chromium.
set -eu
cd "$(dirname "$0")/.."
cmake --build build -j "${JOBS:-6}" --target kvr kvr-export test_web_view >/dev/null
OUT=$PWD/docs/screenshots
DEMO=$(mktemp -d)
trap 'rm -rf "$DEMO"' EXIT
(cd "$DEMO" && "$OLDPWD/build/kvr" --write-demo-setup >/dev/null &&
  "$OLDPWD/build/kvr-export" --format png --from 1400 --well "KVR demo" --date 2024-03-15 -o "$OUT/well-log.png")
KVR_DOC_PICTURES="$OUT" build/test_web_view --gtest_filter='LiveViewInABrowser.FiguresLampsAndLogFollowTheDrillingInstrument' >/dev/null
ls -l "$OUT/well-log.png" "$OUT/live-view.png" "$OUT/live-log.png"
