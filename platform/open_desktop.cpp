#include "platform/open_desktop.h"

#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/portal/portal_desktop.h"
#include "platform/wlroots/wlr_desktop.h"
#include "platform/x11/x11_desktop.h"

namespace kemro {
namespace {

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

enum class Session { kX11, kWayland, kXWaylandOnly };

Session DetectSession(const OpenRequest& request, const std::string& sessionType,
                      const std::string& waylandDisplay) {
    if (request.x11Asked || sessionType == "x11") return Session::kX11;
    if (!waylandDisplay.empty()) return Session::kWayland;
    // Under Wayland a copy of the root window through XWayland comes back as BadMatch or
    // zeros, even over X11 windows, so an X display there is no use for capture.
    if (sessionType == "wayland") return Session::kXWaylandOnly;
    return Session::kX11;
}

// A backend's answer as the chooser's, its error made the line the program prints.
template <typename D>
OpenedDesktop Chosen(Opened<D> opened, DesktopKind kind) {
    if (!opened.desktop) opened.error = "kemro: " + opened.error;
    return std::move(opened).template As<Desktop>(kind);
}

OpenedDesktop Failed(DesktopKind kind, std::string why) {
    return Chosen(Opened<Desktop>::Failed(OpenFailure::kNoDisplay, std::move(why)), kind);
}

// Compositors without the wlroots copy (GNOME, KDE) offer the ScreenCast portal. Where
// that cannot be reached either, the one line says why for both.
OpenedDesktop OpenPortal(const std::string& whyNotWlroots) {
    Opened<PortalDesktop> opened = PortalDesktop::Open();
    if (!opened.desktop) {
        opened.error =
            whyNotWlroots + ", and the ScreenCast portal cannot be used: " + opened.error;
    }
    return Chosen(std::move(opened), DesktopKind::kPortal);
}

OpenedDesktop OpenWayland(const std::string& waylandDisplay) {
    WlrOptions options;
    options.display = waylandDisplay;
    Opened<WlrDesktop> opened = WlrDesktop::Open(options);
    if (!opened.desktop && opened.failure == OpenFailure::kNoCapture) {
        return OpenPortal(opened.error);
    }
    return Chosen(std::move(opened), DesktopKind::kWlroots);
}

OpenedDesktop OpenX11(const std::string& display) {
    if (display.empty()) {
        return Failed(DesktopKind::kX11,
                      "no display to capture: DISPLAY is not set (nor WAYLAND_DISPLAY)");
    }
    X11Options options;
    options.display = display;
    // For tests and for servers whose MIT-SHM misbehaves: plain GetImage copies.
    const std::string noShm = Env("KEMRO_X11_NO_SHM");
    if (!noShm.empty() && noShm != "0") options.copy = X11CopyMode::kNoShm;
    return Chosen(X11Desktop::Open(options), DesktopKind::kX11);
}

std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return parts;
        text.remove_prefix(at + 1);
    }
}

}  // namespace

OpenedDesktop OpenDesktop(const OpenRequest& request) {
    const std::string display = Env("DISPLAY");
    const std::string waylandDisplay = Env("WAYLAND_DISPLAY");
    switch (DetectSession(request, Env("XDG_SESSION_TYPE"), waylandDisplay)) {
        case Session::kWayland:
            return OpenWayland(waylandDisplay);
        case Session::kXWaylandOnly:
            return Failed(DesktopKind::kX11,
                          "this Wayland session gives no Wayland display (WAYLAND_DISPLAY is not "
                          "set), and XWayland's copies of the screen come back black");
        case Session::kX11:
            break;
    }
    return OpenX11(display);
}

std::string_view QtPlatformFor(DesktopKind kind) {
    return kind == DesktopKind::kX11 ? "xcb" : "wayland";
}

std::string QtPlatformMismatch(std::string_view asked, DesktopKind kind) {
    const bool haveX = !Env("DISPLAY").empty();
    const bool haveWayland = !Env("WAYLAND_DISPLAY").empty();
    for (std::string_view entry : Split(asked, ';')) {
        const std::string_view name = Split(entry, ':').front();
        if (name.empty()) continue;
        const bool wayland = name.substr(0, 7) == "wayland";
        const bool xcb = name == "xcb";
        // The first one Qt can start is the one it shows the window with.
        if ((wayland && !haveWayland) || (xcb && !haveX)) continue;
        if (kind == DesktopKind::kX11 && wayland) {
            return "kemro: the screen copy reads an X display, but Qt was asked to show the "
                   "window on Wayland (\"" +
                   std::string(asked) + "\"); use -platform xcb";
        }
        return {};
    }
    const std::string why = !haveX && !haveWayland ? "neither DISPLAY nor WAYLAND_DISPLAY is set"
                            : !haveX               ? "DISPLAY is not set"
                            : !haveWayland         ? "WAYLAND_DISPLAY is not set"
                                                   : "it names no platform";
    return "kemro: Qt was asked for the platform \"" + std::string(asked) +
           "\", which cannot start here (" + why + ")";
}

}  // namespace kemro
