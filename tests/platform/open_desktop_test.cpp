// Which desktop the program opens for which session, and the one line it says otherwise.
#include "platform/open_desktop.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/x11/x11_desktop.h"
#include "tests/support/xvfb.h"

namespace kemro {
namespace {

// Sets (or, for nullopt, unsets) the session variables for one scope and puts back what
// was there.
class SessionEnv {
public:
    // All four variables are set or unset every time, so nothing from the environment the tests
    // were started in leaks into a case. Leaving out noShm therefore unsets KEMRO_X11_NO_SHM. The
    // environment belongs to the whole process, so two of these objects must not be alive in
    // different threads.
    SessionEnv(std::optional<std::string> display, std::optional<std::string> sessionType,
               std::optional<std::string> waylandDisplay,
               std::optional<std::string> noShm = std::nullopt) {
        Set("DISPLAY", std::move(display));
        Set("XDG_SESSION_TYPE", std::move(sessionType));
        Set("WAYLAND_DISPLAY", std::move(waylandDisplay));
        Set("KEMRO_X11_NO_SHM", std::move(noShm));
    }
    ~SessionEnv() {
        // Undoing in reverse order means that, if a name were ever saved twice, its oldest value
        // would be written last and win.
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) Apply(it->first, it->second);
    }
    // A copy would restore the same variables a second time, possibly after a later scope has
    // changed them.
    SessionEnv(const SessionEnv&) = delete;
    SessionEnv& operator=(const SessionEnv&) = delete;

private:
    // An empty string is set as an empty variable, which is not the same as an unset one; the
    // "empty DISPLAY" case depends on the difference.
    static void Apply(const std::string& name, const std::optional<std::string>& value) {
        if (value) {
            setenv(name.c_str(), value->c_str(), 1);
        } else {
            unsetenv(name.c_str());
        }
    }
    void Set(const std::string& name, std::optional<std::string> value) {
        const char* old = std::getenv(name.c_str());
        // The old value is copied into a string before Apply runs, since the pointer from getenv
        // may stop being valid once the variable is changed.
        m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        Apply(name, value);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

// Searching backwards from position 0 can match only at the start, so the message must begin with
// the prefix. An empty message fails here as well.
void ExpectOneLine(const std::string& error) {
    EXPECT_EQ(error.rfind("kemro: ", 0), 0u) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
}

// Compared in full when a live X server is there, and as a substring when none is: the refusal
// reads the same whether or not DISPLAY leads anywhere.
constexpr const char* kXWaylandLine =
    "kemro: this Wayland session gives no Wayland display (WAYLAND_DISPLAY is not set), and "
    "XWayland's copies of the screen come back black";
// No compositor listens there.
constexpr const char* kDeadWayland = "/nonexistent/wayland-0";

TEST(OpenDesktop, RefusesWithOneLineWhenThereIsNoUsableX11Display) {
    // No server listens on this display: Xvfb -displayfd picks the lowest free number.
    const std::string deadDisplay = ":32001";
    // The last two rows share a dead X display but must be refused for their Wayland side, so in a
    // Wayland session that is the trouble reported. They differ only in WAYLAND_DISPLAY: set, it
    // leads to a connection error; unset, to the XWayland line.
    const struct {
        const char* name;
        std::optional<std::string> display, sessionType, waylandDisplay;
        std::string mustContain;
    } rows[] = {
        {"no display at all", std::nullopt, std::nullopt, std::nullopt, "DISPLAY is not set"},
        {"empty DISPLAY", "", "x11", std::nullopt, "DISPLAY is not set"},
        {"a display nobody serves", deadDisplay, std::nullopt, std::nullopt,
         "cannot open X display \"" + deadDisplay + "\""},
        {"a malformed display name", "no-colon-here", std::nullopt, std::nullopt,
         "\"no-colon-here\""},
        {"Wayland without an X display", std::nullopt, std::nullopt, kDeadWayland,
         "cannot connect to the Wayland compositor \"" + std::string(kDeadWayland) + "\""},
        {"Wayland session whose compositor is gone", deadDisplay, "wayland", kDeadWayland,
         "cannot connect to the Wayland compositor"},
        {"Wayland session with XWayland alone", deadDisplay, "wayland", std::nullopt,
         kXWaylandLine},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Must be in place before OpenDesktop, which takes its choice from these variables.
        SessionEnv env(row.display, row.sessionType, row.waylandDisplay);
        const OpenedDesktop opened = OpenDesktop();
        EXPECT_EQ(opened.desktop, nullptr);
        EXPECT_NE(opened.error.find(row.mustContain), std::string::npos) << opened.error;
        ExpectOneLine(opened.error);
    }
}

TEST(OpenDesktop, OpensAnX11SessionAndRefusesAWaylandOneOnTheSameServer) {
    if (!test::Xvfb::Available()) GTEST_SKIP() << "Xvfb is not installed";
    test::Xvfb xvfb("640x480x24");
    const struct {
        const char* name;
        std::optional<std::string> sessionType, waylandDisplay, noShm;
        bool x11Asked;
        bool opens;
        X11CopyMethod method;
    } rows[] = {
        {"x11 session", "x11", std::nullopt, std::nullopt, false, true, X11CopyMethod::kShmFd},
        {"no session type", std::nullopt, std::nullopt, std::nullopt, false, true,
         X11CopyMethod::kShmFd},
        {"MIT-SHM switched off", "x11", std::nullopt, "1", false, true, X11CopyMethod::kGetImage},
        {"MIT-SHM switch at 0", "x11", std::nullopt, "0", false, true, X11CopyMethod::kShmFd},
        // A Wayland socket left behind in an X11 session is not the session's.
        {"x11 session with a WAYLAND_DISPLAY", "x11", kDeadWayland, std::nullopt, false, true,
         X11CopyMethod::kShmFd},
        // -display names the X display to read, whatever the session.
        {"display named in a wayland session", "wayland", kDeadWayland, std::nullopt, true, true,
         X11CopyMethod::kShmFd},
        // XWayland would serve this display, but its root window copies come back empty.
        {"wayland session", "wayland", std::nullopt, std::nullopt, false, false,
         X11CopyMethod::kGetImage},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        SessionEnv env(xvfb.Display(), row.sessionType, row.waylandDisplay, row.noShm);
        const OpenedDesktop opened = OpenDesktop({row.x11Asked});
        if (!row.opens) {
            EXPECT_EQ(opened.desktop, nullptr);
            EXPECT_EQ(opened.error, kXWaylandLine);
            continue;
        }
        EXPECT_EQ(opened.kind, DesktopKind::kX11);
        ASSERT_NE(opened.desktop, nullptr) << opened.error;
        EXPECT_EQ(opened.error, "");
        const auto* x11 = dynamic_cast<const X11Desktop*>(opened.desktop.get());
        ASSERT_NE(x11, nullptr);
        EXPECT_EQ(x11->CopyMethod(), row.method);
        EXPECT_EQ(x11->DisplayName(), xvfb.Display());
        EXPECT_EQ(opened.desktop->ReadScreenSize().width, 640);
    }
}

// Qt aborts when the platform asked for cannot start, and a window on another display
// than the one copied would track nothing: both are one line before Qt starts.
TEST(QtPlatformMismatch, AcceptsWhatCanShowTheWindowBesideTheDesktop) {
    const struct {
        const char* name;
        std::optional<std::string> display, waylandDisplay;
        std::string asked;
        DesktopKind kind;
        std::string mustContain;  // empty: no mismatch
    } rows[] = {
        {"wayland with only an X display", ":5", std::nullopt, "wayland", DesktopKind::kX11,
         "cannot start here (WAYLAND_DISPLAY is not set)"},
        {"wayland beside an X11 copy", ":5", "wayland-1", "wayland", DesktopKind::kX11,
         "use -platform xcb"},
        {"xcb without an X display", std::nullopt, "wayland-1", "xcb", DesktopKind::kWlroots,
         "cannot start here (DISPLAY is not set)"},
        {"nothing at all", std::nullopt, std::nullopt, "xcb;wayland", DesktopKind::kX11,
         "(neither DISPLAY nor WAYLAND_DISPLAY is set)"},
        {"xcb on X11", ":5", std::nullopt, "xcb", DesktopKind::kX11, ""},
        {"wayland on wlroots", std::nullopt, "wayland-1", "wayland", DesktopKind::kWlroots, ""},
        {"wayland-egl with options", std::nullopt, "wayland-1", "wayland-egl:option",
         DesktopKind::kWlroots, ""},
        // Qt takes the first it can start: here xcb, on XWayland, which still works.
        {"a list falling back to xcb", ":5", std::nullopt, "wayland;xcb", DesktopKind::kX11, ""},
        {"XWayland window beside a wlroots copy", ":5", "wayland-1", "xcb", DesktopKind::kWlroots,
         ""},
        {"a list whose first choice shows on Wayland", ":5", "wayland-1", "wayland;xcb",
         DesktopKind::kX11, "use -platform xcb"},
        {"offscreen anywhere", std::nullopt, std::nullopt, "offscreen", DesktopKind::kX11, ""},
        {"minimal anywhere", std::nullopt, std::nullopt, "minimal", DesktopKind::kWlroots, ""},
        // Refused before the displays are looked at.
        {"vnc beside an X11 copy", ":5", std::nullopt, "vnc", DesktopKind::kX11,
         "\"vnc\" is not one kemro shows its window with"},
        {"wayland with an empty name", std::nullopt, "wayland-1", "", DesktopKind::kWlroots,
         "\"\", which names no platform"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        SessionEnv env(row.display, std::nullopt, row.waylandDisplay);
        const std::string mismatch = QtPlatformMismatch(row.asked, row.kind);
        if (row.mustContain.empty()) {
            EXPECT_EQ(mismatch, "");
            continue;
        }
        EXPECT_NE(mismatch.find(row.mustContain), std::string::npos) << mismatch;
        ExpectOneLine(mismatch);
    }
}

// Only the platforms that show the window on the desktop copied, or to no one, are taken,
// in any case as Qt matches them; vnc would serve the window, and the copy of the screen
// in it, to the network.
TEST(QtPlatformRefused, TakesOnlyThePlatformsThatShowTheWindowBesideTheCopy) {
    const struct {
        std::string asked;
        std::string refusedName;  // empty: taken; "-": refused for naming nothing
    } rows[] = {
        {"xcb", ""},
        {"XCB", ""},
        {"xcb:nograb", ""},
        {"wayland", ""},
        {"wayland-egl", ""},
        {"wayland-xcomposite-glx", ""},
        {"offscreen", ""},
        {"minimal", ""},
        {"wayland;xcb", ""},
        {"xcb;", ""},
        {"eglfs", "eglfs"},
        {"linuxfb:fb=/dev/fb0", "linuxfb"},
        {"vnc", "vnc"},
        {"VNC", "VNC"},
        {"vnc:size=800x600", "vnc"},
        {"vkkhrdisplay", "vkkhrdisplay"},
        {"minimalegl", "minimalegl"},
        {"waylandx", "waylandx"},
        {" xcb", " xcb"},
        {"xcb;vnc", "vnc"},
        {"nonsense", "nonsense"},
        {"", "-"},
        {";", "-"},
        {":option", "-"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE("\"" + row.asked + "\"");
        const std::string refused = QtPlatformRefused(row.asked);
        if (row.refusedName.empty()) {
            EXPECT_EQ(refused, "");
            continue;
        }
        const std::string says = row.refusedName == "-"
                                     ? "\"" + row.asked + "\", which names no platform"
                                     : "\"" + row.refusedName + "\" is not one kemro shows";
        EXPECT_NE(refused.find(says), std::string::npos) << refused;
        EXPECT_EQ(refused.rfind("kemro: ", 0), 0u) << refused;
        ExpectOneLine(refused);
    }
}

}  // namespace
}  // namespace kemro
