// The program itself, started as a user starts it: which desktop it takes in which
// session, the one line and exit status 1 for each it cannot use (never Qt's abort), and a
// compositor killed under the running program.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/wlroots/sway_ipc.h"
#include "tests/support/bare_compositor.h"
#include "tests/support/headless_sway.h"
#include "tests/support/program.h"
#include "tests/support/wayland_test_client.h"
#include "tests/support/xvfb.h"

namespace kemro {
namespace {

using Env = std::vector<std::pair<std::string, std::string>>;

// Points at the sway on main's stack, set before the tests run, so a test may dereference it
// without a null check. The first two tests share it and must leave it running; the later two
// start one of their own, since one kills it and the other needs sway's default configuration.
test::HeadlessSway* g_sway = nullptr;

// Every variable that decides the desktop or Qt's platform, cleared, then these set.
Env Session(const Env& set) {
    // The base every session starts from: a variable left out of this list is not reset by
    // Session, so a new one that sways the choice of desktop belongs here.
    Env env = {{"DISPLAY", ""},         {"WAYLAND_DISPLAY", ""}, {"XDG_SESSION_TYPE", ""},
               {"QT_QPA_PLATFORM", ""}, {"SWAYSOCK", ""},        {"KEMRO_X11_NO_SHM", ""},
               {"KEMRO_DESKTOP", ""},   {"KEMRO_DEBUG", ""},     {"DBUS_SESSION_BUS_ADDRESS", ""}};
    // Entries are applied in order, so the last of two with the same name wins; the debug test
    // relies on this when it appends a row's variables to a shared set.
    for (const auto& [name, value] : set) {
        for (auto& e : env) {
            if (e.first == name) e.second = value;
        }
        // A name outside the base list, such as XDG_RUNTIME_DIR, is appended once; a repeat of it
        // then finds its own entry and overwrites that, so no name appears twice.
        bool known = false;
        for (const auto& e : env) known = known || e.first == name;
        if (!known) env.emplace_back(name, value);
    }
    return env;
}

// Splits at newlines without counting an empty piece after the last one: "a\nb\n" and "a\nb" both
// give two lines and empty text gives none. A blank line in between does count, so the checks for
// exactly one line catch it too.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        // Without a further newline, end is npos and the count is far larger than what is left;
        // substr cuts it to the rest of the text.
        lines.push_back(text.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

TEST(Startup, EachDesktopItCannotUseIsOneLineAndStatusOne) {
    test::BareCompositor bare;
    // Held for the whole test, because the rows hold only the display's name and the X server has
    // to outlive every program started on it.
    std::optional<test::Xvfb> xvfb;
    if (test::Xvfb::Available()) xvfb.emplace("640x480x24");
    // Empty where there is no Xvfb. The rows that use x all set needsX and are skipped then, so
    // the empty name never reaches a program.
    const std::string x = xvfb ? xvfb->Display() : "";
    const std::string sway = g_sway->WaylandDisplay();
    // One start per row: args follow the binary on the command line, env goes over Session's
    // cleared base, and mustContain is a part of the one line expected, not the whole of it.
    const struct {
        const char* name;
        bool needsX;
        std::vector<std::string> args;
        Env env;
        std::string mustContain;
    } rows[] = {
        // Qt would abort here with status 134.
        {"Qt asked for Wayland with only an X display",
         true,
         {},
         {{"DISPLAY", x}, {"QT_QPA_PLATFORM", "wayland"}},
         "\"wayland\", which cannot start here (WAYLAND_DISPLAY is not set)"},
        {"Qt asked for Wayland beside an X display named by -display",
         true,
         {"-display", x, "-platform", "wayland"},
         {{"WAYLAND_DISPLAY", sway}, {"XDG_SESSION_TYPE", "wayland"}},
         "use -platform xcb"},
        {"Qt asked for X11 in a Wayland session without one",
         false,
         {},
         {{"WAYLAND_DISPLAY", sway}, {"XDG_SESSION_TYPE", "wayland"}, {"QT_QPA_PLATFORM", "xcb"}},
         "\"xcb\", which cannot start here (DISPLAY is not set)"},
        {"a compositor without the wlroots screen copy",
         false,
         {},
         {{"WAYLAND_DISPLAY", bare.WaylandDisplay()}, {"XDG_SESSION_TYPE", "wayland"}},
         "offers no screen copy (ext_image_copy_capture_manager_v1 nor the wlroots "
         "zwlr_screencopy_manager_v1), and the ScreenCast portal cannot be used: "},
        {"XWayland alone",
         false,
         {},
         {{"DISPLAY", ":77"}, {"XDG_SESSION_TYPE", "wayland"}},
         "XWayland's copies of the screen come back black"},
        {"a compositor that is not there",
         false,
         {},
         {{"WAYLAND_DISPLAY", "/nonexistent/wayland-0"}},
         "cannot connect to the Wayland compositor"},
        // KEMRO_DESKTOP takes no other backend where the one it names cannot run.
        {"KEMRO_DESKTOP=wlroots on a compositor without the wlroots copy",
         false,
         {},
         {{"WAYLAND_DISPLAY", bare.WaylandDisplay()}, {"KEMRO_DESKTOP", "wlroots"}},
         "KEMRO_DESKTOP=wlroots: the compositor at " + bare.WaylandDisplay() +
             " offers no screen copy (ext_image_copy_capture_manager_v1 nor the wlroots"},
        {"KEMRO_DESKTOP=wlroots with only an X display",
         true,
         {},
         {{"DISPLAY", x}, {"KEMRO_DESKTOP", "wlroots"}},
         "KEMRO_DESKTOP=wlroots, but WAYLAND_DISPLAY is not set"},
        {"KEMRO_DESKTOP=portal on sway, with no session bus",
         false,
         {},
         {{"WAYLAND_DISPLAY", sway}, {"XDG_SESSION_TYPE", "wayland"}, {"KEMRO_DESKTOP", "portal"}},
         "KEMRO_DESKTOP=portal: no session bus"},
        {"KEMRO_DESKTOP=x11 in a Wayland session without an X display",
         false,
         {},
         {{"WAYLAND_DISPLAY", sway}, {"XDG_SESSION_TYPE", "wayland"}, {"KEMRO_DESKTOP", "x11"}},
         "KEMRO_DESKTOP=x11, but DISPLAY is not set"},
        {"KEMRO_DESKTOP naming no backend",
         false,
         {},
         {{"WAYLAND_DISPLAY", sway}, {"KEMRO_DESKTOP", "wayland"}},
         "KEMRO_DESKTOP=wayland names no desktop kemro knows (x11, wlroots or portal)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Leaves out only the rows that need an X server; the Wayland ones still run on a machine
        // without Xvfb.
        if (row.needsX && !xvfb) continue;
        std::vector<std::string> argv = {KEMRO_BINARY};
        argv.insert(argv.end(), row.args.begin(), row.args.end());
        test::Program kemro(argv, Session(row.env));
        // An upper limit, not a delay to sit out: the program is expected to give up by itself
        // well before it.
        const test::Ran ran = kemro.Wait(20000);
        EXPECT_EQ(ran.status, 1) << ran.standardError;
        const std::vector<std::string> lines = Lines(ran.standardError);
        // Fatal, because the next checks read lines[0], which does not exist when nothing was
        // printed. It also ends the whole test, so the rows after a failing one are not tried.
        ASSERT_EQ(lines.size(), 1u) << ran.standardError;
        // Searching backwards from position 0 can match only there, which makes this a "starts
        // with" test; a find would also accept the prefix in the middle of the line.
        EXPECT_EQ(lines[0].rfind("kemro: ", 0), 0u) << lines[0];
        EXPECT_NE(lines[0].find(row.mustContain), std::string::npos) << lines[0];
    }
}

// One match anywhere is enough: neither the order of the lines nor any other lines printed beside
// it matter to the caller.
bool HasLineStarting(const std::vector<std::string>& lines, const std::string& start) {
    for (const std::string& line : lines) {
        if (line.rfind(start, 0) == 0) return true;
    }
    return false;
}

// KEMRO_DESKTOP takes the backend it names even where the session would choose another,
// and KEMRO_DEBUG=1 says which, why, and what the copy negotiated; without it the
// program says nothing.
TEST(Startup, KemroDesktopPicksTheBackendAndKemroDebugSaysWhatItNegotiated) {
    std::optional<test::Xvfb> xvfb;
    if (test::Xvfb::Available()) xvfb.emplace("640x480x24");
    // A writable array, not a pointer to a literal, since mkdtemp writes the name it chose over
    // the X's.
    char runtime[] = "/tmp/kemro-run-XXXXXX";
    ASSERT_NE(mkdtemp(runtime), nullptr);
    // libwayland looks up a relative WAYLAND_DISPLAY under XDG_RUNTIME_DIR. As that is a fresh
    // directory here, the shared sway has to be named by its absolute socket path for the program
    // to reach it.
    const Env wayland = {{"WAYLAND_DISPLAY", g_sway->WaylandDisplay()},
                         {"XDG_SESSION_TYPE", "wayland"},
                         {"XDG_RUNTIME_DIR", runtime}};
    // sway 1.12 (wlroots 0.20) offers ext-image-copy-capture, which is then used; older
    // ones the wlroots screen copy alone.
    const bool ext = test::WaylandTestClient(g_sway->WaylandDisplay())
                         .Offers("ext_image_copy_capture_manager_v1");
    // The two ways copy different areas, hence the different sizes. XRGB8888 takes four bytes a
    // pixel, so the strides are 1920 × 4 = 7680 for the whole output and 320 × 4 = 1280 for the
    // smaller piece.
    const std::string copies =
        ext ? "kemro: debug: wlroots: copies by ext-image-copy-capture-v1 the whole output in "
              "XRGB8888, 1920 x 1080 (stride 7680), wl_shm buffers"
            : "kemro: debug: wlroots: copies by zwlr_screencopy_manager_v1 in XRGB8888, 320 x "
              "240 (stride 1280), wl_shm buffers";
    // Takes env by value, so the shared wayland set stays as it is for the next row. Duplicates
    // are left in and settled by Session, where the later one wins.
    const auto with = [](Env env, const Env& more) {
        env.insert(env.end(), more.begin(), more.end());
        return env;
    };
    // An empty lineStarts is a case of its own: it asks for nothing at all on standard error, not
    // merely for no particular line.
    const struct {
        const char* name;
        bool needsX;
        Env env;
        std::vector<std::string> lineStarts;  // each must start one line
    } rows[] = {
        {"wlroots, as the session would choose",
         false,
         with(wayland, {{"KEMRO_DESKTOP", "wlroots"}, {"KEMRO_DEBUG", "1"}}),
         {"kemro: debug: desktop wlroots: forced by KEMRO_DESKTOP=wlroots", copies}},
        {"wlroots chosen by the session, and why",
         false,
         with(wayland, {{"KEMRO_DEBUG", "1"}}),
         {"kemro: debug: desktop wlroots: the compositor at WAYLAND_DISPLAY=" +
              g_sway->WaylandDisplay() + " offers the wlroots screen copy",
          "kemro: debug: wlroots: copies by "}},
        {"x11 in a Wayland session that has an X display too",
         true,
         with(wayland, {{"DISPLAY", xvfb ? xvfb->Display() : ""},
                        {"KEMRO_DESKTOP", "x11"},
                        {"KEMRO_DEBUG", "1"}}),
         {"kemro: debug: desktop x11: forced by KEMRO_DESKTOP=x11",
          "kemro: debug: x11: copies by MIT-SHM on a memfd; pixels depth 24, 32 bits, LSB first, "
          "masks ff0000 ff00 ff"}},
        {"x11 by GetImage",
         true,
         with(wayland, {{"DISPLAY", xvfb ? xvfb->Display() : ""},
                        {"KEMRO_DESKTOP", "x11"},
                        {"KEMRO_X11_NO_SHM", "1"},
                        {"KEMRO_DEBUG", "1"}}),
         {"kemro: debug: x11: copies by GetImage; pixels depth 24"}},
        {"silent without KEMRO_DEBUG", false, with(wayland, {{"KEMRO_DESKTOP", "wlroots"}}), {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.needsX && !xvfb) continue;
        test::Program kemro({KEMRO_BINARY}, Session(row.env));
        // It runs until it is ended: what it said in its first seconds is what counts.
        const test::Ran ran = kemro.Wait(3000);
        const std::vector<std::string> lines = Lines(ran.standardError);
        for (const std::string& start : row.lineStarts) {
            EXPECT_TRUE(HasLineStarting(lines, start)) << start << "\n" << ran.standardError;
        }
        // Without this the silent row would check nothing, as the loop above has no starts to look
        // for.
        if (row.lineStarts.empty()) {
            EXPECT_EQ(ran.standardError, "");
        }
    }
    rmdir(runtime);
}

// The program runs on sway, its window shows up there, and when sway dies under it the
// program ends with one line of its own (Qt's Wayland plugin would say two of its own
// first) and status 1.
TEST(Startup, RunsOnSwayAndEndsWithOneLineWhenTheCompositorDies) {
    // A sway of this test's own, because it is killed below and the shared one must survive for
    // the other tests.
    test::SwayOptions options;
    options.colour = "#204060";
    test::HeadlessSway sway(options);
    char runtime[] = "/tmp/kemro-run-XXXXXX";
    ASSERT_NE(mkdtemp(runtime), nullptr);
    test::Program kemro({KEMRO_BINARY}, Session({{"WAYLAND_DISPLAY", sway.WaylandDisplay()},
                                                 {"SWAYSOCK", sway.SwaySocket()},
                                                 {"XDG_SESSION_TYPE", "wayland"},
                                                 {"XDG_RUNTIME_DIR", runtime}}));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool shown = false;
    // Stops at the first of three: the window is there, the program has ended, or ten seconds are
    // over. Watching the program saves the full wait when it fails at once.
    while (!shown && kemro.Running() && std::chrono::steady_clock::now() < deadline) {
        // Matched by process id, so the window's title or app_id plays no part here.
        shown = FindWindowInTree(sway.Tree(), kemro.Pid()).has_value();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(shown) << "no window of the program in sway's tree";
    // A few ticks, so that both the toolkit and the copy are in full swing.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Without this, a program that had already quit for another reason could be taken for one that
    // ended because of the kill.
    ASSERT_TRUE(kemro.Running());
    sway.Kill();

    const test::Ran ran = kemro.Wait(20000);
    // Before the checks, since a failing ASSERT returns from the test and would leave the
    // directory behind.
    rmdir(runtime);
    EXPECT_EQ(ran.status, 1);
    const std::vector<std::string> lines = Lines(ran.standardError);
    ASSERT_EQ(lines.size(), 1u) << ran.standardError;
    // The start and the "; quitting" further on are checked apart, which leaves the reason between
    // them free to vary.
    EXPECT_EQ(lines[0].rfind("kemro: lost the Wayland compositor " + sway.WaylandDisplay(), 0), 0u)
        << lines[0];
    EXPECT_NE(lines[0].find("; quitting"), std::string::npos) << lines[0];
}

// On sway's default configuration, which tiles every new window over the workspace, the
// window comes up floating at its own size, under its app_id (the one a user's
// `for_window [app_id="io.github.kemro.Kemro"] floating enable` names), and the user can
// still resize it.
TEST(Startup, OnSwaysTilingDefaultsTheWindowFloatsAtItsOwnSizeAndStaysResizable) {
    test::SwayOptions options;
    options.colour = "#204060";
    options.swayDefaults = true;
    test::HeadlessSway sway(options);
    char runtime[] = "/tmp/kemro-run-XXXXXX";
    ASSERT_NE(mkdtemp(runtime), nullptr);
    test::Program kemro({KEMRO_BINARY}, Session({{"WAYLAND_DISPLAY", sway.WaylandDisplay()},
                                                 {"SWAYSOCK", sway.SwaySocket()},
                                                 {"XDG_SESSION_TYPE", "wayland"},
                                                 {"XDG_RUNTIME_DIR", runtime}}));
    // Calls done until it holds, the program ends or ten seconds pass, then calls it once more and
    // returns that answer. So done runs again even after it succeeded, and must bear being
    // repeated: the resizing ones below send their command each time.
    const auto waitFor = [&](const auto& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && kemro.Running() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return done();
    };
    // Kept outside the lambdas: the first wait fills it, sizeIs refreshes it, and the last failure
    // message prints from it.
    std::optional<Rect> window;
    ASSERT_TRUE(waitFor([&] { return (window = FindWindowInTree(sway.Tree(), kemro.Pid())); }))
        << "no window of the program in sway's tree";
    // One snapshot for both text searches. They rely on sway's own spelling of its JSON, with a
    // space after the colon.
    const std::string tree = sway.Tree();
    EXPECT_NE(tree.find("\"app_id\": \"io.github.kemro.Kemro\""), std::string::npos);
    EXPECT_NE(tree.find("\"type\": \"floating_con\""), std::string::npos) << "tiled";
    // The rectangle is the content without borders or title, and right and bottom are exclusive,
    // so plain differences give the size: a window from 716 to 1203 is 487 wide.
    EXPECT_EQ(window->right - window->left, 487);
    EXPECT_EQ(window->bottom - window->top, 293);
    // Resizable once shown: two sizes asked for, 60 × 50 apart (borders and title
    // included), give two sizes 60 × 50 apart.
    const auto resize = [&](int width, int height) {
        sway.Command("[pid=" + std::to_string(kemro.Pid()) + "] resize set width " +
                     std::to_string(width) + " px height " + std::to_string(height) + " px");
    };
    // Reads the tree afresh on each call and is false when the window is missing, as the optional
    // is tested before its fields are read.
    const auto sizeIs = [&](int width, int height) {
        window = FindWindowInTree(sway.Tree(), kemro.Pid());
        return window && window->right - window->left == width &&
               window->bottom - window->top == height;
    };
    // The size reached by the first request, measured and not computed, so the test need not know
    // how thick the borders and title are. With two-pixel borders, for instance, 640 would leave
    // 636 and 700 would leave 696: still 60 apart.
    std::optional<Rect> first;
    EXPECT_TRUE(waitFor([&] {
        resize(640, 400);
        first = FindWindowInTree(sway.Tree(), kemro.Pid());
        // Anything wider than the starting 487 shows that the request took effect; the exact width
        // depends on the decorations.
        return first && first->right - first->left > 487;
    })) << "the window keeps its width";
    // The wait above is not fatal, so the window may be missing here, and the next line reads its
    // fields.
    ASSERT_TRUE(first.has_value());
    const int width = first->right - first->left, height = first->bottom - first->top;
    // Asked again until it takes: sway may still be settling the first size.
    EXPECT_TRUE(waitFor([&] {
        resize(700, 450);
        return sizeIs(width + 60, height + 50);
    })) << (window ? window->right - window->left : 0)
        << " x " << (window ? window->bottom - window->top : 0);
    ASSERT_TRUE(kemro.Running());
    // The program would run on by itself, so it is given no time; its status and output are not
    // looked at.
    kemro.Wait(0);
    rmdir(runtime);
}

}  // namespace
}  // namespace kemro

int main(int argc, char** argv) {
    if (const auto skip = kemro::test::SkipWithoutSway(argc, argv, "the start-up tests"))
        return *skip;
    // Started only once the skip check has passed. Being local to main, it outlives every test and
    // is torn down after RUN_ALL_TESTS has given its result.
    kemro::test::HeadlessSway sway;
    kemro::g_sway = &sway;
    return RUN_ALL_TESTS();
}
