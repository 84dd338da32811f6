#include "platform/open_desktop.h"

#include <cstdlib>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/debug_line.h"
#include "platform/env.h"
#include "platform/portal/portal_desktop.h"
#include "platform/wlroots/wlr_desktop.h"
#include "platform/x11/x11_desktop.h"

namespace kemro {
namespace {

enum class Session { kX11, kWayland, kXWaylandOnly };

Session DetectSession(const OpenRequest& request, const std::string& sessionType,
                      const std::string& waylandDisplay) {
    // Tested first, so an explicit request for X11 wins even where WAYLAND_DISPLAY is set.
    if (request.x11Asked || sessionType == "x11") return Session::kX11;
    if (!waylandDisplay.empty()) return Session::kWayland;
    // Under Wayland a copy of the root window through XWayland comes back as BadMatch or
    // zeros, even over X11 windows, so an X display there is no use for capture.
    if (sessionType == "wayland") return Session::kXWaylandOnly;
    // With no Wayland sign at all X11 is assumed; OpenX11 then reports an empty DISPLAY.
    return Session::kX11;
}

std::string_view KindName(DesktopKind kind) {
    switch (kind) {
        case DesktopKind::kX11:
            return "x11";
        case DesktopKind::kWlroots:
            return "wlroots";
        case DesktopKind::kPortal:
            return "portal";
    }
    return "?";
}

// The X11 desktop settles everything when it opens; the others say theirs as the stream
// or the first copy settles it.
void SayX11Details(const X11Desktop& desktop) {
    const X11CopyMethod method = desktop.CopyMethod();
    DebugLine("x11: copies by " +
              std::string(method == X11CopyMethod::kShmFd     ? "MIT-SHM on a memfd"
                          : method == X11CopyMethod::kShmSysV ? "MIT-SHM on a SysV segment"
                                                              : "GetImage") +
              "; pixels " + desktop.PixelFormat());
}

// A backend's answer as the chooser's, its error made the line the program prints, and
// for KEMRO_DEBUG the line that says which it is and why.
template <typename D>
OpenedDesktop Chosen(Opened<D> opened, DesktopKind kind, const std::string& because) {
    if (!opened.desktop) {
        opened.error = "kemro: " + opened.error;
    } else {
        DebugLine("desktop " + std::string(KindName(kind)) + ": " + because);
        if constexpr (std::is_same_v<D, X11Desktop>) {
            if (DebugWanted()) SayX11Details(*opened.desktop);
        }
    }
    return std::move(opened).template As<Desktop>(kind);
}

OpenedDesktop Failed(DesktopKind kind, std::string why) {
    return Chosen(Opened<Desktop>::Failed(OpenFailure::kNoDisplay, std::move(why)), kind, {});
}

constexpr std::string_view kForced = "KEMRO_DESKTOP=";

// Compositors without the wlroots copy (GNOME, KDE) offer the ScreenCast portal. Where
// that cannot be reached either, the one line says why for both.
OpenedDesktop OpenPortal(const std::string& whyNotWlroots) {
    Opened<PortalDesktop> opened = PortalDesktop::Open();
    if (!opened.desktop) {
        opened.error =
            whyNotWlroots + ", and the ScreenCast portal cannot be used: " + opened.error;
    }
    return Chosen(std::move(opened), DesktopKind::kPortal,
                  "the ScreenCast portal, as " + whyNotWlroots);
}

Opened<WlrDesktop> OpenWlroots(const std::string& waylandDisplay) {
    WlrOptions options;
    options.display = waylandDisplay;
    return WlrDesktop::Open(options);
}

OpenedDesktop OpenWayland(const std::string& waylandDisplay) {
    Opened<WlrDesktop> opened = OpenWlroots(waylandDisplay);
    if (!opened.desktop && opened.failure == OpenFailure::kNoCapture) {
        return OpenPortal(opened.error);
    }
    return Chosen(
        std::move(opened), DesktopKind::kWlroots,
        "the compositor at WAYLAND_DISPLAY=" + waylandDisplay + " offers the wlroots screen copy");
}

Opened<X11Desktop> OpenX11Desktop(const std::string& display) {
    X11Options options;
    options.display = display;
    // For tests and for servers whose MIT-SHM misbehaves: plain GetImage copies.
    const std::string noShm = Env("KEMRO_X11_NO_SHM");
    if (!noShm.empty() && noShm != "0") options.copy = X11CopyMode::kNoShm;
    // For comparing the two ways of showing the copy: the toolkit paints everything.
    if (Env("KEMRO_PRESENT") == "toolkit") options.nativePresenter = false;
    return X11Desktop::Open(options);
}

OpenedDesktop OpenX11(const std::string& display, const std::string& because) {
    if (display.empty()) {
        return Failed(DesktopKind::kX11,
                      "no display to capture: DISPLAY is not set (nor WAYLAND_DISPLAY)");
    }
    return Chosen(OpenX11Desktop(display), DesktopKind::kX11, because);
}

// KEMRO_DESKTOP names the backend, whatever the session would choose: so that the portal
// can be tried on a compositor that also offers the wlroots copy, say. Where it cannot
// run, the line says why, without falling back to another.
OpenedDesktop OpenForced(const std::string& name, const std::string& display,
                         const std::string& waylandDisplay) {
    const std::string forced = std::string(kForced) + name;
    const auto refused = [&forced](DesktopKind kind, const std::string& why) {
        return Failed(kind, forced + ", but " + why);
    };
    const auto failed = [&forced](auto opened, DesktopKind kind) {
        if (!opened.desktop) opened.error = forced + ": " + opened.error;
        return Chosen(std::move(opened), kind, "forced by " + forced);
    };
    if (name == "x11") {
        if (display.empty()) return refused(DesktopKind::kX11, "DISPLAY is not set");
        return failed(OpenX11Desktop(display), DesktopKind::kX11);
    }
    if (name == "wlroots" || name == "portal") {
        const DesktopKind kind = name == "wlroots" ? DesktopKind::kWlroots : DesktopKind::kPortal;
        // The window is shown on Wayland beside either.
        if (waylandDisplay.empty()) return refused(kind, "WAYLAND_DISPLAY is not set");
        if (kind == DesktopKind::kWlroots) return failed(OpenWlroots(waylandDisplay), kind);
        return failed(PortalDesktop::Open(), kind);
    }
    return Failed(DesktopKind::kX11,
                  forced + " names no desktop kemro knows (x11, wlroots or portal)");
}

// Returns at least one part, even for empty text, so front() on the result is valid. "a;;b" gives
// "a", "" and "b". The parts are views into text, which must outlive them.
std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t at = text.find(separator);
        // Without a further separator, at is npos and substr takes the whole rest.
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return parts;
        text.remove_prefix(at + 1);
    }
}

}  // namespace

OpenedDesktop OpenDesktop(const OpenRequest& request) {
    const std::string display = Env("DISPLAY");
    const std::string waylandDisplay = Env("WAYLAND_DISPLAY");
    if (const std::string forced = Env("KEMRO_DESKTOP"); !forced.empty()) {
        return OpenForced(forced, display, waylandDisplay);
    }
    const std::string sessionType = Env("XDG_SESSION_TYPE");
    switch (DetectSession(request, sessionType, waylandDisplay)) {
        case Session::kWayland:
            return OpenWayland(waylandDisplay);
        case Session::kXWaylandOnly:
            return Failed(DesktopKind::kX11,
                          "this Wayland session gives no Wayland display (WAYLAND_DISPLAY is not "
                          "set), and XWayland's copies of the screen come back black");
        case Session::kX11:
            break;
    }
    const std::string because = request.x11Asked       ? "-display names an X display"
                                : sessionType == "x11" ? "the session is an X11 one"
                                                       : "DISPLAY is the only display set";
    return OpenX11(display, because + " (DISPLAY=" + display + ")");
}

std::string_view QtPlatformFor(DesktopKind kind) {
    return kind == DesktopKind::kX11 ? "xcb" : "wayland";
}

namespace {

// Qt finds a platform plugin by its name in any case ("VNC" loads vnc).
std::string Lowered(std::string_view text) {
    std::string lowered(text);
    for (char& ch : lowered) {
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    }
    return lowered;
}

bool IsWayland(std::string_view name) {
    return name == "wayland" || name.starts_with("wayland-");
}

// The platforms the window can be shown with beside a copy of the screen: X11's, Wayland's
// (wayland-egl and the others), and the two that show nothing to anyone. Every other one
// shows the window where kemro copies nothing, or to others: eglfs and linuxfb take the
// console's display, vnc serves the window, the copy of the screen in it, to the network.
bool KemroWorksBeside(std::string_view name) {
    return name == "xcb" || IsWayland(name) || name == "offscreen" || name == "minimal";
}

}  // namespace

std::string QtPlatformRefused(std::string_view asked) {
    bool named = false;
    for (std::string_view entry : Split(asked, ';')) {
        const std::string_view name = Split(entry, ':').front();
        if (name.empty()) continue;
        named = true;
        if (!KemroWorksBeside(Lowered(name))) {
            return "kemro: Qt's platform \"" + std::string(name) +
                   "\" is not one kemro shows its window with (it takes xcb, wayland and "
                   "its variants, offscreen and minimal)";
        }
    }
    if (!named) {
        return "kemro: Qt was asked for the platform \"" + std::string(asked) +
               "\", which names no platform";
    }
    return {};
}

std::string QtPlatformMismatch(std::string_view asked, DesktopKind kind) {
    if (std::string refused = QtPlatformRefused(asked); !refused.empty()) return refused;
    const bool haveX = !Env("DISPLAY").empty();
    const bool haveWayland = !Env("WAYLAND_DISPLAY").empty();
    for (std::string_view entry : Split(asked, ';')) {
        const std::string name = Lowered(Split(entry, ':').front());
        if (name.empty()) continue;
        const bool wayland = IsWayland(name);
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
