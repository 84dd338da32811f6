#!/usr/bin/env bash
# Black-box test of an installed kemro, run the way a desktop runs it.
#
#   tests/e2e/run.sh [KEMRO]        KEMRO defaults to /usr/bin/kemro
#
# Starts a private X server (Xvfb) with a real window manager (openbox), paints a known
# picture on the screen, starts kemro as its desktop entry's Exec line says, and drives it
# only from outside: real input through xdotool, and the X server's own pixels (xwd) and
# window properties (xprop, xwininfo), and the label texts and the editors' names,
# values and bounds as a screen reader gets them from the accessibility bus (a private
# session bus with at-spi-bus-launcher on it). screen.py, beside this script, knows the
# picture and works out what the window must show over it; readouts.py reads the labels
# and editors from the bus, and writes into an editor there as another program could.
# What Ctrl+C and Ctrl+Shift+C copy is read back with xclip, as a program pasting gets it.
#
# Prints PASS or FAIL for every check and ends with "N passed, M failed"; the exit status
# is non-zero when a check failed. Needs: xvfb openbox xdotool x11-utils x11-apps
# x11-xserver-utils imagemagick python3 dbus-daemon dbus-bin at-spi2-core python3-pyatspi
# xclip.
set -uo pipefail

kemro=${1:-/usr/bin/kemro}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=../support/checks.sh
. "$here/../support/checks.sh"
screen_py=(/usr/bin/python3 "$here/screen.py")
readouts_py=(/usr/bin/python3 "$here/readouts.py")
app_id=io.github.kemro.Kemro
screen_w=1024
screen_h=768
title_prefix="せっかくだから俺は"
title_suffix="のパネルを選ぶぜぃ！   [Ver 0.13]"
export LC_ALL=C.UTF-8  # xprop prints the UTF-8 title as it is only under a UTF-8 locale

work=$(mktemp -d)
xvfb_pid=""
wm_pid=""
kemro_pid=""
other_pid=""   # a second kemro, started with -display
bus_pid=""     # the private session bus
a11y_pid=""    # at-spi-bus-launcher on it, which runs the accessibility bus

cleanup() {
  for pid in "$kemro_pid" "$other_pid" "$a11y_pid" "$bus_pid" "$wm_pid" "$xvfb_pid"; do
    [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  done
  rm -rf "$work"
}
trap cleanup EXIT

shot() { x xwd -root -silent >"$work/shot.xwd"; }
# screen COMMAND ARGS...: a fresh dump checked by screen.py against the picture on show
shown=$work/picture.ppm
screen() {
  local cmd=$1
  shift
  shot && "${screen_py[@]}" "$cmd" "$work/shot.xwd" "$shown" "$@"
}

# ---- the program and its desktop entry ---------------------------------------------

case $kemro in
  */*) kemro=$(cd "$(dirname "$kemro")" 2>/dev/null && pwd)/$(basename "$kemro") ;;
  *) kemro=$(command -v "$kemro" || echo "$kemro") ;;
esac
if [ ! -x "$kemro" ] || [ -d "$kemro" ]; then
  fail "kemro is an executable at $kemro"
  finish
fi

desktop=$(dirname "$kemro")/../share/applications/$app_id.desktop
[ -f "$desktop" ] || desktop=$here/../../data/$app_id.desktop
exec_line=$(sed -n 's/^Exec=//p' "$desktop" | head -n 1)
read -r -a exec_words <<<"$exec_line"
if [ "${exec_words[0]:-}" = kemro ]; then
  pass "desktop entry runs kemro: Exec=$exec_line"
else
  fail "desktop entry runs kemro" "Exec=$exec_line in $desktop"
fi
# The program from the entry, with the path under test; field codes such as %f expand
# to nothing, since a menu start passes no files.
launch=("$kemro")
for word in "${exec_words[@]:1}"; do
  [[ $word == %? ]] || launch+=("$word")
done

# ---- a private X server, a window manager and a known picture ------------------------

Xvfb -displayfd 3 -screen 0 "${screen_w}x${screen_h}x24" -nolisten tcp -noreset \
  3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
wait_for 10 test -s "$work/display"
require $? "Xvfb reports its display"
export DISPLAY=:$(cat "$work/display")
unset WAYLAND_DISPLAY XDG_SESSION_TYPE

openbox >"$work/openbox.log" 2>&1 &
wm_pid=$!
wait_for 10 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'
require $? "openbox manages the screen"

# A private session bus with the accessibility bus on it, so that kemro's labels can be
# read as a screen reader reads them. The launcher keeps its socket in a directory of
# its own. kemro starts only once the launcher owns org.a11y.Bus: asked for it earlier,
# the session bus would start a launcher of its own.
dbus-daemon --session --nofork --print-address=3 3>"$work/bus" 2>"$work/bus.log" &
bus_pid=$!
wait_for 10 test -s "$work/bus"
require $? "the private session bus reports its address"
export DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$work/bus")
mkdir -m 700 "$work/runtime"
XDG_RUNTIME_DIR=$work/runtime /usr/libexec/at-spi-bus-launcher --launch-immediately \
  >"$work/a11y.log" 2>&1 &
a11y_pid=$!
wait_for 10 x dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
  org.a11y.Bus.GetAddress
require $? "at-spi-bus-launcher runs the accessibility bus ($last)"

# show PPM: puts the picture on the root window
show() { shown=$1; x display -window root "$1" 2>/dev/null; }
"${screen_py[@]}" picture "$screen_w" "$screen_h" "$work/picture.ppm" >/dev/null
"${screen_py[@]}" solid "$screen_w" "$screen_h" 51 102 153 "$work/solid.ppm" >/dev/null
show "$work/picture.ppm"
check "the known picture is on the screen" 5 screen same-as-picture
require $? "the known picture"

# The version is the project's, in CMakeLists.txt beside this test.
want_version=$(sed -n 's/^project(kemro VERSION \([0-9.]*\).*/\1/p' "$here/../../CMakeLists.txt")
version=$(x "$kemro" --version 2>&1)
if [ -n "$want_version" ] && [ "$version" = "kemro $want_version" ]; then
  pass "--version prints kemro $want_version"
else
  fail "--version prints kemro $want_version" "$version"
fi
help=$(x "$kemro" --help 2>&1)
if [ $? -eq 0 ] && grep -q X11 <<<"$help" && grep -q wlroots <<<"$help"; then pass "--help names the desktops it copies"
else fail "--help names the desktops it copies" "$help"; fi

# ---- start ---------------------------------------------------------------------------

(cd "$work" && export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 && exec "${launch[@]}") \
  >"$work/kemro.out" 2>"$work/kemro.err" &
kemro_pid=$!
first_pid=$kemro_pid  # kept after kemro_pid is cleared at the end

# The visible top-level window of process PID whose class is kemro.
kemro_window() {
  local w
  for w in $(xdotool search --onlyvisible --pid "$1" 2>/dev/null); do
    xprop -id "$w" WM_CLASS 2>/dev/null | grep -q '"kemro"' && { echo "$w"; return 0; }
  done
  return 1
}
wait_for 15 kemro_window "$kemro_pid"
require $? "kemro's window appears (stderr: $(head -c 500 "$work/kemro.err"))"
win=$last
pass "window appears with X11 class kemro"

# The readouts Lred, Lgreen, Lblue as the accessibility bus gives their texts: three
# lines, red, green, blue.
readouts() { x "${readouts_py[@]}" "$kemro_pid" --timeout 4; }
readouts_well_formed() {
  readouts || return 1
  grep -qxE '赤 [0-9A-F]{2}' <<<"$last" && grep -qxE '緑 [0-9A-F]{2}' <<<"$last" &&
    grep -qxE '青 [0-9A-F]{2}' <<<"$last"
}
# readouts_are CX CY PANEL [BOXES]: the readouts show the panel's average in the copy
# around CX, CY of the picture on show.
readouts_are() {
  local want got
  want=$("${screen_py[@]}" readouts "$shown" "$@") || { echo "$want"; return 1; }
  got=$(readouts) || { echo "$got"; return 1; }
  [ "$got" = "$want" ] || { echo "readouts:" $got "instead of" $want; return 1; }
  echo "readouts:" $got
}
check "the accessibility bus gives the readouts as kanji, a space, two hex digits" 15 \
  readouts_well_formed

# The six spin editors as the bus gives them: name, value, minimum, maximum and text.
editors_are() {
  local want got
  want=$(printf '%s\n' "左の幅 10 0 20 10" "右の幅 10 0 20 10" "上の高さ 10 0 20 10" \
    "下の高さ 10 0 20 10" "パネル番号 4 0 8 4" "サンプリング間隔（ミリ秒） 100 1 1000 100" | sort)
  got=$(x "${readouts_py[@]}" "$kemro_pid" --editors --timeout 4 | sort) || { echo "$got"; return 1; }
  [ "$got" = "$want" ] || { echo "editors:"; echo "$got"; return 1; }
}
check "the accessibility bus names the six editors with their values and bounds" 10 editors_are
# Another program writing into an editor through the bus (SetTextContents): digits are
# taken, letters refused as typing refuses them.
set_text() {  # set_text TEXT WANT: writes TEXT into 左の幅; its text is then WANT
  local got
  got=$(x "${readouts_py[@]}" "$kemro_pid" --set-text 左の幅 "$1" --timeout 4) || { echo "$got"; return 1; }
  [ "$got" = "$2" ] || { echo "text after SetTextContents: $got"; return 1; }
}
check "digits written into 左の幅 over the accessibility bus are taken" 10 set_text 7 7
check "letters written into 左の幅 over the accessibility bus are refused" 10 set_text q1 7
check "10 written back into 左の幅 over the accessibility bus" 10 set_text 10 10

title() { xprop -id "$win" _NET_WM_NAME | sed -n 's/^[^"]*"\(.*\)"$/\1/p'; }
title_is() { [ "$(title)" = "$1" ]; }
caption_for() { echo "$title_prefix$1$title_suffix"; }

# Frame geometry as the window manager reports it: the client window's geometry plus the
# frame extents openbox puts on it. Prints "X Y W H".
frame() {
  local ext info l r t b
  ext=$(xprop -id "$win" _NET_FRAME_EXTENTS | sed -n 's/.*= *//p' | tr -d ' ')
  IFS=, read -r l r t b <<<"$ext"
  [ -n "$b" ] || return 1
  info=$(xwininfo -id "$win") || return 1
  local ax ay w h
  ax=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
  ay=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
  w=$(sed -n 's/^ *Width: *//p' <<<"$info")
  h=$(sed -n 's/^ *Height: *//p' <<<"$info")
  echo "$((ax - l)) $((ay - t)) $((w + l + r)) $((h + t + b))"
}
frame_size_is() { [ "$(frame | cut -d' ' -f3-)" = "$1 $2" ] || { frame; return 1; }; }
frame_is() { [ "$(frame)" = "$1 $2 $3 $4" ] || { frame; return 1; }; }

check "title at start is CaptionFor(4)" 5 title_is "$(caption_for 真中)"
check "frame at start is 487 x 293 at 195, 109" 5 frame_is 195 109 487 293
check "window carries the 16 and 32 pixel icons" 5 sh -c \
  "xprop -id $win _NET_WM_ICON | grep -q 'Icon (16 x 16)' &&
   xprop -id $win _NET_WM_ICON | grep -q 'Icon (32 x 32)'"

# The capture image: where the window shows the copy of the screen's top-left corner,
# which is what it copies from the start centre (160, 120). The part searched for lies
# clear of the outlines and of the window itself, which the copy shows right of and
# below it.
window_geometry() {
  xwininfo -id "$win" | awk '
    /Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
    /^ *Width:/ {w=$NF} /^ *Height:/ {h=$NF} END {print x, y, w, h}'
}
read -r win_x win_y win_w win_h < <(window_geometry)
wait_for 10 screen locate "$win_x" "$win_y" "$win_w" "$win_h" 160 120 40 40 140 100
locate_status=$?
if [ $locate_status -eq 0 ]; then
  read -r ireal_x ireal_y <<<"$last"
  if [ $((ireal_x - win_x)) -eq 152 ]; then
    pass "capture image shows the screen around 160, 120 at client x 152"
  else
    fail "capture image at client x 152" "found at window x $((ireal_x - win_x))"
  fi
else
  fail "capture image shows the screen around 160, 120" "$last"
fi
require $locate_status "the capture image's position"
client_y=$ireal_y
echo "     (menu bar: $((client_y - win_y)) pixels; client area at $win_x, $client_y)"

# client X Y: the screen position of a point given in client coordinates
client() { echo "$((win_x + $1)) $((client_y + $2))"; }
# After a resize: the window's position, and the capture image found again by the copy
# around CX, CY, of which even the narrow window shows the first 8 columns (a menu bar
# that wrapped to more rows would push it down). Rows 55..84 of the copy show the bare
# screen between the patch's cells.
find_client() {  # find_client CX CY
  read -r win_x win_y win_w win_h < <(window_geometry)
  wait_for 5 screen locate "$win_x" "$win_y" "$win_w" "$win_h" "$1" "$2" 0 55 8 85 || return 1
  read -r ireal_x ireal_y <<<"$last"
  client_y=$ireal_y
}
# pointer_to X Y: moves the pointer to the screen point and waits until it is there
# (not xdotool's --sync, which waits for ever when the pointer is there already).
pointer_at() { [ "$(xdotool getmouselocation | cut -d' ' -f1-2)" = "x:$1 y:$2" ]; }
pointer_to() {
  x xdotool mousemove "$1" "$2"
  wait_for 2 pointer_at "$1" "$2"
}
click_at() {  # click_at CLIENT_X CLIENT_Y
  local sx sy
  read -r sx sy <<<"$(client "$1" "$2")"
  pointer_to "$sx" "$sy"
  x xdotool click 1
}
focus() { x xdotool windowactivate --sync "$win" >/dev/null 2>&1 || x xdotool windowfocus --sync "$win"; }
keys() { focus && x xdotool key --delay 60 "$@"; }
# keycode_of KEYSYM: the keycode of the key that gives KEYSYM pressed alone, from the
# server's keymap. Named by its keysym, a key is pressed by xdotool with the modifiers of
# the first entry of the key's XKB type that leads to the keysym's level; in
# xkeyboard-config 2.48 (Debian testing) the function keys' type "CTRL+ALT" leads to
# level 1 by "map[Alt]= Level1", so there "xdotool key shift+F10" holds Alt as well and
# the program gets Shift+Alt+F10. Named by its keycode, a key is pressed with just the
# modifiers named beside it, as a user presses it.
keycode_of() {
  x xmodmap -pke | awk -v sym="$1" '$1 == "keycode" && $3 == "=" && $4 == sym { print $2; exit }'
}
f10=$(keycode_of F10)
[ -n "$f10" ] || fail "a key gives F10 alone in the X server's keymap" "$(x xmodmap -pke 2>&1 | head -n 3)"
# A menu of the program owning $win is on the screen: besides $win, a visible window of
# that process that the window manager leaves alone (override-redirect), as menus are.
menu_shown() {
  local pid w
  pid=$(xprop -id "$win" _NET_WM_PID | sed -n 's/.* = //p')
  for w in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
    [ "$w" != "$win" ] && xwininfo -id "$w" 2>/dev/null | grep -q 'Override Redirect State: yes' &&
      return 0
  done
  return 1
}
# menu LETTER KEY: opens a menu of the menu bar with Alt+LETTER and, once it is on the
# screen, presses KEY in it. With no menu there, KEY is not pressed: it would go to the
# focused control (a digit into an editor) and spoil what follows.
menu() {
  keys "alt+$1"
  wait_for 5 menu_shown || { echo "     (no menu on the screen after Alt+$1; $2 not pressed)"; return 1; }
  x xdotool key "$2"
}

# ---- selection: a swatch, the panel menu -----------------------------------------------

click_at $((64 + 4)) $((0 + 4))  # Pcolor3, away from its caption
check "title after a click on swatch 2 is CaptionFor(2)" 5 title_is "$(caption_for 右上)"
menu p 7
check "title after パネル(&P) > 7 is CaptionFor(7)" 5 title_is "$(caption_for 下)"
menu p 4
check "title after パネル(&P) > 4 is CaptionFor(4)" 5 title_is "$(caption_for 真中)"

# ---- tracking: a drag from the capture image to a patch --------------------------------

# capture_ok CX CY [BOXES] and swatches_ok ...: the window over the known picture
capture_ok() { screen capture "$ireal_x" "$ireal_y" "$@"; }
swatches_ok() { screen swatches "$ireal_x" "$ireal_y" "$@"; }

# drag_to X Y [CX CY]: press on the capture image, move to the screen point, and release
# there once the copy, following the pointer, shows the screen around CX, CY (the point
# after the clamp; X, Y when not given).
drag_to() {
  local sx sy
  read -r sx sy <<<"$(client $((152 + 160)) 120)"
  pointer_to "$sx" "$sy"
  x xdotool mousedown 1
  pointer_to $(( (sx + $1) / 2 )) $(( (sy + $2) / 2 ))
  pointer_to "$1" "$2"
  wait_for 5 capture_ok "${3:-$1}" "${4:-$2}" || echo "     (the copy did not follow: $last)"
  x xdotool mouseup 1
  # The next tick sees the release and stops following; nothing on the screen changes
  # to wait for, so this waits three ticks' time.
  sleep 0.3
}

drag_to 420 600
check "drag to the inner patch: capture shows it with nine outlines" 5 capture_ok 420 600
check "drag to the inner patch: swatches show its nine averages" 5 swatches_ok 420 600
check "drag to the inner patch: readouts show panel 4's average" 10 readouts_are 420 600 4
# ---- the clipboard -----------------------------------------------------------------------

# colour_of CX CY PANEL: the panel's average in the copy around CX, CY as "#RRGGBB", from
# the readouts screen.py works out.
colour_of() {
  "${screen_py[@]}" readouts "$shown" "$@" | sed 's/^.* //' | tr -d '\n' | sed 's/^/#/'
}
clipboard_is() {  # clipboard_is TEXT: what a program pasting from the clipboard gets
  local got
  got=$(x xclip -o -selection clipboard 2>&1) || { echo "xclip: $got"; return 1; }
  [ "$got" = "$1" ] || { echo "clipboard: $got"; return 1; }
}
keys ctrl+c
check "Ctrl+C puts panel 4's average on the clipboard as $(colour_of 420 600 4)" 5 \
  clipboard_is "$(colour_of 420 600 4)"
all_colours=$(for i in 0 1 2 3 4 5 6 7 8; do echo "$i $(colour_of 420 600 $i)"; done)
keys ctrl+shift+c
check "Ctrl+Shift+C puts all nine averages on the clipboard, a line each" 5 \
  clipboard_is "$all_colours"

# The swatch menu: a right press on swatch 0 lists its average in every form, the fifth
# rgb(R, G, B); chosen, it is copied and becomes the form of Ctrl+C. Shift+F10 opens the
# menu for the selected panel; its first item, #RRGGBB, makes that the form again.
rgb_commas() {  # rgb_commas #RRGGBB
  printf 'rgb(%d, %d, %d)' "0x${1:1:2}" "0x${1:3:2}" "0x${1:5:2}"
}
read -r sx sy <<<"$(client $((16 + 4)) $((0 + 4)))"
pointer_to "$sx" "$sy"
x xdotool click 3
# The keys for a menu go in only once it is there: without it, Down would step the
# focused editor, and every check after this one would fail with it.
if check "a right press on swatch 0 opens a menu" 5 menu_shown; then
  x xdotool key --delay 60 Down Down Down Down Down Return
  check "its fifth item puts panel 0's average on the clipboard as rgb(R, G, B)" 5 \
    clipboard_is "$(rgb_commas "$(colour_of 420 600 0)")"
else
  fail "its fifth item puts panel 0's average on the clipboard" "not tried: no menu"
fi
check "the right press left panel 4 selected" 5 title_is "$(caption_for 真中)"
keys ctrl+c
check "after the menu, Ctrl+C copies panel 4's average as rgb(R, G, B)" 5 \
  clipboard_is "$(rgb_commas "$(colour_of 420 600 4)")"
keys "shift+$f10"  # Shift and the F10 key, nothing else (see keycode_of)
if check "Shift+F10 opens the swatch menu" 5 menu_shown; then
  x xdotool key --delay 60 Down Return
  check "its first item puts panel 4's average on the clipboard as #RRGGBB" 5 \
    clipboard_is "$(colour_of 420 600 4)"
else
  fail "its first item puts panel 4's average on the clipboard as #RRGGBB" "not tried: no menu"
fi

click_at $((16 + 4)) $((0 + 4))  # Pcolor1, away from its caption
check "after a click on swatch 0 the readouts show panel 0's average" 10 \
  readouts_are 420 600 0
menu p 4
check "after パネル(&P) > 4 the readouts show panel 4's average again" 10 \
  readouts_are 420 600 4

# The corner patch: the centre is clamped so the copy ends at the right and bottom edges.
cx=$((screen_w - 160))
cy=$((screen_h - 120))
drag_to $((screen_w - 1)) $((screen_h - 1)) $cx $cy
check "drag to the bottom-right corner: capture clamped to $cx, $cy" 5 capture_ok $cx $cy
check "drag to the bottom-right corner: swatches show its averages" 5 swatches_ok $cx $cy
check "drag to the bottom-right corner: readouts show panel 4's average" 10 \
  readouts_are $cx $cy 4

# ---- nudges -------------------------------------------------------------------------------

nudge_checks

# ---- the size button ------------------------------------------------------------------------

click_at $((104 + 20)) $((96 + 8))
check "大変 switches the frame to 162 x 332" 5 frame_size_is 162 332
find_client $cx $cy
require $? "the client area of the narrow window ($last)"
echo "     (narrow window: menu bar $((client_y - win_y)) pixels, capture at x $((ireal_x - win_x)))"
sleep 0.5  # not a double click
click_at $((104 + 20)) $((96 + 8))
check "大変 again restores 487 x 293" 5 frame_size_is 487 293
find_client $cx $cy
require $? "the client area of the restored window ($last)"

# ---- typed extents and intervals, in the Tab order ------------------------------------------

# retype TEXT: selects the focused editor's text (End, Shift+Home) and types over it, so
# the text goes from the old value straight to the first typed character.
retype() {
  x xdotool key --delay 40 End shift+Home
  x xdotool type --delay 80 "$1"
}
# interval_is N: the accessibility bus gives N as the interval editor's text and value.
interval_is() {
  x "${readouts_py[@]}" "$kemro_pid" --editors --timeout 2 |
    grep -qxF "サンプリング間隔（ミリ秒） $1 1 1000 $1"
}
preview_ok() { screen preview "$ireal_x" "$ireal_y" "$@"; }

check "preview at start shows the 10,10,10,10 box" 5 preview_ok 10 10 10 10
focus
click_at $((8 + 8 + 20)) $((144 + 8 + 11))  # SEdx1
retype 3
x xdotool key Tab
retype 20  # SEdx2
x xdotool key Tab
retype 0  # SEdy1
x xdotool key Tab
retype 20  # SEdy2
boxes="10,10,10,10;4:3,20,0,20"
check "extents typed into SEdx1, SEdx2, SEdy1, SEdy2 redraw the preview" 5 preview_ok 3 20 0 20
check "typed extents change panel 4's outline" 5 capture_ok $cx $cy "$boxes"
check "typed extents change panel 4's average" 5 swatches_ok $cx $cy "$boxes"
check "typed extents change the readouts of panel 4" 10 readouts_are $cx $cy 4 "$boxes"

# The selector is next: panel 8 takes the editors' extents, so its box reaches one column
# and one row beyond the copy, where every read counts as white.
x xdotool key Tab
retype 8
boxes="$boxes;8:3,20,0,20"
check "title after typing 8 into SEdpanel is CaptionFor(8)" 5 title_is "$(caption_for 右下)"
check "panel 8 takes the typed extents, reaching past the screen's edges" 5 \
  capture_ok $cx $cy "$boxes"
check "panel 8's average counts the reads past the edges as white" 5 swatches_ok $cx $cy "$boxes"
check "after typing 8 into SEdpanel the readouts show panel 8's average" 10 \
  readouts_are $cx $cy 8 "$boxes"

# Nonsense typed into an extent editor changes nothing.
x xdotool key --delay 40 shift+Tab shift+Tab shift+Tab shift+Tab  # back to SEdx1
x xdotool type --delay 80 'q*'
# Refused keys change nothing there is to wait for: this waits for the keys to arrive.
sleep 0.5
check "letters typed into SEdx1 leave the preview as it was" 5 preview_ok 3 20 0 20
check "letters typed into SEdx1 leave the outlines as they were" 5 capture_ok $cx $cy "$boxes"
check "letters typed into SEdx1 leave the averages as they were" 5 swatches_ok $cx $cy "$boxes"

# SEinterval comes last: after SEdpanel come Bup, Bdown, Bright, Bleft, Bgamen, SEinterval.
x xdotool key --delay 40 Tab Tab Tab Tab  # SEdx1 to SEdpanel
x xdotool key --delay 40 Tab Tab Tab Tab Tab Tab
retype 0
wait_for 5 interval_is 0 ||
  echo "     (the interval editor did not show 0: $last)"
# With the ticks stopped, a new picture on the screen does not reach the copy.
show "$work/solid.ppm"
sleep 1.5  # what is tested: for this long, nothing reaches the copy
shown=$work/picture.ppm
check "interval 0 typed into SEinterval stops the copy" 1 capture_ok $cx $cy "$boxes"
check "with the ticks stopped the readouts stay as they were" 1 readouts_are $cx $cy 8 "$boxes"
retype 100  # 1, 10, 100 ms: ticks again
shown=$work/solid.ppm
check "interval 100 typed into SEinterval starts it again" 5 capture_ok $cx $cy "$boxes"
check "the swatches follow the new picture" 5 swatches_ok $cx $cy "$boxes"
check "the readouts follow the new picture" 10 readouts_are $cx $cy 8 "$boxes"
show "$work/picture.ppm"
check "the copy follows the picture back" 5 capture_ok $cx $cy "$boxes"
check "the readouts follow the picture back" 10 readouts_are $cx $cy 8 "$boxes"

# ---- おしまい(&X) -------------------------------------------------------------------------------

menu f x
if wait_for 10 sh -c "! kill -0 $kemro_pid 2>/dev/null"; then
  wait "$kemro_pid"
  status=$?
  kemro_pid=""
  if [ "$status" -eq 0 ]; then pass "Alt+F, X ends kemro with status 0"
  else fail "Alt+F, X ends kemro with status 0" "status $status; $(head -c 500 "$work/kemro.err")"; fi
else
  fail "Alt+F, X ends kemro" "still running after 10 s"
fi
if ! xwininfo -id "$win" >/dev/null 2>&1; then pass "kemro's window is gone"
else fail "kemro's window is gone"; fi
# No clipboard manager runs here: the text went with the program that owned it.
if got=$(x xclip -o -selection clipboard 2>&1); then
  fail "with no clipboard manager the copied text is gone once kemro has exited" "$got"
else
  pass "with no clipboard manager the copied text is gone once kemro has exited"
fi
# Segments kemro created (others' programs on this machine may have theirs).
left=$(ipcs -mp | awk -v pid="$first_pid" '$1 ~ /^[0-9]+$/ && $3 == pid {print $1}')
if [ -z "$left" ]; then pass "no shared-memory segment left behind (ipcs -mp)"
else fail "no shared-memory segment left behind (ipcs -mp)" "$(ipcs -mp)"; fi

# ---- kemro --sample -----------------------------------------------------------------------

# One copy of the screen, the nine averages printed as Ctrl+Shift+C would copy them, and
# the exit; the known picture alone is on the screen now.
decimal() {  # decimal #RRGGBB
  printf '%d %d %d' "0x${1:1:2}" "0x${1:3:2}" "0x${1:5:2}"
}
sample_is() {  # sample_is WANT ARGS...: kemro ARGS prints WANT and exits with status 0
  local want=$1 got status
  shift
  got=$(x "$kemro" "$@" 2>"$work/sample.err")
  status=$?
  [ "$status" -eq 0 ] || { echo "status $status: $(cat "$work/sample.err")"; return 1; }
  [ "$got" = "$want" ] || { echo "printed:"; echo "$got"; return 1; }
}
want=$(for i in 0 1 2 3 4 5 6 7 8; do echo "$i $(colour_of 600 400 $i)"; done)
check "--sample 600,400 prints the nine averages around 600, 400" 10 \
  sample_is "$want" --sample 600,400
want=$(for i in 0 1 2 3 4 5 6 7 8; do
  echo "$i $(decimal "$(colour_of 160 120 $i 3,20,0,20)")"
done)
check "--sample 0,0 --extent 3,20,0,20 --format decimal: clamped to 160, 120" 10 \
  sample_is "$want" --sample 0,0 --extent 3,20,0,20 --format decimal
check "--sample with a bad --extent is the usage and status 2" 10 sh -c \
  "'$kemro' --sample 1,1 --extent 1,2,3 >/dev/null 2>&1; [ \$? -eq 2 ]"

# ---- Qt's -display option ---------------------------------------------------------------

# With DISPLAY naming no server, kemro cannot start; given -display, it opens its window
# on that display.
test_display=$DISPLAY
(cd "$work" && export DISPLAY=:nonexistent && exec "${launch[@]}") \
  >"$work/nodisplay.out" 2>"$work/nodisplay.err" &
other_pid=$!
if wait_for 10 sh -c "! kill -0 $other_pid 2>/dev/null"; then
  wait "$other_pid"
  status=$?
  other_pid=""
  if [ "$status" -ne 0 ]; then pass "with DISPLAY=:nonexistent kemro ends with a non-zero status ($status)"
  else fail "with DISPLAY=:nonexistent kemro ends with a non-zero status"; fi
else
  fail "with DISPLAY=:nonexistent kemro ends" "still running after 10 s"
  kill "$other_pid" 2>/dev/null && wait "$other_pid" 2>/dev/null
  other_pid=""
fi

(cd "$work" && export DISPLAY=:nonexistent && exec "${launch[@]}" -display "$test_display") \
  >"$work/other.out" 2>"$work/other.err" &
other_pid=$!
x xdotool search --sync --onlyvisible --pid "$other_pid" >/dev/null 2>&1
if wait_for 5 kemro_window "$other_pid"; then
  win=$last
  pass "kemro -display $test_display with DISPLAY=:nonexistent opens its window there"
  check "the window on $test_display has the start title CaptionFor(4)" 5 \
    title_is "$(caption_for 真中)"
  menu f x
  if wait_for 10 sh -c "! kill -0 $other_pid 2>/dev/null"; then
    wait "$other_pid"
    status=$?
    other_pid=""
    if [ "$status" -eq 0 ]; then pass "Alt+F, X ends the kemro started with -display, status 0"
    else fail "Alt+F, X ends the kemro started with -display, status 0" "status $status"; fi
  else
    fail "Alt+F, X ends the kemro started with -display" "still running after 10 s"
  fi
else
  fail "kemro -display $test_display with DISPLAY=:nonexistent opens its window there" \
    "$(head -c 500 "$work/other.err")"
fi

finish
