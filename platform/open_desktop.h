// Opens the desktop the program runs on, or says in one line why it cannot.
#pragma once

#include <memory>
#include <string>

#include "platform/desktop.h"

namespace kemro {

struct OpenedDesktop {
    std::unique_ptr<Desktop> desktop;  // null when it could not be opened
    std::string error;                 // one line for standard error when null
};

// Reads XDG_SESSION_TYPE, WAYLAND_DISPLAY and DISPLAY from the environment. A Wayland
// session is refused with a message saying live capture needs an X11 session.
OpenedDesktop OpenDesktop();

}  // namespace kemro
