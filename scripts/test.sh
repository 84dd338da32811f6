#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: by default in the release build
# with warnings as errors and in the AddressSanitizer + UndefinedBehaviorSanitizer build.
#   scripts/test.sh            both builds
#   scripts/test.sh ci         one of them (presets: default, ci, asan)
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh test || {
  echo "test.sh: the install step (scripts/install-deps.sh test) failed; running it again is safe" >&2
  exit 1
}

presets=("$@")
[ ${#presets[@]} -gt 0 ] || presets=(ci asan)
for preset in "${presets[@]}"; do
  echo "== $preset: configure, build, test"
  cmake --preset "$preset"
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done
