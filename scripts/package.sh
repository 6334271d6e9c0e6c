#!/bin/sh
# SPDX-License-Identifier: MIT

# Builds the Debian package of the rig PC appliance with debhelper:
# build/kvr_<version>_<arch>.deb (and its debug symbols,
# build/kvr-dbgsym_<version>_<arch>.deb).
#
#   scripts/package.sh                 # version: the program's, then the commit's time
#   scripts/package.sh --version V    # another version (a newer build of the same tree)
#
# The source tree is left as it is: debhelper works in build/package/kvr, a
# tree of links to the sources with its own copy of debian/.
set -eu
cd "$(dirname "$0")/.."
ROOT=$(pwd)
scripts/bootstrap.sh

BASE=$(sed -n 's/^project(kvr VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
VERSION=""
if [ "${1:-}" = "--version" ]; then
  VERSION=${2:?"--version needs a value"}
elif [ -n "${1:-}" ]; then
  echo "usage: scripts/package.sh [--version VERSION]" >&2
  exit 2
fi
if [ -z "$VERSION" ]; then
  STAMP=$(TZ=UTC git log -1 --format=%cd --date=format-local:%Y%m%d%H%M%S 2>/dev/null || echo 0)
  VERSION="$BASE+$STAMP"
fi

STAGE="$ROOT/build/package/kvr"
mkdir -p "$STAGE"
for entry in CMakeLists.txt src tools docs; do
  ln -sfn "$ROOT/$entry" "$STAGE/$entry"
done
rm -rf "$STAGE/debian.new"
cp -r debian "$STAGE/debian.new"
{
  printf 'kvr (%s) bookworm; urgency=medium\n\n  * Built from the tree at %s.\n\n' "$VERSION" \
    "$(git rev-parse --short HEAD 2>/dev/null || echo unknown)"
  printf ' -- %s  %s\n\n' "$(sed -n 's/^Maintainer: //p' debian/control)" "$(date -R)"
  cat debian/changelog
} >"$STAGE/debian.new/changelog"
# debhelper keeps what it did in debian/ (a later build of the same tree
# goes on from there); only the sources of the package are taken anew.
mkdir -p "$STAGE/debian"
cp -r "$STAGE/debian.new/." "$STAGE/debian/"
rm -rf "$STAGE/debian.new"

cd "$STAGE"
dpkg-checkbuilddeps
ARCH=$(dpkg-architecture -qDEB_HOST_ARCH)
KVR_PACKAGE_DIR="$ROOT/build" DEB_BUILD_OPTIONS="parallel=${JOBS:-6}" debian/rules binary
echo "$ROOT/build/kvr_${VERSION}_${ARCH}.deb"
