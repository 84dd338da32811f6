// The program itself on headless GNOME, started as a user starts it: the first start asks
// through the portal's dialog and keeps the token, the second asks nothing; a cancelled
// dialog and a compositor that goes away each end it with one line and status 1; quitting
// from the menu ends it quietly, its session closed; and kemro --sample, which asks and
// keeps the token as the window does. KEMRO_TEST_PROGRAM names another kemro to test than
// the build tree's (scripts/check-package.sh: the installed /usr/bin/kemro).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/portal/portal_token.h"
#include "tests/platform/portal/gnome_fixture.h"
#include "tests/support/pattern.h"
#include "tests/support/process.h"

namespace kemro {
namespace {

// The program under test: the build tree's, or the one KEMRO_TEST_PROGRAM names.
const char* Kemro() {
    const char* other = std::getenv("KEMRO_TEST_PROGRAM");
    return other && *other ? other : KEMRO_PROGRAM;
}

using std::chrono::milliseconds;
using test::Gnome;

constexpr milliseconds kPatience{15'000};

// Waits for the program under test, sparing the processor it needs meanwhile.
template <typename F>
bool WaitFor(F done, milliseconds timeout = kPatience) {
    return test::PumpUntil(done, timeout, milliseconds(20));
}

std::vector<std::string> Lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

class Program : public ::testing::Test {
protected:
    void SetUp() override {
        folder = test::FreshStateFolder();
        errors = Gnome().StateHome() + "/kemro-stderr.txt";
    }

    void TearDown() override { test::StopChild(pid); }

    void Start() {
        // As a user's desktop starts it: no Qt platform forced, the session's own bus.
        pid = Gnome().Spawn({Kemro()}, {}, nullptr, errors);
    }

    // The window shows a copy of the screen's rectangle at (0, 0): the pattern there, or,
    // where mutter put the window over that whole rectangle, the window's own top left.
    // Waits for the window's copy on the screen; `where` gets where it was found.
    bool ShowsALiveCopy(test::Spot* where = nullptr) {
        return WaitFor([&] {
            const test::Spot copy = CopyOnScreen(test::GrabScreen(Gnome()));
            if (where) *where = copy;
            return copy.found;
        });
    }
    // Where the window's copy of the rectangle at (0, 0) lies on the screen.
    static test::Spot CopyOnScreen(const test::Screenshot& shot) {
        const test::Spot pattern = test::FindCopyOnScreen(shot, 0, 0);
        return pattern.found ? pattern : OwnTopLeftOnScreen(shot);
    }
    static test::Spot OwnTopLeftOnScreen(const test::Screenshot& shot) {
        constexpr int kWidth = 320, kHeight = 240;  // the copy's
        // Only where the window covers the rectangle: the pattern repeats itself, and a
        // rectangle of pattern would be found again a period away.
        int pattern = 0;
        for (int y = 0; y < kHeight; y += 8) {
            for (int x = 0; x < kWidth; x += 8) {
                pattern += (shot.At(x, y) & 0xFFFFFFu) == (test::PatternWord(x, y) & 0xFFFFFFu);
            }
        }
        if (pattern > 20) return {};
        // The copy lies inside the window, right of its swatches and below its menu bar: a
        // grid of the rectangle's pixels found there, bar the few the outlines cover.
        constexpr int kGrid = (kHeight / 6) * (kWidth / 7);
        for (int dy = 20; dy < 260; ++dy) {
            for (int dx = 100; dx < 320; ++dx) {
                int differ = 0;
                for (int y = 3; y < kHeight && differ <= kGrid / 50; y += 6) {
                    for (int x = 3; x < kWidth && differ <= kGrid / 50; x += 7) {
                        differ += shot.At(x + dx, y + dy) != shot.At(x, y);
                    }
                }
                if (differ <= kGrid / 50) return {true, dx, dy};
            }
        }
        return {};
    }

    std::optional<test::ConsentDialog> WaitForDialog() {
        std::optional<test::ConsentDialog> dialog;
        WaitFor([&] {
            dialog = test::FindConsentDialog(test::GrabScreen(Gnome()));
            return dialog && dialog->share.found && dialog->monitorRow.found &&
                   dialog->cancel.found;
        });
        if (dialog && (!dialog->share.found || !dialog->monitorRow.found)) dialog.reset();
        return dialog;
    }

    std::optional<test::ChildEnd> WaitForEnd() {
        std::optional<test::ChildEnd> end;
        WaitFor([&] {
            end = test::WaitForChild(pid, milliseconds(0));
            return end.has_value();
        });
        if (end) pid = -1;
        return end;
    }

    std::string folder;
    std::string errors;
    pid_t pid = -1;
};

// The program runs apart, so nothing needs pumping between two looks at the dialog.
bool Share(const test::ConsentDialog& dialog) {
    return test::Share(dialog, kPatience, [] { std::this_thread::sleep_for(milliseconds(100)); });
}

TEST_F(Program, TheFirstStartAsksAndKeepsTheTokenAndTheSecondAsksNothing) {
    Start();
    std::optional<test::ConsentDialog> dialog = WaitForDialog();
    ASSERT_TRUE(dialog) << "no consent dialog\n" << Gnome().LogTail();
    EXPECT_FALSE(std::filesystem::exists(folder + "/restore-token"));
    ASSERT_TRUE(Share(*dialog)) << "the dialog's Share never became active";
    ASSERT_TRUE(WaitFor([&] { return TokenStore(folder).Read().has_value(); }))
        << "no token kept\n"
        << Joined(Lines(errors));
    ASSERT_TRUE(ShowsALiveCopy()) << Joined(Lines(errors));

    // Ended as a session's end ends it: the token stays, private.
    kill(pid, SIGTERM);
    ASSERT_TRUE(WaitForEnd());
    const std::optional<std::string> token = TokenStore(folder).Read();
    ASSERT_TRUE(token);
    struct stat st {};
    ASSERT_EQ(stat((folder + "/restore-token").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    ASSERT_TRUE(WaitFor([&] { return Gnome().ScreenCastStored(*token); }));

    const auto before = std::filesystem::last_write_time(folder + "/restore-token");
    Start();
    ASSERT_TRUE(ShowsALiveCopy()) << Joined(Lines(errors));
    const std::optional<test::ConsentDialog> again =
        test::FindConsentDialog(test::GrabScreen(Gnome()));
    EXPECT_FALSE(again && again->share.found) << "the dialog showed again";
    EXPECT_GE(std::filesystem::last_write_time(folder + "/restore-token"), before);
    EXPECT_EQ(Lines(errors), std::vector<std::string>{});
}

// Every file under `root`, relative to it.
std::vector<std::string> FilesUnder(const std::string& root) {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_directory()) files.push_back(entry.path().lexically_relative(root).string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

TEST_F(Program, ItWritesNoFileButItsToken) {
    // Folders of the program's own, so that what the session's other processes write
    // does not count.
    char base[] = "/tmp/kemro-files-XXXXXX";
    ASSERT_NE(mkdtemp(base), nullptr);
    const std::string root = base;
    for (const char* sub : {"/home", "/cache", "/config", "/data", "/state"}) {
        std::filesystem::create_directories(root + sub);
    }
    const std::string token = Gnome().GrantScreenCast();
    std::filesystem::create_directories(root + "/state/kemro");
    std::ofstream(root + "/state/kemro/restore-token") << token << "\n";
    pid = Gnome().Spawn({Kemro()},
                        {"HOME=" + root + "/home", "XDG_CACHE_HOME=" + root + "/cache",
                         "XDG_CONFIG_HOME=" + root + "/config", "XDG_DATA_HOME=" + root + "/data",
                         "XDG_STATE_HOME=" + root + "/state"},
                        nullptr, errors);
    ASSERT_TRUE(ShowsALiveCopy()) << Joined(Lines(errors));
    test::RemotePointer pointer(Gnome());
    pointer.MoveTo(400, 300);  // some input and some frames, too
    ASSERT_TRUE(ShowsALiveCopy());
    kill(pid, SIGTERM);
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(FilesUnder(root), std::vector<std::string>{"state/kemro/restore-token"});
    std::filesystem::remove_all(root);
}

TEST_F(Program, ACancelledDialogEndsItWithOneLine) {
    Start();
    const std::optional<test::ConsentDialog> dialog = WaitForDialog();
    ASSERT_TRUE(dialog) << "no consent dialog\n" << Gnome().LogTail();
    test::RemotePointer pointer(Gnome());
    test::Click(pointer, dialog->cancel.x, dialog->cancel.y);
    const std::optional<test::ChildEnd> end = WaitForEnd();
    ASSERT_TRUE(end) << "still running after the cancel";
    EXPECT_EQ(end->status, 1) << "signal " << end->signal;
    EXPECT_EQ(Lines(errors),
              std::vector<std::string>{
                  "kemro: screen sharing was refused (the request was cancelled); quitting"});
    EXPECT_FALSE(std::filesystem::exists(folder + "/restore-token"));
}

TEST_F(Program, ACompositorThatGoesAwayEndsItWithOneLine) {
    const std::string token = Gnome().GrantScreenCast();
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/restore-token") << token << "\n";
    Start();
    ASSERT_TRUE(ShowsALiveCopy()) << Joined(Lines(errors));
    Gnome().KillMutter();
    const std::optional<test::ChildEnd> end = WaitForEnd();
    ASSERT_TRUE(end) << "still running without its compositor";
    EXPECT_EQ(end->status, 1) << "signal " << end->signal;
    const std::vector<std::string> lines = Lines(errors);
    ASSERT_EQ(lines.size(), 1u) << Joined(lines);
    EXPECT_EQ(lines[0].rfind("kemro: ", 0), 0u) << lines[0];
}

// Each part of the desktop that goes away while the copy is live, as a crash would end it:
// what the program does then. The stream is the compositor's, over PipeWire: the portal
// and the session bus only set it up, and the copy stays live without them.
class PartGone : public Program {
protected:
    // Starts with a kept token and waits for the live copy; `copy` gets where it shows.
    void StartLive() {
        const std::string token = Gnome().GrantScreenCast();
        std::filesystem::create_directories(folder);
        std::ofstream(folder + "/restore-token") << token << "\n";
        Start();
        ASSERT_TRUE(ShowsALiveCopy(&copy)) << Joined(Lines(errors));
        // The copy is aimed, by a drag, at the screen around (kAimX, kAimY), away from the
        // window wherever mutter put it (GNOME 43: over the rectangle at (0, 0); 48: the
        // middle of the screen), so that it shows the pattern and not the window itself.
        // A toolkit may take a press only after motion over its window (GNOME 48).
        ASSERT_TRUE(copy.x + 320 <= kAimX - 160 || copy.y + 240 <= kAimY - 120)
            << "the window's copy at " << copy.x << ", " << copy.y
            << " lies over the rectangle the drag aims at";
        test::RemotePointer pointer(Gnome());
        pointer.MoveTo(copy.x + 157, copy.y + 118);
        std::this_thread::sleep_for(milliseconds(100));
        pointer.MoveTo(copy.x + 160, copy.y + 120);
        std::this_thread::sleep_for(milliseconds(200));
        pointer.LeftButton(true);
        for (int step = 1; step <= 10; ++step) {
            std::this_thread::sleep_for(milliseconds(50));
            pointer.MoveTo(copy.x + 160 + (kAimX - copy.x - 160) * step / 10,
                           copy.y + 120 + (kAimY - copy.y - 120) * step / 10);
        }
        // The button is let go once the copy shows the aim, as a user lets go: the drag
        // follows the pointer at the ticks, which a loaded machine delays. A copy a step
        // short of the aim would be found too, off by the step, so nine in ten of its
        // pixels must agree (the outlines and nothing else differ).
        constexpr int kMostOfTheCopy = 320 * 240 * 9 / 10;
        const bool aimed = WaitFor([&] {
            copy = test::FindCopyOnScreen(test::GrabScreen(Gnome()), kAimX - 160, kAimY - 120,
                                          kMostOfTheCopy);
            return copy.found;
        });
        pointer.LeftButton(false);
        pointer.MoveTo(1900, 1060);
        ASSERT_TRUE(aimed) << "the drag did not aim the copy at " << kAimX << ", " << kAimY;
    }
    // Whether the window's copy shows a new picture: a square put on the screen inside the
    // rectangle it copies, at the square's place in the copy.
    bool CopyFollowsTheScreen() {
        test::TellPattern("square " + std::to_string(kAimX - 60) + " " +
                          std::to_string(kAimY - 60) + " 40 30 ff8000");
        const bool shown = WaitFor([&] {
            const test::Screenshot shot = test::GrabScreen(Gnome());
            return (shot.At(copy.x + 120, copy.y + 75) & 0xFFFFFFu) == 0xFF8000u;
        });
        test::TellPattern("pattern");
        return shown;
    }
    // Ends the program, which is still running, and checks that it had said nothing.
    void ExpectStillRunningQuietly() {
        EXPECT_FALSE(test::WaitForChild(pid, milliseconds(0)).has_value()) << "it ended";
        EXPECT_EQ(Lines(errors), std::vector<std::string>{});
    }
    void ExpectOneLineAndStatusOne(const std::string& start) {
        const std::optional<test::ChildEnd> end = WaitForEnd();
        ASSERT_TRUE(end) << "still running";
        EXPECT_EQ(end->status, 1) << "signal " << end->signal;
        const std::vector<std::string> lines = Lines(errors);
        ASSERT_EQ(lines.size(), 1u) << Joined(lines);
        EXPECT_EQ(lines[0].rfind(start, 0), 0u) << lines[0];
    }
    static constexpr int kAimX = 1500, kAimY = 850;
    test::Spot copy;
};

TEST_F(PartGone, ThePortalGoneLeavesTheCopyLive) {
    StartLive();
    ASSERT_TRUE(CopyFollowsTheScreen()) << "not live before the portal went";
    Gnome().KillPart("/usr/libexec/xdg-desktop-portal");
    EXPECT_TRUE(CopyFollowsTheScreen()) << "not live once the portal had gone";
    ExpectStillRunningQuietly();
}

// mutter ends when its session bus goes, and the program with it: one line and status 1.
TEST_F(PartGone, TheSessionBusGoneEndsMutterAndIt) {
    StartLive();
    Gnome().KillPart("dbus-daemon");
    ExpectOneLineAndStatusOne("kemro: lost the Wayland compositor " + Gnome().WaylandDisplay());
}

// mutter closes the session when its stream's PipeWire goes, or the program finds the
// connection gone first: either way one line and status 1.
TEST_F(PartGone, PipeWireGoneEndsItWithOneLine) {
    StartLive();
    Gnome().KillPart("pipewire");
    ExpectOneLineAndStatusOne("kemro: ");
}

// The nine lines of --sample over the pattern around (cx, cy), at the start extents,
// worked out from the pattern itself: a box's 21 × 21 pixels summed, divided and
// truncated.
std::string PatternLines(int cx, int cy) {
    constexpr int kPoints[3] = {20, 160, 300};
    constexpr int kRows[3] = {20, 120, 220};
    std::string lines;
    char hex[8];
    for (int i = 0; i < 9; ++i) {
        long sum[3] = {0, 0, 0};
        for (int x = kPoints[i % 3] - 10; x <= kPoints[i % 3] + 10; ++x) {
            for (int y = kRows[i / 3] - 10; y <= kRows[i / 3] + 10; ++y) {
                const std::uint32_t w = test::PatternWord(cx - 160 + x, cy - 120 + y);
                for (int c = 0; c < 3; ++c) sum[c] += (w >> (16 - 8 * c)) & 0xFF;
            }
        }
        std::snprintf(hex, sizeof hex, "#%02lX%02lX%02lX", sum[0] / 441, sum[1] / 441,
                      sum[2] / 441);
        lines += std::to_string(i) + " " + hex + "\n";
    }
    return lines;
}

TEST_F(Program, SampleAsksAsTheWindowDoesAndPrintsTheNineLines) {
    const std::string out = Gnome().StateHome() + "/kemro-sample.txt";
    const auto sample = [&](const std::string& centre) {
        pid = Gnome().Spawn(
            {"/bin/sh", "-c", "exec \"$0\" --sample \"$1\" >\"$2\"", Kemro(), centre, out}, {},
            nullptr, errors);
    };
    sample("600,400");
    std::optional<test::ConsentDialog> dialog = WaitForDialog();
    ASSERT_TRUE(dialog) << "no consent dialog\n" << Gnome().LogTail();
    ASSERT_TRUE(Share(*dialog)) << "the dialog's Share never became active";
    std::optional<test::ChildEnd> end = WaitForEnd();
    ASSERT_TRUE(end) << "still running after the share";
    EXPECT_EQ(end->status, 0) << Joined(Lines(errors));
    EXPECT_EQ(Joined(Lines(out)), PatternLines(600, 400));
    const std::optional<std::string> token = TokenStore(folder).Read();
    ASSERT_TRUE(token) << "no token kept";
    ASSERT_TRUE(WaitFor([&] { return Gnome().ScreenCastStored(*token); }));

    // The kept token answers for the dialog; the centre is clamped to the monitor.
    sample("5000,-3");
    end = WaitForEnd();
    ASSERT_TRUE(end) << "still running with the token kept";
    EXPECT_EQ(end->status, 0) << Joined(Lines(errors));
    EXPECT_EQ(Joined(Lines(out)), PatternLines(test::GnomeSession::kWidth - 160, 120));
    EXPECT_EQ(Lines(errors), std::vector<std::string>{});
}

// What dbus-monitor printed of the session bus, message by message: its first line (the
// kind, sender, destination, serials, path, interface, member) and its arguments' lines.
struct BusMessage {
    std::string head;
    std::vector<std::string> arguments;
};

std::vector<BusMessage> BusMessages(const std::string& path) {
    std::vector<BusMessage> messages;
    for (const std::string& line : Lines(path)) {
        if (line.empty()) continue;
        if (line[0] != ' ') {
            messages.push_back({line, {}});
        } else if (!messages.empty()) {
            const std::size_t start = line.find_first_not_of(' ');
            messages.back().arguments.push_back(line.substr(start));
        }
    }
    return messages;
}

// The value of `key=` in a message's first line ("sender", "serial", "reply_serial").
std::string Field(const BusMessage& m, const std::string& key) {
    const std::size_t at = m.head.find(" " + key + "=");
    if (at == std::string::npos) return {};
    const std::size_t start = at + key.size() + 2;
    return m.head.substr(start, m.head.find_first_of(" ;", start) - start);
}

// ファイル(&F) > おしまい(&X), from the keyboard as a user would: Alt+F opens the menu, X
// takes its item. The keys by evdev code.
void QuitFromTheMenu(test::RemotePointer& keys, const test::Spot& copy) {
    constexpr int kEscape = 1, kAlt = 56, kF = 33, kX = 45;
    // The window has the keyboard only once it is clicked (the full-screen pattern under
    // it had it): a click on the window's copy, which moves nothing. Escape closes a menu
    // an earlier try left open, and does nothing else to the window.
    test::Click(keys, copy.x + 5, copy.y + 5);
    keys.Key(kEscape, true);
    keys.Key(kEscape, false);
    keys.Key(kAlt, true);
    keys.Key(kF, true);
    keys.Key(kF, false);
    keys.Key(kAlt, false);
    // No wait: the toolkit hands the keys that follow to the menu it opened, in order.
    keys.Key(kX, true);
    keys.Key(kX, false);
}

// Quitting from the menu on the portal: the window closes, then the application object
// and then the desktop end (main() opens the desktop first); the desktop still closes the
// portal's session and has the portal's answer before the program leaves the bus, and the
// program ends with status 0 and nothing on standard error.
TEST_F(Program, QuittingFromTheMenuClosesTheSessionAndEndsQuietly) {
    const std::string token = Gnome().GrantScreenCast();
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/restore-token") << token << "\n";
    const std::string bus = Gnome().StateHome() + "/kemro-bus.txt";
    std::filesystem::remove(bus);
    struct Monitor {
        pid_t pid = -1;
        ~Monitor() { test::StopChild(pid); }
    } monitor;
    monitor.pid =
        Gnome().Spawn({"/bin/sh", "-c", "exec dbus-monitor --session >\"$0\"", bus}, {}, nullptr);
    ASSERT_TRUE(WaitFor([&] { return BusMessages(bus).size() >= 2; })) << "no dbus-monitor";
    Start();
    // Where it was found as it came: where the window covers the rectangle it reads, the
    // copy shows itself and keeps changing, and a glance after may not find it.
    test::Spot copy;
    ASSERT_TRUE(ShowsALiveCopy(&copy)) << Joined(Lines(errors));
    test::RemotePointer keys(Gnome());
    // mutter drops keys of a new remote keyboard for a while (the first one always, more on
    // a busy machine): the keys go again until the program ends.
    std::optional<test::ChildEnd> end;
    for (int attempt = 0; attempt < 8 && !end; ++attempt) {
        QuitFromTheMenu(keys, copy);
        WaitFor(
            [&] {
                end = test::WaitForChild(pid, milliseconds(0));
                return end.has_value();
            },
            milliseconds(3000));
    }
    if (end) pid = -1;
    ASSERT_TRUE(end) << "still running after おしまい";
    EXPECT_EQ(end->status, 0) << "signal " << end->signal;
    // Qt 6.8 warns when mutter sends the text input's leave after the window's surface has
    // gone, as it sometimes does on a busy machine; the line is Qt's, about the compositor.
    std::vector<std::string> lines = Lines(errors);
    std::erase_if(lines, [](const std::string& line) {
        return line.rfind("qt.qpa.wayland.textinput: ", 0) == 0 &&
               line.find("Got leave event for surface 0x0") != std::string::npos;
    });
    EXPECT_EQ(lines, std::vector<std::string>{});

    // The bus has routed everything the program sent once its name is gone; the monitor
    // prints it a moment later.
    const auto closeOf = [](const BusMessage& m) {
        return m.head.rfind("method call ", 0) == 0 &&
               m.head.find("interface=org.freedesktop.portal.Session; member=Close") !=
                   std::string::npos;
    };
    std::vector<BusMessage> messages;
    std::size_t close = 0;
    std::string sender;
    const bool gone = WaitFor([&] {
        messages = BusMessages(bus);
        close = std::find_if(messages.begin(), messages.end(), closeOf) - messages.begin();
        if (close == messages.size()) return false;
        sender = Field(messages[close], "sender");
        return std::any_of(messages.begin() + static_cast<std::ptrdiff_t>(close), messages.end(),
                           [&](const BusMessage& m) {
                               return m.head.find("member=NameOwnerChanged") != std::string::npos &&
                                      m.arguments.size() == 3 &&
                                      m.arguments[0] == "string \"" + sender + "\"" &&
                                      m.arguments[2] == "string \"\"";
                           });
    });
    test::StopChild(monitor.pid);
    ASSERT_NE(close, messages.size()) << "the program never closed its portal session";
    ASSERT_TRUE(gone) << "the connection that closed the session did not end with the program";
    // The portal answered the close before the program left the bus.
    const std::string serial = Field(messages[close], "serial");
    const auto reply = std::find_if(messages.begin() + static_cast<std::ptrdiff_t>(close),
                                    messages.end(), [&](const BusMessage& m) {
                                        return m.head.rfind("method return ", 0) == 0 &&
                                               Field(m, "destination") == sender &&
                                               Field(m, "reply_serial") == serial;
                                    });
    const auto left = std::find_if(
        messages.begin() + static_cast<std::ptrdiff_t>(close), messages.end(),
        [&](const BusMessage& m) {
            return m.head.find("member=NameOwnerChanged") != std::string::npos &&
                   m.arguments.size() == 3 && m.arguments[0] == "string \"" + sender + "\"";
        });
    EXPECT_TRUE(reply < left) << "the program left the bus before the portal closed its session";
}

bool HasLineStarting(const std::vector<std::string>& lines, const std::string& start) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.rfind(start, 0) == 0; });
}

// KEMRO_DESKTOP=portal takes the portal, as the session would; KEMRO_DEBUG=1 says so and
// what the stream negotiated. KEMRO_DESKTOP=wlroots on GNOME says in one line why not.
TEST_F(Program, KemroDesktopAndKemroDebugOnThePortal) {
    const std::string token = Gnome().GrantScreenCast();
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/restore-token") << token << "\n";
    pid = Gnome().Spawn({Kemro()}, {"KEMRO_DESKTOP=portal", "KEMRO_DEBUG=1"}, nullptr, errors);
    ASSERT_TRUE(ShowsALiveCopy()) << Joined(Lines(errors));
    for (const std::string start : {
             "kemro: debug: desktop portal: forced by KEMRO_DESKTOP=portal",
             "kemro: debug: portal: stream format BGRx, 1920 x 1080, at most ",
             "kemro: debug: portal: buffers in MemFd, with room for cursor metadata",
         }) {
        EXPECT_TRUE(WaitFor([&] { return HasLineStarting(Lines(errors), start); }))
            << start << "\n"
            << Joined(Lines(errors));
    }
    kill(pid, SIGTERM);
    ASSERT_TRUE(WaitForEnd());

    pid = Gnome().Spawn({Kemro()}, {"KEMRO_DESKTOP=wlroots"}, nullptr, errors);
    const std::optional<test::ChildEnd> end = WaitForEnd();
    ASSERT_TRUE(end);
    EXPECT_EQ(end->status, 1);
    const std::vector<std::string> lines = Lines(errors);
    ASSERT_EQ(lines.size(), 1u) << Joined(lines);
    EXPECT_EQ(lines[0].rfind("kemro: KEMRO_DESKTOP=wlroots: the compositor at ", 0), 0u)
        << lines[0];
    EXPECT_NE(lines[0].find("offers no screen copy (ext_image_copy_capture_manager_v1 nor the "
                            "wlroots zwlr_screencopy_manager_v1)"),
              std::string::npos)
        << lines[0];
}

}  // namespace
}  // namespace kemro

int main(int argc, char** argv) {
    return kemro::test::RunWithGnome(argc, argv, kemro::test::TestApp::kCore);
}
