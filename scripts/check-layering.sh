#!/usr/bin/env bash
# The layers, bottom to top: core/ (the sampler arithmetic, standard C++ only), platform/
# (the desktop seam and its backends), core/window/ (the window's state and handlers, free
# of any toolkit, over the desktop seam alone), ui/ (the Qt front end) and win32/ (the
# Windows one), app/ (the entry).
# An include may point down or sideways, never up; the window knows only the two seams (the
# desktop and the presenter) and the debug line, not a backend; a front end makes none of
# the window's decisions, which are core/window/'s (as far as a grep can see: no call of
# the sampler's mutators, the averaging, the caption or the clipboard's texts, and no
# screen copy);
# each backend lives in a folder of its own under platform/, reaches no other backend,
# and is the only one to include its window system's headers.
#   scripts/check-layering.sh [ROOT]     checks the tree at ROOT (default: this checkout)
set -euo pipefail
root="${1:-$(dirname "$0")/..}"
cd "$root"
status=0
fail() {
  echo "check-layering: $1" >&2
  status=1
}
includes() {  # includes DIR PATTERN: lines of DIR's sources whose include matches PATTERN
  [ -d "$1" ] || return 1
  grep -rnE --include='*.h' --include='*.cpp' "^\s*#\s*include\s*[<\"]($2)" "$1"
}
# files_including PATTERN: the sources under platform/ with an include matching PATTERN
files_including() {
  grep -rlE --include='*.h' --include='*.cpp' "^\s*#\s*include\s*[<\"]($1)" platform/ || true
}

backends=(x11 wlroots portal synthetic gdi)
x11_headers='xcb/|X11/'
# wayland-client.h and the like, and wayland-scanner's headers (NAME-client-protocol.h).
wayland_headers='wayland-|[A-Za-z0-9_-]+-client-protocol\.h'
pipewire_headers='pipewire/|spa/'
dbus_headers='QDBus|QtDBus/'
# The Windows API's headers, by the names MinGW-w64 and the Windows SDK give them.
windows_headers='windows\.h|win(base|def|user|gdi|nt|error|ioctl|reg|sock2?|ver)\.h|shellapi\.h|commctrl\.h|mmsystem\.h|timeapi\.h|shlobj\.h|objbase\.h|ole2\.h'
win32_headers='[Ww]indows\.h|[Ww]inuser\.h|[Cc]ommctrl\.h|[Ww]indowsx\.h'
# Calls that make the window's decisions: the sampler's mutators, the averaging and
# outlining, the caption, the clipboard's texts, the tick's questions to the desktop.
decisions='Initialise|ClampCenter|Track|Nudge|StoreBox|SampleBoxes|AverageBoxes|DrawOutlines|CaptionFor|PreviewRect|ColourText|AllColoursText|PollPointer|CopyRect'

includes core/ "Q[A-Za-z]*|qt[a-z]*/|$x11_headers|$wayland_headers|$pipewire_headers|$windows_headers" |
  grep -v '^core/window/' && fail "core/ includes a toolkit or window-system header"
includes core/ 'platform/|ui/|app/|win32/|core/window/' | grep -v '^core/window/' &&
  fail "core/ includes a header from a layer above it"
includes core/window/ "Q[A-Za-z]*|qt[a-z]*/|$win32_headers|$windows_headers|$x11_headers|$wayland_headers|$pipewire_headers" &&
  fail "core/window/ includes a toolkit header"
includes core/window/ 'platform/|ui/|app/|win32/' | grep -vE ':[0-9]+:\s*#\s*include\s*"platform/desktop\.h"' &&
  fail "core/window/ may include only core/ and platform/desktop.h"
includes platform/ 'ui/|app/' && fail "platform/ includes a header from a layer above it"
includes ui/ 'app/' && fail "ui/ includes a header from a layer above it"
includes ui/ 'platform/' | grep -vE 'platform/(desktop|presenter|debug_line)\.h"' &&
  fail "ui/ reaches a desktop backend; it may include only platform/desktop.h, platform/presenter.h and platform/debug_line.h"
includes ui/ "$x11_headers|$wayland_headers|$pipewire_headers|$dbus_headers|$windows_headers" &&
  fail "ui/ includes a window-system header"
# Comments aside, a call of one of them by its bare name or through an object.
[ -d ui/ ] && grep -rnE --include='*.h' --include='*.cpp' "(^|[^A-Za-z0-9_])($decisions)\s*\(" ui/ |
  grep -vE '^[^:]+:[0-9]+:\s*//' &&
  fail "ui/ makes a decision of the window's handlers; it belongs to core/window/"
includes app/ "$x11_headers|$wayland_headers|$pipewire_headers|$dbus_headers" &&
  fail "app/ includes a window-system header"
includes app/ "$windows_headers" | grep -v '^app/main_win32\.cpp:' &&
  fail "only app/main_win32.cpp, the Windows entry, includes Windows headers in app/"
# The Windows front end: Win32 itself, but no other toolkit, window system or backend.
includes win32/ 'app/|ui/' && fail "win32/ includes a header from a layer above it or the Qt window"
includes win32/ 'platform/' | grep -vE 'platform/(desktop|presenter)\.h"' &&
  fail "win32/ reaches a desktop backend; it may include only platform/desktop.h and platform/presenter.h"
includes win32/ "Q[A-Za-z]*|qt[a-z]*/|$x11_headers|$wayland_headers|$pipewire_headers" &&
  fail "win32/ includes a toolkit or a Linux window-system header"
[ -d win32/ ] && grep -rnE --include='*.h' --include='*.cpp' "(^|[^A-Za-z0-9_])($decisions)\s*\(" win32/ |
  grep -vE '^[^:]+:[0-9]+:\s*//' &&
  fail "win32/ makes a decision of the window's handlers; it belongs to core/window/"

# A backend includes the seam, what the backends share at platform/, and its own folder;
# only the chooser (platform/open_desktop.cpp) opens backends.
for backend in "${backends[@]}"; do
  others=$(printf '%s|' "${backends[@]}" | sed -E "s/(^|\|)$backend\|/\1/; s/\|$//")
  includes "platform/$backend/" "platform/($others)/" &&
    fail "platform/$backend/ includes another backend's header"
done
includes platform/ "platform/($(IFS='|'; echo "${backends[*]}"))/" |
  grep -vE "^platform/($(IFS='|'; echo "${backends[*]}"))/|^platform/open_desktop\.cpp:" &&
  fail "only platform/open_desktop.cpp, beside the backends themselves, includes a backend's header"

files_including "$x11_headers" | grep -v '^platform/x11/' &&
  fail "only platform/x11/ may include X11 headers"
files_including "$wayland_headers" | grep -v '^platform/wlroots/' &&
  fail "only platform/wlroots/ may include Wayland headers"
files_including "$pipewire_headers" | grep -vE '^platform/portal/[a-z_]+\.cpp$' &&
  fail "only the portal's own sources (platform/portal/*.cpp) may include PipeWire headers"
files_including "$dbus_headers" | grep -v '^platform/portal/' &&
  fail "only platform/portal/ may include D-Bus headers"
files_including "$windows_headers" | grep -v '^platform/gdi/' &&
  fail "only platform/gdi/ may include Windows headers"

[ $status -eq 0 ] && echo "check-layering: ok"
exit $status
