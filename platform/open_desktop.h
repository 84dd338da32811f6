// Opens the desktop the program runs on, or says in one line why it cannot, and names the
// Qt platform the window has to use beside it.
//
// Which desktop, from the session (XDG_SESSION_TYPE, WAYLAND_DISPLAY, DISPLAY):
//  - X11 when an X display is asked for by name (Qt's -display option), in an X11 session,
//    or where DISPLAY is the only display set;
//  - in a Wayland session (WAYLAND_DISPLAY set, and the session type not x11): the wlroots
//    screen copy where the compositor offers it (sway, labwc, cage, phoc …), else the
//    ScreenCast portal (GNOME, KDE), else one line saying that neither is there;
//  - a Wayland session with XWayland alone (no WAYLAND_DISPLAY): one line, since XWayland's
//    copies of the screen come back black.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/desktop.h"
#include "platform/opened.h"

namespace kemro {

struct OpenRequest {
    bool x11Asked = false;  // an X display was named on the command line
};

// The desktop, with its kind set; its error is one line for standard error, "kemro: "
// included.
using OpenedDesktop = Opened<Desktop>;

OpenedDesktop OpenDesktop(const OpenRequest& request = {});

// The Qt platform plugin that shows the window beside the desktop: "xcb" or "wayland".
std::string_view QtPlatformFor(DesktopKind kind);

// Checks a Qt platform the user asked for (-platform's or QT_QPA_PLATFORM's value: names
// separated by ';', each perhaps with ":options") against the desktop opened and the
// displays in the environment. Qt starts the first of them it can reach, and aborts when
// it reaches none. Empty if the window can be shown that way, else one line why not.
// Starts with QtPlatformRefused().
std::string QtPlatformMismatch(std::string_view asked, DesktopKind kind);

// One line where a name on the list (in any case, as Qt reads it) is not one of xcb,
// wayland and its variants (wayland-egl …), offscreen and minimal, or where the list names
// nothing at all; else empty. The others show the window where nothing is copied (eglfs,
// linuxfb, vkkhrdisplay on the console's display) or to others (vnc serves it, the copy of
// the screen in it, to anyone at port 5900).
std::string QtPlatformRefused(std::string_view asked);

}  // namespace kemro
