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
    if (x < 0 || y < 0 || x >= test::GnomeSession::kWidth || y >= test::GnomeSession::kHeight) {
        return ToWord(kBlack);
    }
    return test::PatternWord(x, y);
}

// The first pixel of the copy that differs from the pattern, as a message; empty if none.
std::string FirstDifference(const Capture& c, int left, int top) {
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

class PortalDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string folder = test::FreshStateFolder();
        token = Gnome().GrantScreenCast();
        std::filesystem::create_directories(folder);
        std::ofstream(folder + "/restore-token") << token << "\n";
        PortalOptions options;
        options.tokens = TokenStore(folder);
        opened = PortalDesktop::Open(options);
        ASSERT_NE(opened.desktop, nullptr) << opened.error;
        desktop = dynamic_cast<PortalDesktop*>(opened.desktop.get());
        ASSERT_NE(desktop, nullptr);
    }

    // Copies until the answer is not kNotReady; the answer.
    CopyResult CopyWhenReady(int left, int top, Capture& into) {
        CopyResult result;
        PumpUntil([&] {
            result = desktop->CopyRect(left, top, into);
            return result.status != CopyStatus::kNotReady;
        });
        return result;
    }

    std::string token;
    OpenedDesktop opened;
    PortalDesktop* desktop = nullptr;
};

TEST_F(PortalDesktopTest, CopyIsPixelExactAndBlackBeyondTheScreen) {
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

}  // namespace
}  // namespace kemro

int main(int argc, char** argv) {
    return kemro::test::RunWithGnome(argc, argv, kemro::test::TestApp::kCore);
}
