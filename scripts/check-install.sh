#!/usr/bin/env bash
# Installs kemro into a throw-away prefix and checks what a desktop reads from it: the
# desktop entry, the AppStream metainfo and the hicolor icons.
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
check "desktop entry valid" desktop-file-validate "$prefix/$desktop"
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

if [ "$failed" -ne 0 ]; then
  echo "check-install: FAILED"
  exit 1
fi
echo "check-install: all checks passed"
