#!/bin/sh
# Installs the Debian packages the instrument and its tests need.
set -eu
PACKAGES="
build-essential
clang
clang-format
cmake
googletest
libbenchmark-dev
libclang-rt-dev
libgtest-dev
libpng-dev
libsdl2-dev
nlohmann-json3-dev
pkg-config
unifont
"
missing=""
for p in $PACKAGES; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
# shellcheck disable=SC2086
$SUDO apt-get install -y -qq --no-install-recommends $missing
