#!/usr/bin/env bash
# Black-box test of kemro.exe under Wine, driven from outside as tests/e2e/run.sh drives
# the Linux build on X11.
#
#   tests/win32/run.sh KEMRO_EXE PROBE_EXE WORK_DIR
#
# Starts a private X server (Xvfb) with a window manager (openbox) and a wineserver on it
# (wine_env.sh session), shows a known picture in an ordinary X window below everything
# (Wine paints the root window black), starts kemro.exe, and drives it only with real
# input through xdotool. What it shows is read back from the X server: the pixels (xwd),
# the window's title and place (xprop, xwininfo), the clipboard (xclip); the controls'
# texts and places as another Windows program reads them (kemro_probe.exe: EnumChildWindows
# and WM_GETTEXT, what an assistive tool gets). ../e2e/screen.py knows the picture and
# works out what the window must show over it.
#
# The prefix draws the window's frame itself (Wine's X11 driver, Decorated=N), as Windows
# does: the X window is then the whole window, frame, caption and menu bar included, the
# size GetWindowRect gives. Its fonts: Wine's own (Tahoma, Marlett) in the prefix, and the
# IPA Gothic linked to the fonts Wine draws menus and captions with, for the Japanese.
#
# Prints PASS or FAIL for every check and ends with "N passed, M failed"; exits 77 (skipped)
# where Wine is not installed, 1 when a check failed.
set -uo pipefail

if [ "${1:-}" != --in-session ]; then
  if ! command -v wine >/dev/null 2>&1; then
    echo "SKIP: wine is not installed (Debian: wine wine64 fonts-wine); kemro.exe cannot run here"
    exit 77
  fi
  [ $# -eq 3 ] || { echo "usage: run.sh KEMRO_EXE PROBE_EXE WORK_DIR" >&2; exit 2; }
  here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
  mkdir -p "$3"
  exec "$here/wine_env.sh" session "$3/session" 1024x768 "${BASH_SOURCE[0]}" --in-session \
    "$(realpath "$1")" "$(realpath "$2")" "$(realpath "$3")"
fi
shift
exe=$1
probe_exe=$2
dir=$3
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=../support/checks.sh
. "$here/../support/checks.sh"
screen_py=(/usr/bin/python3 "$here/../e2e/screen.py")
screen_w=1024
screen_h=768
title_prefix="せっかくだから俺は"
title_suffix="のパネルを選ぶぜぃ！   [Ver 0.13]"
export LC_ALL=C.UTF-8
work=$(mktemp -d "$dir/run.XXXXXX")
picture_pid=""
kemro_pid=""

cleanup() {
  for pid in "$kemro_pid" "$picture_pid"; do
    [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  done
  rm -rf "$work"
}
trap cleanup EXIT

# ---- the prefix's fonts and frames ----------------------------------------------------

fonts=$WINEPREFIX/drive_c/windows/Fonts
for f in tahoma.ttf marlett.ttf; do
  [ -f "$fonts/$f" ] || cp "/usr/share/wine/fonts/$f" "$fonts/" 2>/dev/null
done
links='HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink'
for face in Tahoma "MS Shell Dlg" "MS Shell Dlg 2" "Microsoft Sans Serif"; do
  x wine reg add "$links" /v "$face" /t REG_MULTI_SZ /d 'ipag.ttf,IPAGothic' /f >/dev/null 2>&1
done
x wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /t REG_SZ /d N /f >/dev/null 2>&1

# ---- the picture ----------------------------------------------------------------------

shown=$work/picture.ppm
"${screen_py[@]}" picture "$screen_w" "$screen_h" "$work/picture.ppm" >/dev/null
"${screen_py[@]}" solid "$screen_w" "$screen_h" 51 102 153 "$work/solid.ppm" >/dev/null
# show PPM: the picture in a window below everything; the one before goes once it is up.
show() {
  local before=$picture_pid
  /usr/bin/python3 "$here/picture_window.py" "$1" >"$work/picture.out" 2>&1 &
  picture_pid=$!
  wait_for 10 grep -q shown "$work/picture.out" || echo "     (the picture did not show: $last)"
  [ -n "$before" ] && kill "$before" 2>/dev/null && wait "$before" 2>/dev/null
  shown=$1
}
shot() { x xwd -root -silent >"$work/shot.xwd"; }
screen() {
  local cmd=$1
  shift
  shot && "${screen_py[@]}" "$cmd" "$work/shot.xwd" "$shown" "$@"
}
show "$work/picture.ppm"
check "the known picture is on the screen" 5 screen same-as-picture
require $? "the known picture"

# ---- start --------------------------------------------------------------------------------

probe() { x wine "$probe_exe" "$@"; }
start_kemro() {
  (cd "$work" && exec wine "$exe") >"$work/kemro.out" 2>"$work/kemro.err" &
  kemro_pid=$!
  wait_for 20 sh -c "xdotool search --onlyvisible --classname kemro.exe | head -n 1 | grep ."
}
start_kemro
require $? "kemro's window appears (stderr: $(head -c 500 "$work/kemro.err"))"
win=$last
pass "kemro's window appears"

title() { xprop -id "$win" _NET_WM_NAME | sed -n 's/^[^"]*"\(.*\)"$/\1/p'; }
title_is() { [ "$(title)" = "$1" ] || { title; return 1; }; }
caption_for() { echo "$title_prefix$1$title_suffix"; }
geometry() {
  xwininfo -id "$win" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
    /^ *Width:/ {w=$NF} /^ *Height:/ {h=$NF} END {print x, y, w, h}'
}
geometry_is() { [ "$(geometry)" = "$*" ] || { geometry; return 1; }; }
# The window as Windows has it (GetWindowRect), from the probe.
outer_is() {
  local got
  got=$(probe controls | sed -n 's/^window \([-0-9]* [-0-9]* [0-9]* [0-9]*\) .*/\1/p')
  [ "$got" = "$*" ] || { echo "GetWindowRect: $got"; return 1; }
}

check "title at start is CaptionFor(4)" 5 title_is "$(caption_for 真中)"
check "the X window is the whole window, 487 x 293 at 195, 109" 5 geometry_is 195 109 487 293
check "GetWindowRect gives 487 x 293 at 195, 109" 5 outer_is 195 109 487 293

# ---- the layout, as another program reads it ---------------------------------------------

# Each control's class, place and size in client coordinates, and its text; an editor is
# its edit and its up-down control side by side.
probe controls >"$work/controls.txt"
control_at() {  # control_at CLASS LEFT TOP: the line of that control
  awk -v c="$1" -v l="$2" -v t="$3" '$1 == c && $2 == l && $3 == t' "$work/controls.txt"
}
layout_ok() {
  local bad="" line cls l t w h text
  while read -r cls l t w h text; do
    line=$(control_at "$cls" "$l" "$t")
    if [ -z "$line" ]; then bad+="no $cls at $l, $t; "; continue; fi
    read -r _ _ _ gw gh gtext <<<"$line"
    [ "$gw $gh" = "$w $h" ] || bad+="$cls at $l, $t is $gw x $gh, not $w x $h; "
    [ "$text" = "-" ] || [ "$gtext" = "$text" ] || bad+="$cls at $l, $t reads '$gtext', not '$text'; "
  done <<'LAYOUT'
KemroPanel 16 0 25 25 0
KemroPanel 40 0 25 25 1
KemroPanel 64 0 25 25 2
KemroPanel 16 24 25 25 3
KemroPanel 40 24 25 25 4
KemroPanel 64 24 25 25 5
KemroPanel 16 48 25 25 6
KemroPanel 40 48 25 25 7
KemroPanel 64 48 25 25 8
Edit 104 0 25 29 4
msctls_updown32 129 0 16 29 -
Static 96 32 49 19 -
Static 96 52 49 19 -
Static 96 72 49 19 -
Button 40 80 17 17 ↑
Button 24 88 17 17 ←
Button 56 88 17 17 →
Button 40 96 17 17 ↓
Button 104 96 41 17 大変
Static 24 116 109 11 サンプリング#時間間隔
Edit 48 126 33 19 100
msctls_updown32 81 126 16 19 -
KemroPanel 8 144 137 97 -
Edit 16 152 25 22 10
msctls_updown32 41 152 16 22 -
Edit 64 152 25 22 10
msctls_updown32 89 152 16 22 -
Edit 96 176 25 22 10
msctls_updown32 121 176 16 22 -
Edit 96 208 25 22 10
msctls_updown32 121 208 16 22 -
KemroImage 32 184 42 42 -
KemroImage 152 0 320 240 -
LAYOUT
  [ -z "$bad" ] || { echo "$bad"; return 1; }
}
check "every control at its place and size, with its caption" 1 layout_ok

# ---- the capture image ------------------------------------------------------------------

read -r win_x win_y win_w win_h < <(geometry)
wait_for 10 screen locate "$win_x" "$win_y" "$win_w" "$win_h" 160 120 40 40 140 100
locate_status=$?
if [ $locate_status -eq 0 ]; then
  read -r ireal_x ireal_y <<<"$last"
  pass "the capture image shows the screen around 160, 120 ($((ireal_x - win_x)), $((ireal_y - win_y)) into the window)"
else
  fail "the capture image shows the screen around 160, 120" "$last"
fi
require $locate_status "the capture image's position"
client_x=$((ireal_x - 152))
client_y=$ireal_y
client() { echo "$((client_x + $1)) $((client_y + $2))"; }
# copy_part_at CX CY PX0 PY0 PX1 PY1: the part PX0 <= x < PX1, PY0 <= y < PY1 of the copy
# around CX, CY, outlines included, is where the capture image is.
# find_client CX CY: the client area found again after a resize (a narrow menu bar takes
# more rows), by the copy's first two columns, all the narrow window keeps.
find_client() {
  read -r win_x win_y win_w win_h < <(geometry)
  wait_for 5 screen locate "$win_x" "$win_y" "$win_w" "$win_h" "$1" "$2" 0 55 2 85 || return 1
  read -r ireal_x ireal_y <<<"$last"
  client_x=$((ireal_x - 152))
  client_y=$ireal_y
}
copy_part_at() {
  screen locate "$ireal_x" "$ireal_y" 1 1 "$@" >/dev/null || { echo "$last"; return 1; }
}
pointer_at() { [ "$(xdotool getmouselocation | cut -d' ' -f1-2)" = "x:$1 y:$2" ]; }
pointer_to() {
  x xdotool mousemove "$1" "$2"
  wait_for 2 pointer_at "$1" "$2"
}
click_at() {  # click_at CLIENT_X CLIENT_Y [BUTTON]
  local sx sy
  read -r sx sy <<<"$(client "$1" "$2")"
  pointer_to "$sx" "$sy"
  x xdotool click "${3:-1}"
}
focus() { x xdotool windowactivate --sync "$win" >/dev/null 2>&1 || x xdotool windowfocus --sync "$win"; }
keys() { focus && x xdotool key --delay 60 "$@"; }
menu_shown() { probe menu; }
menu() {  # menu LETTER KEY: Alt+LETTER opens a menu of the menu bar; KEY chooses in it
  keys "alt+$1"
  wait_for 5 menu_shown || echo "     (no menu on the screen after Alt+$1)"
  x xdotool key "$2"
}
# The texts of the controls, by their places.
text_at() {  # text_at CLASS LEFT TOP
  probe controls | awk -v c="$1" -v l="$2" -v t="$3" '$1 == c && $2 == l && $3 == t {
    $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); print }'
}
readouts() { for y in 32 52 72; do text_at Static 96 "$y"; done; }
readouts_are() {
  local want got
  want=$("${screen_py[@]}" readouts "$shown" "$@") || { echo "$want"; return 1; }
  got=$(readouts)
  [ "$got" = "$want" ] || { echo "readouts:" $got "instead of" $want; return 1; }
}

# ---- selection: a swatch, the panel menu --------------------------------------------------

click_at $((64 + 4)) $((0 + 4))
check "title after a click on swatch 2 is CaptionFor(2)" 5 title_is "$(caption_for 右上)"
menu p 7
check "title after パネル(&P) > 7 is CaptionFor(7)" 5 title_is "$(caption_for 下)"
for i in 0 1 2 3 5 6 8; do
  names=(左上 上 右上 左 真中 右 左下 下 右下)
  menu p "$i"
  check "title after パネル(&P) > $i is CaptionFor($i)" 5 title_is "$(caption_for "${names[$i]}")"
done
menu p 4
check "title after パネル(&P) > 4 is CaptionFor(4)" 5 title_is "$(caption_for 真中)"
menu h Return
check "ヘルプ(&H) > ないっす(^^; closes its menu" 5 sh -c "! wine '$probe_exe' menu"
check "... and does nothing: the title stays" 2 title_is "$(caption_for 真中)"
if kill -0 "$kemro_pid" 2>/dev/null; then pass "... and kemro runs on"; else fail "... and kemro runs on"; fi
for i in 0 1 3 4 5 6 7 8 2; do
  click_at $((16 + 24 * (i % 3) + 4)) $((24 * (i / 3) + 4))
  check "title after a click on swatch $i is CaptionFor($i)" 5 title_is "$(caption_for "${names[$i]}")"
done
click_at $((40 + 4)) $((24 + 4))
check "a click on swatch 4 selects panel 4 again" 5 title_is "$(caption_for 真中)"

# ---- tracking: a drag from the capture image ------------------------------------------------

capture_ok() { screen capture "$ireal_x" "$ireal_y" "$@"; }
swatches_ok() { screen swatches "$ireal_x" "$ireal_y" "$@"; }
preview_ok() { screen preview "$ireal_x" "$ireal_y" "$@"; }
# drag_to X Y [CX CY]: press on the capture image, move to the screen point, release there
# once the copy shows the screen around CX, CY (after half a second when not given).
drag_to() {
  local sx sy
  read -r sx sy <<<"$(client $((152 + 160)) 120)"
  pointer_to "$sx" "$sy"
  x xdotool mousedown 1
  pointer_to $(( (sx + $1) / 2 )) $(( (sy + $2) / 2 ))
  pointer_to "$1" "$2"
  if [ $# -gt 2 ]; then
    wait_for 5 capture_ok "$3" "$4" || echo "     (the copy did not follow: $last)"
  else
    sleep 0.5
  fi
  x xdotool mouseup 1
  sleep 0.3  # the next ticks see the release
}

drag_to 420 600 420 600
check "drag to the inner patch: the copy shows it, pixel for pixel, with nine outlines" 5 \
  capture_ok 420 600
check "drag to the inner patch: the swatches show its nine averages" 5 swatches_ok 420 600
check "drag to the inner patch: the readouts show panel 4's average" 5 readouts_are 420 600 4
pointer_to 700 700
x xdotool click 1
sleep 0.3
check "a click elsewhere on the screen after the release moves nothing" 2 capture_ok 420 600

# ---- the clipboard ----------------------------------------------------------------------------

colour_of() {
  "${screen_py[@]}" readouts "$shown" "$@" | sed 's/^.* //' | tr -d '\n' | sed 's/^/#/'
}
clipboard_is() {
  local got
  got=$(x xclip -o -selection clipboard 2>&1 | tr -d '\r') || { echo "xclip: $got"; return 1; }
  [ "$got" = "$1" ] || { echo "clipboard: $got"; return 1; }
}
keys ctrl+c
check "Ctrl+C puts panel 4's average on the clipboard as $(colour_of 420 600 4)" 5 \
  clipboard_is "$(colour_of 420 600 4)"
all_colours=$(for i in 0 1 2 3 4 5 6 7 8; do echo "$i $(colour_of 420 600 $i)"; done)
keys ctrl+shift+c
check "Ctrl+Shift+C puts all nine averages on the clipboard, a line each" 5 \
  clipboard_is "$all_colours"

rgb_commas() { printf 'rgb(%d, %d, %d)' "0x${1:1:2}" "0x${1:3:2}" "0x${1:5:2}"; }
click_at $((16 + 4)) $((0 + 4)) 3
check "a right press on swatch 0 opens a menu" 5 menu_shown
# Windows runs a loop of its own while a menu is open; the ticks go on.
show "$work/solid.ppm"
check "with the menu open the ticks go on: the readouts follow a new picture" 5 \
  readouts_are 420 600 4
show "$work/picture.ppm"
check "... and the picture back" 5 readouts_are 420 600 4
x xdotool key --delay 60 Down Down Down Down Down Return
check "its fifth item puts panel 0's average on the clipboard as rgb(R, G, B)" 5 \
  clipboard_is "$(rgb_commas "$(colour_of 420 600 0)")"
check "the right press left panel 4 selected" 5 title_is "$(caption_for 真中)"
keys ctrl+c
check "after the menu, Ctrl+C copies panel 4's average as rgb(R, G, B)" 5 \
  clipboard_is "$(rgb_commas "$(colour_of 420 600 4)")"
keys shift+F10
check "Shift+F10 opens the swatch menu" 5 menu_shown
x xdotool key --delay 60 Down Return
check "its first item puts panel 4's average on the clipboard as #RRGGBB" 5 \
  clipboard_is "$(colour_of 420 600 4)"
keys Menu
check "the Menu key opens the swatch menu" 5 menu_shown
x xdotool key Escape
check "Escape closes it" 5 sh -c "! wine '$probe_exe' menu"

# Windows runs a loop of its own while the window is being moved, too: held by its caption
# and moved, and put back where it was before the release.
pointer_to $((win_x + 250)) $((win_y + 10))
x xdotool mousedown 1
pointer_to $((win_x + 270)) $((win_y + 30))
show "$work/solid.ppm"
check "while the window is being moved the ticks go on: the readouts follow a new picture" 5 \
  readouts_are 420 600 4
show "$work/picture.ppm"
check "... and the picture back" 5 readouts_are 420 600 4
pointer_to $((win_x + 250)) $((win_y + 10))
x xdotool mouseup 1
check "the window is back at 195, 109 after the move" 5 geometry_is 195 109 487 293

click_at $((16 + 4)) $((0 + 4))
check "after a click on swatch 0 the readouts show panel 0's average" 5 readouts_are 420 600 0
menu p 4
check "after パネル(&P) > 4 the readouts show panel 4's average again" 5 readouts_are 420 600 4

# The far corners: the centre is clamped so that the copy stays on the screen.
# The window itself lies over the screen's top-left corner from 195, 109 on: the part of the
# copy left of and above it is compared.
drag_to 0 0
check "drag to the top-left corner: the copy is clamped to 160, 120" 5 \
  copy_part_at 160 120 0 0 190 105
cx=$((screen_w - 160))
cy=$((screen_h - 120))
drag_to $((screen_w - 1)) $((screen_h - 1)) $cx $cy
check "drag to the bottom-right corner: the copy is clamped to $cx, $cy" 5 capture_ok $cx $cy
check "drag to the bottom-right corner: the swatches show its averages" 5 swatches_ok $cx $cy
check "drag to the bottom-right corner: the readouts show panel 4's average" 5 \
  readouts_are $cx $cy 4

# A right-button drag from the copy arms tracking, but the left button is up at every
# tick: nothing moves.
read -r sx sy <<<"$(client $((152 + 160)) 120)"
pointer_to "$sx" "$sy"
x xdotool mousedown 3
pointer_to 420 600
sleep 0.5
x xdotool mouseup 3
sleep 0.3
check "a right-button drag from the copy moves nothing" 2 capture_ok $cx $cy

# ---- nudges ----------------------------------------------------------------------------------

nudge_checks

# ---- 大変 --------------------------------------------------------------------------------------

click_at $((104 + 20)) $((96 + 8))
check "大変 makes the window 162 x 332" 5 geometry_is 195 109 162 332
check "大変: GetWindowRect gives 162 x 332" 5 outer_is 195 109 162 332
# The capture image's first two columns are left in the narrow window, inside Wine's
# four-pixel frame; its menu bar takes more rows.
find_client $cx $cy
require $? "the narrow window still shows the copy's left edge ($last)"
pass "the narrow window still shows the copy's left edge (menu bar $((client_y - win_y)) pixels with the caption)"
sleep 0.5  # not a double click
click_at $((104 + 20)) $((96 + 8))
check "大変 again restores 487 x 293" 5 geometry_is 195 109 487 293
find_client $cx $cy
require $? "the client area of the restored window ($last)"
check "the restored window shows the whole copy again" 5 capture_ok $cx $cy
# From a size the user gave it: 649 - 500 by 625 - 300, and back.
x xdotool windowsize "$win" 500 300
check "resized by the window manager to 500 x 300" 5 outer_is 195 109 500 300
sleep 0.5
click_at $((104 + 20)) $((96 + 8))
check "大変 from 500 x 300 gives 149 x 325" 5 outer_is 195 109 149 325
# Too narrow to show any of the copy: the client area's place comes from the probe.
read -r client_x client_y < <(probe controls | sed -n 's/^client \([-0-9]*\) \([-0-9]*\) .*/\1 \2/p')
sleep 0.5
click_at $((104 + 20)) $((96 + 8))
check "大変 again gives 500 x 300" 5 outer_is 195 109 500 300
x xdotool windowsize "$win" 487 293
check "back at 487 x 293" 5 geometry_is 195 109 487 293
find_client $cx $cy
require $? "the client area at 487 x 293 ($last)"

# ---- the spin editors: typing, arrows, Up and Down, the clamp on leaving ---------------------

# The editors' edits (client left, top) and up-down controls (left, top, height).
declare -A edit_at=([SEdx1]="16 152" [SEdx2]="64 152" [SEdy1]="96 176" [SEdy2]="96 208"
  [SEdpanel]="104 0" [SEinterval]="48 126")
declare -A arrows_at=([SEdx1]="41 152 22" [SEdx2]="89 152 22" [SEdy1]="121 176 22"
  [SEdy2]="121 208 22" [SEdpanel]="129 0 29" [SEinterval]="81 126 19")
text_of() { text_at Edit ${edit_at[$1]}; }
text_is() { local got; got=$(text_of "$1"); [ "$got" = "$2" ] || { echo "$1 reads '$got'"; return 1; }; }
click_editor() { local l t; read -r l t <<<"${edit_at[$1]}"; click_at $((l + 12)) $((t + 8)); }
arrow() {  # arrow EDITOR up|down: a click on the editor's up-down control
  local l t h
  read -r l t h <<<"${arrows_at[$1]}"
  if [ "$2" = up ]; then click_at $((l + 8)) $((t + 4)); else click_at $((l + 8)) $((t + h - 5)); fi
}
retype() {  # retype TEXT: the focused editor's text selected and typed over
  x xdotool key --delay 40 End shift+Home
  x xdotool type --delay 80 -- "$1"
}

check "the preview at start shows the 10,10,10,10 box" 5 preview_ok 10 10 10 10
focus
click_editor SEdx1
# The keyboard's stops in their order, and round again.
focus_at() {  # focus_at CLASS LEFT TOP: the control with the focus
  local got
  got=$(probe focus | cut -d' ' -f1-3)
  [ "$got" = "$*" ] || { echo "the focus is on: $got"; return 1; }
}
stops=("Edit 16 152" "Edit 64 152" "Edit 96 176" "Edit 96 208" "Edit 104 0" "Button 40 80"
  "Button 40 96" "Button 56 88" "Button 24 88" "Button 104 96" "Edit 48 126" "Edit 16 152")
stop_names=(SEdx1 SEdx2 SEdy1 SEdy2 SEdpanel Bup Bdown Bright Bleft Bgamen SEinterval SEdx1)
order_ok=0
for i in "${!stops[@]}"; do
  [ "$i" -gt 0 ] && x xdotool key Tab
  wait_for 5 focus_at ${stops[$i]} || { order_ok=1; break; }
done
if [ $order_ok -eq 0 ]; then pass "Tab goes through ${stop_names[*]}"
else fail "Tab goes through ${stop_names[*]}" "at stop $i (${stop_names[$i]}): $last"; fi
x xdotool key shift+Tab
check "Shift+Tab from SEdx1 goes back to SEinterval" 5 focus_at Edit 48 126
click_editor SEdx1
retype 3
x xdotool key Tab
retype 20
x xdotool key Tab
retype 0
x xdotool key Tab
retype 20
boxes="10,10,10,10;4:3,20,0,20"
check "extents typed into SEdx1, SEdx2, SEdy1, SEdy2 (moving by Tab) redraw the preview" 5 \
  preview_ok 3 20 0 20
check "typed extents change panel 4's outline" 5 capture_ok $cx $cy "$boxes"
check "typed extents change panel 4's average" 5 swatches_ok $cx $cy "$boxes"
check "typed extents change the readouts of panel 4" 5 readouts_are $cx $cy 4 "$boxes"

x xdotool key Tab  # SEdpanel, after the box editor
retype 8
boxes="$boxes;8:3,20,0,20"
check "title after typing 8 into SEdpanel is CaptionFor(8)" 5 title_is "$(caption_for 右下)"
check "panel 8 takes the typed extents, reaching past the screen's edges" 5 \
  capture_ok $cx $cy "$boxes"
check "after typing 8 into SEdpanel the readouts show panel 8's average" 5 \
  readouts_are $cx $cy 8 "$boxes"

# Arrows and keys: one step each, held at the bounds.
arrow SEdx1 up
check "SEdx1's up arrow: 3 to 4" 5 text_is SEdx1 4
check "SEdx1's up arrow redraws the preview" 5 preview_ok 4 20 0 20
x xdotool key Up
check "Up in SEdx1: 4 to 5" 5 text_is SEdx1 5
x xdotool key Down Down
check "Down twice in SEdx1: 5 to 3" 5 text_is SEdx1 3
arrow SEdx1 down
check "SEdx1's down arrow: 3 to 2" 5 text_is SEdx1 2
arrow SEdx2 up
check "SEdx2's up arrow at 20 leaves 20" 5 text_is SEdx2 20
arrow SEdy1 down
check "SEdy1's down arrow at 0 leaves 0" 5 text_is SEdy1 0
arrow SEdy1 up
check "SEdy1's up arrow: 0 to 1" 5 text_is SEdy1 1
arrow SEdy2 down
check "SEdy2's down arrow: 20 to 19" 5 text_is SEdy2 19
check "the preview follows the arrows" 5 preview_ok 2 20 1 19
arrow SEdpanel down
check "SEdpanel's down arrow: 8 to 7" 5 text_is SEdpanel 7
check "... and the title is CaptionFor(7)" 5 title_is "$(caption_for 下)"
arrow SEdpanel up
arrow SEdpanel up
check "SEdpanel's up arrow twice from 7 stops at 8" 5 text_is SEdpanel 8
arrow SEinterval up
check "SEinterval's up arrow: 100 to 101" 5 text_is SEinterval 101
arrow SEinterval down
check "SEinterval's down arrow: 101 to 100" 5 text_is SEinterval 100

# Out of bounds until the editor is left; the preview uses the clamped value at once.
click_editor SEdx1
retype 35
check "35 typed into SEdx1 stands as typed" 5 text_is SEdx1 35
check "with 35 in SEdx1 the preview uses 20" 5 preview_ok 20 20 1 19
x xdotool key Tab
check "leaving SEdx1 clamps 35 to 20" 5 text_is SEdx1 20
retype -3
x xdotool key Tab
check "leaving SEdx2 clamps -3 to 0" 5 text_is SEdx2 0
retype 99
x xdotool key shift+Tab
check "leaving SEdy1 (Shift+Tab) clamps 99 to 20" 5 text_is SEdy1 20
click_editor SEdy2
retype -9
click_editor SEdx1
check "leaving SEdy2 by a click elsewhere clamps -9 to 0" 5 text_is SEdy2 0
check "the preview shows the clamped box" 5 preview_ok 20 0 20 0
click_editor SEdpanel
retype 9
check "9 typed into SEdpanel stands as typed" 5 text_is SEdpanel 9
check "... and panel 8 stays selected" 5 title_is "$(caption_for 右下)"
x xdotool key Tab
check "leaving SEdpanel clamps 9 to 8" 5 text_is SEdpanel 8

# Refused keys and the length limit.
click_editor SEdx1
retype 7
x xdotool type --delay 80 'q*'
sleep 0.5  # refused keys change nothing there is to wait for
check "letters typed into SEdx1 are refused" 5 text_is SEdx1 7
retype 123
check "SEdx1 takes two characters at most" 5 text_is SEdx1 12
click_editor SEdpanel
retype 56
check "SEdpanel takes one character" 5 text_is SEdpanel 5
check "... panel 5: CaptionFor(5)" 5 title_is "$(caption_for 右)"
retype 8
# A paste goes through the same rules as typing.
paste() {  # paste TEXT: TEXT on the clipboard, then Ctrl+V over the focused editor's text
  printf '%s' "$1" | x xclip -i -selection clipboard
  x xdotool key --delay 40 End shift+Home ctrl+v
}
click_editor SEdy1
paste 'x7'
sleep 0.5  # a refused paste changes nothing there is to wait for
check "a paste of letters into SEdy1 is refused" 5 text_is SEdy1 20
paste 15
check "a paste of digits into SEdy1 is taken" 5 text_is SEdy1 15
# Ctrl+C in an editor with its text selected copies that text, not a colour.
x xdotool key --delay 40 End shift+Home ctrl+c
check "Ctrl+C in SEdy1 with its text selected copies the text" 5 clipboard_is 15
x xdotool key End
for e in SEdx1 SEdx2 SEdy1 SEdy2; do
  click_editor $e
  retype 10
done
click_editor SEdpanel
check "the four extents back at 10" 5 preview_ok 10 10 10 10
# Each panel keeps the extents it had when last selected or edited: 7 took the arrows'
# 2,20,1,19 on its way by, 5 the 12,0,20,0 of the moment it was typed.
boxes="10,10,10,10;4:3,20,0,20;5:12,0,20,0;7:2,20,1,19"

# The interval: 0 stops the copy, 100 starts it again; leaving clamps to 1..1000.
click_editor SEinterval
retype 0
check "0 typed into SEinterval stands as typed" 5 text_is SEinterval 0
show "$work/solid.ppm"
sleep 1.5  # what is tested: for this long, nothing reaches the copy
shown=$work/picture.ppm
check "with the interval at 0 the copy stands still" 1 capture_ok $cx $cy "$boxes"
retype 100
shown=$work/solid.ppm
check "interval 100 typed into SEinterval starts the copy again" 5 capture_ok $cx $cy "$boxes"
check "the swatches follow the new picture" 5 swatches_ok $cx $cy "$boxes"
check "the readouts follow the new picture" 5 readouts_are $cx $cy 8 "$boxes"
show "$work/picture.ppm"
check "the copy follows the picture back" 5 capture_ok $cx $cy "$boxes"
retype 5000
x xdotool key shift+Tab
check "leaving SEinterval clamps 5000 to 1000" 5 text_is SEinterval 1000
click_editor SEinterval
retype -4
x xdotool key shift+Tab
check "leaving SEinterval clamps -4 to 1" 5 text_is SEinterval 1
click_editor SEinterval
retype 100
x xdotool key shift+Tab

# ---- おしまい(&X) and Alt+F4 ---------------------------------------------------------------------

ends_with_zero() {  # ends_with_zero WHAT: kemro ends within 10 s with status 0
  if wait_for 10 sh -c "! kill -0 $kemro_pid 2>/dev/null"; then
    wait "$kemro_pid"
    local status=$?
    kemro_pid=""
    if [ "$status" -eq 0 ]; then pass "$1 ends kemro with status 0"
    else fail "$1 ends kemro with status 0" "status $status; $(head -c 500 "$work/kemro.err")"; fi
  else
    fail "$1 ends kemro" "still running after 10 s"
  fi
  if ! xwininfo -id "$win" >/dev/null 2>&1; then pass "after $1 the window is gone"
  else fail "after $1 the window is gone"; fi
}
menu f x
ends_with_zero "ファイル(&F) > おしまい(&X) (Alt+F, X)"

start_kemro
require $? "kemro's window appears again"
win=$last
check "the second run starts at CaptionFor(4) again" 5 title_is "$(caption_for 真中)"
keys alt+F4
ends_with_zero "Alt+F4"

finish
