#!/usr/bin/env bash
# Instructions per painting of the swatches' block (through the panels, or from the
# template) and per rendered readout (bench/swatch_bench under callgrind), start-up left
# out (bench/instructions_each.sh).
#   bench/swatch_instructions.sh build/default/bench/swatch_bench
set -euo pipefail
. "$(dirname "$0")/instructions_each.sh"
for case in painted template readout; do
  n=$(instructions_each "$1" times "$case")
  echo "$case: $n instructions each"
done
