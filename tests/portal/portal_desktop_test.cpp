// The portal's desktop against headless GNOME: the screen-sharing portal, its PipeWire
// stream and mutter, with the test pattern full-screen and mutter's remote-desktop
// pointer standing in for the user's hand.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>

#include "platform/portal_desktop.h"
#include "tests/portal/gnome_fixture.h"
#include "tests/support/pattern.h"

namespace kemro {
namespace {

using std::chrono::milliseconds;
using test::Gnome;

constexpr milliseconds kPatience{10'000};

// Runs the event loop until `done` holds or the time is up; whether it holds.
template <typename F>
bool PumpUntil(F done, milliseconds timeout = kPatience) {
    // The condition is tested before the clock, so one that already holds returns at once without
    // running any events. processEvents() comes back when nothing is pending, so the condition is
    // polled without a sleep between.
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeout.count()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// What the copy at (left, top) must hold: the pattern on the screen, black beyond it.
std::uint32_t Expected(int x, int y) {
    // The coordinates are the screen's and may be negative: a copy at left -100 has its first 100
    // columns, x from -100 to -1, black.
    if (x < 0 || y < 0 || x >= test::GnomeSession::kWidth || y >= test::GnomeSession::kHeight) {
        return ToWord(kBlack);
    }
    return test::PatternWord(x, y);
}

// The first pixel of the copy that differs from the pattern, as a message; empty if none.
std::string FirstDifference(const Capture& c, int left, int top) {
    // Goes row by row, so the pixel named is the topmost one, and the leftmost in its row. Whole
    // words are compared, the top byte included.
    for (int y = 0; y < kCaptureHeight; ++y) {
        for (int x = 0; x < kCaptureWidth; ++x) {
            const std::uint32_t want = Expected(left + x, top + y);
            if (c.Row(y)[x] != want) {
                char text[160];
                std::snprintf(text, sizeof text,
                              "capture (%d, %d), screen (%d, %d): %08x, not %08x", x, y, left + x,
                              top + y, c.Row(y)[x], want);
                return text;
            }
        }
    }
    return {};
}

// Each test opens a desktop of its own on the shared session, with a newly granted token in an
// emptied state folder. A fatal failure in SetUp() keeps the test's body from running, so the
// tests use the desktop without a check.
class PortalDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string folder = test::FreshStateFolder();
        token = Gnome().GrantScreenCast();
        // FreshStateFolder() removes the folder and does not make it again; without this line the
        // stream below could not create its file, and would not say so. The stream is a temporary,
        // so the token is on file before Open() runs.
        std::filesystem::create_directories(folder);
        std::ofstream(folder + "/restore-token") << token << "\n";
        PortalOptions options;
        options.tokens = TokenStore(folder);
        opened = PortalDesktop::Open(options);
        ASSERT_NE(opened.desktop, nullptr) << opened.error;
        // The tests need PollPointer() and Figures() of the concrete type, so the opened desktop
        // is cast down; opened keeps the ownership.
        desktop = dynamic_cast<PortalDesktop*>(opened.desktop.get());
        ASSERT_NE(desktop, nullptr);
    }

    // Copies until the answer is not kNotReady; the answer.
    CopyResult CopyWhenReady(int left, int top, Capture& into) {
        // When the time runs out the last answer, still kNotReady, is returned, and the caller's
        // check of the status fails on it.
        CopyResult result;
        PumpUntil([&] {
            result = desktop->CopyRect(left, top, into);
            return result.status != CopyStatus::kNotReady;
        });
        return result;
    }

    std::string token;
    OpenedDesktop opened;
    // Borrowed from opened, and valid as long as that holds the desktop.
    PortalDesktop* desktop = nullptr;
};

TEST_F(PortalDesktopTest, CopyIsPixelExactAndBlackBeyondTheScreen) {
    // Rectangles that cross an edge must still be answered with kOk. At (-100, -37) the first 100
    // columns and the first 37 rows are black, and the pattern starts at the capture's pixel (100,
    // 37).
    const struct {
        const char* name;
        int left, top;
    } rows[] = {
        {"inside", 811, 437},
        {"top-left corner", 0, 0},
        {"bottom-right corner", 1600, 840},
        {"over the left and top edges", -100, -37},
        {"over the right and bottom edges", 1700, 1001},
        {"off the screen", 1920, 1080},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Capture capture;
        const CopyResult result = CopyWhenReady(row.left, row.top, capture);
        ASSERT_EQ(result.status, CopyStatus::kOk) << result.why;
        EXPECT_EQ(FirstDifference(capture, row.left, row.top), "");
    }
}

TEST_F(PortalDesktopTest, AStillScreenIsUnchangedAndLeavesTheCaptureAlone) {
    Capture capture;
    ASSERT_EQ(CopyWhenReady(400, 300, capture).status, CopyStatus::kOk);
    Capture marked;
    // A mark that the desktop did not write: if an unchanged copy touched the capture after all,
    // the comparison after the loop would show it. The rectangle is the one just copied, since the
    // answer depends on that and not on what the capture passed in holds.
    marked.Row(0)[0] = 0xFF123456u;
    const Capture before = marked;
    for (int i = 0; i < 5; ++i) {
        const CopyResult result = desktop->CopyRect(400, 300, marked);
        EXPECT_EQ(result.status, CopyStatus::kUnchanged) << result.why;
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(marked, before);
    // Another rectangle on the same still screen is a new picture, from the frame kept.
    ASSERT_EQ(desktop->CopyRect(401, 300, capture).status, CopyStatus::kOk);
    EXPECT_EQ(FirstDifference(capture, 401, 300), "");
}

TEST_F(PortalDesktopTest, AChangeOnTheScreenReachesTheCopy) {
    Capture capture;
    ASSERT_EQ(CopyWhenReady(1000, 500, capture).status, CopyStatus::kOk);
    test::TellPattern("square 1100 600 40 30 ff8000");
    // Copies go on until one brings the new colour, as the client paints and the compositor sends
    // the frame in their own time. The square at (1100, 600) lies at (100, 100) in a copy taken
    // from (1000, 500).
    ASSERT_TRUE(PumpUntil([&] {
        return desktop->CopyRect(1000, 500, capture).status == CopyStatus::kOk &&
               capture.Row(100)[100] == 0xFFFF8000u;
    })) << FirstDifference(capture, 1000, 500)
        << " frames " << desktop->Figures().frames << " pointer-only "
        << desktop->Figures().pointerOnly << " max " << desktop->Figures().maxFramerate;
    // The square is 40 by 30, so it covers columns 100 to 139 and rows 100 to 129. Around it the
    // pattern must be untouched.
    for (int y = 0; y < kCaptureHeight; ++y) {
        for (int x = 0; x < kCaptureWidth; ++x) {
            const bool inSquare = x >= 100 && x < 140 && y >= 100 && y < 130;
            ASSERT_EQ(capture.Row(y)[x], inSquare ? 0xFFFF8000u : Expected(1000 + x, 500 + y))
                << "at " << x << ", " << y;
        }
    }
    // The session is shared by the tests of this binary, so the pattern is put back and seen
    // before the next one starts. The status is not looked at: an unchanged copy leaves the
    // capture as it was, which is then still the current picture.
    test::TellPattern("pattern");
    ASSERT_TRUE(PumpUntil([&] {
        desktop->CopyRect(1000, 500, capture);
        return FirstDifference(capture, 1000, 500).empty();
    }));
}

TEST_F(PortalDesktopTest, TheScreenSizeIsTheMonitors) {
    // The size is asked before this test has copied anything and again after its first copy, and
    // both answers must agree.
    const ScreenSize size = desktop->PrimaryScreenSize();
    EXPECT_EQ(size.width, test::GnomeSession::kWidth);
    EXPECT_EQ(size.height, test::GnomeSession::kHeight);
    Capture capture;
    ASSERT_EQ(CopyWhenReady(0, 0, capture).status, CopyStatus::kOk);
    EXPECT_EQ(desktop->PrimaryScreenSize().width, test::GnomeSession::kWidth);
    EXPECT_EQ(desktop->PrimaryScreenSize().height, test::GnomeSession::kHeight);
}

TEST_F(PortalDesktopTest, CursorMetadataFollowsThePointer) {
    test::RemotePointer pointer(Gnome());
    Capture capture;
    ASSERT_EQ(CopyWhenReady(0, 0, capture).status, CopyStatus::kOk);
    for (const Point p : {Point{700, 400}, Point{13, 1070}, Point{1919, 0}, Point{960, 540}}) {
        SCOPED_TRACE("to " + std::to_string(p.x) + ", " + std::to_string(p.y));
        pointer.MoveTo(p.x, p.y);
        // Kept outside the condition so that, on a timeout, the message can give the last position
        // polled. An answer without a position does not end the wait.
        std::optional<PointerState> state;
        EXPECT_TRUE(PumpUntil([&] {
            state = desktop->PollPointer();
            return state && state->position == std::optional<Point>(p);
        })) << (state && state->position
                    ? std::to_string(state->position->x) + ", " + std::to_string(state->position->y)
                    : "no position");
        ASSERT_TRUE(state);
        EXPECT_FALSE(state->leftDown) << "the button is the window's, not pressed on it";
    }
    EXPECT_TRUE(desktop->Figures().cursorMetadata);
}

TEST_F(PortalDesktopTest, TheFrameRateFollowsTheTicks) {
    Capture capture;
    ASSERT_EQ(CopyWhenReady(0, 0, capture).status, CopyStatus::kOk);
    EXPECT_EQ(desktop->Figures().maxFramerate, 10) << "the first interval, 100 ms";
    test::TellPattern("blink 500 300 50 50 16");
    QElapsedTimer timer;
    timer.start();
    // Copies every 2 ms: the cap rises to what the compositor can give.
    while (timer.elapsed() < 2500 && desktop->Figures().maxFramerate <= 10) {
        const CopyResult result = desktop->CopyRect(0, 0, capture);
        ASSERT_NE(result.status, CopyStatus::kDisplayLost) << result.why;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    EXPECT_GT(desktop->Figures().maxFramerate, 10);
    const int fast = desktop->Figures().maxFramerate;
    // Every 100 ms again: back to 10.
    timer.restart();
    while (timer.elapsed() < 4000 && desktop->Figures().maxFramerate != 10) {
        const CopyResult result = desktop->CopyRect(0, 0, capture);
        ASSERT_NE(result.status, CopyStatus::kDisplayLost) << result.why;
        // The condition never holds, so this is a pause of about 100 ms that keeps the event loop
        // running. Ten copies a second match the expected rate of 10.
        PumpUntil([] { return false; }, milliseconds(100));
    }
    EXPECT_EQ(desktop->Figures().maxFramerate, 10) << "after " << fast;
    test::TellPattern("pattern");
    // The stream survived both renegotiations.
    ASSERT_TRUE(PumpUntil([&] {
        desktop->CopyRect(0, 0, capture);
        return FirstDifference(capture, 0, 0).empty();
    }));
}

}  // namespace
}  // namespace kemro

int main(int argc, char** argv) {
    return kemro::test::RunWithGnome(argc, argv, kemro::test::TestApp::kCore);
}
