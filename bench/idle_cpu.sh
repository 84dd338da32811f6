#!/usr/bin/env bash
# What leaving the program running costs: CPU time of the program and of the X server over
# a stretch of sampling at the default 100 ms interval, on an Xvfb of its own.
#   bench/idle_cpu.sh [path/to/kemro] [seconds]
set -euo pipefail
kemro=${1:-build/default/app/kemro}
seconds=${2:-10}
ticks=$(getconf CLK_TCK)

exec {fd}<> <(:)
Xvfb -displayfd "$fd" -screen 0 1920x1080x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; kill "${app:-}" 2>/dev/null || true' EXIT
read -r -t 10 -u "$fd" display
export DISPLAY=":$display"

"$kemro" >/dev/null 2>&1 &
app=$!
sleep 2  # start-up is not what this measures

cpu() { awk '{print $14 + $15}' "/proc/$1/stat"; }
a0=$(cpu "$app"); x0=$(cpu "$xvfb")
sleep "$seconds"
a1=$(cpu "$app"); x1=$(cpu "$xvfb")
rss=$(awk '/VmRSS/ {print $2}' "/proc/$app/status")

awk -v a=$((a1 - a0)) -v x=$((x1 - x0)) -v t="$ticks" -v s="$seconds" -v rss="$rss" 'BEGIN {
    printf "over %d s: kemro %.2f%% of a core, X server %.2f%%, kemro resident %.1f MiB\n",
           s, 100 * a / t / s, 100 * x / t / s, rss / 1024
}'
