// The GDI desktop against a real screen: Wine on an Xvfb of the test's own, with
// show_picture.py's picture (tests/support/test_picture.h's TestPicture) all over it.
// gdi_test.sh makes that screen and names its size in KEMRO_TEST_SCREEN ("WxH").
#include "platform/gdi/gdi_desktop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "core/capture.h"
#include "tests/support/test_picture.h"

namespace kemro {
namespace {

ScreenSize TestScreen() {
    const char* size = std::getenv("KEMRO_TEST_SCREEN");
    int width = 0, height = 0;
    if (size == nullptr || std::sscanf(size, "%dx%d", &width, &height) != 2) return {};
    return {width, height};
}

// The capture's colour (0x00BBGGRR) of the picture's pixel (x, y), black off the screen.
Color Expected(int x, int y, ScreenSize screen) {
    if (x < 0 || y < 0 || x >= screen.width || y >= screen.height) return kBlack;
    const std::uint32_t rgb = test::TestPicture(x, y);
    return ((rgb >> 16) & 0xFFu) | (rgb & 0xFF00u) | ((rgb & 0xFFu) << 16);
}

// Pixels of the capture that are not the picture's at (left, top): a count, and the first
// few for the failure's message.
std::string Mismatches(const Capture& capture, int left, int top, ScreenSize screen) {
    int count = 0;
    std::string first;
    for (int y = 0; y < kCaptureHeight; ++y) {
        for (int x = 0; x < kCaptureWidth; ++x) {
            const Color want = Expected(left + x, top + y, screen);
            const Color got = capture.Pixel(x, y);
            if (got == want) continue;
            if (++count <= 5) {
                char line[96];
                std::snprintf(line, sizeof line, " (%d,%d): %06X, not %06X;", left + x, top + y,
                              static_cast<unsigned>(got), static_cast<unsigned>(want));
                first += line;
            }
        }
    }
    return count == 0 ? std::string() : std::to_string(count) + " pixels differ:" + first;
}

// A capture every word of which a copy has to write.
Capture Scribbled() {
    Capture capture;
    std::fill_n(capture.Words(), Capture::kWords, 0xFF123456u);
    return capture;
}

class GdiDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        screen = TestScreen();
        ASSERT_GT(screen.width, 0) << "KEMRO_TEST_SCREEN names no size; run by gdi_test.sh";
        auto opened = GdiDesktop::Open();
        ASSERT_NE(opened.desktop, nullptr) << opened.error;
        desktop = std::move(opened.desktop);
    }

    ScreenSize screen;
    std::unique_ptr<GdiDesktop> desktop;
};

TEST_F(GdiDesktopTest, ThePrimaryScreenIsTheDisplaysSize) {
    EXPECT_EQ(desktop->ReadScreenSize(), screen);
}

// Inside the screen, over each edge and corner, and wholly off it: the screen's own pixels
// where the rectangle meets the screen, black elsewhere, every word written.
TEST_F(GdiDesktopTest, CopiesTheScreenPixelExactWithBlackOffIt) {
    const int w = screen.width, h = screen.height;
    const struct {
        const char* where;
        int left, top;
    } cases[] = {
        {"inside", 101, 77},
        {"the top-left corner", 0, 0},
        {"over the top-left corner", -45, -33},
        {"over the top-right corner", w - 300, -10},
        {"over the bottom-left corner", -319, h - 1},
        {"over the bottom-right corner", w - 160, h - 120},
        {"the bottom-right corner", w - kCaptureWidth, h - kCaptureHeight},
        {"over the left edge", -200, h / 2},
        {"right of the screen", w, 0},
        {"above the screen", 0, -kCaptureHeight},
        {"far off", -5000, 7000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.where) + " at " + std::to_string(c.left) + "," +
                     std::to_string(c.top));
        Capture capture = Scribbled();
        const CopyResult result = desktop->CopyRect(c.left, c.top, capture);
        ASSERT_EQ(result.status, CopyStatus::kOk) << result.why;
        EXPECT_EQ(Mismatches(capture, c.left, c.top, screen), "");
    }
}

// A click on the window shorter than a tick: the window's press stands in for the button
// that is already up again at the next poll, once; a press of another button does not.
TEST_F(GdiDesktopTest, APressOnTheWindowIsSeenByTheNextPollOnce) {
    ASSERT_EQ(GetAsyncKeyState(VK_LBUTTON) & 0x8000, 0) << "a button is held down";
    ASSERT_EQ(GetAsyncKeyState(VK_RBUTTON) & 0x8000, 0) << "a button is held down";
    const auto before = desktop->PollPointer();
    ASSERT_TRUE(before.has_value());
    EXPECT_FALSE(before->leftDown);

    desktop->WindowPointer({PointerEventType::kPress, {5, 5}, kLeftButton, std::nullopt});
    desktop->WindowPointer({PointerEventType::kRelease, {5, 5}, 0, std::nullopt});
    const auto clicked = desktop->PollPointer();
    ASSERT_TRUE(clicked.has_value());
    EXPECT_TRUE(clicked->leftDown);
    const auto after = desktop->PollPointer();
    ASSERT_TRUE(after.has_value());
    EXPECT_FALSE(after->leftDown);

    desktop->WindowPointer({PointerEventType::kPress, {5, 5}, kRightButton, std::nullopt});
    const auto right = desktop->PollPointer();
    ASSERT_TRUE(right.has_value());
    EXPECT_FALSE(right->leftDown);
}

// GDI refusing a copy (the locked screen, the secure desktop) is a failed copy with its
// reason on one line; the capture keeps its picture, and the next copy works again.
TEST(GdiDesktopFailures, AFailedCopyKeepsThePictureAndTheNextOneWorks) {
    const ScreenSize screen = TestScreen();
    ASSERT_GT(screen.width, 0) << "KEMRO_TEST_SCREEN names no size; run by gdi_test.sh";
    int calls = 0;
    int released = 0;
    // Every second call hands out a handle that is no device context; BitBlt refuses it.
    GdiDesktop::ScreenSource source{
        [&]() -> HDC {
            return ++calls % 2 == 1 ? reinterpret_cast<HDC>(static_cast<std::uintptr_t>(0x7ff0))
                                    : GetDC(nullptr);
        },
        [&](HDC dc) {
            ++released;
            if (calls % 2 == 0) ReleaseDC(nullptr, dc);
        }};
    auto opened = GdiDesktop::Open(std::move(source));
    ASSERT_NE(opened.desktop, nullptr) << opened.error;

    Capture capture = Scribbled();
    const Capture before = capture;
    const CopyResult failed = opened.desktop->CopyRect(10, 10, capture);
    EXPECT_EQ(failed.status, CopyStatus::kFailed);
    EXPECT_NE(failed.why.find("BitBlt"), std::string::npos) << failed.why;
    EXPECT_EQ(failed.why.find('\n'), std::string::npos) << failed.why;
    EXPECT_EQ(failed.why.find('\r'), std::string::npos) << failed.why;
    EXPECT_TRUE(capture == before) << "a failed copy wrote into the capture";
    EXPECT_EQ(released, 1) << "the screen's device context is given back after a failure too";

    const CopyResult next = opened.desktop->CopyRect(10, 10, capture);
    ASSERT_EQ(next.status, CopyStatus::kOk) << next.why;
    EXPECT_EQ(Mismatches(capture, 10, 10, screen), "");
    EXPECT_EQ(released, 2);
}

TEST(GdiDesktopFailures, NoScreenDeviceContextIsAFailedCopy) {
    auto opened = GdiDesktop::Open({[]() -> HDC { return nullptr; }, [](HDC) {}});
    ASSERT_NE(opened.desktop, nullptr) << opened.error;
    Capture capture = Scribbled();
    const Capture before = capture;
    const CopyResult result = opened.desktop->CopyRect(0, 0, capture);
    EXPECT_EQ(result.status, CopyStatus::kFailed);
    EXPECT_FALSE(result.why.empty());
    EXPECT_TRUE(capture == before);
}

}  // namespace
}  // namespace kemro
