#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: by default in the release build
# with warnings as errors, in the AddressSanitizer + UndefinedBehaviorSanitizer build, and,
# where MinGW-w64 and Wine are installed, in the Windows build (its tests under Wine).
#   scripts/test.sh            all of them
#   scripts/test.sh ci         one of them (presets: default, ci, asan, windows)
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh test || {
  echo "test.sh: the install step (scripts/install-deps.sh test) failed; running it again is safe" >&2
  exit 1
}

presets=("$@")
if [ ${#presets[@]} -eq 0 ]; then
  presets=(ci asan)
  if command -v x86_64-w64-mingw32-g++-posix >/dev/null && command -v wine >/dev/null; then
    presets+=(windows)
  else
    echo "test.sh: no MinGW-w64 or no Wine: the Windows build is left out"
  fi
fi
for preset in "${presets[@]}"; do
  echo "== $preset: configure, build, test"
  cmake --preset "$preset"
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done
