#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it on this desktop.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh || {
  echo "run.sh: the install step (scripts/install-deps.sh) failed; running it again is safe" >&2
  exit 1
}
cmake --preset default
cmake --build --preset default
exec ./build/default/app/kemro "$@"
