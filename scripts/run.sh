#!/usr/bin/env bash
# Installs what building and running need, builds the program and starts it on this desktop.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh run || {
  echo "run.sh: the install step (scripts/install-deps.sh run) failed; running it again is safe" >&2
  exit 1
}
# The program alone: the tests and benchmarks, and what they need, come with scripts/test.sh.
cmake --preset run
cmake --build --preset run
exec ./build/run/app/kemro "$@"
