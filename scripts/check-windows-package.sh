#!/usr/bin/env bash
# Makes the Windows package (cpack's zip) in a configured and built `windows` preset's build,
# and checks it: exactly kemro.exe, the licence and the README in one top folder; kemro.exe
# stripped, importing only Windows' own DLLs, with its resources; and, where Wine is
# installed, the packaged kemro.exe answering --version.
#   scripts/check-windows-package.sh [BUILD]      (default build/windows)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/windows}
version=$(sed -n 's/^project(kemro VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
top=kemro-$version-win64
zip=$build/$top.zip
rm -f "$zip"
(cd "$build" && cpack --config CPackConfig.cmake >cpack.log 2>&1) || {
  cat "$build/cpack.log" >&2
  echo "check-windows-package: cpack failed" >&2
  exit 1
}
[ -f "$zip" ] || {
  echo "check-windows-package: cpack made no $zip" >&2
  exit 1
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 - "$zip" "$work" "$top" <<'PY'
import sys, zipfile
path, out, top = sys.argv[1:]
with zipfile.ZipFile(path) as z:
    names = sorted(n for n in z.namelist() if not n.endswith("/"))
    want = sorted(f"{top}/{n}" for n in ("kemro.exe", "COPYING.txt", "README.txt"))
    if names != want:
        sys.exit(f"check-windows-package: the zip holds {names}, not {want}")
    z.extractall(out)
PY
exe=$work/$top/kemro.exe
if x86_64-w64-mingw32-objdump -h "$exe" | grep -q '\.debug_'; then
  echo "check-windows-package: the packaged kemro.exe is not stripped" >&2
  exit 1
fi
grep -q $'\r$' "$work/$top/README.txt" || {
  echo "check-windows-package: README.txt does not have Windows' line ends" >&2
  exit 1
}
bash tests/win32/check_imports.sh x86_64-w64-mingw32-objdump "$exe" >/dev/null
bash tests/win32/check_resources.sh x86_64-w64-mingw32-windres "$exe" "$version" >/dev/null
if command -v wine >/dev/null; then
  bash tests/win32/wine_env.sh run "$build/wine/console" wine "$exe" --version \
    >"$work/version" 2>&1 </dev/null
  got=$(tr -d '\r' <"$work/version")
  [ "$got" = "kemro $version" ] || {
    echo "check-windows-package: the packaged kemro.exe --version said '$got'" >&2
    exit 1
  }
fi
echo "check-windows-package: $zip ($(stat -c %s "$zip") bytes; kemro.exe $(stat -c %s "$exe") bytes) holds kemro.exe, COPYING.txt and README.txt"
