#!/usr/bin/env bash
# The GDI desktop under Wine on a screen of its own (Xvfb and openbox, started by
# wine_env.sh): its copies pixel-exact against a known picture in an X window, the screen's
# size, the pointer's position after xdotool moves it, and the primary button, plain and
# swapped.
#   gdi_test.sh DIR gdi_desktop_test.exe gdi_probe.exe
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
size=1024x768

if [ "${1:-}" != --in-session ]; then
  [ $# -eq 3 ] || {
    echo "usage: gdi_test.sh DIR gdi_desktop_test.exe gdi_probe.exe" >&2
    exit 2
  }
  for tool in Xvfb openbox xdotool python3; do
    command -v "$tool" >/dev/null || {
      echo "gdi_test.sh: $tool is not installed (scripts/install-deps.sh test)" >&2
      exit 1
    }
  done
  mkdir -p "$1"
  exec bash "$here/wine_env.sh" session "$1" "$size" bash "$0" --in-session "$@"
fi
shift
dir=$1 test_exe=$2 probe=$3
. "$here/picture_session.sh"

# Every wine command's output goes to a file: a helper process Wine starts on the way
# would hold a pipe open for as long as it lives.
probe() {
  wine "$probe" "$@" >"$dir/probe.out" 2>&1 </dev/null
  tr -d '\r' <"$dir/probe.out"
}

# The copies and the screen's size, in the test program's own cases.
KEMRO_TEST_SCREEN=$size wine "$test_exe" >"$dir/gdi_desktop_test.out" 2>&1 </dev/null
status=$?
tr -d '\r' <"$dir/gdi_desktop_test.out"
if [ $status -eq 0 ]; then pass "gdi_desktop_test"; else fail "gdi_desktop_test (status $status)"; fi

# The position, wherever xdotool puts the pointer, the screen's edges included.
for at in "0 0" "517 301" "1023 767" "1 766"; do
  read -r x y <<<"$at"
  xdotool mousemove "$x" "$y"
  got=$(probe pointer)
  if [ "$got" = "$x,$y up" ]; then pass "the pointer at $x,$y"; else fail "the pointer at $x,$y: '$got'"; fi
done

# press BUTTON [swapped]: what the probe saw while xdotool pressed and let go BUTTON over
# its window, "down up" for the primary button.
press() {
  local button=$1
  shift
  xdotool mousemove 600 400
  wine "$probe" press 2500 "$@" >"$dir/press.out" 2>&1 </dev/null &
  local pid=$!
  for _ in $(seq 100); do
    grep -q ready "$dir/press.out" 2>/dev/null && break
    sleep 0.05
  done
  sleep 0.3
  xdotool mousedown "$button"
  sleep 0.3
  xdotool mouseup "$button"
  wait $pid
  tr -d '\r' <"$dir/press.out" | grep -vE '^(ready|swapped .)$' | tr '\n' ' ' | sed 's/ $//'
}
# The swap as Wine has it: the probe says whether SM_SWAPBUTTON took.
swap_took() { tr -d '\r' <"$dir/press.out" | grep -qx 'swapped 1'; }

got=$(press 1)
if [ "$got" = "down up" ]; then pass "the left button"; else fail "the left button: '$got'"; fi
got=$(press 3)
if [ -z "$got" ]; then pass "the right button is not the primary one"; else fail "the right button: '$got'"; fi
got=$(press 3 swapped)
if ! swap_took; then
  echo "skip: SwapMouseButton did not take under this Wine; swapped buttons not tested"
elif [ "$got" = "down up" ]; then
  pass "swapped: the right button is the primary one"
else
  echo "swapped: the right button gave '$got'" >&2
  fail "swapped: the right button is the primary one"
fi
got=$(press 1 swapped)
if swap_took; then
  if [ -z "$got" ]; then pass "swapped: the left button is not the primary one"; else fail "swapped: the left button: '$got'"; fi
fi

[ $failures -eq 0 ] && echo "gdi_test.sh: all passed"
exit $((failures > 0))
