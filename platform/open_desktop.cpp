#include "platform/open_desktop.h"

#include <cstdlib>
#include <string>
#include <utility>

#include "platform/portal_desktop.h"
#include "platform/x11_desktop.h"

namespace kemro {
namespace {

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

enum class Session { kX11, kWayland };

// Under Wayland a copy of the root window through XWayland comes back as BadMatch or
// zeros, even over X11 windows, so an X display there is no use for capture.
Session DetectSession(const std::string& sessionType, const std::string& display,
                      const std::string& waylandDisplay) {
    if (sessionType == "wayland") return Session::kWayland;
    if (display.empty() && !waylandDisplay.empty()) return Session::kWayland;
    return Session::kX11;
}

}  // namespace

OpenedDesktop OpenDesktop() {
    const std::string display = Env("DISPLAY");
    switch (DetectSession(Env("XDG_SESSION_TYPE"), display, Env("WAYLAND_DISPLAY"))) {
        case Session::kWayland:
            return OpenPortalDesktop();
        case Session::kX11:
            break;
    }
    if (display.empty()) return {nullptr, "kemro: no X display to capture: DISPLAY is not set"};

    X11Options options;
    options.display = display;
    // For tests and for servers whose MIT-SHM misbehaves: plain GetImage copies.
    const std::string noShm = Env("KEMRO_X11_NO_SHM");
    if (!noShm.empty() && noShm != "0") options.copy = X11CopyMode::kNoShm;
    X11Opened opened = X11Desktop::Open(options);
    if (!opened.desktop) return {nullptr, "kemro: " + opened.error};
    return {std::move(opened.desktop), {}};
}

}  // namespace kemro
