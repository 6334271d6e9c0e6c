#!/bin/sh
# SPDX-License-Identifier: MIT

# The rig PC appliance end to end, as an installer meets it: builds the
# package (scripts/package.sh), lints it, installs it with dpkg, checks the
# account, the files and their owners, the manual pages and the service
# unit, runs the installed program as the service would (as kvr, in
# /var/lib/kvr, with the service's capability) for a simulated hour of
# drilling ended by SIGTERM and compares its files with a right-button
# end, upgrades it from the medium, then to a newer package, removes and
# purges it. It installs a real package, so it needs root (sudo is used
# when not root); it puts the machine back as it found it, so it can run
# again.
set -eu
cd "$(dirname "$0")/.."
if [ "$(id -u)" -ne 0 ]; then
  exec sudo -E "$0" "$@"
fi
export DEBIAN_FRONTEND=noninteractive

# Another run on this machine waits for this one.
exec 9>/run/lock/kvr-appliance-test.lock
flock 9

DATA=/var/lib/kvr
UNIT=/lib/systemd/system/kvr.service
MARK=$DATA/.kvr-appliance-test
WORK=$(mktemp -d /tmp/kvr-appliance.XXXXXX)
chmod 755 "$WORK"

say() { printf 'appliance: %s\n' "$*"; }
fail() {
  printf 'appliance: FAILED: %s\n' "$*" >&2
  exit 1
}

# dpkg, waiting for the package database while another installation holds it.
dpkg_waiting() {
  tries=0
  until dpkg "$@" >"$WORK/dpkg.out" 2>&1; do
    if grep -q 'lock' "$WORK/dpkg.out" && [ "$tries" -lt 180 ]; then
      tries=$((tries + 1))
      sleep 5
      continue
    fi
    cat "$WORK/dpkg.out" >&2
    return 1
  done
  cat "$WORK/dpkg.out"
}

clean_up() {
  if dpkg-query -W -f='${Status}' kvr 2>/dev/null | grep -q 'installed\|config-files'; then
    echo "kvr kvr/purge_data boolean true" | debconf-set-selections
    dpkg_waiting --purge kvr >/dev/null || true
  fi
  if id kvr >/dev/null 2>&1; then deluser --quiet kvr >/dev/null 2>&1 || userdel kvr; fi
  if getent group kvr >/dev/null; then delgroup --quiet kvr >/dev/null 2>&1 || groupdel kvr; fi
  rm -rf "$DATA" /etc/kvr
}

# Only what an earlier run of this test left is taken away.
if dpkg-query -W -f='${Status}' kvr 2>/dev/null | grep -q 'installed\|config-files' || [ -e "$DATA" ]; then
  [ -e "$MARK" ] || fail "kvr is installed on this machine (or $DATA exists): not touching it"
  clean_up
fi
trap 'clean_up; rm -rf "$WORK"' EXIT

# --- The package -------------------------------------------------------------
say "building the package"
scripts/package.sh >"$WORK/package.log" 2>&1 || { tail -30 "$WORK/package.log"; fail "scripts/package.sh"; }
DEB=$(tail -1 "$WORK/package.log")
VERSION=$(dpkg-deb -f "$DEB" Version)
scripts/package.sh --version "$VERSION+1" >"$WORK/package2.log" 2>&1 || { tail -30 "$WORK/package2.log"; fail "the newer build"; }
NEWER=$(tail -1 "$WORK/package2.log")
say "$(basename "$DEB"): $(stat -c %s "$DEB") bytes"
# (lintian's own remark about running as root goes to stderr.)
lintian --fail-on error --display-info "$DEB" >"$WORK/lintian.out" 2>"$WORK/lintian.err" ||
  { cat "$WORK/lintian.out" "$WORK/lintian.err"; fail "lintian"; }
say "lintian: $(grep -c . "$WORK/lintian.out" || true) lines"
sed 's/^/  /' "$WORK/lintian.out"

# --- Installed ---------------------------------------------------------------
say "dpkg -i $(basename "$DEB")"
dpkg_waiting -i "$DEB" >/dev/null
touch "$MARK"
installed=$(kvr --version)
case "$installed" in kvr\ 2.01*) ;; *) fail "kvr --version says '$installed'" ;; esac
say "installed: $installed"

for g in kvr lp dialout audio; do
  id -nG kvr | tr ' ' '\n' | grep -qx "$g" || fail "kvr is not in group $g"
done
[ "$(stat -c '%U:%G %a' /etc/kvr/kvr.conf)" = "kvr:kvr 600" ] || fail "/etc/kvr/kvr.conf: $(stat -c '%U:%G %a' /etc/kvr/kvr.conf)"
[ "$(stat -c '%U:%G' "$DATA")" = "kvr:kvr" ] || fail "$DATA belongs to $(stat -c '%U:%G' "$DATA")"
cmp -s /usr/bin/kvr "$DATA/program/kvr" || fail "$DATA/program/kvr is not the package's program"
[ "$(stat -c '%U %a' "$DATA/program/kvr")" = "kvr 755" ] || fail "$DATA/program/kvr: $(stat -c '%U %a' "$DATA/program/kvr")"
[ -f /usr/share/kvr/HZK16J ] || fail "no font"
# The programs, as the build makes them: src/app/NAME_main.cpp is the entry
# of the program NAME (underscores spelled as dashes). The package holds
# each of them, stripped, with its manual page, and no other program.
PROGRAMS=$(for main in src/app/*_main.cpp; do basename "$main" _main.cpp | tr _ -; done | sort | tr '\n' ' ')
PACKAGED=$(dpkg -L kvr | sed -n 's|^/usr/bin/||p' | sort | tr '\n' ' ')
[ "$PACKAGED" = "$PROGRAMS" ] || fail "the package's programs are $PACKAGED, not $PROGRAMS"
PAGES=/usr/share/man/man5/kvr.conf.5.gz
for p in $PROGRAMS; do
  ! readelf -S "/usr/bin/$p" | grep -q '\.symtab' || fail "/usr/bin/$p is not stripped"
  version=$("/usr/bin/$p" --version)
  case "$version" in "$p 2.01"*) ;; *) fail "$p --version says '$version'" ;; esac
  PAGES="$PAGES /usr/share/man/man1/$p.1.gz"
done
say "programs: ${PROGRAMS}stripped, each answering --version"

# The window opens SDL itself, which dpkg-shlibdeps cannot see: the package
# depends on the package that holds the library the program opens, and the
# installed program opens its window with it (SDL's dummy video driver).
SDL_SONAME=$(grep -ao 'libSDL2-[0-9.]*\.so\.[0-9]*' /usr/bin/kvr | head -1)
SDL_HOLDER=$(dpkg -S "$SDL_SONAME" 2>/dev/null | sed -n 's/^\([^:]*\):.*/\1/p' | head -1)
[ -n "$SDL_HOLDER" ] || fail "no package holds '$SDL_SONAME', the library the window opens"
dpkg-deb -f "$DEB" Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//' | grep -qx "$SDL_HOLDER" ||
  fail "the package does not depend on $SDL_HOLDER, which holds $SDL_SONAME"
WINDOW=$WORK/window
mkdir "$WINDOW"
echo "0 end" >"$WINDOW/end.txt"
(cd "$WINDOW" && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy kvr --display sdl --clock virtual --rig none \
  --script end.txt >/dev/null 2>"$WINDOW/err") || { cat "$WINDOW/err"; fail "the installed program's window"; }
say "window: the program opens $SDL_SONAME of $SDL_HOLDER, a dependency of the package"

pages=0
for page in $PAGES; do
  [ -f "$page" ] || fail "no manual page $page"
  LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 "$page" >/dev/null 2>"$WORK/man.err" || fail "man -l $page"
  [ ! -s "$WORK/man.err" ] || { cat "$WORK/man.err"; fail "man -l $page warns"; }
  pages=$((pages + 1))
done
say "man -l: $pages pages, no warnings"

systemd-analyze verify "$UNIT" >"$WORK/verify.out" 2>&1 || { cat "$WORK/verify.out"; fail "systemd-analyze verify"; }
[ ! -s "$WORK/verify.out" ] || { cat "$WORK/verify.out"; fail "systemd-analyze verify says something"; }
say "systemd-analyze verify $UNIT: accepted"

# --- The program as the service runs it ---------------------------------------
# The unit's account, directory, capability and command line, taken from the
# unit itself; the test's own options follow (the last of an option wins).
unit_value() { sed -n "s/^$1=//p" "$UNIT" | tail -1; }
USER_NAME=$(unit_value User)
WORKDIR=$(unit_value WorkingDirectory)
CAP=$(unit_value AmbientCapabilities | tr '[:upper:]' '[:lower:]' | sed 's/^cap_//')
PROGRAM_LINE=$(unit_value ExecStart | sed 's/.* -- //')
if [ "$USER_NAME" != kvr ] || [ "$WORKDIR" != "$DATA" ] || [ "$CAP" != sys_rawio ]; then
  fail "the unit runs $USER_NAME in $WORKDIR with $CAP"
fi
as_service() {
  # shellcheck disable=SC2086
  (cd "$WORKDIR" && exec setpriv --reuid="$USER_NAME" --regid="$USER_NAME" --init-groups \
    --inh-caps=+"$CAP" --ambient-caps=+"$CAP" --bounding-set=-all,+"$CAP" -- $PROGRAM_LINE "$@")
}
TEST_OPTIONS="--display headless --clock virtual --start 2024-03-15T09:05:07 --board sim --rig drilling"
RUN=$WORK/run
install -d -o kvr -g kvr "$RUN"

# shellcheck disable=SC2086
as_service --write-demo-setup >/dev/null
SEED=$WORK/seed
mkdir "$SEED"
find "$DATA" -maxdepth 1 -type f ! -name '.*' -exec cp -p {} "$SEED/" \;

# Back to the files of the set-up, each written over in place (the step
# journal names the history files by their identity).
restore_seed() {
  find "$DATA" -maxdepth 1 -type f ! -name '.*' | while read -r f; do
    [ -e "$SEED/$(basename "$f")" ] || rm -f "$f"
  done
  for f in "$SEED"/*; do cp "$f" "$DATA/$(basename "$f")"; done
}
same_files() {
  for f in "$1"/*; do cmp -s "$f" "$2/$(basename "$f")" || fail "$(basename "$f") differs"; done
  [ "$(find "$1" -type f | wc -l)" = "$(find "$2" -type f | wc -l)" ] || fail "not the same files in $1 and $2"
}

printf '3600 dump %s/hour.json\n' "$RUN" >"$RUN/hour.txt"
# shellcheck disable=SC2086
as_service $TEST_OPTIONS --script "$RUN/hour.txt" >"$RUN/signalled.out" 2>"$RUN/signalled.err" &
pid=$!
waited=0
until [ -e "$RUN/hour.json" ]; do
  sleep 0.05
  waited=$((waited + 1))
  [ "$waited" -lt 2400 ] || fail "no simulated hour in two minutes"
done
program=$(pgrep -P "$pid" -x kvr || echo "$pid")
[ "$(stat -c %U /proc/"$program")" = kvr ] || fail "the program does not run as kvr"
capeff=$(sed -n 's/^CapEff:\t//p' /proc/"$program"/status)
[ $((0x$capeff >> 17 & 1)) = 1 ] || fail "no CAP_SYS_RAWIO in the running program (CapEff $capeff)"
start=$(date +%s%N)
kill -TERM "$program"
status=0
wait "$pid" || status=$?
took_ms=$((($(date +%s%N) - start) / 1000000))
[ "$status" = 0 ] || { cat "$RUN/signalled.err"; fail "exit status $status after SIGTERM"; }
stopped=$(sed -n 's/^kvr: SIGTERM: orderly stop at \([0-9.]*\) s$/\1/p' "$RUN/signalled.err")
[ -n "$stopped" ] || { cat "$RUN/signalled.err"; fail "no orderly stop told"; }
say "SIGTERM after a simulated hour: stopped at $stopped s of the clock, exit 0 in $took_ms ms, as kvr with CapEff $capeff"
mkdir "$WORK/signalled"
find "$DATA" -maxdepth 1 -type f ! -name '.*' -exec cp {} "$WORK/signalled/" \;

restore_seed
press=$(echo "$stopped" | awk '{ printf "%.2f", $1 - 0.01 }')
{
  cat "$RUN/hour.txt"
  echo "$press press 320 240 right"
} >"$RUN/right.txt"
# shellcheck disable=SC2086
as_service $TEST_OPTIONS --script "$RUN/right.txt" >/dev/null 2>"$RUN/right.err" || { cat "$RUN/right.err"; fail "the right-button run"; }
mkdir "$WORK/right"
find "$DATA" -maxdepth 1 -type f ! -name '.*' -exec cp {} "$WORK/right/" \;
same_files "$WORK/signalled" "$WORK/right"
say "the files equal a right-button end at $press s: $(cd "$WORK/right" && echo *)"

# --- An upgrade from the medium -----------------------------------------------
# A newer program on drive a: (the data directory's "a"): the installed
# program with bytes of its own after its end, still a whole program.
install -d -o kvr -g kvr "$DATA/a"
cp /usr/bin/kvr "$DATA/a/kvr.exe"
printf 'medium build\n' >>"$DATA/a/kvr.exe"
chown kvr:kvr "$DATA/a/kvr.exe"
printf '1 key 5\n2 key Enter\n3 key Enter\n4 key Enter\n5 dump %s/upgraded.json\n6 end\n' "$RUN" >"$RUN/upgrade.txt"
# shellcheck disable=SC2086
as_service $TEST_OPTIONS --script "$RUN/upgrade.txt" >/dev/null 2>"$RUN/upgrade.err" || { cat "$RUN/upgrade.err"; fail "the upgrade run"; }
cmp -s "$DATA/a/kvr.exe" "$DATA/program/kvr" || fail "the medium's program is not in place"
[ "$(stat -c '%U %a' "$DATA/program/kvr")" = "kvr 755" ] || fail "upgraded program: $(stat -c '%U %a' "$DATA/program/kvr")"
dpkg --verify kvr >"$WORK/verify.dpkg" 2>&1 || true
[ ! -s "$WORK/verify.dpkg" ] || { cat "$WORK/verify.dpkg"; fail "a file of the package changed"; }
# The next start (after a reboot) runs the medium's program, with the port capability.
printf '2 end\n' >"$RUN/again.txt"
# shellcheck disable=SC2086
as_service $TEST_OPTIONS --script "$RUN/again.txt" >/dev/null 2>"$RUN/again.err" || { cat "$RUN/again.err"; fail "the upgraded program"; }
say "upgrade from the medium: $DATA/program/kvr replaced, no file of the package changed (dpkg --verify), the next start runs it"

# --- A newer package ------------------------------------------------------------
echo "# kept across upgrades" >>/etc/kvr/kvr.conf
cp "$DATA/hsdata.dat" "$WORK/hsdata.before"
say "dpkg -i $(basename "$NEWER")"
dpkg_waiting -i "$NEWER" >"$WORK/upgrade.out"
grep -q 'is replaced by the package' "$WORK/upgrade.out" || { cat "$WORK/upgrade.out"; fail "the upgrade did not say it replaced the medium's program"; }
cmp -s /usr/bin/kvr "$DATA/program/kvr" || fail "the newer package's program is not in place"
cmp -s "$WORK/hsdata.before" "$DATA/hsdata.dat" || fail "the history changed across the upgrade"
grep -q '^# kept across upgrades' /etc/kvr/kvr.conf || fail "the settings changed across the upgrade"
[ "$(stat -c '%U:%G %a' /etc/kvr/kvr.conf)" = "kvr:kvr 600" ] || fail "/etc/kvr/kvr.conf after the upgrade"
[ "$(dpkg-query -W -f='${Version}' kvr)" = "$VERSION+1" ] || fail "not upgraded"
say "upgraded to $VERSION+1: the package's program back in place, data and settings kept"

# --- Removal and purge -------------------------------------------------------------
dpkg_waiting --remove kvr >/dev/null
if [ -e /usr/bin/kvr ] || [ -e "$DATA/program" ]; then fail "programs left after removal"; fi
if [ ! -e "$DATA/hsdata.dat" ] || [ ! -e /etc/kvr/kvr.conf ]; then fail "data or settings gone at removal"; fi
dpkg_waiting --purge kvr >"$WORK/purge.out"
[ ! -e /etc/kvr/kvr.conf ] || fail "settings left after purge"
[ -e "$DATA/hsdata.dat" ] || fail "the well's data gone at purge, unasked"
grep -q "data are kept in $DATA" "$WORK/purge.out" || { cat "$WORK/purge.out"; fail "purge did not say the data are kept"; }
say "removed and purged: the well's data kept in $DATA"

# Asked for (debconf), purge takes the data as well.
dpkg_waiting -i "$DEB" >/dev/null
echo "kvr kvr/purge_data boolean true" | debconf-set-selections
dpkg_waiting --purge kvr >/dev/null
[ ! -e "$DATA" ] || fail "$DATA left after a purge that asked for it"
say "purged with kvr/purge_data true: $DATA removed"
say "passed"
