// The process's headless GNOME for the portal tests: started once by RunWithGnome(), with
// the test pattern full-screen on it, and ended when the tests are done.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "tests/support/gnome_session.h"
#include "tests/support/mutter_remote.h"
#include "tests/support/pump.h"

namespace kemro::test {

enum class TestApp {
    kCore,     // QCoreApplication: the desktop alone, no Wayland connection of its own
    kWidgets,  // QApplication on Qt's wayland platform, for the window
};

// The main of a portal test binary: lists the tests without a session; skips where
// mutter or the portal is missing (with SkipStatus()); else starts the session, exports its
// environment, makes the application object, shows the pattern and runs the tests.
int RunWithGnome(int argc, char** argv, TestApp app);

// The same in parts, for a binary that starts GNOME only when a test needs it. StartGnome()
// starts the process's session and exports its environment (before the first use of the
// session bus, and before a QApplication on Qt's wayland platform); ShowPattern() then
// shows the pattern full-screen and waits for it (a Qt application object must exist);
// EndGnome() ends both. StartGnome() and ShowPattern() throw std::runtime_error.
void StartGnome();
void ShowPattern();
void EndGnome();

GnomeSession& Gnome();

// The screen, once the pattern shows at every one of a grid of points; throws after ten
// seconds.
Screenshot WaitForPattern();

// The state folder of the program's own, emptied (its token file removed).
std::string FreshStateFolder();

// The state folder of the program's own holding a restore token the permission store was
// seeded with, as a user's earlier "Share" would have left it: a start with it shows no
// dialog. The token goes to `token` if that is not null.
std::string GrantedStateFolder(std::string* token = nullptr);

// A line for the pattern client (see pattern_client.cpp).
void TellPattern(const std::string& line);

// Whether the screen shows the pattern at every one of a grid of points.
bool ShowsPattern(const Screenshot& shot);

// A place found on the screen.
struct Spot {
    bool found = false;
    int x = 0;
    int y = 0;
};
// The portal's "Screen Share" dialog as a read-back shows it: the dialog is where the
// middle third of the screen's columns differs from the pattern (GNOME centres it); its
// Share button is the blue one at the top right (pale until a monitor is picked); the
// monitor list's row is the white below the middle; Cancel is the grey button at the top
// left.
struct ConsentDialog {
    int left = 0, top = 0, right = 0, bottom = 0;
    Spot share;
    bool shareActive = false;
    Spot monitorRow;
    Spot cancel;
};
std::optional<ConsentDialog> FindConsentDialog(const Screenshot& shot);

// Where a window's copy of the screen rectangle at (left, top) lies on the screen: a pixel
// there that shows the pattern's (x, y) says the copy's top-left is at its own place less
// (x - left, y - top); the place most pixels agree on wins. Not found when fewer than
// `minPixels` agree. A copy of a rectangle near (left, top) agrees in the part the two
// share, a place off by the difference: only a near-whole count says the copy is of
// (left, top) itself.
Spot FindCopyOnScreen(const Screenshot& shot, int left, int top, int minPixels = 5000);

// A click of the left button at (x, y) through mutter's remote pointer.
void Click(RemotePointer& pointer, int x, int y);

// Answers the dialog with Share, as a user would: picks the monitor where none is picked
// yet, presses Share once it is active and moves the pointer to the bottom-right corner,
// out of the way. GNOME 48 and 50 have the monitor picked already (a click would unpick
// it), and their dialog may be caught fading in, its Share still pale: a pick is tried
// only when Share stays pale a while, and tried again if a pick unpicked it. `between`
// runs between two looks at the screen. Whether Share was pressed within `patience`.
bool Share(const ConsentDialog& dialog, std::chrono::milliseconds patience,
           const std::function<void()>& between);

}  // namespace kemro::test
