// What every desktop promises the window (platform/desktop.h), checked once for each:
// the X11 desktop on an Xvfb, the wlroots desktop on a headless sway (by ext-image-copy-
// capture on sway 1.12, else the wlroots screen copy) and by ext-image-copy-capture on the
// tests' own compositor, the portal's desktop on headless GNOME (the permission store
// seeded, so no dialog shows) and the synthetic desktop the window tests run on. Each
// shows the test pattern full-screen; a copy must be that pattern pixel for pixel and black
// off the screen, whatever backend made it.
//
// How the desktops differ is theirs to say (Desktop::Capabilities()); the rows check that
// each does what it says.
//
// Each desktop is a row of the same tests, run by ctest in a process of its own (one
// headless GNOME a process, and a lost one stays lost). A desktop that cannot run here
// skips its rows, and the process then ends with status 77 (for sway and GNOME
// SkipStatus(), which CI turns into a failure).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/averaging.h"
#include "platform/desktop.h"
#include "platform/portal/portal_desktop.h"
#include "platform/synthetic/synthetic_desktop.h"
#include "platform/wlroots/wlr_desktop.h"
#include "platform/x11/x11_desktop.h"
#include "tests/platform/portal/gnome_fixture.h"
#include "tests/support/bare_compositor.h"
#include "tests/support/headless_sway.h"
#include "tests/support/pattern.h"
#include "tests/support/pump.h"
#include "tests/support/skip.h"
#include "tests/support/xvfb.h"

namespace kemro {
namespace {

using namespace std::chrono_literals;

// A desktop's server showing the pattern, and desktops opened on it.
class Environment {
public:
    virtual ~Environment() = default;
    // A desktop of its own on the server; null (after a failure) if it cannot be opened.
    virtual std::unique_ptr<Desktop> Open() = 0;
    // Ends the server under the desktops, as a crash would.
    virtual void Lose() = 0;
};

struct Backend {
    const char* name;
    ScreenSize screen;
    // What the line of a lost display names.
    std::function<std::string(const Environment&)> lostLineNames;
    // Why it cannot run here, or nullopt; and whether the missing part is a compositor
    // that CI has (a skip then is a failure there).
    std::function<std::optional<std::string>()> unavailable;
    bool skipIsAFailureInCi;
    // Starts the server. `toBeLost`: the test ends it, so it is no server others share.
    std::function<std::unique_ptr<Environment>(bool toBeLost)> start;
};

void PrintTo(const Backend* backend, std::ostream* os) {
    *os << backend->name;
}

// What the copy of the screen pixel (x, y) holds.
std::uint32_t Expected(ScreenSize screen, int x, int y) {
    const bool on = x >= 0 && y >= 0 && x < screen.width && y < screen.height;
    return on ? test::PatternWord(x, y) : ToWord(kBlack);
}

// A word no copy writes (its top byte is not 0xFF): a capture word left alone shows.
constexpr std::uint32_t kUntouched = 0x12345678u;

Capture Untouched() {
    Capture c;
    std::fill_n(c.Words(), Capture::kWords, kUntouched);
    return c;
}

// The first word of the capture that is not the screen's at (left, top), as a message;
// empty if none.
std::string FirstDifference(const Capture& c, ScreenSize screen, int left, int top) {
    for (int y = 0; y < kCaptureHeight; ++y) {
        for (int x = 0; x < kCaptureWidth; ++x) {
            const std::uint32_t want = Expected(screen, left + x, top + y);
            if (c.Row(y)[x] == want) continue;
            char text[160];
            std::snprintf(text, sizeof text, "capture (%d, %d), screen (%d, %d): %08x, not %08x", x,
                          y, left + x, top + y, c.Row(y)[x], want);
            return text;
        }
    }
    return {};
}

const char* NameOf(CopyStatus status) {
    switch (status) {
        case CopyStatus::kOk:
            return "kOk";
        case CopyStatus::kUnchanged:
            return "kUnchanged";
        case CopyStatus::kPending:
            return "kPending";
        case CopyStatus::kNotReady:
            return "kNotReady";
        case CopyStatus::kFailed:
            return "kFailed";
        case CopyStatus::kRefused:
            return "kRefused";
        case CopyStatus::kDisplayLost:
            return "kDisplayLost";
    }
    return "?";
}

std::string Told(const CopyResult& r) {
    return std::string(NameOf(r.status)) + (r.why.empty() ? "" : ": " + r.why);
}

// Lets the desktop's events in between two calls: Qt's (the portal's D-Bus signals) and
// time for a compositor's answer to come.
void Between() {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(2ms);
}

std::string At(Point p) {
    return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")";
}

// Copies until the answer is neither kNotReady nor kPending (for at most ten seconds),
// checking that those wrote nothing, and that only a desktop whose copies finish after
// the call answers kPending; the answer.
CopyResult CopyPastWaiting(Desktop& desktop, int left, int top, Capture& into) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    for (;;) {
        const Capture before = into;
        const CopyResult r = desktop.CopyRect(left, top, into);
        const bool waiting = r.status == CopyStatus::kNotReady || r.status == CopyStatus::kPending;
        if (!waiting || std::chrono::steady_clock::now() > deadline) return r;
        EXPECT_TRUE(into == before) << "a " << NameOf(r.status) << " copy wrote into the capture";
        if (r.status == CopyStatus::kPending) {
            EXPECT_TRUE(desktop.Capabilities().mayLagOneCopy)
                << "kPending from a desktop whose copies are done in the call";
        }
        Between();
    }
}

// A kOk answer holds the picture of the rectangle its origin names: the one asked for,
// or, where the desktop may lag one copy, one asked for before. The difference, if any.
std::string CheckPicture(const Desktop& desktop, const CopyResult& r, const Capture& c,
                         ScreenSize screen, Point asked) {
    if (!(r.origin == asked) && !desktop.Capabilities().mayLagOneCopy) {
        return "the copy of " + At(asked) + " holds " + At(r.origin) +
               ", on a desktop that does not lag";
    }
    return FirstDifference(c, screen, r.origin.x, r.origin.y);
}

// Copies the rectangle until the answer is a picture of it, where the desktop may lag one
// copy behind (each picture checked against the rectangle its origin names); the answer.
CopyResult CopyNew(Desktop& desktop, int left, int top, Capture& into, ScreenSize screen) {
    CopyResult r = CopyPastWaiting(desktop, left, top, into);
    for (int late = 0; late < 3; ++late) {
        if (r.status != CopyStatus::kOk) return r;
        EXPECT_EQ(CheckPicture(desktop, r, into, screen, {left, top}), "");
        if (r.origin == Point{left, top}) return r;
        Between();
        r = CopyPastWaiting(desktop, left, top, into);
    }
    return r;
}

// The desktops that cannot run here, from the rows that skipped.
struct Skip {
    std::string why;
    bool failureInCi = false;
};
std::vector<Skip> g_skips;

class DesktopContract : public ::testing::TestWithParam<const Backend*> {
protected:
    void SetUp() override { Start(false); }

    void Start(bool toBeLost) {
        const Backend& b = *GetParam();
        if (const std::optional<std::string> why = b.unavailable()) {
            g_skips.push_back({std::string(b.name) + ": " + *why, b.skipIsAFailureInCi});
            GTEST_SKIP() << *why;
        }
        environment = b.start(toBeLost);
        ASSERT_NE(environment, nullptr);
        desktop = environment->Open();
        ASSERT_NE(desktop, nullptr);
    }

    const Backend& backend() const { return *GetParam(); }
    ScreenSize Screen() const { return backend().screen; }

    std::unique_ptr<Environment> environment;
    std::unique_ptr<Desktop> desktop;
};

// Rectangles by their top-left, from the screen's size.
struct Place {
    const char* name;
    std::function<Point(ScreenSize)> at;
};
const Place kPlaces[] = {
    {"inside",
     [](ScreenSize s) {
         return Point{s.width / 2 - 149, s.height / 2 - 113};
     }},
    {"at the top-left corner",
     [](ScreenSize) {
         return Point{0, 0};
     }},
    {"at the bottom-right corner",
     [](ScreenSize s) {
         return Point{s.width - kCaptureWidth, s.height - kCaptureHeight};
     }},
    {"over the left and top edges",
     [](ScreenSize) {
         return Point{-100, -37};
     }},
    {"over the right and bottom edges",
     [](ScreenSize s) {
         return Point{s.width - 219, s.height - 79};
     }},
    {"over the right edge alone",
     [](ScreenSize s) {
         return Point{s.width - 1, s.height / 3};
     }},
    {"over the bottom edge alone",
     [](ScreenSize s) {
         return Point{s.width / 4, s.height - 1};
     }},
    {"wholly off the screen, below and right",
     [](ScreenSize s) {
         return Point{s.width, s.height};
     }},
    {"wholly off the screen, above and left",
     [](ScreenSize) {
         return Point{-kCaptureWidth, -kCaptureHeight};
     }},
};

TEST_P(DesktopContract, TheScreenSizeIsTheScreensBeforeAndAfterCopies) {
    EXPECT_EQ(desktop->ReadScreenSize(), Screen());
    Capture capture;
    const CopyResult r = CopyPastWaiting(*desktop, 0, 0, capture);
    EXPECT_EQ(r.status, CopyStatus::kOk) << Told(r);
    EXPECT_EQ(desktop->ReadScreenSize(), Screen());
}

// Every word of the capture is written: the screen's pixels and black off the screen. A
// rectangle never copied before is no kUnchanged: the capture holds another rectangle.
TEST_P(DesktopContract, ACopyIsPixelExactAndBlackOffTheScreen) {
    for (const Place& place : kPlaces) {
        const Point at = place.at(Screen());
        SCOPED_TRACE(std::string(place.name) + " (" + std::to_string(at.x) + ", " +
                     std::to_string(at.y) + ")");
        Capture capture = Untouched();
        const CopyResult r = CopyNew(*desktop, at.x, at.y, capture, Screen());
        ASSERT_EQ(r.status, CopyStatus::kOk) << Told(r);
        EXPECT_EQ(r.origin, at);
        EXPECT_EQ(FirstDifference(capture, Screen(), at.x, at.y), "");
    }
}

// Before the first picture a desktop may answer kNotReady (and write nothing); the first
// answer with a picture is kOk of the rectangle asked for, never kUnchanged, for there
// was no copy before.
TEST_P(DesktopContract, BeforeTheFirstPictureNothingIsWrittenAndTheFirstPictureIsNew) {
    Capture capture = Untouched();
    const Point at = kPlaces[0].at(Screen());
    const CopyResult first = CopyPastWaiting(*desktop, at.x, at.y, capture);
    ASSERT_EQ(first.status, CopyStatus::kOk) << Told(first);
    EXPECT_EQ(first.origin, at);
    EXPECT_EQ(FirstDifference(capture, Screen(), at.x, at.y), "");
}

// A copy of the same rectangle again either is the same picture (kOk) or, where the
// desktop knows the screen did not change, kUnchanged with the capture left as it was (or
// kPending while its next copy is on the way). Another rectangle after that is a new
// picture.
TEST_P(DesktopContract, UnchangedLeavesTheCaptureAlone) {
    const DesktopCapabilities can = desktop->Capabilities();
    const Point at{401, 233};
    Capture capture;
    ASSERT_EQ(CopyPastWaiting(*desktop, at.x, at.y, capture).status, CopyStatus::kOk);
    int unchanged = 0, pending = 0;
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE("copy " + std::to_string(i + 2));
        Between();
        Capture marked = Untouched();
        const CopyResult r = desktop->CopyRect(at.x, at.y, marked);
        if (r.status == CopyStatus::kUnchanged || r.status == CopyStatus::kPending) {
            ++(r.status == CopyStatus::kUnchanged ? unchanged : pending);
            EXPECT_TRUE(marked == Untouched()) << Told(r) << " wrote into the capture";
            if (r.status == CopyStatus::kUnchanged) {
                EXPECT_EQ(r.origin, at);
            }
        } else {
            ASSERT_EQ(r.status, CopyStatus::kOk) << Told(r);
            EXPECT_EQ(CheckPicture(*desktop, r, marked, Screen(), at), "");
        }
    }
    if (!can.mayLagOneCopy) {
        EXPECT_EQ(pending, 0) << "kPending from a desktop that does not lag";
    }
    if (can.stillScreenIsUnchanged) {
        EXPECT_EQ(unchanged + pending, 8) << "a still screen is told as unchanged";
        EXPECT_GT(unchanged, 0) << "a still screen is told as unchanged";
    } else {
        EXPECT_EQ(unchanged, 0) << "this desktop cannot know the screen is still";
    }
    Capture moved = Untouched();
    const CopyResult r = CopyNew(*desktop, at.x + 1, at.y, moved, Screen());
    ASSERT_EQ(r.status, CopyStatus::kOk) << Told(r);
    EXPECT_EQ(FirstDifference(moved, Screen(), at.x + 1, at.y), "");
}

// A rectangle that moves every call, as a drag moves it, with the window's hint of the
// next copy right, wrong or missing: every picture is the one its origin names, of the
// rectangle asked for or, where the desktop says it may lag, of one asked for just
// before; and the last one, asked for again, is its own.
TEST_P(DesktopContract, AMovingRectangleIsToldByItsOriginWhateverTheHint) {
    const DesktopCapabilities can = desktop->Capabilities();
    Capture capture;
    ASSERT_EQ(CopyPastWaiting(*desktop, 100, 100, capture).status, CopyStatus::kOk);
    std::vector<Point> asked = {{100, 100}};
    int lagged = 0;
    for (int i = 1; i <= 24; ++i) {
        const Point at{100 + 13 * i, 100 + 7 * i};
        SCOPED_TRACE("copy " + std::to_string(i) + " at " + At(at));
        switch (i % 3) {
            case 0:
                desktop->ExpectNextCopy(at);
                break;
            case 1:
                desktop->ExpectNextCopy({at.x + 50, at.y - 30});
                break;
            default:
                break;
        }
        Between();
        const CopyResult r = desktop->CopyRect(at.x, at.y, capture);
        asked.push_back(at);
        if (r.status != CopyStatus::kOk) {
            // Nothing new: what the capture holds stays as checked before.
            ASSERT_TRUE(r.status == CopyStatus::kPending || r.status == CopyStatus::kNotReady)
                << Told(r);
            if (r.status == CopyStatus::kPending && !can.mayLagOneCopy) {
                ADD_FAILURE() << "kPending from a desktop that does not lag";
            }
            continue;
        }
        EXPECT_EQ(CheckPicture(*desktop, r, capture, Screen(), at), "");
        if (r.origin == at) continue;
        ++lagged;
        EXPECT_NE(std::find(asked.begin(), asked.end(), r.origin), asked.end())
            << "the picture of " << At(r.origin) << ", never asked for";
    }
    if (!can.mayLagOneCopy) {
        EXPECT_EQ(lagged, 0);
    }
    const Point last = asked.back();
    const CopyResult r = CopyNew(*desktop, last.x, last.y, capture, Screen());
    ASSERT_TRUE(r.status == CopyStatus::kOk || r.status == CopyStatus::kUnchanged) << Told(r);
    EXPECT_EQ(r.origin, last);
}

class DesktopLost : public DesktopContract {
protected:
    void SetUp() override { Start(true); }
};

// A lost display: the copy says so in one line and writes nothing, and every later call
// answers at once: the copy the same, the poll unknown, the screen size the last known.
TEST_P(DesktopLost, IsOneLineForGoodAndThePollsAnswerUnknown) {
    Capture capture;
    ASSERT_EQ(CopyPastWaiting(*desktop, 0, 0, capture).status, CopyStatus::kOk);
    environment->Lose();

    // Pictures kept from before the loss may still come; nothing else.
    CopyResult lost;
    Capture marked = Untouched();
    ASSERT_TRUE(test::PumpUntil(
        [&] {
            marked = Untouched();
            lost = desktop->CopyRect(0, 0, marked);
            return lost.status != CopyStatus::kOk && lost.status != CopyStatus::kUnchanged &&
                   lost.status != CopyStatus::kPending && lost.status != CopyStatus::kNotReady;
        },
        10s, 2ms))
        << "the loss is never told";
    ASSERT_EQ(lost.status, CopyStatus::kDisplayLost) << Told(lost);
    EXPECT_TRUE(marked == Untouched()) << "the lost copy wrote into the capture";
    EXPECT_NE(lost.why, "");
    EXPECT_EQ(lost.why.find('\n'), std::string::npos) << lost.why;
    EXPECT_NE(lost.why.find(backend().lostLineNames(*environment)), std::string::npos) << lost.why;

    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE("call " + std::to_string(i + 2) + " after the loss");
        const CopyResult again = desktop->CopyRect(10 * i, 5 * i, marked);
        EXPECT_EQ(again.status, CopyStatus::kDisplayLost);
        EXPECT_EQ(again.why, lost.why);
        EXPECT_TRUE(marked == Untouched());
        EXPECT_EQ(desktop->PollPointer(), std::nullopt);
        EXPECT_EQ(desktop->ReadScreenSize(), Screen()) << "the last size known stays";
        desktop->WindowPointer({PointerEventType::kPress, {5, 5}, kLeftButton, std::nullopt});
        EXPECT_EQ(desktop->PollPointer(), std::nullopt) << "after a press on the window";
    }
}

// --- The desktops ---

std::uint32_t PatternPixel(int x, int y) {
    return test::PatternWord(x, y) & 0xFFFFFFu;
}

class X11Environment final : public Environment {
public:
    X11Environment() : m_xvfb("1920x1080x24") {
        test::SetRootPicture(m_xvfb.Display(), PatternPixel);
    }
    std::unique_ptr<Desktop> Open() override {
        Opened<X11Desktop> opened = X11Desktop::Open({m_xvfb.Display()});
        EXPECT_NE(opened.desktop, nullptr) << opened.error;
        return std::move(opened.desktop);
    }
    void Lose() override { m_xvfb.Kill(); }
    const std::string& Display() const { return m_xvfb.Display(); }

private:
    test::Xvfb m_xvfb;
};

// One sway for the rows that leave it running; one of its own for a row that ends it.
class SwayEnvironment final : public Environment {
public:
    explicit SwayEnvironment(bool own) {
        static std::shared_ptr<test::HeadlessSway> shared;
        if (!own && shared) {
            m_sway = shared;
            return;
        }
        test::SwayOptions options;
        options.picture = PatternPixel;
        m_sway = std::make_shared<test::HeadlessSway>(options);
        EXPECT_TRUE(m_sway->WaitForPicture()) << "sway does not show the pattern";
        if (!own) shared = m_sway;
    }
    std::unique_ptr<Desktop> Open() override {
        WlrOptions options;
        options.display = m_sway->WaylandDisplay();
        options.swaySocket = m_sway->SwaySocket();
        Opened<WlrDesktop> opened = WlrDesktop::Open(options);
        EXPECT_NE(opened.desktop, nullptr) << opened.error;
        return std::move(opened.desktop);
    }
    void Lose() override { m_sway->Kill(); }
    const std::string& Display() const { return m_sway->WaylandDisplay(); }

private:
    std::shared_ptr<test::HeadlessSway> m_sway;
};

// The tests' own compositor with ext-image-copy-capture alone, showing the pattern: the
// wlroots desktop's copies by that protocol on every Debian, whatever its sway offers. One
// of its own for each desktop, and lost by ending it.
class ImageCopyEnvironment final : public Environment {
public:
    ImageCopyEnvironment() {
        test::FakeImageCopy fake;
        fake.picture = PatternPixel;
        m_compositor.emplace(std::nullopt, fake);
        m_display = m_compositor->WaylandDisplay();
    }
    std::unique_ptr<Desktop> Open() override {
        WlrOptions options;
        options.display = m_compositor->WaylandDisplay();
        Opened<WlrDesktop> opened = WlrDesktop::Open(options);
        EXPECT_NE(opened.desktop, nullptr) << opened.error;
        if (opened.desktop) {
            EXPECT_EQ(opened.desktop->Protocol(), WlrProtocol::kExtImageCopyCapture);
        }
        return std::move(opened.desktop);
    }
    void Lose() override { m_compositor.reset(); }
    const std::string& Display() const { return m_display; }

private:
    std::optional<test::BareCompositor> m_compositor;
    std::string m_display;
};

// The process's headless GNOME, started by the first row that needs it. Killing mutter
// ends it for the process: later rows fail.
bool g_gnomeStarted = false;
bool g_gnomeLost = false;

class GnomeEnvironment final : public Environment {
public:
    GnomeEnvironment() {
        if (g_gnomeLost) {
            throw std::runtime_error(
                "an earlier test ended this process's GNOME; a loss runs in a process of its own");
        }
        if (!g_gnomeStarted) {
            g_gnomeStarted = true;
            test::StartGnome();
            test::ShowPattern();
        }
    }
    std::unique_ptr<Desktop> Open() override {
        PortalOptions options;
        options.tokens = TokenStore(test::GrantedStateFolder());
        Opened<PortalDesktop> opened = PortalDesktop::Open(options);
        EXPECT_NE(opened.desktop, nullptr) << opened.error;
        return std::move(opened.desktop);
    }
    void Lose() override {
        g_gnomeLost = true;
        test::Gnome().KillMutter();
    }
};

constexpr ScreenSize kSyntheticScreen{1280, 720};

class SyntheticEnvironment final : public Environment {
public:
    std::unique_ptr<Desktop> Open() override {
        std::vector<Color> pixels;
        for (int y = 0; y < kSyntheticScreen.height; ++y) {
            for (int x = 0; x < kSyntheticScreen.width; ++x) {
                const std::uint32_t p = PatternPixel(x, y);
                pixels.push_back(SwatchColor((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF));
            }
        }
        auto desktop = std::make_unique<SyntheticDesktop>();
        desktop->SetScreen(kSyntheticScreen, std::move(pixels));
        m_desktops.push_back(desktop.get());
        return desktop;
    }
    void Lose() override {
        for (SyntheticDesktop* d : m_desktops) d->LoseDisplay();
    }

private:
    std::vector<SyntheticDesktop*> m_desktops;
};

const Backend kX11{
    "X11",
    {1920, 1080},
    [](const Environment& e) {
        return "lost the X display " + static_cast<const X11Environment&>(e).Display();
    },
    []() -> std::optional<std::string> {
        if (!test::Xvfb::Available()) return "Xvfb is not installed";
        return std::nullopt;
    },
    false,
    [](bool) { return std::make_unique<X11Environment>(); },
};

const Backend kSway{
    "Sway",
    {1920, 1080},
    [](const Environment& e) {
        return "lost the Wayland compositor " + static_cast<const SwayEnvironment&>(e).Display();
    },
    [] { return test::HeadlessSway::Unavailable(); },
    true,
    [](bool toBeLost) { return std::make_unique<SwayEnvironment>(toBeLost); },
};

const Backend kImageCopy{
    "ImageCopy",
    {test::BareCompositor::kWidth, test::BareCompositor::kHeight},
    [](const Environment& e) {
        return "lost the Wayland compositor " +
               static_cast<const ImageCopyEnvironment&>(e).Display();
    },
    [] { return std::optional<std::string>(); },
    false,
    [](bool) { return std::make_unique<ImageCopyEnvironment>(); },
};

const Backend kGnome{
    "Gnome",
    {test::GnomeSession::kWidth, test::GnomeSession::kHeight},
    // The portal's line names the session or the stream that ended, whichever went first.
    [](const Environment&) { return std::string(); },
    []() -> std::optional<std::string> {
        std::string missing;
        if (!test::GnomeSession::Available(&missing)) return missing + " is not installed";
        return std::nullopt;
    },
    true,
    [](bool) { return std::make_unique<GnomeEnvironment>(); },
};

const Backend kSynthetic{
    "Synthetic",
    kSyntheticScreen,
    [](const Environment&) { return std::string("the display was lost"); },
    [] { return std::optional<std::string>(); },
    false,
    [](bool) { return std::make_unique<SyntheticEnvironment>(); },
};

std::string RowName(const ::testing::TestParamInfo<const Backend*>& row) {
    return row.param->name;
}

INSTANTIATE_TEST_SUITE_P(Desktops, DesktopContract,
                         ::testing::Values(&kX11, &kSway, &kImageCopy, &kGnome, &kSynthetic),
                         RowName);
INSTANTIATE_TEST_SUITE_P(Desktops, DesktopLost,
                         ::testing::Values(&kX11, &kSway, &kImageCopy, &kGnome, &kSynthetic),
                         RowName);

}  // namespace
}  // namespace kemro

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // The portal's desktop and mutter's helpers talk D-Bus through Qt.
    QCoreApplication application(argc, argv);
    int result = 1;
    try {
        result = RUN_ALL_TESTS();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
    }
    if (kemro::g_gnomeStarted) kemro::test::EndGnome();
    if (result != 0 || kemro::g_skips.empty()) return result;
    bool failure = false;
    for (const kemro::Skip& skip : kemro::g_skips) {
        std::fprintf(stderr, "skipped: %s\n", skip.why.c_str());
        failure = failure || skip.failureInCi;
    }
    return failure ? kemro::test::SkipStatus() : 77;
}
