// The wlroots desktop against a real compositor: a headless sway of the test's own showing a
// known picture. Copies pixel for pixel at scale 2 and upright on every output transform,
// one copy in flight, a still screen told as unchanged once copies came back, the screen
// size following the output, the pointer from the window's events alone, and a compositor
// that offers no screen copy. What every desktop promises (exact copies at the edges, a
// compositor lost under it) is checked in desktop_contract_test.cpp.
#include "platform/wlroots/wlr_desktop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

#include "platform/wlroots/shm_formats.h"
#include "tests/support/bare_compositor.h"
#include "tests/support/headless_sway.h"
#include "tests/support/test_picture.h"

namespace kemro {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

using test::TestPicture;

test::SwayOptions PictureOptions() {
    test::SwayOptions options;
    options.picture = TestPicture;
    return options;
}

test::HeadlessSway* g_sway = nullptr;

WlrOptions On(const test::HeadlessSway& sway) {
    WlrOptions options;
    options.display = sway.WaylandDisplay();
    options.swaySocket = sway.SwaySocket();
    return options;
}

std::unique_ptr<WlrDesktop> Open(const WlrOptions& options) {
    Opened<WlrDesktop> opened = WlrDesktop::Open(options);
    EXPECT_NE(opened.desktop, nullptr) << opened.error;
    return std::move(opened.desktop);
}

const char* NameOf(WlrProtocol p) {
    return p == WlrProtocol::kExtImageCopyCapture ? "ext-image-copy-capture"
                                                  : "zwlr_screencopy_manager_v1";
}

// Each protocol the sway offers: ext-image-copy-capture where it has it (sway 1.12), then
// the wlroots screen copy; `body` gets the options that pick it and the desktop opened.
template <typename Body>
void ForEachProtocol(const test::HeadlessSway& sway, Body body) {
    for (const bool ext : {true, false}) {
        WlrOptions options = On(sway);
        options.useExtImageCopyCapture = ext;
        auto desktop = Open(options);
        ASSERT_NE(desktop, nullptr);
        SCOPED_TRACE(NameOf(desktop->Protocol()));
        body(*desktop);
        // Without ext-image-copy-capture the first pass had the wlroots screen copy.
        if (desktop->Protocol() == WlrProtocol::kWlrScreencopy) return;
    }
}

// Copies until a picture comes (the first copies may still be on their way), for at most
// a few seconds: the answer that ended the wait.
CopyResult CopyWhenReady(WlrDesktop& desktop, int left, int top, Capture& into) {
    const Clock::time_point deadline = Clock::now() + 5s;
    for (;;) {
        const CopyResult r = desktop.CopyRect(left, top, into);
        if ((r.status != CopyStatus::kNotReady && r.status != CopyStatus::kPending &&
             r.status != CopyStatus::kUnchanged) ||
            Clock::now() > deadline) {
            return r;
        }
        std::this_thread::sleep_for(5ms);
    }
}

// The capture against the picture of a screen of the given size: pixels off it are black.
int CountWrongPixels(const Capture& c, int left, int top, ScreenSize screen) {
    int wrong = 0;
    for (int y = 0; y < kCaptureHeight; ++y) {
        for (int x = 0; x < kCaptureWidth; ++x) {
            const int sx = left + x, sy = top + y;
            const bool on = sx >= 0 && sy >= 0 && sx < screen.width && sy < screen.height;
            const std::uint32_t want = 0xFF000000u | (on ? TestPicture(sx, sy) : 0u);
            if (c.Row(y)[x] != want && wrong++ < 5) {
                ADD_FAILURE() << "screen pixel " << sx << "," << sy << ": " << std::hex
                              << c.Row(y)[x] << " instead of " << want;
            }
        }
    }
    return wrong;
}

// Sets a sway command for one scope and puts the output back as it was.
class OutputSetting {
public:
    OutputSetting(const test::HeadlessSway& sway, const std::string& command, std::string undo)
        : m_sway(sway), m_undo(std::move(undo)) {
        EXPECT_TRUE(m_sway.Command(command)) << command;
    }
    ~OutputSetting() { EXPECT_TRUE(m_sway.Command(m_undo)) << m_undo; }
    OutputSetting(const OutputSetting&) = delete;
    OutputSetting& operator=(const OutputSetting&) = delete;

private:
    const test::HeadlessSway& m_sway;
    std::string m_undo;
};

bool SizeBecomes(WlrDesktop& desktop, ScreenSize want) {
    const Clock::time_point deadline = Clock::now() + 5s;
    while (Clock::now() < deadline) {
        const ScreenSize s = desktop.ReadScreenSize();
        if (s.width == want.width && s.height == want.height) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

TEST(WlrDesktop, AtScaleTwoTheCopyIsInDevicePixels) {
    test::SwayOptions options = PictureOptions();
    options.config = {"output HEADLESS-1 scale 2"};
    test::HeadlessSway sway(options);
    // The output's logical size halves; its pixels, and so the screen, stay 1920 × 1080,
    // and swaybg draws the picture one pixel to one.
    ASSERT_TRUE(sway.WaitForPicture());
    ForEachProtocol(sway, [](WlrDesktop& desktop) {
        EXPECT_EQ(desktop.ReadScreenSize().width, 1920);
        EXPECT_EQ(desktop.ReadScreenSize().height, 1080);
        // Odd corners too: the wlroots copy asks for logical pixels, the first of which
        // then starts one device pixel before the rectangle.
        for (const auto& [left, top] : {std::pair{0, 0}, {1001, 333}, {1701, 901}}) {
            SCOPED_TRACE(std::to_string(left) + "," + std::to_string(top));
            Capture c;
            const CopyResult r = CopyWhenReady(desktop, left, top, c);
            ASSERT_EQ(r.status, CopyStatus::kOk) << r.why;
            EXPECT_EQ(CountWrongPixels(c, left, top, {1920, 1080}), 0);
        }
    });
}

TEST(WlrDesktop, AStillScreenIsUnchangedAndLeavesTheCaptureAlone) {
    auto desktop = Open(On(*g_sway));
    ASSERT_NE(desktop, nullptr);
    Capture c;
    ASSERT_EQ(CopyWhenReady(*desktop, 300, 200, c).status, CopyStatus::kOk);
    const long delivered = desktop->Counts().delivered;

    Capture marked;
    std::fill_n(marked.Words(), Capture::kWords, ToWord(kRed));
    const long ready = desktop->Counts().ready;
    if (desktop->Protocol() == WlrProtocol::kExtImageCopyCapture) {
        // ext-image-copy-capture: the compositor answers no frame while the screen is still,
        // so it copies nothing; every tick is unchanged and writes nothing.
        for (int i = 0; i < 50; ++i) {
            std::this_thread::sleep_for(10ms);
            ASSERT_EQ(desktop->CopyRect(300, 200, marked).status, CopyStatus::kUnchanged) << i;
        }
        EXPECT_EQ(desktop->Counts().ready, ready) << "frames of a still screen";
        EXPECT_LE(desktop->Counts().asked, ready + 1) << "one frame waits, no more";
    } else {
        // The wlroots screen copy: the same rectangle again, until five more copies came
        // back: the same bytes each time, told as unchanged, and nothing is written. (A
        // tick that finds its copy on the way is told so, and keeps the picture too.)
        const Clock::time_point deadline = Clock::now() + 5s;
        const long unchanged = desktop->Counts().unchanged;
        while (desktop->Counts().ready < ready + 5 && Clock::now() < deadline) {
            std::this_thread::sleep_for(10ms);
            const CopyStatus status = desktop->CopyRect(300, 200, marked).status;
            ASSERT_TRUE(status == CopyStatus::kUnchanged || status == CopyStatus::kPending);
        }
        EXPECT_GE(desktop->Counts().ready, ready + 5);
        // Each copy that came back before a tick is one of those ticks' kUnchanged.
        EXPECT_GE(desktop->Counts().unchanged - unchanged, 4);
    }
    EXPECT_EQ(marked.Row(100)[100], ToWord(kRed));
    EXPECT_EQ(desktop->Counts().delivered, delivered);

    // Another rectangle is a new picture.
    Capture moved;
    ASSERT_EQ(CopyWhenReady(*desktop, 301, 200, moved).status, CopyStatus::kOk);
    EXPECT_EQ(CountWrongPixels(moved, 301, 200, {1920, 1080}), 0);
}

// With the output refreshing once a second, a copy that missed the idle output's quick
// answer waits for the next refresh: the ticks meanwhile send nothing more.
TEST(WlrDesktop, OneCopyIsInFlightAndTheTicksMeanwhileKeepThePicture) {
    test::HeadlessSway sway(PictureOptions());
    auto desktop = Open(On(sway));
    ASSERT_NE(desktop, nullptr);
    Capture c;
    ASSERT_EQ(CopyWhenReady(*desktop, 10, 10, c).status, CopyStatus::kOk);
    ASSERT_TRUE(sway.Command("output HEADLESS-1 mode --custom 1920x1080@1Hz"));
    // Copies come quickly enough now to wait for a refresh each.
    Capture unused;
    desktop->CopyRect(10, 10, unused);
    desktop->CopyRect(10, 10, unused);
    const long asked = desktop->Counts().asked;
    // The other ticks answer with no request: kPending on the wlroots screen copy, which
    // waits for the copy on its way; kUnchanged on ext-image-copy-capture, which cuts the
    // rectangle from the latest frame meanwhile.
    const long answered = desktop->Counts().pending + desktop->Counts().unchanged;
    for (int i = 0; i < 50; ++i) {
        // On the way (kPending), or come back with the same picture (kUnchanged).
        const CopyStatus status = desktop->CopyRect(10, 10, unused).status;
        EXPECT_TRUE(status == CopyStatus::kPending || status == CopyStatus::kUnchanged) << i;
    }
    // At most one refresh in the meantime, each letting one more copy go; the other ticks
    // found the copy on its way.
    EXPECT_LE(desktop->Counts().asked - asked, 2);
    EXPECT_GE(desktop->Counts().pending + desktop->Counts().unchanged - answered, 48);
}

TEST(WlrDesktop, ScreenSizeFollowsTheOutputsMode) {
    test::HeadlessSway sway(PictureOptions());
    auto desktop = Open(On(sway));
    ASSERT_NE(desktop, nullptr);
    EXPECT_EQ(desktop->OutputName(), "HEADLESS-1");
    ASSERT_TRUE(sway.Command("output HEADLESS-1 mode --custom 1280x720@60Hz"));
    ASSERT_TRUE(SizeBecomes(*desktop, {1280, 720}));
    // swaybg centres the picture on the smaller output: its pixel (320, 180) is at (0, 0).
    const auto centred = [](int x, int y) { return TestPicture(x + 320, y + 180); };
    ASSERT_TRUE(sway.WaitUntilShown(1280, 720, centred));
    Capture c;
    ASSERT_EQ(CopyWhenReady(*desktop, 1100, 600, c).status, CopyStatus::kOk);
    EXPECT_EQ(c.Row(0)[0], 0xFF000000u | centred(1100, 600));
    EXPECT_EQ(c.Row(119)[179], 0xFF000000u | centred(1279, 719));
    EXPECT_EQ(c.Row(119)[180], ToWord(kBlack));  // x = 1280, off the output
    EXPECT_EQ(c.Row(120)[179], ToWord(kBlack));  // y = 720
}

void CopiesUprightOnEachTransform(const test::HeadlessSway& sway, WlrDesktop& desktop) {
    const struct {
        const char* name;
        bool turned;
    } rows[] = {{"90", true},          {"180", false},       {"270", true},
                {"flipped", false},    {"flipped-90", true}, {"flipped-180", false},
                {"flipped-270", true}, {"normal", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(sway.Command(std::string("output HEADLESS-1 transform ") + row.name));
        const ScreenSize screen = row.turned ? ScreenSize{1080, 1920} : ScreenSize{1920, 1080};
        ASSERT_TRUE(SizeBecomes(desktop, screen));
        const int dx = (screen.width - 1920) / 2, dy = (screen.height - 1080) / 2;
        const auto shown = [&](int x, int y) -> std::uint32_t {
            const int px = x - dx, py = y - dy;
            return px >= 0 && py >= 0 && px < 1920 && py < 1080 ? TestPicture(px, py) : 0;
        };
        // The picture's top-left, the middle and a rectangle over the right edge at the
        // picture's bottom (swaybg's bands, in a colour of its own, are left out).
        const int top = std::max(dy, 0), bottom = std::min(dy + 1080, screen.height);
        for (const Point at :
             {Point{0, top}, Point{screen.width / 2 - 160, screen.height / 2 - 120},
              Point{screen.width - 200, bottom - kCaptureHeight}}) {
            SCOPED_TRACE(testing::Message() << "at " << at.x << "," << at.y);
            // swaybg draws the turned screen a moment after the output turns.
            Capture c;
            int wrong = -1;
            const Clock::time_point deadline = Clock::now() + 5s;
            while (wrong != 0 && Clock::now() < deadline) {
                if (desktop.CopyRect(at.x, at.y, c).status != CopyStatus::kOk) {
                    std::this_thread::sleep_for(5ms);
                    continue;
                }
                wrong = 0;
                for (int y = 0; y < kCaptureHeight; ++y) {
                    for (int x = 0; x < kCaptureWidth; ++x) {
                        const int sx = at.x + x, sy = at.y + y;
                        const bool on = sx < screen.width && sy < screen.height;
                        wrong += c.Row(y)[x] != (0xFF000000u | (on ? shown(sx, sy) : 0u));
                    }
                }
            }
            EXPECT_EQ(wrong, 0) << "screen pixel " << at.x << "," << at.y << " copied as "
                                << std::hex << c.Row(0)[0] << ", shown as " << shown(at.x, at.y);
        }
    }
}

// The eight output transforms, switched on a running output one after the other: each
// copy shows the screen as the user sees it, upright. swaybg centres the 1920 × 1080
// picture on the screen, which a quarter turn makes 1080 × 1920: the picture's columns
// 420..1499 then fill it, between bands above and below.
TEST(WlrDesktop, EveryOutputTransformCopiesTheScreenUpright) {
    test::HeadlessSway sway(PictureOptions());
    ASSERT_TRUE(sway.WaitForPicture());
    ForEachProtocol(sway,
                    [&sway](WlrDesktop& desktop) { CopiesUprightOnEachTransform(sway, desktop); });
}

// This test process has no window, so sway's tree cannot place it: the pointer comes as
// motion since the press, from the window's events alone.
TEST(WlrDesktop, PointerFromTheWindowsEventsAlone) {
    WlrOptions options = On(*g_sway);
    for (const std::string& socket : {g_sway->SwaySocket(), std::string("/nonexistent/ipc")}) {
        SCOPED_TRACE(socket);
        options.swaySocket = socket;
        auto desktop = Open(options);
        ASSERT_NE(desktop, nullptr);

        // Just after a press a poll may say nothing while sway's tree is on its way (a
        // moment at most); the press stays latched meanwhile.
        auto poll = [&desktop] {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
            std::optional<PointerState> p = desktop->PollPointer();
            while (!p && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                p = desktop->PollPointer();
            }
            EXPECT_TRUE(p.has_value());
            return p.value_or(PointerState{});
        };
        EXPECT_FALSE(poll().leftDown);

        desktop->WindowPointer({PointerEventType::kPress, {200, 150}, kLeftButton, std::nullopt});
        desktop->WindowPointer({PointerEventType::kMove, {250, 130}, kLeftButton, std::nullopt});
        PointerState p = poll();
        EXPECT_TRUE(p.leftDown);
        EXPECT_EQ(p.position, std::nullopt);
        EXPECT_EQ(p.motionSincePress, (Point{50, -20}));
        // Outside the window while the button is held: still relative to it.
        desktop->WindowPointer({PointerEventType::kMove, {-600, 900}, kLeftButton, std::nullopt});
        EXPECT_EQ(poll().motionSincePress, (Point{-800, 750}));
        desktop->WindowPointer({PointerEventType::kRelease, {-600, 900}, 0, std::nullopt});
        EXPECT_FALSE(poll().leftDown);

        // A click between two polls is seen once.
        desktop->WindowPointer({PointerEventType::kPress, {10, 10}, kLeftButton, std::nullopt});
        desktop->WindowPointer({PointerEventType::kRelease, {10, 10}, 0, std::nullopt});
        EXPECT_TRUE(poll().leftDown);
        EXPECT_FALSE(poll().leftDown);

        // A right press is no left button, until the left joins it.
        desktop->WindowPointer({PointerEventType::kPress, {10, 10}, kRightButton, std::nullopt});
        EXPECT_FALSE(poll().leftDown);
        desktop->WindowPointer(
            {PointerEventType::kPress, {12, 10}, kRightButton | kLeftButton, std::nullopt});
        desktop->WindowPointer(
            {PointerEventType::kMove, {20, 10}, kRightButton | kLeftButton, std::nullopt});
        p = poll();
        EXPECT_TRUE(p.leftDown);
        EXPECT_EQ(p.motionSincePress, (Point{8, 0}));  // from the left press
        EXPECT_EQ(desktop->WindowOrigin(), std::nullopt);
    }
}

// A compositor of the test's own making copies in the pixel format, row order and protocol
// version each row names: the capture is the picture either way.
std::uint32_t Small(int x, int y) {
    return static_cast<std::uint32_t>(((x * 3 + y) & 0xFF) << 16 | ((x + y * 5) & 0xFF) << 8 |
                                      ((x ^ y) & 0xFF));
}

struct Encoding {
    const char* name;
    std::uint32_t format;
    int bytes;
    std::function<void(std::uint32_t rgb, std::uint8_t* pixel)> encode;
    std::function<std::uint32_t(std::uint32_t rgb)> read;  // what the capture then holds
};

std::uint32_t Widen565(std::uint32_t rgb) {
    const std::uint32_t r = (rgb >> 19) & 0x1F, g = (rgb >> 10) & 0x3F, b = (rgb >> 3) & 0x1F;
    return (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2);
}

const Encoding kEncodings[] = {
    {"XRGB8888", 1, 4, [](std::uint32_t c, std::uint8_t* p) { std::memcpy(p, &c, 4); },
     [](std::uint32_t c) { return c; }},
    {"ARGB8888 with a half alpha", 0, 4,
     [](std::uint32_t c, std::uint8_t* p) {
         const std::uint32_t v = c | 0x80000000u;
         std::memcpy(p, &v, 4);
     },
     [](std::uint32_t c) { return c; }},
    {"XBGR8888", Fourcc('X', 'B', '2', '4'), 4,
     [](std::uint32_t c, std::uint8_t* p) {
         p[0] = static_cast<std::uint8_t>(c >> 16);
         p[1] = static_cast<std::uint8_t>(c >> 8);
         p[2] = static_cast<std::uint8_t>(c);
         p[3] = 0;
     },
     [](std::uint32_t c) { return c; }},
    {"BGR888", Fourcc('B', 'G', '2', '4'), 3,
     [](std::uint32_t c, std::uint8_t* p) {
         p[0] = static_cast<std::uint8_t>(c >> 16);
         p[1] = static_cast<std::uint8_t>(c >> 8);
         p[2] = static_cast<std::uint8_t>(c);
     },
     [](std::uint32_t c) { return c; }},
    {"RGB565", Fourcc('R', 'G', '1', '6'), 2,
     [](std::uint32_t c, std::uint8_t* p) {
         const auto v = static_cast<std::uint16_t>(((c >> 19) & 0x1F) << 11 |
                                                   ((c >> 10) & 0x3F) << 5 | ((c >> 3) & 0x1F));
         std::memcpy(p, &v, 2);
     },
     Widen565},
};

TEST(WlrDesktop, ReadsEachBufferFormatRowOrderAndProtocolVersion) {
    for (const Encoding& encoding : kEncodings) {
        for (const bool inverted : {false, true}) {
            for (const std::uint32_t version : {1u, 3u}) {
                SCOPED_TRACE(std::string(encoding.name) + (inverted ? ", bottom row first" : "") +
                             ", version " + std::to_string(version));
                test::FakeScreencopy fake;
                fake.version = version;
                fake.format = encoding.format;
                fake.bytesPerPixel = encoding.bytes;
                fake.yInvert = inverted;
                fake.picture = Small;
                fake.encode = encoding.encode;
                test::BareCompositor compositor(fake);
                WlrOptions options;
                options.display = compositor.WaylandDisplay();
                auto desktop = Open(options);
                ASSERT_NE(desktop, nullptr);
                EXPECT_EQ(desktop->ReadScreenSize().width, test::BareCompositor::kWidth);
                EXPECT_EQ(desktop->ReadScreenSize().height, test::BareCompositor::kHeight);
                // In the middle, and over the bottom-right corner with black beyond.
                for (const auto& [left, top] : {std::pair{100, 50}, {500, 300}}) {
                    Capture c;
                    const CopyResult r = CopyWhenReady(*desktop, left, top, c);
                    ASSERT_EQ(r.status, CopyStatus::kOk) << r.why;
                    int wrong = 0;
                    for (int y = 0; y < kCaptureHeight; ++y) {
                        for (int x = 0; x < kCaptureWidth; ++x) {
                            const int sx = left + x, sy = top + y;
                            const bool on = sx < test::BareCompositor::kWidth &&
                                            sy < test::BareCompositor::kHeight;
                            const std::uint32_t want =
                                0xFF000000u | (on ? encoding.read(Small(sx, sy)) : 0u);
                            wrong += c.Row(y)[x] != want;
                        }
                    }
                    EXPECT_EQ(wrong, 0) << "at " << left << "," << top;
                }
            }
        }
    }
}

TEST(WlrDesktop, ACopyTheCompositorCannotMakeIsOneLineAndTheNextTickTriesAgain) {
    const struct {
        const char* name;
        std::uint32_t format;
        bool fail;
        std::string why;
    } rows[] = {
        {"a failed copy", 1, true, "the compositor could not copy the screen this time"},
        {"a format without RGB", Fourcc('Y', 'U', 'Y', 'V'), false,
         "the compositor offers the screen copy only in pixel formats kemro cannot read "
         "(YUYV)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        test::FakeScreencopy fake;
        fake.format = row.format;
        fake.fail = row.fail;
        fake.picture = Small;
        fake.encode = kEncodings[0].encode;
        test::BareCompositor compositor(fake);
        WlrOptions options;
        options.display = compositor.WaylandDisplay();
        auto desktop = Open(options);
        ASSERT_NE(desktop, nullptr);
        Capture c;
        for (int tick = 0; tick < 3; ++tick) {
            const CopyResult r = CopyWhenReady(*desktop, 0, 0, c);
            EXPECT_EQ(r.status, CopyStatus::kFailed) << tick;
            EXPECT_EQ(r.why, row.why) << tick;
        }
        EXPECT_EQ(c.Row(0)[0], ToWord(kBlack));  // nothing written
        EXPECT_GE(desktop->Counts().asked, 3);
    }
}

TEST(WlrDesktop, OpeningSaysInOneLineWhatIsMissing) {
    test::BareCompositor bare;
    const struct {
        const char* name;
        std::string display;
        OpenFailure failure;
        std::string mustContain;
    } rows[] = {
        {"no screen copy", bare.WaylandDisplay(), OpenFailure::kNoCapture,
         "offers no screen copy (ext_image_copy_capture_manager_v1 nor the wlroots "
         "zwlr_screencopy_manager_v1)"},
        {"no compositor", "/nonexistent/wayland-9", OpenFailure::kNoDisplay,
         "cannot connect to the Wayland compositor \"/nonexistent/wayland-9\""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        WlrOptions options;
        options.display = row.display;
        const Opened<WlrDesktop> opened = WlrDesktop::Open(options);
        EXPECT_EQ(opened.desktop, nullptr);
        EXPECT_EQ(opened.failure, row.failure);
        EXPECT_NE(opened.error.find(row.mustContain), std::string::npos) << opened.error;
        EXPECT_EQ(opened.error.find('\n'), std::string::npos) << opened.error;
    }
}

}  // namespace
}  // namespace kemro

int main(int argc, char** argv) {
    if (const auto skip = kemro::test::SkipWithoutSway(argc, argv, "the tests")) return *skip;
    kemro::test::HeadlessSway sway(kemro::PictureOptions());
    kemro::g_sway = &sway;
    if (!sway.WaitForPicture()) {
        std::fprintf(stderr, "sway does not show the test picture\n");
        return 1;
    }
    return RUN_ALL_TESTS();
}
