#!/usr/bin/env bash
# The layering check passes on the tree as it is and fails, naming the rule, on each kind
# of include it exists to refuse. Runs on a copy of the sources, one bad include at a time.
#   tests/layering_test.sh SOURCE_ROOT
set -uo pipefail
src="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
passed=0
failed=0

fresh_copy() {
  rm -rf "$work/tree"
  mkdir -p "$work/tree"
  cp -r "$src/core" "$src/platform" "$src/ui" "$src/app" "$work/tree/"
  mkdir -p "$work/tree/win32"
  if [ -d "$src/win32" ]; then cp -r "$src/win32/." "$work/tree/win32/"; fi
  # A front-end file of its own to add lines to, whether or not the tree has the front end.
  printf '#include <windows.h>\n#include "platform/desktop.h"\n' >"$work/tree/win32/layering_probe.cpp"
}

# expect_refused NAME FILE LINE MESSAGE: with LINE appended to FILE the check fails and
# says MESSAGE.
expect_refused() {
  fresh_copy
  printf '%s\n' "$3" >>"$work/tree/$2"
  local out
  if out="$(bash "$src/scripts/check-layering.sh" "$work/tree" 2>&1)"; then
    echo "FAIL $1: the check passed"
    failed=$((failed + 1))
  elif ! grep -qF "$4" <<<"$out"; then
    echo "FAIL $1: the check failed without saying \"$4\": $out"
    failed=$((failed + 1))
  else
    echo "ok   $1"
    passed=$((passed + 1))
  fi
}

fresh_copy
if bash "$src/scripts/check-layering.sh" "$work/tree" >/dev/null 2>&1; then
  echo "ok   the tree as it is passes"
  passed=$((passed + 1))
else
  echo "FAIL the tree as it is does not pass"
  failed=$((failed + 1))
fi

expect_refused "core includes the seam" core/sampler.cpp '#include "platform/desktop.h"' \
  "core/ includes a header from a layer above it"
expect_refused "core includes Qt" core/averaging.cpp '#include <QString>' \
  "core/ includes a toolkit or window-system header"
expect_refused "platform includes the window" platform/x11/x11_desktop.cpp \
  '#include "ui/main_window.h"' "platform/ includes a header from a layer above it"
expect_refused "the window includes a backend" ui/main_window.cpp \
  '#include "platform/x11/x11_desktop.h"' "ui/ reaches a desktop backend"
expect_refused "the window includes what the backends share" ui/image_view.cpp \
  '#include "platform/opened.h"' "ui/ reaches a desktop backend"
expect_refused "the window includes the X11 presenter" ui/main_window.cpp \
  '#include "platform/x11/x11_presenter.h"' "ui/ reaches a desktop backend"
expect_refused "the window includes XCB" ui/panel.cpp '#include <xcb/xcb.h>' \
  "ui/ includes a window-system header"
expect_refused "the window includes D-Bus" ui/panel.cpp '#include <QDBusConnection>' \
  "ui/ includes a window-system header"

expect_refused "a backend includes another backend" platform/wlroots/wlr_desktop.cpp \
  '#include "platform/x11/x11_desktop.h"' "platform/wlroots/ includes another backend's header"
expect_refused "the portal includes the synthetic desktop" platform/portal/portal_desktop.h \
  '#include "platform/synthetic/synthetic_desktop.h"' \
  "platform/portal/ includes another backend's header"
expect_refused "a shared header includes a backend" platform/pixel_converter.h \
  '#include "platform/wlroots/shm_formats.h"' "only platform/open_desktop.cpp"

expect_refused "another platform file includes XCB" platform/synthetic/synthetic_desktop.cpp \
  '  #  include <X11/Xlib.h>' "only platform/x11/ may include X11 headers"
expect_refused "a portal header includes PipeWire" platform/portal/portal_stream.h \
  '#include <pipewire/pipewire.h>' "only the portal's own sources"
expect_refused "the X11 backend includes SPA" platform/x11/x11_desktop.cpp \
  '#include <spa/pod/pod.h>' "only the portal's own sources"
expect_refused "the X11 backend includes D-Bus" platform/x11/x11_desktop.cpp \
  '#include <QtDBus/QDBusMessage>' "only platform/portal/ may include D-Bus headers"
expect_refused "another platform file includes Wayland" platform/x11/x11_desktop.cpp \
  '#include <wayland-client.h>' "only platform/wlroots/ may include Wayland headers"
expect_refused "a shared header includes generated protocol code" platform/unique_fd.h \
  '#include "wlr-screencopy-unstable-v1-client-protocol.h"' \
  "only platform/wlroots/ may include Wayland headers"
expect_refused "the window includes Wayland" ui/image_view.cpp '#include <wayland-client.h>' \
  "ui/ includes a window-system header"

expect_refused "core includes Windows" core/sampler.cpp '#include <windows.h>' \
  "core/ includes a toolkit or window-system header"
expect_refused "another platform file includes Windows" platform/x11/x11_desktop.cpp \
  '#include <winuser.h>' "only platform/gdi/ may include Windows headers"
expect_refused "a shared header includes Windows" platform/capture_fill.h '#include <windows.h>' \
  "only platform/gdi/ may include Windows headers"
expect_refused "the GDI desktop includes another backend" platform/gdi/gdi_desktop.cpp \
  '#include "platform/x11/x11_desktop.h"' "platform/gdi/ includes another backend's header"
expect_refused "the Linux entry includes Windows" app/main.cpp '#include <windows.h>' \
  "only app/main_win32.cpp"
expect_refused "the Qt window includes Windows" ui/panel.cpp '#include <windows.h>' \
  "ui/ includes a window-system header"
expect_refused "the Windows front end includes the GDI desktop" win32/layering_probe.cpp \
  '#include "platform/gdi/gdi_desktop.h"' "win32/ reaches a desktop backend"
expect_refused "the Windows front end includes Qt" win32/layering_probe.cpp '#include <QWidget>' \
  "win32/ includes a toolkit"
expect_refused "the Windows front end includes the entry" win32/layering_probe.cpp \
  '#include "app/sample.h"' "win32/ includes a header from a layer above it"
expect_refused "the toolkit-free window includes Qt" core/window/window.cpp '#include <QObject>' \
  "core/window/ includes a toolkit header"
expect_refused "the toolkit-free window includes Win32" core/window/controls.h \
  '#include <windows.h>' "core/window/ includes a toolkit header"
expect_refused "the toolkit-free window includes a backend" core/window/window.cpp \
  '#include "platform/x11/x11_desktop.h"' "core/window/ may include only core/ and platform/desktop.h"
expect_refused "the toolkit-free window includes the Qt window" core/window/window.h \
  '#include "ui/main_window.h"' "core/window/ may include only core/ and platform/desktop.h"
expect_refused "the sampler includes the window" core/sampler.cpp \
  '#include "core/window/window.h"' "core/ includes a header from a layer above it"
expect_refused "the front end nudges the centre" ui/main_window.cpp \
  'void Up(kemro::SamplerState& s) { Nudge(s, 0, -1, {640, 480}); }' \
  "ui/ makes a decision of the window's handlers"
expect_refused "the front end stores a box" ui/panel.cpp \
  'void Store(kemro::SamplerState& s) { kemro::StoreBox(s, 4, 1, 1, 1, 1); }' \
  "ui/ makes a decision of the window's handlers"
expect_refused "the front end copies the screen" ui/image_view.cpp \
  'void Copy(kemro::Desktop& d, kemro::Capture& c) { d.CopyRect(0, 0, c); }' \
  "ui/ makes a decision of the window's handlers"
expect_refused "the front end makes the clipboard's text" ui/main_window.cpp \
  'std::string Text(const kemro::PanelResult& p) { return ColourText(p); }' \
  "ui/ makes a decision of the window's handlers"
expect_refused "the Windows front end nudges the centre" win32/layering_probe.cpp \
  'void Up(kemro::SamplerState& s) { Nudge(s, 0, -1, {640, 480}); }' \
  "win32/ makes a decision of the window's handlers"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
