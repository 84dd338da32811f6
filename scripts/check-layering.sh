#!/usr/bin/env bash
# The layers, bottom to top: core/ (the sampler arithmetic, standard C++ only), platform/
# (the desktop seam and its backends), ui/ (the Qt window), app/ (the entry). An include
# may point down or sideways, never up; the window knows only the seam, not a backend;
# only a backend's own files include its window system's headers.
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

includes core/ 'Q[A-Za-z]*|qt[a-z]*/|xcb/|X11/|wayland-|pipewire/|spa/' &&
  fail "core/ includes a toolkit or window-system header"
includes core/ 'platform/|ui/|app/' && fail "core/ includes a header from a layer above it"
includes platform/ 'ui/|app/' && fail "platform/ includes a header from a layer above it"
includes ui/ 'app/' && fail "ui/ includes a header from a layer above it"
includes ui/ 'platform/' | grep -v 'platform/desktop\.h"' &&
  fail "ui/ reaches a desktop backend; it may include only platform/desktop.h"
includes ui/ 'xcb/|X11/|wayland-|pipewire/|spa/' && fail "ui/ includes a window-system header"
includes app/ 'xcb/|X11/|wayland-|pipewire/|spa/' && fail "app/ includes a window-system header"
grep -rlE "^\s*#\s*include\s*[<\"](xcb/|X11/)" platform/ | grep -v '^platform/x11_desktop\.cpp$' &&
  fail "only platform/x11_desktop.cpp may include X11 headers"
# wayland-client.h and the like, and wayland-scanner's headers (NAME-client-protocol.h).
grep -rlE "^\s*#\s*include\s*[<\"](wayland-|[A-Za-z0-9_-]+-client-protocol\.h)" platform/ |
  grep -v '^platform/wlr_desktop\.cpp$' &&
  fail "only platform/wlr_desktop.cpp may include Wayland headers"

grep -rlE "^\s*#\s*include\s*[<\"](pipewire/|spa/)" platform/ | grep -vE '^platform/portal_[a-z_]+\.cpp$' &&
  fail "only the portal's own sources (platform/portal_*.cpp) may include PipeWire headers"

[ $status -eq 0 ] && echo "check-layering: ok"
exit $status
