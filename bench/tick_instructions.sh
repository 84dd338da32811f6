#!/usr/bin/env bash
# Instructions per tick of the window (bench/tick_bench under callgrind), with the screen
# still, with a band of it changing and with the whole copy changing, start-up left out
# (bench/instructions_each.sh).
#   bench/tick_instructions.sh build/default/bench/tick_bench
set -euo pipefail
. "$(dirname "$0")/instructions_each.sh"
for case in still band whole; do
  n=$(instructions_each "$1" ticks "$case")
  echo "$case screen: $n instructions per tick"
done
