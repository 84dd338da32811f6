#!/usr/bin/env bash
# Instructions per painting of the swatches' block (through the panels, or from the
# template) and per rendered readout (bench/swatch_bench under callgrind): the count for
# 3000 less the count for 1000, over 2000, so start-up drops out.
#   bench/swatch_instructions.sh build/default/bench/swatch_bench
set -euo pipefail
bench="$1"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
refs() {  # refs painted|template|readout TIMES
  valgrind --tool=callgrind --callgrind-out-file="$out/cg" "$bench" --times="$2" "$1" \
    >/dev/null 2>"$out/log"
  sed -n 's/.*I[[:space:]]*refs:[[:space:]]*//p' "$out/log" | tr -d ,
}
for case in painted template readout; do
  low=$(refs "$case" 1000)
  high=$(refs "$case" 3000)
  echo "$case: $(((high - low) / 2000)) instructions each"
done
