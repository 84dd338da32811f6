// The wlroots desktop on ext-image-copy-capture, against the tests' own compositor (no
// sway needed, so every Debian runs them): the whole output cropped pixel for pixel on every
// output transform and scale, the frame's damage making a still rectangle unchanged while
// the screen changes elsewhere, the buffers kept right when the compositor copies only
// what changed, a session the compositor stops, and the wlroots screen copy where ext is
// missing or unusable.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/wlroots/shm_formats.h"
#include "platform/wlroots/wlr_desktop.h"
#include "tests/support/bare_compositor.h"

namespace kemro {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::uint32_t Small(int x, int y) {
    return static_cast<std::uint32_t>(((x * 3 + y) & 0xFF) << 16 | ((x + y * 5) & 0xFF) << 8 |
                                      ((x ^ y) & 0xFF));
}

test::FakeImageCopy ImageCopy(int transform = 0, int scale = 1) {
    test::FakeImageCopy fake;
    fake.transform = transform;
    fake.scale = scale;
    fake.picture = Small;
    return fake;
}

test::FakeScreencopy Screencopy() {
    test::FakeScreencopy fake;
    fake.picture = Small;
    fake.encode = [](std::uint32_t c, std::uint8_t* p) { std::memcpy(p, &c, 4); };
    return fake;
}

std::unique_ptr<WlrDesktop> Open(const test::BareCompositor& compositor, bool useExt = true) {
    WlrOptions options;
    options.display = compositor.WaylandDisplay();
    options.useExtImageCopyCapture = useExt;
    Opened<WlrDesktop> opened = WlrDesktop::Open(options);
    EXPECT_NE(opened.desktop, nullptr) << opened.error;
    return std::move(opened.desktop);
}

// Copies until the answer is more than "not yet" (a second at most).
CopyResult CopyWhenReady(WlrDesktop& desktop, int left, int top, Capture& into) {
    const Clock::time_point deadline = Clock::now() + 1s;
    for (;;) {
        const CopyResult r = desktop.CopyRect(left, top, into);
        if (r.status != CopyStatus::kNotReady || Clock::now() > deadline) return r;
        std::this_thread::sleep_for(1ms);
    }
}

// The screen the compositor shows, with rectangles painted over the picture.
struct Painted {
    int left, top, right, bottom;
    std::uint32_t rgb;
};

// The capture against the screen of that size (black off it); the first pixels wrong are
// reported, and how many were.
int CountWrong(const Capture& c, int left, int top, ScreenSize screen,
               const std::vector<Painted>& painted = {}) {
    int wrong = 0;
    for (int y = 0; y < kCaptureHeight; ++y) {
        for (int x = 0; x < kCaptureWidth; ++x) {
            const int sx = left + x, sy = top + y;
            const bool on = sx >= 0 && sy >= 0 && sx < screen.width && sy < screen.height;
            std::uint32_t rgb = on ? Small(sx, sy) : 0u;
            for (const Painted& p : painted) {
                if (on && sx >= p.left && sx < p.right && sy >= p.top && sy < p.bottom) {
                    rgb = p.rgb;
                }
            }
            const std::uint32_t want = 0xFF000000u | rgb;
            if (c.Row(y)[x] != want && wrong++ < 3) {
                ADD_FAILURE() << "screen pixel " << sx << "," << sy << ": " << std::hex
                              << c.Row(y)[x] << " instead of " << want;
            }
        }
    }
    return wrong;
}

// Each output transform (wl_output's 0 … 7) at scales 1, 2 and 3: the buffer is the mode,
// in the output's orientation, and the copy the screen upright in device pixels, black
// off it, wherever the rectangle lies.
TEST(WlrImageCopy, EveryTransformAndScaleCopiesTheScreenUpright) {
    for (int transform = 0; transform < 8; ++transform) {
        for (const int scale : {1, 2, 3}) {
            SCOPED_TRACE("transform " + std::to_string(transform) + ", scale " +
                         std::to_string(scale));
            test::BareCompositor compositor(std::nullopt, ImageCopy(transform, scale));
            auto desktop = Open(compositor);
            ASSERT_NE(desktop, nullptr);
            EXPECT_EQ(desktop->Protocol(), WlrProtocol::kExtImageCopyCapture);
            const ScreenSize screen{compositor.ScreenWidth(), compositor.ScreenHeight()};
            ASSERT_EQ(desktop->ReadScreenSize(), screen);
            const Point places[] = {{37, 21},
                                    {screen.width - 200, screen.height - 100},
                                    {-50, -60},
                                    {screen.width - kCaptureWidth, 0}};
            for (const Point at : places) {
                SCOPED_TRACE("at " + std::to_string(at.x) + "," + std::to_string(at.y));
                Capture c;
                const CopyResult r = CopyWhenReady(*desktop, at.x, at.y, c);
                ASSERT_EQ(r.status, CopyStatus::kOk) << r.why;
                EXPECT_EQ(CountWrong(c, at.x, at.y, screen), 0);
            }
            // The rectangles after the first were cut from the frame already there.
            EXPECT_EQ(compositor.FramesCopied(), 1);
        }
    }
}

// A frame that changed nothing of the rectangle leaves it unchanged; one that changed part
// of it brings the new pixels. The compositor copies only what changed (its damage and the
// client's), so pixels that a buffer missed while the other buffer was filled are wrong
// unless the desktop tells the compositor to copy them again.
TEST(WlrImageCopy, DamageOutsideTheRectangleIsUnchangedAndInsideIsNew) {
    for (const int transform : {0, 1, 5, 6}) {
        SCOPED_TRACE("transform " + std::to_string(transform));
        test::BareCompositor compositor(std::nullopt, ImageCopy(transform));
        auto desktop = Open(compositor);
        ASSERT_NE(desktop, nullptr);
        const ScreenSize screen{compositor.ScreenWidth(), compositor.ScreenHeight()};
        const Point at{60, 40};  // the rectangle: (60, 40) to (380, 280)
        Capture c;
        ASSERT_EQ(CopyWhenReady(*desktop, at.x, at.y, c).status, CopyStatus::kOk);

        // A still screen: the next frame waits, and nothing is copied meanwhile.
        for (int i = 0; i < 5; ++i) {
            const CopyResult r = desktop->CopyRect(at.x, at.y, c);
            EXPECT_EQ(r.status, CopyStatus::kUnchanged) << r.why;
        }
        EXPECT_EQ(compositor.FramesCopied(), 1);

        std::vector<Painted> painted;
        // Waits for the frame the paint brings and the answer to it.
        const auto answerAfter = [&](const Painted& p) {
            painted.push_back(p);
            const long ready = desktop->Counts().ready;
            const Capture marked = c;
            compositor.Paint(p.left, p.top, p.right, p.bottom, p.rgb);
            const Clock::time_point deadline = Clock::now() + 2s;
            CopyResult r;
            do {
                r = desktop->CopyRect(at.x, at.y, c);
                if (r.status == CopyStatus::kUnchanged) {
                    EXPECT_TRUE(c == marked) << "kUnchanged wrote into the capture";
                }
            } while (desktop->Counts().ready == ready && Clock::now() < deadline);
            EXPECT_EQ(desktop->Counts().ready, ready + 1) << "the paint brought no frame";
            return r.status;
        };
        EXPECT_EQ(answerAfter({400, 300, 460, 340, 0x102030}), CopyStatus::kUnchanged)
            << "damage outside the rectangle";
        EXPECT_EQ(answerAfter({380, 100, 400, 120, 0x405060}), CopyStatus::kUnchanged)
            << "damage touching the rectangle's right edge from outside";
        EXPECT_EQ(answerAfter({100, 60, 140, 90, 0xA0B0C0}), CopyStatus::kOk) << "damage inside";
        EXPECT_EQ(CountWrong(c, at.x, at.y, screen, painted), 0);
        EXPECT_EQ(answerAfter({300, 200, 420, 260, 0x0D0E0F}), CopyStatus::kOk)
            << "damage over the rectangle's edge";
        EXPECT_EQ(CountWrong(c, at.x, at.y, screen, painted), 0);
        // Each of the two buffers missed the paints that went into the other.
        for (const Point other : {Point{200, 150}, Point{0, 0},
                                  Point{screen.width - kCaptureWidth, screen.height - 200}}) {
            SCOPED_TRACE("then at " + std::to_string(other.x) + "," + std::to_string(other.y));
            Capture moved;
            ASSERT_EQ(desktop->CopyRect(other.x, other.y, moved).status, CopyStatus::kOk);
            EXPECT_EQ(CountWrong(moved, other.x, other.y, screen, painted), 0);
        }
        EXPECT_EQ(compositor.FramesCopied(), 5);
    }
}

// The compositor stops the session (the output went, the copy was revoked): one line,
// the same for each tick until a new session a second later brings pictures again.
TEST(WlrImageCopy, AStoppedSessionIsOneLineThenANewSession) {
    test::BareCompositor compositor(std::nullopt, ImageCopy());
    auto desktop = Open(compositor);
    ASSERT_NE(desktop, nullptr);
    const ScreenSize screen{compositor.ScreenWidth(), compositor.ScreenHeight()};
    Capture c;
    ASSERT_EQ(CopyWhenReady(*desktop, 10, 10, c).status, CopyStatus::kOk);
    ASSERT_EQ(desktop->CopyRect(10, 10, c).status, CopyStatus::kUnchanged);  // a frame waits
    compositor.StopSessions();

    const Clock::time_point stopped = Clock::now();
    std::string line;
    int failures = 0;
    CopyResult r;
    do {
        std::this_thread::sleep_for(2ms);
        r = desktop->CopyRect(10, 10, c);
        if (r.status == CopyStatus::kFailed) {
            ++failures;
            if (line.empty()) line = r.why;
            EXPECT_EQ(r.why, line);
        }
    } while (r.status != CopyStatus::kOk && Clock::now() - stopped < 5s);
    EXPECT_EQ(line,
              "the compositor stopped the screen copy (ext-image-copy-capture); asking again "
              "in a second");
    EXPECT_GT(failures, 0);
    ASSERT_EQ(r.status, CopyStatus::kOk) << r.why;
    EXPECT_GE(Clock::now() - stopped, 900ms) << "a stopped session is not asked again at once";
    EXPECT_EQ(compositor.SessionsMade(), 2);
    EXPECT_EQ(CountWrong(c, 10, 10, screen), 0);
}

// Which protocol the copies go by, and the line for a compositor that offers neither in a
// way kemro can use. KEMRO_DEBUG names the protocol.
TEST(WlrImageCopy, ExtWhereUsableElseTheWlrootsScreenCopy) {
    const std::uint32_t yuyv = Fourcc('Y', 'U', 'Y', 'V');
    const struct {
        const char* name;
        bool wlr;
        std::optional<std::vector<std::uint32_t>> extFormats;
        bool useExt;
        std::optional<WlrProtocol> protocol;  // nullopt: opening fails
        std::string debugOrError;
    } rows[] = {
        {"ext and wlr", true, std::vector<std::uint32_t>{1}, true,
         WlrProtocol::kExtImageCopyCapture,
         "kemro: debug: wlroots: copies by ext-image-copy-capture-v1 the whole output in "
         "XRGB8888, 640 x 480 (stride 2560), wl_shm buffers"},
        {"ext alone, ARGB after a format kemro cannot read", false,
         std::vector<std::uint32_t>{yuyv, 0}, true, WlrProtocol::kExtImageCopyCapture,
         "kemro: debug: wlroots: copies by ext-image-copy-capture-v1 the whole output in "
         "ARGB8888"},
        {"wlr alone", true, std::nullopt, true, WlrProtocol::kWlrScreencopy,
         "kemro: debug: wlroots: copies by zwlr_screencopy_manager_v1 in XRGB8888, 320 x 240"},
        {"ext not wanted", true, std::vector<std::uint32_t>{1}, false, WlrProtocol::kWlrScreencopy,
         "kemro: debug: wlroots: copies by zwlr_screencopy_manager_v1"},
        {"ext in no format kemro reads, and wlr", true, std::vector<std::uint32_t>{yuyv}, true,
         WlrProtocol::kWlrScreencopy,
         "kemro: debug: wlroots: ext-image-copy-capture offered, but it copies only in pixel "
         "formats kemro cannot read (YUYV); copies by zwlr_screencopy_manager_v1"},
        {"ext in no format kemro reads, alone", false, std::vector<std::uint32_t>{yuyv}, true,
         std::nullopt,
         "offers ext-image-copy-capture, but it copies only in pixel formats kemro cannot read "
         "(YUYV)"},
    };
    setenv("KEMRO_DEBUG", "1", 1);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::optional<test::FakeImageCopy> ext;
        if (row.extFormats) {
            ext = ImageCopy();
            ext->formats = *row.extFormats;
        }
        test::BareCompositor compositor(row.wlr ? std::optional(Screencopy()) : std::nullopt, ext);
        WlrOptions options;
        options.display = compositor.WaylandDisplay();
        options.useExtImageCopyCapture = row.useExt;
        testing::internal::CaptureStderr();
        Opened<WlrDesktop> opened = WlrDesktop::Open(options);
        Capture c;
        std::optional<CopyResult> r;
        if (opened.desktop) r = CopyWhenReady(*opened.desktop, 100, 50, c);
        const std::string said = testing::internal::GetCapturedStderr();
        if (!row.protocol) {
            EXPECT_EQ(opened.desktop, nullptr);
            EXPECT_EQ(opened.failure, OpenFailure::kNoCapture);
            EXPECT_NE(opened.error.find(row.debugOrError), std::string::npos) << opened.error;
            EXPECT_EQ(opened.error.find('\n'), std::string::npos) << opened.error;
            continue;
        }
        ASSERT_NE(opened.desktop, nullptr) << opened.error;
        EXPECT_EQ(opened.desktop->Protocol(), *row.protocol);
        ASSERT_EQ(r->status, CopyStatus::kOk) << r->why;
        EXPECT_EQ(CountWrong(c, 100, 50, {640, 480}), 0);
        EXPECT_NE(said.find(row.debugOrError), std::string::npos) << said;
        const bool byExt = *row.protocol == WlrProtocol::kExtImageCopyCapture;
        EXPECT_EQ(compositor.FramesCopied() > 0, byExt) << "ext frames copied";
    }
    unsetenv("KEMRO_DEBUG");
}

}  // namespace
}  // namespace kemro
