// Which desktop the program opens for which session, and the one line it says otherwise.
#include "platform/open_desktop.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/x11_desktop.h"
#include "tests/support/xvfb.h"

namespace kemro {
namespace {

// Sets (or, for nullopt, unsets) the session variables for one scope and puts back what
// was there.
class SessionEnv {
public:
    SessionEnv(std::optional<std::string> display, std::optional<std::string> sessionType,
               std::optional<std::string> waylandDisplay,
               std::optional<std::string> noShm = std::nullopt) {
        Set("DISPLAY", std::move(display));
        Set("XDG_SESSION_TYPE", std::move(sessionType));
        Set("WAYLAND_DISPLAY", std::move(waylandDisplay));
        Set("KEMRO_X11_NO_SHM", std::move(noShm));
        // No session bus: a Wayland session's portal is out of reach.
        Set("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
        Set("XDG_RUNTIME_DIR", "/nonexistent");
    }
    ~SessionEnv() {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) Apply(it->first, it->second);
    }
    SessionEnv(const SessionEnv&) = delete;
    SessionEnv& operator=(const SessionEnv&) = delete;

private:
    static void Apply(const std::string& name, const std::optional<std::string>& value) {
        if (value) {
            setenv(name.c_str(), value->c_str(), 1);
        } else {
            unsetenv(name.c_str());
        }
    }
    void Set(const std::string& name, std::optional<std::string> value) {
        const char* old = std::getenv(name.c_str());
        m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        Apply(name, value);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

void ExpectOneLine(const std::string& error) {
    EXPECT_EQ(error.rfind("kemro: ", 0), 0u) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
}

constexpr const char* kWaylandLine =
    "kemro: no session bus to reach the screen-sharing portal (DBUS_SESSION_BUS_ADDRESS is not "
    "set)";

TEST(OpenDesktop, RefusesWithOneLineWhenThereIsNoUsableX11Display) {
    // No server listens on this display: Xvfb -displayfd picks the lowest free number.
    const std::string deadDisplay = ":32001";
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
        {"Wayland without an X display", std::nullopt, std::nullopt, "wayland-0", kWaylandLine},
        {"Wayland session with XWayland", deadDisplay, "wayland", "wayland-0", kWaylandLine},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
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
        std::optional<std::string> sessionType, noShm;
        bool opens;
        X11CopyMethod method;
    } rows[] = {
        {"x11 session", "x11", std::nullopt, true, X11CopyMethod::kShmFd},
        {"no session type", std::nullopt, std::nullopt, true, X11CopyMethod::kShmFd},
        {"MIT-SHM switched off", "x11", "1", true, X11CopyMethod::kGetImage},
        {"MIT-SHM switch at 0", "x11", "0", true, X11CopyMethod::kShmFd},
        // XWayland would serve this display, but its root window copies come back empty.
        {"wayland session", "wayland", std::nullopt, false, X11CopyMethod::kGetImage},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        SessionEnv env(xvfb.Display(), row.sessionType, std::nullopt, row.noShm);
        const OpenedDesktop opened = OpenDesktop();
        if (!row.opens) {
            EXPECT_EQ(opened.desktop, nullptr);
            EXPECT_EQ(opened.error, kWaylandLine);
            continue;
        }
        ASSERT_NE(opened.desktop, nullptr) << opened.error;
        EXPECT_EQ(opened.error, "");
        const auto* x11 = dynamic_cast<const X11Desktop*>(opened.desktop.get());
        ASSERT_NE(x11, nullptr);
        EXPECT_EQ(x11->CopyMethod(), row.method);
        EXPECT_EQ(x11->DisplayName(), xvfb.Display());
        EXPECT_EQ(opened.desktop->PrimaryScreenSize().width, 640);
    }
}

}  // namespace
}  // namespace kemro
