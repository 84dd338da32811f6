#!/usr/bin/env bash
# The two ways of showing what changes every tick give the same pixels: the X11
# presenter's child windows and the toolkit's own painting (KEMRO_PRESENT=toolkit). For
# each of a bare X server and one with openbox, kemro runs once each way on an Xvfb of its
# own over the same picture, and the window is dumped from the server (xwd) at each step:
# live, after 大変 makes it narrow, after another window covered part of it and went,
# after 大変 again, and after the presenter's own connection was killed. Each dump must
# match the other way's pixel for pixel. That the presenter is the one showing is checked
# too: its child windows are there, and the toolkit's painting has none.
#
#   present_paths_test.sh KEMRO [SHOTS_DIR]     SHOTS_DIR keeps the dumps for a look
set -uo pipefail

kemro=$1
shots=${2:-}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
screen_py=(python3 "$here/../e2e/screen.py")
for tool in Xvfb openbox xdotool xwd xwininfo xlogo display; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 0; }
done
. "$here/../support/shell_test.sh"

"${screen_py[@]}" picture 1024 768 "$work/picture.ppm" >/dev/null

# until SECONDS COMMAND...: retries the command every 0.1 s.
until_ok() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@" >/dev/null 2>&1; do
    [ "$SECONDS" -ge "$deadline" ] && return 1
    sleep 0.1
  done
}

# run WM MODE: one kemro on a fresh server; leaves the dumps as $work/WM-MODE-STEP.xwd and
# the window's geometry beside them.
run() {
  local wm=$1 mode=$2 prefix=$work/$1-$2
  local own=()
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" \
    2>/dev/null &
  own+=($!)
  pids+=($!)
  until_ok 10 test -s "$work/display" || { fail "$wm $mode: Xvfb starts"; return; }
  export DISPLAY=:$(cat "$work/display")
  : >"$work/display"
  if [ "$wm" = openbox ]; then
    openbox >/dev/null 2>&1 &
    own+=($!)
    pids+=($!)
    until_ok 10 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'
  fi
  display -window root "$work/picture.ppm"
  # Nowhere near the window: no button lights up under the pointer.
  xdotool mousemove 1010 750
  local present=()
  [ "$mode" = toolkit ] && present=(KEMRO_PRESENT=toolkit)
  env "${present[@]}" KEMRO_DEBUG=1 "$kemro" >/dev/null 2>"$prefix.err" &
  local kemro_pid=$!
  own+=($kemro_pid)
  pids+=($kemro_pid)
  local win
  until_ok 15 sh -c "xdotool search --onlyvisible --pid $kemro_pid | head -n 1 | grep -q ." ||
    { fail "$wm $mode: kemro's window appears" "$(head -c 300 "$prefix.err")"; return; }
  win=$(xdotool search --onlyvisible --pid "$kemro_pid" | head -n 1)
  # Off the rectangle it copies (the screen's top-left 320 x 240), so that the copy shows
  # the picture alone.
  xdotool windowmove "$win" 500 400
  # Time for the ticks after the move to reach the screen on a loaded machine.
  sleep 3
  local children
  children=$(xwininfo -children -id "$win" | sed -n 's/^ *\([0-9]*\) child.*/\1/p')
  echo "${children:-0}" >"$prefix.children"
  dump() {
    xwininfo -id "$win" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
      /^ *Width:/ {w=$NF} /^ *Height:/ {h=$NF} END {print x, y, w, h}' >"$prefix-$1.geometry"
    xwd -root -silent >"$prefix-$1.xwd"
  }
  # Where the window manager gave the window the focus, the editor's caret blinks (half a
  # second on, half off) in a phase neither run controls: four dumps over three quarters of
  # a second hold it both on and off.
  local k
  for k in 0 1 2 3; do
    dump "live$k"
    sleep 0.25
  done
  xdotool windowactivate --sync "$win" >/dev/null 2>&1 || xdotool windowfocus --sync "$win"
  # From the editor that has the focus at start, nine Tabs reach 大変.
  xdotool key --delay 40 Tab Tab Tab Tab Tab Tab Tab Tab Tab space
  sleep 1.5
  dump narrow
  xlogo -geometry 200x150+480+420 &
  local logo=$!
  sleep 1
  kill "$logo"
  wait "$logo" 2>/dev/null
  sleep 1
  dump exposed
  xdotool key space
  sleep 1.5
  dump full
  # The presenter's own connection ends (xkill of its 320 x 240 child kills the client
  # that made it): from the next tick the toolkit paints again. The toolkit's run takes the
  # same dump at the same time after.
  if [ "$mode" = native ]; then
    local copy_child
    copy_child=$(xwininfo -children -id "$win" | awk '/ 320x240\+/ {print $1; exit}')
    [ -n "$copy_child" ] && xkill -id "$copy_child" >/dev/null 2>&1
  fi
  sleep 0.5  # five ticks of 100 ms
  dump broken
  children=$(xwininfo -children -id "$win" | sed -n 's/^ *\([0-9]*\) child.*/\1/p')
  echo "${children:-0}" >"$prefix.broken-children"
  local pid
  for pid in "${own[@]}"; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; done
}

# same WM STEP [COUNT]: the window's pixels with the presenter and with the toolkit
# painting. A step dumped COUNT times each way (STEP0, STEP1 …) passes where some dump of
# one way matches some dump of the other.
same() {
  local wm=$1 step=$2 count=${3:-}
  local a=$work/$wm-native-$step b=$work/$wm-toolkit-$step
  local as=("$a.xwd") bs=("$b.xwd")
  if [ -n "$count" ]; then
    a=$work/$wm-native-${step}0 b=$work/$wm-toolkit-${step}0
    as=() bs=()
    local k
    for ((k = 0; k < count; k++)); do
      as+=("$work/$wm-native-$step$k.xwd")
      bs+=("$work/$wm-toolkit-$step$k.xwd")
    done
  fi
  if ! cmp -s "$a.geometry" "$b.geometry"; then
    fail "$wm, $step: the window has the same geometry both ways" \
      "$(cat "$a.geometry") against $(cat "$b.geometry")"
    return
  fi
  local out
  local joined_a joined_b
  joined_a=$(IFS=,; echo "${as[*]}")
  joined_b=$(IFS=,; echo "${bs[*]}")
  if out=$(python3 - "$here/../e2e" "$joined_a" "$joined_b" $(cat "$a.geometry") <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
import screen
x, y, w, h = map(int, sys.argv[4:8])
def window(path):
    shot = screen.read_xwd(path)
    return [[shot.at(x + i, y + j) for i in range(w)] for j in range(h)]
ours = [window(p) for p in sys.argv[2].split(",")]
theirs = [window(p) for p in sys.argv[3].split(",")]
fewest = None
for a in ours:
    for b in theirs:
        differ = [(i, j) for j in range(h) for i in range(w) if a[j][i] != b[j][i]]
        if not differ:
            print(f"{w} x {h} pixels the same")
            sys.exit(0)
        if fewest is None or len(differ) < len(fewest[0]):
            fewest = (differ, a, b)
differ, a, b = fewest
i, j = differ[0]
print(f"{len(differ)} pixels differ; the first at {i}, {j} of the window: "
      f"{a[j][i]} against {b[j][i]}")
sys.exit(1)
PY
  ); then
    pass "$wm, $step: the presenter shows the toolkit's pixels ($out)"
  else
    fail "$wm, $step: the presenter shows the toolkit's pixels" "$out"
  fi
}

for wm in none openbox; do
  run "$wm" native
  run "$wm" toolkit
  native=$(cat "$work/$wm-native.children" 2>/dev/null)
  toolkit=$(cat "$work/$wm-toolkit.children" 2>/dev/null)
  if [ "$native" = 5 ] && grep -q "in child windows" "$work/$wm-native.err"; then
    pass "$wm: the presenter shows the copy, swatches and readouts in 5 child windows"
  else
    fail "$wm: the presenter shows them in 5 child windows" "$native children"
  fi
  if [ "$toolkit" = 0 ] && ! grep -q "in child windows" "$work/$wm-toolkit.err"; then
    pass "$wm: KEMRO_PRESENT=toolkit leaves the painting to the toolkit"
  else
    fail "$wm: KEMRO_PRESENT=toolkit leaves the painting to the toolkit" "$toolkit children"
  fi
  same "$wm" live 4
  for step in narrow exposed full broken; do same "$wm" "$step"; done
  broken=$(cat "$work/$wm-native.broken-children" 2>/dev/null)
  said=$(grep -c "the presenter's connection broke" "$work/$wm-native.err")
  if [ "$broken" = 0 ] && [ "$said" = 1 ]; then
    pass "$wm: a killed presenter connection leaves no child window, and is said once"
  else
    fail "$wm: a killed presenter connection leaves no child window, and is said once" \
      "$broken children; said $said times"
  fi
  if [ -n "$shots" ]; then
    mkdir -p "$shots"
    cp "$work/$wm"-*.xwd "$work/$wm"-*.geometry "$shots/"
  fi
done
[ "$failed" -eq 0 ] && echo "all passed"
exit "$failed"
