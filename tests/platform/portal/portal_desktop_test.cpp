// The portal's desktop against headless GNOME: the screen-sharing portal, its PipeWire
// stream and mutter, with the test pattern full-screen and mutter's remote-desktop
// pointer standing in for the user's hand. What every desktop promises (exact copies, a
// still screen, a compositor killed under it) is checked in desktop_contract_test.cpp;
// here is what only this one does.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>

#include "platform/portal/portal_desktop.h"
#include "tests/platform/portal/gnome_fixture.h"
#include "tests/support/pattern.h"

namespace kemro {
namespace {

using std::chrono::milliseconds;
using test::Gnome;

using test::PumpUntil;

// What the copy at (left, top) must hold: the pattern on the screen, black beyond it.
std::uint32_t Expected(int x, int y) {
    // A capture may hang over the screen's edge, so coordinates below zero or past the last row or
    // column are valid input here and stand for black.
    if (x < 0 || y < 0 || x >= test::GnomeSession::kWidth || y >= test::GnomeSession::kHeight) {
        return ToWord(kBlack);
    }
    return test::PatternWord(x, y);
}

// The first pixel of the copy that differs from the pattern, as a message; empty if none.
std::string FirstDifference(const Capture& c, int left, int top) {
    // Stops at the first mismatch in row order. The message gives both the capture's and the
    // screen's coordinates, so a shifted copy can be told from a wrong colour.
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

// The mask keeps the permission bits and drops the file type. A path that cannot be read gives 0,
// which fails a comparison with 0600 or 0700.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

using test::GrantedStateFolder;

// Opens a desktop for each test with a token the permission store already knows, so no dialog
// covers the pattern. The GNOME session outlives the tests, so one that changes the picture has to
// put the pattern back.
class PortalDesktopTest : public ::testing::Test {
protected:
    void SetUp() override { OpenDesktop(); }

    // A desktop of the test's own, in place of the one there is (which ends first).
    void OpenDesktop(PacingTimes pacing = {}) {
        // The plain pointer is cleared before the desktop it points to is destroyed. Both happen
        // before GrantedStateFolder() empties the state folder, so the old desktop is gone by the
        // time its token file is replaced.
        desktop = nullptr;
        opened = {};
        PortalOptions options;
        options.tokens = TokenStore(GrantedStateFolder(&token));
        options.pacing = pacing;
        opened = PortalDesktop::Open(options);
        // A failed ASSERT leaves only this function. In SetUp() that is enough for the framework
        // to skip the test body; a test calling it directly has to check for the failure itself.
        ASSERT_NE(opened.desktop, nullptr) << opened.error;
        desktop = opened.desktop.get();
        ASSERT_NE(desktop, nullptr);
    }

    // Copies until the answer is not kNotReady; the answer.
    CopyResult CopyWhenReady(int left, int top, Capture& into) {
        // If the wait runs out, the last answer is still kNotReady, and the caller's check of the
        // status reports it.
        CopyResult result;
        PumpUntil([&] {
            result = desktop->CopyRect(left, top, into);
            return result.status != CopyStatus::kNotReady;
        });
        return result;
    }

    std::string token;
    Opened<PortalDesktop> opened;
    // Borrowed from `opened`, which owns the desktop; it is valid only until the next
    // OpenDesktop().
    PortalDesktop* desktop = nullptr;
};

TEST_F(PortalDesktopTest, AFrameWithTheSamePixelsIsUnchanged) {
    Capture capture;
    ASSERT_EQ(CopyWhenReady(600, 300, capture).status, CopyStatus::kOk);
    // Taken before the repaint is asked for, so that only a later frame can satisfy the wait
    // below.
    const auto frames = desktop->Figures().frames;
    // What a window showing this copy does when it repaints it: the compositor sends a
    // frame, with the same pixels.
    test::TellPattern("repaint");
    // A fresh Capture, not the one already filled: if an unchanged answer wrote the pixels all the
    // same, `marked` would no longer equal `before`.
    Capture marked;
    const Capture before = marked;
    ASSERT_TRUE(PumpUntil([&] {
        const CopyResult result = desktop->CopyRect(600, 300, marked);
        EXPECT_EQ(result.status, CopyStatus::kUnchanged) << result.why;
        // Both counters are needed: one shows that a new frame arrived, the other that a frame was
        // found to hold the same pixels. Without them the test could pass before the repaint had
        // any effect.
        return desktop->Figures().frames > frames && desktop->Figures().identical > 0;
    })) << "no frame came for the repaint";
    EXPECT_EQ(marked, before);
}

// The square at (1100, 600) on the screen lies at (100, 100) in a capture from (1000, 500), and
// covers columns 100 to 139 and rows 100 to 129 there.
TEST_F(PortalDesktopTest, AChangeOnTheScreenReachesTheCopy) {
    Capture capture;
    ASSERT_EQ(CopyWhenReady(1000, 500, capture).status, CopyStatus::kOk);
    test::TellPattern("square 1100 600 40 30 ff8000");
    ASSERT_TRUE(PumpUntil([&] {
        return desktop->CopyRect(1000, 500, capture).status == CopyStatus::kOk &&
               capture.Row(100)[100] == 0xFFFF8000u;
    })) << FirstDifference(capture, 1000, 500)
        << " frames " << desktop->Figures().frames << " pointer-only "
        << desktop->Figures().pointerOnly << " max " << desktop->Figures().maxFramerate;
    // The wait looked at one pixel only; this goes over the whole capture, so a square of the
    // wrong size or a damaged surrounding shows too.
    for (int y = 0; y < kCaptureHeight; ++y) {
        for (int x = 0; x < kCaptureWidth; ++x) {
            const bool inSquare = x >= 100 && x < 140 && y >= 100 && y < 130;
            ASSERT_EQ(capture.Row(y)[x], inSquare ? 0xFFFF8000u : Expected(1000 + x, 500 + y))
                << "at " << x << ", " << y;
        }
    }
    // The screen is shared with the tests that follow, so the square is removed and the pattern
    // seen again before this one ends.
    test::TellPattern("pattern");
    ASSERT_TRUE(PumpUntil([&] {
        // The status is not looked at: what counts is that `capture` ends up holding the pattern
        // again.
        desktop->CopyRect(1000, 500, capture);
        return FirstDifference(capture, 1000, 500).empty();
    }));
}

TEST_F(PortalDesktopTest, CursorMetadataFollowsThePointer) {
    test::RemotePointer pointer(Gnome());
    Capture capture;
    ASSERT_EQ(CopyWhenReady(0, 0, capture).status, CopyStatus::kOk);
    // Two places well inside the screen, one close to its lower left corner and the exact top
    // right pixel, where a clipped or shifted position would show.
    for (const Point p : {Point{700, 400}, Point{13, 1070}, Point{1919, 0}, Point{960, 540}}) {
        SCOPED_TRACE("to " + std::to_string(p.x) + ", " + std::to_string(p.y));
        pointer.MoveTo(p.x, p.y);
        std::optional<PointerState> state;
        EXPECT_TRUE(PumpUntil([&] {
            state = desktop->PollPointer();
            // Older positions may still arrive after the move, so the wait goes on until the
            // polled one is exactly the target.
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
    // Pacing that acts within a few hundred milliseconds, so that the idle cap and the
    // renegotiations come sooner; the idle time stays well above the 100 ms ticks below.
    ASSERT_NO_FATAL_FAILURE(OpenDesktop({milliseconds(200), milliseconds(400)}));
    Capture capture;
    ASSERT_EQ(CopyWhenReady(0, 0, capture).status, CopyStatus::kOk);
    EXPECT_EQ(desktop->Figures().maxFramerate, 10) << "the first interval, 100 ms";
    // A colour change every 16 ms keeps frames coming, so the stream has something to send while
    // the cap is raised and lowered.
    test::TellPattern("blink 500 300 50 50 16");
    QElapsedTimer timer;
    timer.start();
    // Copies every 2 ms: the cap rises to what the compositor can give.
    while (timer.elapsed() < 2500 && desktop->Figures().maxFramerate <= 10) {
        // Unchanged and not-ready answers are fine here, since the calls serve to set the pace;
        // only a lost display ends the test.
        const CopyResult result = desktop->CopyRect(0, 0, capture);
        ASSERT_NE(result.status, CopyStatus::kDisplayLost) << result.why;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    EXPECT_GT(desktop->Figures().maxFramerate, 10);
    // Kept for the message at the end, which then shows the whole course of the cap.
    const int fast = desktop->Figures().maxFramerate;
    // No copies at all (the window's ticks stopped): one frame a second.
    EXPECT_TRUE(PumpUntil([&] { return desktop->Figures().maxFramerate == 1; }, milliseconds(4000)))
        << desktop->Figures().maxFramerate;
    // Every 100 ms again: back to 10.
    timer.restart();
    while (timer.elapsed() < 4000 && desktop->Figures().maxFramerate != 10) {
        const CopyResult result = desktop->CopyRect(0, 0, capture);
        ASSERT_NE(result.status, CopyStatus::kDisplayLost) << result.why;
        // The condition is never true, so this handles events for the full 100 ms and sets the
        // spacing of the copies: 1000 / 100 gives the cap of 10 waited for.
        PumpUntil([] { return false; }, milliseconds(100));
    }
    EXPECT_EQ(desktop->Figures().maxFramerate, 10) << "after " << fast << " and 1";
    test::TellPattern("pattern");
    // The stream survived both renegotiations.
    ASSERT_TRUE(PumpUntil([&] {
        // A correct copy after the cap has changed shows that frames still arrive, not just that
        // the figure was updated.
        desktop->CopyRect(0, 0, capture);
        return FirstDifference(capture, 0, 0).empty();
    }));
}

TEST(PortalToken, AKeptTokenStartsWithoutADialogAndIsKeptAgainAtOnce) {
    std::string token;
    const std::string folder = GrantedStateFolder(&token);
    const std::string file = folder + "/restore-token";
    // The file was written a moment ago; setting its time back a day makes a rewrite show clearly,
    // however coarse the file system's clock is.
    std::filesystem::last_write_time(
        file, std::filesystem::file_time_type::clock::now() - std::chrono::hours(24));
    const auto before = std::filesystem::last_write_time(file);
    PortalOptions options;
    options.tokens = TokenStore(folder);
    const Opened<PortalDesktop> opened = PortalDesktop::Open(options);
    ASSERT_NE(opened.desktop, nullptr) << opened.error;
    EXPECT_TRUE(test::ShowsPattern(test::GrabScreen(Gnome()))) << "a dialog showed";
    // Written when Start answered, before any copy: a program ended now keeps it.
    EXPECT_GT(std::filesystem::last_write_time(file), before);
    // A new TokenStore reads from the folder, so this checks what the next start of the program
    // would find. The token may differ from the seeded one; only its form is checked.
    const std::optional<std::string> kept = TokenStore(folder).Read();
    ASSERT_TRUE(kept);
    EXPECT_TRUE(IsPlausibleToken(*kept));
    // The fixture sets no modes when it makes the file and its folder, so these are the modes left
    // after Open() has stored the token.
    EXPECT_EQ(ModeOf(file), 0600u);
    EXPECT_EQ(ModeOf(folder), 0700u);
}

// Starts each test with no state folder and so no token, which makes the portal ask. The tests
// differ in who waits for the answer: Open() itself, or the copies made after it has returned.
class Consent : public ::testing::Test {
protected:
    void SetUp() override { folder = test::FreshStateFolder(); }

    // The dialog, once it shows.
    test::ConsentDialog WaitForDialog(Desktop* desktop) {
        std::optional<test::ConsentDialog> dialog;
        Capture capture;
        PumpUntil([&] {
            // Copies go on while the dialog is awaited, as a window's ticks would. A null desktop
            // is allowed and simply leaves them out.
            if (desktop) desktop->CopyRect(0, 0, capture);
            dialog = test::FindConsentDialog(test::GrabScreen(Gnome()));
            // Cancel is not waited for, so a test that needs it has to check it. Share counts as
            // found while still pale.
            return dialog && dialog->share.found && dialog->monitorRow.found;
        });
        if (!dialog || !dialog->share.found || !dialog->monitorRow.found) {
            // A fatal assertion cannot be used in a function that returns a value. The empty
            // dialog returned has nothing found, so the caller's own ASSERT stops the test.
            ADD_FAILURE() << "no consent dialog on the screen\n" << Gnome().LogTail();
            return {};
        }
        return *dialog;
    }

    PortalOptions Options(ConsentWait wait) const {
        PortalOptions options;
        options.tokens = TokenStore(folder);
        options.consent = wait;
        options.consentTimeout = std::chrono::seconds(30);
        return options;
    }

    std::string folder;
};

TEST_F(Consent, ACancelledDialogIsARefusalAndKeepsNoToken) {
    // Open() returns a desktop while the question is still on the screen, so the refusal can only
    // come out later, through CopyRect().
    Opened<PortalDesktop> opened = PortalDesktop::Open(Options(ConsentWait::kInBackground));
    ASSERT_NE(opened.desktop, nullptr) << opened.error;
    const test::ConsentDialog dialog = WaitForDialog(opened.desktop.get());
    ASSERT_TRUE(dialog.cancel.found);
    test::RemotePointer pointer(Gnome());
    test::Click(pointer, dialog.cancel.x, dialog.cancel.y);
    Capture capture;
    CopyResult result;
    ASSERT_TRUE(PumpUntil([&] {
        result = opened.desktop->CopyRect(0, 0, capture);
        return result.status != CopyStatus::kNotReady;
    }));
    EXPECT_EQ(result.status, CopyStatus::kRefused) << result.why;
    EXPECT_EQ(result.why, "screen sharing was refused (the request was cancelled)");
    EXPECT_EQ(opened.desktop->PollPointer(), std::nullopt);
    // The folder began empty, so a token file here could only have come from the refused request.
    EXPECT_FALSE(std::filesystem::exists(folder + "/restore-token"));
}

TEST_F(Consent, OpenWaitsForTheAnswerAndACancelIsItsError) {
    // The dialog is answered from the event loop Open() waits in.
    std::unique_ptr<test::RemotePointer> pointer;
    // The timer fires only if Open() runs an event loop while it waits, so the test also shows
    // that waiting does not block the program's events.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        const auto dialog = test::FindConsentDialog(test::GrabScreen(Gnome()));
        // The dialog may not be drawn yet; the next tick, 200 ms later, looks again.
        if (!dialog || !dialog->cancel.found) return;
        // Stopped before the click, so the dialog is answered once. The check after Open() relies
        // on it too: a timer still active means that nothing was clicked.
        answer.stop();
        pointer = std::make_unique<test::RemotePointer>(Gnome());
        test::Click(*pointer, dialog->cancel.x, dialog->cancel.y);
    });
    answer.start(200);
    const Opened<PortalDesktop> opened = PortalDesktop::Open(Options(ConsentWait::kInOpen));
    EXPECT_FALSE(answer.isActive()) << "Open() answered before the dialog was";
    EXPECT_EQ(opened.desktop, nullptr);
    EXPECT_EQ(opened.error, "screen sharing was refused (the request was cancelled)");
}

TEST_F(Consent, ShareGrantsItAndTheNextStartAsksNothing) {
    {
        // The inner block ends this first desktop before the second is opened, so the second start
        // has only the kept token to go by.
        Opened<PortalDesktop> opened = PortalDesktop::Open(Options(ConsentWait::kInBackground));
        ASSERT_NE(opened.desktop, nullptr) << opened.error;
        const test::ConsentDialog dialog = WaitForDialog(opened.desktop.get());
        ASSERT_TRUE(dialog.monitorRow.found);
        // Events are handled for 100 ms between two looks at the dialog, so the desktop can follow
        // the portal while Share() waits.
        ASSERT_TRUE(test::Share(dialog, std::chrono::seconds(15), [] {
            PumpUntil([] { return false; }, milliseconds(100));
        })) << "the dialog's Share never became active";
        Capture capture;
        CopyResult result;
        ASSERT_TRUE(PumpUntil([&] {
            result = opened.desktop->CopyRect(1500, 800, capture);
            return result.status != CopyStatus::kNotReady;
        }));
        ASSERT_EQ(result.status, CopyStatus::kOk) << result.why;
        EXPECT_EQ(FirstDifference(capture, 1500, 800), "");
    }
    const std::optional<std::string> token = TokenStore(folder).Read();
    ASSERT_TRUE(token) << "no token kept";
    // The token file and the portal's own store are separate; starting again before the portal has
    // its entry could bring the dialog back.
    ASSERT_TRUE(PumpUntil([&] { return Gnome().ScreenCastStored(*token); }))
        << "the portal stored nothing for the token";

    QElapsedTimer timer;
    timer.start();
    // Nobody answers a dialog this time: if one came up, Open() would wait for it and give an
    // error instead of a desktop.
    const Opened<PortalDesktop> again = PortalDesktop::Open(Options(ConsentWait::kInOpen));
    ASSERT_NE(again.desktop, nullptr) << again.error << "\n" << Gnome().LogTail();
    EXPECT_TRUE(test::ShowsPattern(test::GrabScreen(Gnome()))) << "a dialog showed again";
    Capture capture;
    CopyResult result;
    // A desktop without a dialog is not yet proof of a stream, so the restored one has to deliver
    // a copy as well.
    ASSERT_TRUE(PumpUntil([&] {
        result = again.desktop->CopyRect(0, 0, capture);
        return result.status != CopyStatus::kNotReady;
    }));
    EXPECT_EQ(result.status, CopyStatus::kOk) << result.why;
}

}  // namespace
}  // namespace kemro

// These tests open no window of their own, so the plain core application is enough.
int main(int argc, char** argv) {
    return kemro::test::RunWithGnome(argc, argv, kemro::test::TestApp::kCore);
}
