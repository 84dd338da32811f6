// The X11 desktop against a real X server: each test starts an Xvfb of its own.
#include "platform/x11/x11_desktop.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/averaging.h"
#include "core/sampler.h"
#include "platform/presenter.h"
#include "tests/support/xvfb.h"

namespace kemro {
namespace {

using test::QueryRootVisual;
using test::RootVisual;
using test::SetRootPicture;
using test::Xdotool;
using test::Xvfb;

// A word no copy writes (its top byte is not 0xFF): a capture word left alone shows.
constexpr std::uint32_t kUntouched = 0x12345678u;

// Different in every bit from pixel to pixel, so a copy shifted by one pixel, or a
// channel read from the wrong bits, cannot match by chance.
std::uint32_t Noise(int x, int y) {
    std::uint32_t h =
        static_cast<std::uint32_t>(x) * 0x9E3779B1u ^ static_cast<std::uint32_t>(y) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h;
}

std::uint32_t RawPixel(const RootVisual& v, int x, int y) {
    return Noise(x, y) & (v.redMask | v.greenMask | v.blueMask);
}

// One channel of a raw pixel as 8 bits: 5 and 6 bits with their high bits repeated into
// the low ones, 10 bits cut to the top 8.
std::uint32_t Expand(std::uint32_t raw, std::uint32_t mask) {
    const std::uint32_t v = (raw & mask) >> std::countr_zero(mask);
    switch (std::popcount(mask)) {
        case 5:
            return (v << 3) | (v >> 2);
        case 6:
            return (v << 2) | (v >> 4);
        case 8:
            return v;
        case 10:
            return v >> 2;
        default:
            ADD_FAILURE() << "no expectation for a channel mask " << mask;
            return 0;
    }
}

std::uint32_t ExpectedWord(const RootVisual& v, std::uint32_t raw) {
    return 0xFF000000u | Expand(raw, v.redMask) << 16 | Expand(raw, v.greenMask) << 8 |
           Expand(raw, v.blueMask);
}

std::string Hex(std::uint32_t w) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08X", w);
    return buf;
}

struct Mismatches {
    int count = 0;
    std::string first;
};

// Every capture word against the screen picture at (rootLeft + x, rootTop + y), black off
// the root window.
// With `colourMask` 0x00FFFFFF, the words' top byte is left out.
Mismatches CompareWithScreen(const Capture& capture, const RootVisual& v, int rootLeft, int rootTop,
                             std::uint32_t colourMask = 0xFFFFFFFFu) {
    Mismatches m;
    for (int y = 0; y < kCaptureHeight; ++y) {
        for (int x = 0; x < kCaptureWidth; ++x) {
            const int sx = rootLeft + x;
            const int sy = rootTop + y;
            const bool on = sx >= 0 && sy >= 0 && sx < v.width && sy < v.height;
            const std::uint32_t want = on ? ExpectedWord(v, RawPixel(v, sx, sy)) : ToWord(kBlack);
            const std::uint32_t got = capture.Row(y)[x];
            if ((got & colourMask) == (want & colourMask)) continue;
            if (m.count++ == 0) {
                m.first = "capture (" + std::to_string(x) + ", " + std::to_string(y) + "): got " +
                          Hex(got) + ", want " + Hex(want);
            }
        }
    }
    return m;
}

::testing::AssertionResult Copied(X11Desktop& desktop, int left, int top, Capture& into) {
    const CopyResult r = desktop.CopyRect(left, top, into);
    if (r.status == CopyStatus::kOk) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "status " << static_cast<int>(r.status) << ": " << r.why;
}

std::optional<Point> PositionNow(X11Desktop& desktop) {
    const std::optional<PointerState> p = desktop.PollPointer();
    return p ? p->position : std::nullopt;
}

bool LeftDown(X11Desktop& desktop) {
    const std::optional<PointerState> p = desktop.PollPointer();
    EXPECT_TRUE(p.has_value());
    return p && p->leftDown;
}

Capture Untouched() {
    Capture c;
    std::fill_n(c.Words(), kCaptureWidth * kCaptureHeight, kUntouched);
    return c;
}

struct ConnectionHolder {
    explicit ConnectionHolder(const std::string& display)
        : c(xcb_connect(display.c_str(), nullptr)) {
        if (xcb_connection_has_error(c)) {
            xcb_disconnect(c);
            c = nullptr;
        }
    }
    ~ConnectionHolder() {
        if (c) xcb_disconnect(c);
    }
    ConnectionHolder(const ConnectionHolder&) = delete;
    ConnectionHolder& operator=(const ConnectionHolder&) = delete;
    xcb_connection_t* c;
};

// Starts the server, paints the noise picture on its root and opens a desktop on it.
class X11Fixture {
public:
    X11Fixture(const std::string& screen, const std::vector<std::string>& serverArgs = {})
        : xvfb(screen, serverArgs) {
        Repaint();
    }
    void Repaint() {
        visual = QueryRootVisual(xvfb.Display());
        const RootVisual v = visual;
        SetRootPicture(xvfb.Display(), [v](int x, int y) { return RawPixel(v, x, y); });
    }
    std::unique_ptr<X11Desktop> Open(X11CopyMode mode = X11CopyMode::kBest) {
        Opened<X11Desktop> opened = X11Desktop::Open({xvfb.Display(), mode});
        EXPECT_EQ(opened.error, "");
        return std::move(opened.desktop);
    }

    Xvfb xvfb;
    RootVisual visual;
};

#define SKIP_WITHOUT_XVFB() \
    if (!Xvfb::Available()) GTEST_SKIP() << "Xvfb is not installed"

struct CopyCase {
    const char* name;
    const char* screen;
    std::vector<std::string> serverArgs;
    X11CopyMode mode;
    X11CopyMethod method;
};

// What GoogleTest prints for the parameter, in failures and after ctest's test names
// (which end in the case's name already): the server it runs.
void PrintTo(const CopyCase& c, std::ostream* os) {
    *os << "Xvfb -screen 0 " << c.screen;
    for (const std::string& arg : c.serverArgs) *os << ' ' << arg;
}

class X11CopyTest : public ::testing::TestWithParam<CopyCase> {};

TEST_P(X11CopyTest, CopiesEveryPixelAtTheCentreEdgesAndCornersAfterTheClamp) {
    SKIP_WITHOUT_XVFB();
    const CopyCase& param = GetParam();
    X11Fixture fx(param.screen, param.serverArgs);
    auto desktop = fx.Open(param.mode);
    ASSERT_NE(desktop, nullptr);
    EXPECT_EQ(desktop->CopyMethod(), param.method);

    const ScreenSize screen = desktop->ReadScreenSize();
    ASSERT_EQ(screen.width, fx.visual.width);
    ASSERT_EQ(screen.height, fx.visual.height);
    const int w = screen.width;
    const int h = screen.height;
    const struct {
        const char* name;
        int x, y;
    } places[] = {
        {"centre", w / 2, h / 2},
        {"left edge", -500, h / 2},
        {"right edge", w + 500, h / 2},
        {"top edge", w / 3, -1},
        {"bottom edge", w / 3, h},
        {"top-left corner", 0, 0},
        {"top-right corner", w - 1, 0},
        {"bottom-left corner", 0, h - 1},
        {"bottom-right corner", w + 7, h + 7},
    };
    for (const auto& place : places) {
        SCOPED_TRACE(place.name);
        SamplerState s;
        s.CenterX = place.x;
        s.CenterY = place.y;
        ClampCenter(s, screen);
        const int left = s.CenterX - kHalfWidth;
        const int top = s.CenterY - kHalfHeight;
        Capture capture = Untouched();
        ASSERT_TRUE(Copied(*desktop, left, top, capture));
        const Mismatches m = CompareWithScreen(capture, fx.visual, left, top);
        EXPECT_EQ(m.count, 0) << m.first;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Depths, X11CopyTest,
    ::testing::Values(
        CopyCase{"Depth24Memfd", "1920x1080x24", {}, X11CopyMode::kBest, X11CopyMethod::kShmFd},
        CopyCase{"Depth24SysV", "1920x1080x24", {}, X11CopyMode::kSysVShm, X11CopyMethod::kShmSysV},
        CopyCase{"Depth24ForcedGetImage",
                 "1920x1080x24",
                 {},
                 X11CopyMode::kNoShm,
                 X11CopyMethod::kGetImage},
        CopyCase{"Depth24ServerWithoutShm",
                 "1920x1080x24",
                 {"-extension", "MIT-SHM"},
                 X11CopyMode::kBest,
                 X11CopyMethod::kGetImage},
        CopyCase{"Depth16Memfd", "1024x768x16", {}, X11CopyMode::kBest, X11CopyMethod::kShmFd},
        CopyCase{
            "Depth16GetImage", "1024x768x16", {}, X11CopyMode::kNoShm, X11CopyMethod::kGetImage},
        CopyCase{"Depth15Memfd", "1024x768x15", {}, X11CopyMode::kBest, X11CopyMethod::kShmFd},
        CopyCase{"Depth30Memfd", "1024x768x30", {}, X11CopyMode::kBest, X11CopyMethod::kShmFd},
        CopyCase{
            "Depth30GetImage", "1024x768x30", {}, X11CopyMode::kNoShm, X11CopyMethod::kGetImage}),
    [](const auto& row) { return std::string(row.param.name); });

// The first two captures the desktop hands out are in memory the server shares; while a
// presenter shows them in a window of depth 24, a copy the capture's full width is the
// server's writing into one, the top byte of its words the root's own. Every copy into
// either, straight or converted, through the answer sent with the pointer poll (sent
// where the last copy went, so for the other capture half of the time) or through one of
// its own, with the presenter placed and after it is gone, holds the screen.
class X11SharedCaptureTest : public ::testing::TestWithParam<CopyCase> {};

TEST_P(X11SharedCaptureTest, CopiesIntoTheDesktopsOwnCaptureHoldTheScreen) {
    SKIP_WITHOUT_XVFB();
    const CopyCase& param = GetParam();
    X11Fixture fx(param.screen, param.serverArgs);
    auto desktop = fx.Open(param.mode);
    ASSERT_NE(desktop, nullptr);
    ASSERT_EQ(desktop->CopyMethod(), param.method);
    std::shared_ptr<Capture> capture = desktop->NewCapture();
    ASSERT_NE(capture, nullptr);
    std::shared_ptr<Capture> second = desktop->NewCapture();
    ASSERT_NE(second, nullptr);
    // Only two are shared: another is a plain one, and is filled as any other capture.
    std::shared_ptr<Capture> third = desktop->NewCapture();
    ASSERT_NE(third, nullptr);

    // The presenter's windows go into a window of the root's depth that is never mapped,
    // so the screen stays the picture painted on the root.
    ConnectionHolder x(fx.xvfb.Display());
    ASSERT_TRUE(x.c);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x.c)).data;
    const xcb_window_t parent = xcb_generate_id(x.c);
    xcb_create_window(x.c, XCB_COPY_FROM_PARENT, parent, screen->root, 0, 0, 600, 300, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    free(xcb_get_input_focus_reply(x.c, xcb_get_input_focus(x.c), nullptr));
    std::unique_ptr<Presenter> presenter = desktop->NativePresenter();
    ASSERT_NE(presenter, nullptr);
    PresenterLayout layout;
    layout.window = parent;
    layout.copy = {152, 0, 152 + kCaptureWidth, kCaptureHeight};
    layout.swatches = {16, 0, 89, 73};
    layout.readouts = {Rect{96, 32, 145, 51}, Rect{96, 52, 145, 71}, Rect{96, 72, 145, 91}};
    const bool placed = presenter->Place(layout);
    // A window of depth 24 takes the capture's words; at 16 and 30 the toolkit paints.
    EXPECT_EQ(placed, fx.visual.depth == 24);
    const bool straight = placed && param.method != X11CopyMethod::kGetImage;

    const int w = fx.visual.width;
    const int h = fx.visual.height;
    const struct {
        const char* name;
        int x, y;
    } places[] = {
        {"centre", w / 2, h / 2},      {"top edge", w / 3, -1},   {"bottom edge", w / 3, h},
        {"left edge", -500, h / 2},    {"top-left corner", 0, 0}, {"centre again", w / 2, h / 2},
        {"bottom-right corner", w, h},
    };
    const auto copyEverywhere = [&](bool presented) {
        bool hinted = false;
        for (const auto& place : places) {
            // Every other place, the window says where each copy will go; the hint holds
            // for the places after, where it is then wrong half of the time.
            hinted = !hinted;
            SamplerState s;
            s.CenterX = place.x;
            s.CenterY = place.y;
            ClampCenter(s, desktop->ReadScreenSize());
            const int left = s.CenterX - kHalfWidth;
            const int top = s.CenterY - kHalfHeight;
            for (const bool polled : {false, true, true, false, true}) {
                for (Capture* into : {capture.get(), second.get(), second.get()}) {
                    SCOPED_TRACE(std::string(place.name) + (polled ? ", after a poll" : "") +
                                 (into == capture.get() ? ", first" : ", second") +
                                 (hinted ? ", told" : ""));
                    Capture* other = into == capture.get() ? second.get() : capture.get();
                    // The poll sends the copy, which may be in the capture before CopyRect().
                    std::fill_n(into->Words(), Capture::kWords, kUntouched);
                    std::fill_n(other->Words(), Capture::kWords, kUntouched);
                    if (hinted) desktop->ExpectNextCapture(*into);
                    if (polled) {
                        ASSERT_TRUE(desktop->PollPointer().has_value());
                    }
                    ASSERT_TRUE(Copied(*desktop, left, top, *into));
                    const bool full = left >= 0 && left + kCaptureWidth <= w;
                    const Mismatches m = CompareWithScreen(*into, fx.visual, left, top,
                                                           presented ? 0x00FFFFFFu : 0xFFFFFFFFu);
                    EXPECT_EQ(m.count, 0) << m.first;
                    // Xvfb's root keeps 0 in the unused byte: such a word is the server's own.
                    const int y = std::max(0, -top);
                    const std::uint32_t topByte = into->Row(y)[kCaptureWidth / 2] >> 24;
                    EXPECT_EQ(topByte, presented && straight && full ? 0x00u : 0xFFu);
                    // Told where the copy goes, the desktop writes nothing anywhere else.
                    if (hinted) {
                        EXPECT_EQ(std::count(other->Words(), other->Words() + Capture::kWords,
                                             kUntouched),
                                  static_cast<std::ptrdiff_t>(Capture::kWords));
                    }
                    if (presenter) presenter->Flush();
                }
            }
            Capture& other = *third;
            std::fill_n(other.Words(), Capture::kWords, kUntouched);
            ASSERT_TRUE(Copied(*desktop, left, top, other));
            const Mismatches m = CompareWithScreen(other, fx.visual, left, top);
            EXPECT_EQ(m.count, 0) << "a plain capture: " << m.first;
        }
    };
    {
        SCOPED_TRACE("presenter placed");
        copyEverywhere(placed);
    }
    presenter.reset();
    {
        SCOPED_TRACE("presenter gone");
        copyEverywhere(false);
    }
    // The capture outlives the desktop.
    desktop.reset();
    capture->Words()[0] = ToWord(kWhite);
    EXPECT_EQ(capture->Pixel(0, 0), kWhite);
}

INSTANTIATE_TEST_SUITE_P(
    Depths, X11SharedCaptureTest,
    ::testing::Values(
        CopyCase{"Depth24Memfd", "1920x1080x24", {}, X11CopyMode::kBest, X11CopyMethod::kShmFd},
        CopyCase{"Depth24SysV", "1920x1080x24", {}, X11CopyMode::kSysVShm, X11CopyMethod::kShmSysV},
        CopyCase{
            "Depth24GetImage", "1920x1080x24", {}, X11CopyMode::kNoShm, X11CopyMethod::kGetImage},
        CopyCase{"Depth16Memfd", "1024x768x16", {}, X11CopyMode::kBest, X11CopyMethod::kShmFd},
        CopyCase{"Depth30Memfd", "1024x768x30", {}, X11CopyMode::kBest, X11CopyMethod::kShmFd}),
    [](const auto& row) { return std::string(row.param.name); });

struct SmallCase {
    const char* name;
    const char* screen;
    X11CopyMode mode;
};

void PrintTo(const SmallCase& c, std::ostream* os) {
    *os << "Xvfb -screen 0 " << c.screen;
}

class X11SmallScreenTest : public ::testing::TestWithParam<SmallCase> {};

// On a screen smaller than the capture the clamp puts the rectangle's top-left at a
// negative position; only the part on the screen may be asked for.
TEST_P(X11SmallScreenTest, CopiesWhatIsOnTheScreenAndBlackElsewhere) {
    SKIP_WITHOUT_XVFB();
    X11Fixture fx(GetParam().screen);
    auto desktop = fx.Open(GetParam().mode);
    ASSERT_NE(desktop, nullptr);
    const ScreenSize screen = desktop->ReadScreenSize();
    SamplerState s;
    ClampCenter(s, screen);
    const struct {
        const char* name;
        int left, top;
    } rects[] = {
        {"after the clamp", s.CenterX - kHalfWidth, s.CenterY - kHalfHeight},
        {"at the origin", 0, 0},
        {"wholly off the screen", screen.width + 5, 0},
        {"above and left of the screen", -kCaptureWidth, -kCaptureHeight},
    };
    for (const auto& r : rects) {
        SCOPED_TRACE(r.name);
        Capture capture = Untouched();
        ASSERT_TRUE(Copied(*desktop, r.left, r.top, capture));
        const Mismatches m = CompareWithScreen(capture, fx.visual, r.left, r.top);
        EXPECT_EQ(m.count, 0) << m.first;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, X11SmallScreenTest,
    ::testing::Values(SmallCase{"Both200x150Shm", "200x150x24", X11CopyMode::kBest},
                      SmallCase{"Both200x150GetImage", "200x150x24", X11CopyMode::kNoShm},
                      SmallCase{"Height100Depth16", "1024x100x16", X11CopyMode::kBest},
                      SmallCase{"Width100GetImage", "100x768x24", X11CopyMode::kNoShm}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(X11Open, RefusesAColourMappedScreenWithOneLineNamingTheDisplay) {
    SKIP_WITHOUT_XVFB();
    Xvfb xvfb("640x480x8");
    const Opened<X11Desktop> opened = X11Desktop::Open({xvfb.Display()});
    EXPECT_EQ(opened.desktop, nullptr);
    EXPECT_NE(opened.error.find("\"" + xvfb.Display() + "\""), std::string::npos) << opened.error;
    EXPECT_NE(opened.error.find("TrueColor"), std::string::npos) << opened.error;
    EXPECT_EQ(opened.error.find('\n'), std::string::npos);
}

// Changes the screen to width × height through a mode of its own, as a user's xrandr
// call would.
void SetScreenMode(const Xvfb& xvfb, int width, int height) {
    const std::string name = "kemro" + std::to_string(width) + "x" + std::to_string(height);
    const std::string w = std::to_string(width);
    const std::string h = std::to_string(height);
    ASSERT_EQ(test::RunOnDisplay(xvfb.Display(),
                                 {"xrandr", "--newmode", name, "1", w, w, w, w, h, h, h, h}),
              0);
    ASSERT_EQ(test::RunOnDisplay(xvfb.Display(), {"xrandr", "--addmode", "screen", name}), 0);
    ASSERT_EQ(test::RunOnDisplay(xvfb.Display(), {"xrandr", "--output", "screen", "--mode", name}),
              0);
}

TEST(X11ScreenChange, ScreenThatShrankSinceTheClampCopiesWhatIsLeft) {
    SKIP_WITHOUT_XVFB();
    X11Fixture fx("1920x1080x24");
    auto shm = fx.Open(X11CopyMode::kBest);
    auto plain = fx.Open(X11CopyMode::kNoShm);
    ASSERT_NE(shm, nullptr);
    ASSERT_NE(plain, nullptr);
    // Both have read the full size before the change.
    EXPECT_EQ(shm->ReadScreenSize().width, 1920);
    EXPECT_EQ(plain->ReadScreenSize().width, 1920);

    SetScreenMode(fx.xvfb, 1000, 700);
    fx.Repaint();
    ASSERT_EQ(fx.visual.width, 1000);

    // A rectangle clamped on the old screen, now half off it.
    for (X11Desktop* desktop : {shm.get(), plain.get()}) {
        SCOPED_TRACE(desktop == shm.get() ? "MIT-SHM" : "GetImage");
        Capture capture = Untouched();
        ASSERT_TRUE(Copied(*desktop, 900, 600, capture));
        const Mismatches m = CompareWithScreen(capture, fx.visual, 900, 600);
        EXPECT_EQ(m.count, 0) << m.first;
        EXPECT_EQ(desktop->ReadScreenSize().width, 1000);
        EXPECT_EQ(desktop->ReadScreenSize().height, 700);
    }
}

// Screen coordinates start at the primary monitor, wherever it lies on the root window.
TEST(X11ScreenChange, PrimaryMonitorIsTheOriginOfScreenCoordinates) {
    SKIP_WITHOUT_XVFB();
    X11Fixture fx("1920x1080x24");
    auto desktop = fx.Open();
    ASSERT_NE(desktop, nullptr);
    EXPECT_EQ(desktop->ReadScreenSize().width, 1920);

    ASSERT_EQ(test::RunOnDisplay(fx.xvfb.Display(), {"xrandr", "--setmonitor", "*kemro-test",
                                                     "800/200x600/150+100+50", "none"}),
              0);
    const ScreenSize size = desktop->ReadScreenSize();
    EXPECT_EQ(size.width, 800);
    EXPECT_EQ(size.height, 600);

    ASSERT_EQ(Xdotool(fx.xvfb.Display(), {"mousemove", "--sync", "150", "80"}), 0);
    EXPECT_EQ(PositionNow(*desktop), (Point{50, 30}));
    ASSERT_EQ(Xdotool(fx.xvfb.Display(), {"mousemove", "--sync", "10", "20"}), 0);
    EXPECT_EQ(PositionNow(*desktop), (Point{-90, -30}));

    Capture capture = Untouched();
    ASSERT_TRUE(Copied(*desktop, 0, 0, capture));
    const Mismatches m = CompareWithScreen(capture, fx.visual, 100, 50);
    EXPECT_EQ(m.count, 0) << m.first;
}

class X11PointerTest : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_XVFB();
        m_xvfb = std::make_unique<Xvfb>("1920x1080x24");
        Opened<X11Desktop> opened = X11Desktop::Open({m_xvfb->Display()});
        ASSERT_NE(opened.desktop, nullptr) << opened.error;
        m_desktop = std::move(opened.desktop);
    }
    void Do(const std::vector<std::string>& args) {
        ASSERT_EQ(Xdotool(m_xvfb->Display(), args), 0) << "xdotool " << args.front() << " failed";
    }

    std::unique_ptr<Xvfb> m_xvfb;
    std::unique_ptr<X11Desktop> m_desktop;
};

TEST_F(X11PointerTest, PositionIsTheRootPositionAnywhere) {
    const Point places[] = {{0, 0}, {1919, 1079}, {1919, 0}, {0, 1079}, {961, 541}, {7, 1000}};
    for (const Point p : places) {
        SCOPED_TRACE(std::to_string(p.x) + ", " + std::to_string(p.y));
        Do({"mousemove", "--sync", std::to_string(p.x), std::to_string(p.y)});
        EXPECT_EQ(PositionNow(*m_desktop), p);
    }
}

TEST_F(X11PointerTest, LeftDownWhileHeldAndUpAfterRelease) {
    EXPECT_FALSE(LeftDown(*m_desktop));
    Do({"mousedown", "1"});
    EXPECT_TRUE(LeftDown(*m_desktop));
    EXPECT_TRUE(LeftDown(*m_desktop));
    Do({"mouseup", "1"});
    EXPECT_FALSE(LeftDown(*m_desktop));
}

TEST_F(X11PointerTest, ClickBetweenPollsIsSeenByTheNextPollOnly) {
    EXPECT_FALSE(LeftDown(*m_desktop));
    Do({"click", "1"});
    EXPECT_TRUE(LeftDown(*m_desktop));
    EXPECT_FALSE(LeftDown(*m_desktop));

    // Other calls read the same events; the click still belongs to the next poll.
    Do({"click", "1"});
    m_desktop->ReadScreenSize();
    Capture capture;
    EXPECT_TRUE(Copied(*m_desktop, 0, 0, capture));
    EXPECT_TRUE(LeftDown(*m_desktop));
    EXPECT_FALSE(LeftDown(*m_desktop));
}

TEST_F(X11PointerTest, OtherButtonsAreNotTheLeftOne) {
    Do({"click", "3"});
    Do({"click", "2"});
    EXPECT_FALSE(LeftDown(*m_desktop));
    Do({"mousedown", "3"});
    EXPECT_FALSE(LeftDown(*m_desktop));
    Do({"mouseup", "3"});
}

// A left-handed mapping turns the physical left button into logical button 3; the left
// button is still the one under the user's index finger.
TEST_F(X11PointerTest, SwappedButtonsStillReportThePhysicalLeftButton) {
    ASSERT_EQ(test::RunOnDisplay(m_xvfb->Display(), {"xmodmap", "-e", "pointer = 3 2 1"}), 0);
    EXPECT_FALSE(LeftDown(*m_desktop));
    Do({"mousedown", "1"});
    EXPECT_TRUE(LeftDown(*m_desktop));
    EXPECT_TRUE(LeftDown(*m_desktop));
    Do({"mouseup", "1"});
    EXPECT_FALSE(LeftDown(*m_desktop));
    Do({"click", "3"});
    EXPECT_FALSE(LeftDown(*m_desktop));
}

// The requests the desktop sends between the moments it waits for the server: a new
// burst of requests after a reply means the client waited for that reply.
int RoundTrips(const std::vector<std::string>& log) {
    int trips = 0;
    bool sawReply = true;
    for (const std::string& line : log) {
        const bool request = line.rfind("000:<:", 0) == 0;
        const bool reply = line.find(": Reply to ") != std::string::npos;
        if (request && sawReply) ++trips;
        if (request) sawReply = false;
        if (reply) sawReply = true;
    }
    return trips;
}

// A tick as the window runs it: the poll, tracking when asked to, the copy, and the hint
// that the next copy will be the same unless something moves the centre.
struct TickResult {
    bool polled = false;
    bool copied = false;
};
TickResult RunTick(X11Desktop& desktop, SamplerState& s, bool tracking) {
    TickResult r;
    const std::optional<PointerState> pointer = desktop.PollPointer();
    r.polled = pointer.has_value();
    if (tracking && pointer && pointer->position) {
        Track(s, pointer->position->x, pointer->position->y, desktop.ReadScreenSize());
    }
    Capture capture;
    r.copied = Copied(desktop, s.CenterX - kHalfWidth, s.CenterY - kHalfHeight, capture);
    desktop.ExpectNextCopy({s.CenterX - kHalfWidth, s.CenterY - kHalfHeight});
    return r;
}

// The tick asks the server one question: the pointer poll carries the copy's request, so
// a tick waits for the server once, at rest and while the window's drag moves the centre
// (the window says where the copy will be, from its pointer events). A centre that moves
// without the desktop being told (a test moving it by hand) costs a second wait, and
// nothing else.
TEST(X11RoundTrips, ATickWaitsForTheServerOnceAtRestAndWhileDragging) {
    SKIP_WITHOUT_XVFB();
    if (!test::XtraceProxy::Available()) GTEST_SKIP() << "xtrace is not installed";
    Xvfb xvfb("1024x768x24");
    for (const X11CopyMode mode : {X11CopyMode::kSysVShm, X11CopyMode::kNoShm}) {
        SCOPED_TRACE(mode == X11CopyMode::kNoShm ? "GetImage" : "MIT-SHM");
        test::XtraceProxy proxy(xvfb.Display());
        Opened<X11Desktop> opened = X11Desktop::Open({proxy.Display(), mode});
        ASSERT_NE(opened.desktop, nullptr) << opened.error;
        X11Desktop& desktop = *opened.desktop;
        SamplerState s;
        ASSERT_TRUE(RunTick(desktop, s, false).copied);
        constexpr int kTicks = 12;
        // Round trips of kTicks ticks; before each, `between` runs.
        const auto Cost = [&](bool tracking, const std::function<void(int)>& between) {
            const std::size_t before = proxy.Log().size();
            for (int i = 0; i < kTicks; ++i) {
                between(i);
                const TickResult r = RunTick(desktop, s, tracking);
                EXPECT_TRUE(r.polled);
                EXPECT_TRUE(r.copied);
            }
            // xtrace writes a line when it passes the data on: wait for the last reply.
            std::vector<std::string> log;
            for (int wait = 0; wait < 200; ++wait) {
                log = proxy.Log();
                if (!log.empty() && log.back().find(": Reply to ") != std::string::npos) break;
                usleep(10'000);
            }
            return RoundTrips({log.begin() + static_cast<std::ptrdiff_t>(before), log.end()});
        };
        EXPECT_EQ(Cost(false, [](int) {}), kTicks) << "at rest";

        // A drag: the pointer moves, the window's events say where, the window tells the
        // desktop the rectangle the tick will copy there, the tick tracks it.
        const auto DragTo = [&](int i) {
            const Point p{200 + 37 * i, 150 + 23 * i};
            ASSERT_EQ(Xdotool(xvfb.Display(),
                              {"mousemove", "--sync", std::to_string(p.x), std::to_string(p.y)}),
                      0);
            desktop.WindowPointer({PointerEventType::kMove, {10, 10}, kLeftButton, p});
            SamplerState next = s;
            Track(next, p.x, p.y, {1024, 768});
            desktop.ExpectNextCopy({next.CenterX - kHalfWidth, next.CenterY - kHalfHeight});
        };
        EXPECT_EQ(Cost(true, DragTo), kTicks) << "dragging";
        EXPECT_EQ(s.CenterX, 200 + 37 * (kTicks - 1));

        desktop.WindowPointer({PointerEventType::kRelease, {10, 10}, 0, Point{0, 0}});
        EXPECT_EQ(Cost(false, [&](int i) { s.CenterX = 300 + i; }), 2 * kTicks) << "moved by hand";
    }
}

enum class FirstCall { kCopyGetImage, kPollPointer, kScreenSize };

const char* NameOf(FirstCall call) {
    switch (call) {
        case FirstCall::kCopyGetImage:
            return "CopyGetImage";
        case FirstCall::kPollPointer:
            return "PollPointer";
        case FirstCall::kScreenSize:
            return "ScreenSize";
    }
    return "Unknown";
}

void PrintTo(FirstCall call, std::ostream* os) {
    *os << NameOf(call);
}

class X11DisplayLostTest : public ::testing::TestWithParam<FirstCall> {};

// Once the server is gone, the next call says so and every later one answers at once:
// the copy with the reason, the poll with no answer, the screen size with the last size
// known (never zero, which the clamp would turn into a centre off the screen).
TEST_P(X11DisplayLostTest, NextCallReportsItAndEveryLaterCallAnswersAtOnce) {
    SKIP_WITHOUT_XVFB();
    Xvfb xvfb("640x480x24");
    const X11CopyMode mode =
        GetParam() == FirstCall::kCopyGetImage ? X11CopyMode::kNoShm : X11CopyMode::kBest;
    Opened<X11Desktop> opened = X11Desktop::Open({xvfb.Display(), mode});
    ASSERT_NE(opened.desktop, nullptr) << opened.error;
    X11Desktop& desktop = *opened.desktop;
    Capture capture;
    ASSERT_TRUE(Copied(desktop, 0, 0, capture));
    EXPECT_FALSE(desktop.DisplayLost());

    xvfb.Kill();
    switch (GetParam()) {
        case FirstCall::kCopyGetImage:
            EXPECT_EQ(desktop.CopyRect(0, 0, capture).status, CopyStatus::kDisplayLost);
            break;
        case FirstCall::kPollPointer:
            EXPECT_EQ(desktop.PollPointer(), std::nullopt);
            break;
        case FirstCall::kScreenSize:
            EXPECT_EQ(desktop.ReadScreenSize(), (ScreenSize{640, 480}));
            EXPECT_EQ(desktop.PollPointer(), std::nullopt);
            break;
    }
    EXPECT_TRUE(desktop.DisplayLost());
    const CopyResult after = desktop.CopyRect(0, 0, capture);
    EXPECT_EQ(after.status, CopyStatus::kDisplayLost);
    EXPECT_NE(after.why.find("lost the X display " + xvfb.Display()), std::string::npos)
        << after.why;
    EXPECT_EQ(after.why.find('\n'), std::string::npos);
    EXPECT_EQ(desktop.PollPointer(), std::nullopt);
    EXPECT_EQ(desktop.ReadScreenSize(), (ScreenSize{640, 480}));
}

INSTANTIATE_TEST_SUITE_P(FirstCalls, X11DisplayLostTest,
                         // A copy first with MIT-SHM is a row of the desktop contract.
                         ::testing::Values(FirstCall::kCopyGetImage, FirstCall::kPollPointer,
                                           FirstCall::kScreenSize),
                         [](const auto& row) { return std::string(NameOf(row.param)); });

}  // namespace
}  // namespace kemro
