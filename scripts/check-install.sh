#!/usr/bin/env bash
# Installs kemro into a throw-away prefix and checks what a desktop reads from it: the
# desktop entry, the AppStream metainfo and the hicolor icons; and the copyright,
# changelog and manual page a Debian package carries.
#
#   scripts/check-install.sh [BUILD_DIR]
#
# BUILD_DIR (default build/check-install) is configured if it is not already, then built.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$repo/build/check-install}
app_id=io.github.kemro.Kemro

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build"

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

failed=0
check() {  # check NAME COMMAND...: runs the command, prints PASS or FAIL with its output
  local name=$1 out
  shift
  if out=$("$@" 2>&1); then
    echo "PASS $name"
  else
    echo "FAIL $name"
    printf '%s\n' "$out" | sed 's/^/    /'
    failed=1
  fi
}

has_file() { [ -f "$prefix/$1" ] || { echo "missing: $1"; return 1; }; }

png_size() {  # png_size FILE WxH: the PNG's header names that size
  file -b "$1" | grep -q "PNG image data, ${2/x/ x }," || { file -b "$1"; return 1; }
}

desktop=share/applications/$app_id.desktop
metainfo=share/metainfo/$app_id.metainfo.xml
check "desktop entry installed" has_file "$desktop"
# Hints too (two main categories put the entry in two menus), not just errors.
desktop_entry_clean() {
  local out
  out=$(desktop-file-validate "$1" 2>&1) && [ -z "$out" ] || { echo "$out"; return 1; }
}
check "desktop entry valid, without hints" desktop_entry_clean "$prefix/$desktop"
check "desktop entry starts kemro from the PATH" grep -qx 'Exec=kemro' "$prefix/$desktop"
check "metainfo installed" has_file "$metainfo"
check "metainfo valid" appstreamcli validate --no-net "$prefix/$metainfo"
for size in 16 32; do
  png=share/icons/hicolor/${size}x${size}/apps/$app_id.png
  check "icon ${size}x${size} installed" has_file "$png"
  [ -f "$prefix/$png" ] && check "icon ${size}x${size} is ${size} pixels square" \
    png_size "$prefix/$png" "${size}x${size}"
done
check "scalable icon installed" has_file "share/icons/hicolor/scalable/apps/$app_id.svg"
check "executable installed" test -x "$prefix/bin/kemro"
# Installed under a system prefix the program finds its libraries where the loader looks
# anyway; a RUNPATH would only add places to load them from.
no_runpath() { ! readelf -d "$1" | grep -E '\((RUNPATH|RPATH)\)'; }
[ -x "$prefix/bin/kemro" ] && check "installed executable has no RUNPATH" no_runpath "$prefix/bin/kemro"

# What Debian wants beside the program: the copyright, the changelog and the manual page,
# each compressed file with gzip -9n (no name or time stamp in the header).
gzip_9n() {  # gzip_9n FILE
  local info
  info=$(file -b "$1")
  grep -q 'gzip compressed data' <<<"$info" && grep -q 'max compression' <<<"$info" &&
    ! grep -qE 'was "|last modified' <<<"$info" || { echo "$info"; return 1; }
}
man_page_clean() {  # man_page_clean FILE: man(1) formats it without a warning
  local warnings
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 "$1" 2>&1 >/dev/null)
  [ -z "$warnings" ] || { echo "$warnings"; return 1; }
}
doc=share/doc/kemro
check "copyright installed" has_file "$doc/copyright"
check "copyright is in the machine-readable format" \
  grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
  "$prefix/$doc/copyright"
check "changelog.gz installed" has_file "$doc/changelog.gz"
[ -f "$prefix/$doc/changelog.gz" ] && check "changelog.gz compressed with gzip -9n" \
  gzip_9n "$prefix/$doc/changelog.gz"
check "manual page installed" has_file share/man/man1/kemro.1.gz
if [ -f "$prefix/share/man/man1/kemro.1.gz" ]; then
  check "manual page compressed with gzip -9n" gzip_9n "$prefix/share/man/man1/kemro.1.gz"
  check "manual page formats without warnings" man_page_clean "$prefix/share/man/man1/kemro.1.gz"
fi

if [ "$failed" -ne 0 ]; then
  echo "check-install: FAILED"
  exit 1
fi
echo "check-install: all checks passed"
