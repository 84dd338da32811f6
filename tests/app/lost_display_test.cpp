// The program's end when its X display goes while the window is up: the server killed
// under it, or the window's own connection ended by xkill. Whichever of its connections
// notices first (the copy's, or Qt's, which would end the process with its own words), it
// ends with its one line and status 1.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "tests/support/program.h"
#include "tests/support/xvfb.h"

namespace kemro {
namespace {

bool OnPath(const char* tool) {
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

TEST(LostDisplay, EndsWithTheProgramsOneLineAndStatusOne) {
    if (!test::Xvfb::Available() || !OnPath("xdotool") || !OnPath("xkill")) {
        GTEST_SKIP() << "needs Xvfb, xdotool and xkill";
    }
    char runtime[] = "/tmp/kemro-lost-XXXXXX";  // so that Qt has nothing to say about it
    ASSERT_NE(mkdtemp(runtime), nullptr);
    const struct {
        const char* name;
        bool killServer;  // else xkill of the top-level window
    } rows[] = {{"the X server killed", true}, {"xkill of the top-level window", false}};
    for (const auto& row : rows) {
        // The race between the two connections goes either way: a few runs of each.
        for (int run = 0; run < 3; ++run) {
            SCOPED_TRACE(std::string(row.name) + ", run " + std::to_string(run));
            test::Xvfb xvfb("1024x768x24");
            test::Program kemro({KEMRO_BINARY}, {{"DISPLAY", xvfb.Display()},
                                                 {"WAYLAND_DISPLAY", ""},
                                                 {"XDG_SESSION_TYPE", ""},
                                                 {"XDG_RUNTIME_DIR", runtime}});
            const std::string find = "timeout 15 xdotool search --sync --onlyvisible --pid " +
                                     std::to_string(kemro.Pid()) + " | head -n 1";
            ASSERT_EQ(
                test::RunOnDisplay(xvfb.Display(), {"sh", "-c", "test -n \"$(" + find + ")\""}), 0)
                << "the window did not appear";
            usleep(300 * 1000);  // a few ticks of the live copy
            if (row.killServer) {
                xvfb.Kill();
            } else {
                ASSERT_EQ(
                    test::RunOnDisplay(xvfb.Display(),
                                       {"sh", "-c", "xkill -id \"$(" + find + ")\" >/dev/null"}),
                    0);
            }
            const test::Ran ran = kemro.Wait(10000);
            EXPECT_EQ(ran.status, 1) << ran.standardError;
            EXPECT_EQ(
                ran.standardError.rfind("kemro: lost the X display " + xvfb.Display() + ": ", 0),
                0u)
                << ran.standardError;
            EXPECT_EQ(std::count(ran.standardError.begin(), ran.standardError.end(), '\n'), 1)
                << ran.standardError;
        }
    }
    rmdir(runtime);
}

}  // namespace
}  // namespace kemro
