#!/usr/bin/env bash
# What kemro loads: PipeWire's library only for the ScreenCast portal. The executable does
# not link it, and kemro running on an X server (an Xvfb of its own) has none of it mapped;
# the portal's own tests show that it loads there.
#
#   libraries_test.sh KEMRO
set -uo pipefail

kemro=$1
command -v Xvfb >/dev/null || { echo "SKIP: Xvfb is not installed"; exit 0; }
. "$(dirname "${BASH_SOURCE[0]}")/../support/shell_test.sh"

needed=$(readelf -d "$kemro" | grep NEEDED)
if grep -q pipewire <<<"$needed"; then
  fail "the executable does not link PipeWire" "$(grep pipewire <<<"$needed")"
else
  pass "the executable does not link PipeWire"
fi

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { fail "Xvfb starts"; exit 1; }
DISPLAY=:$(cat "$work/display") KEMRO_DEBUG=1 "$kemro" 2>"$work/log" &
kemro_pid=$!
pids+=($kemro_pid)
# Running once its presenter (or Qt's painting) is up: the debug line says where it copies.
for _ in $(seq 100); do grep -q "x11: the copy" "$work/log" && break; sleep 0.1; done
if ! kill -0 "$kemro_pid" 2>/dev/null || ! grep -q "x11: the copy" "$work/log"; then
  fail "kemro runs on X11" "$(tail -5 "$work/log")"
elif grep -q pipewire "/proc/$kemro_pid/maps"; then
  fail "kemro on X11 has no PipeWire library mapped" "$(grep pipewire "/proc/$kemro_pid/maps" | head -3)"
else
  pass "kemro on X11 has no PipeWire library mapped"
fi
exit $failed
