// The process's headless GNOME for the portal tests: started once by RunWithGnome(), with
// the test pattern full-screen on it, and ended when the tests are done.
#pragma once

#include <string>

#include "tests/support/gnome_session.h"
#include "tests/support/mutter_remote.h"

namespace kemro::test {

enum class TestApp {
    kCore,     // QCoreApplication: the desktop alone, no Wayland connection of its own
    kWidgets,  // QApplication on Qt's wayland platform, for the window
};

// The main of a portal test binary: lists the tests without a session; skips (77) where
// mutter or the portal is missing; else starts the session, exports its environment,
// makes the application object, shows the pattern and runs the tests.
int RunWithGnome(int argc, char** argv, TestApp app);

GnomeSession& Gnome();

// The screen, once the pattern shows at every one of a grid of points; throws after ten
// seconds.
Screenshot WaitForPattern();

// The state folder of the program's own, emptied (its token file removed).
std::string FreshStateFolder();

// A line for the pattern client (see pattern_client.cpp).
void TellPattern(const std::string& line);

}  // namespace kemro::test
