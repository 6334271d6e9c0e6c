#!/bin/sh
# SPDX-License-Identifier: MIT

# Installs the Debian packages the instrument and its tests need.
set -eu
PACKAGES="
adduser
build-essential
cage
chromium
clang
clang-format
cmake
debconf
debhelper
dpkg-dev
fonts-wqy-microhei
googletest
grim
libbenchmark-dev
libcap2-bin
libcairo2-dev
libclang-rt-dev
libegl-mesa0
libgl1-mesa-dri
libgles2
libgtest-dev
libmicrohttpd-dev
libmosquitto-dev
libpam-systemd
libpng-dev
libprotobuf-dev
libsdl2-dev
libssl-dev
libx11-dev
mosquitto
mosquitto-clients
lintian
man-db
nlohmann-json3-dev
nodejs
npm
openssl
pkg-config
poppler-utils
protobuf-compiler
python3-protobuf
strace
systemd
unifont
xdotool
xvfb
zlib1g-dev
"
# A package counts as present when it is installed or when an installed
# package provides it (a Node.js build that brings its own npm, say).
provided=$(dpkg-query -W -f='${db:Status-Abbrev} ${Provides}\n' 2>/dev/null | awk '$1 == "ii" { $1 = ""; print }' |
  tr ',' '\n' | sed 's/([^)]*)//g; s/ //g')
missing=""
for p in $PACKAGES; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" ||
    printf '%s\n' "$provided" | grep -qx "$p" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
# shellcheck disable=SC2086
$SUDO apt-get install -y -qq --no-install-recommends $missing
