#!/usr/bin/env bash
# Instructions per tick of the window (bench/tick_bench under callgrind), with the screen
# still, with a band of it changing and with the whole copy changing: the count for 3000 ticks less the count for 1000,
# over 2000, so start-up drops out. Repeats exactly for the same binary.
#   bench/tick_instructions.sh build/default/bench/tick_bench
set -euo pipefail
bench="$1"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
refs() {  # refs still|band|whole TICKS
  valgrind --tool=callgrind --callgrind-out-file="$out/cg" "$bench" --ticks="$2" "$1" \
    >/dev/null 2>"$out/log"
  sed -n 's/.*I[[:space:]]*refs:[[:space:]]*//p' "$out/log" | tr -d ,
}
for case in still band whole; do
  low=$(refs "$case" 1000)
  high=$(refs "$case" 3000)
  echo "$case screen: $(((high - low) / 2000)) instructions per tick"
done
