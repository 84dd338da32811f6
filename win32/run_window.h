// The Windows build's window: creates it over the desktop, runs it until it closes.
#pragma once

#include "core/colour_text.h"
#include "platform/desktop.h"

namespace kemro::win32 {

// The exit status: 0 once the window has closed; 1 when it could not be created (one line
// on the standard error says why) or the screen copy ended for good.
int RunWindow(Desktop& desktop, ColourForm form, int showCommand);

}  // namespace kemro::win32
