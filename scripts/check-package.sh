#!/usr/bin/env bash
# Builds the Debian package from a configured and built tree, checks it with this release's
# lintian, installs it, and runs the black-box test on the installed /usr/bin/kemro, once
# with the X11 presenter showing the copy, swatches and readouts and once with Qt painting
# them (KEMRO_PRESENT=toolkit).
# Then the tree's tests of the program on headless GNOME against the installed one: with
# its desktop entry installed, the portal knows it by the entry's id.
#   scripts/check-package.sh [BUILD]     (default build/ci)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/ci}

rm -f "$build"/kemro_*.deb
(cd "$build" && cpack --config CPackConfig.cmake)
deb=$(ls "$build"/kemro_*.deb)
dpkg-deb --field "$deb" Depends | sed 's/^/check-package: Depends: /'
lintian --fail-on error,warning --info --pedantic "$deb"
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q "$PWD/$deb"
bash tests/e2e/run.sh /usr/bin/kemro
echo "check-package: the black-box test again, with Qt painting everything"
KEMRO_PRESENT=toolkit bash tests/e2e/run.sh /usr/bin/kemro
echo "check-package: the program's tests on headless GNOME, against the installed kemro"
KEMRO_TEST_PROGRAM=/usr/bin/kemro ctest --test-dir "$build" -R '^Portal\.Program' \
    --output-on-failure
