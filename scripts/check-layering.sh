#!/usr/bin/env bash
# The core knows no toolkit and no window system; the window knows no X11.
set -euo pipefail
cd "$(dirname "$0")/.."
status=0
if grep -rnE '#\s*include\s*[<"](Q[A-Za-z]*|qt[a-z]*/|xcb/|X11/)' core/; then
  echo "check-layering: core/ includes a toolkit or X11 header" >&2
  status=1
fi
if grep -rnE '#\s*include\s*[<"](xcb/|X11/)' ui/ app/; then
  echo "check-layering: ui/ or app/ includes an X11 header; go through platform/" >&2
  status=1
fi
if grep -rlE '#\s*include\s*[<"](xcb/|X11/)' platform/ | grep -v '^platform/x11_desktop.cpp$'; then
  echo "check-layering: only platform/x11_desktop.cpp may include X11 headers" >&2
  status=1
fi
[ $status -eq 0 ] && echo "check-layering: ok"
exit $status
