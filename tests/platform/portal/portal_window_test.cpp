// The window over the portal's desktop on headless GNOME, driven with mutter's remote
// pointer as a user's hand would drive it: a drag from the copy follows the pointer, with
// cursor metadata and, as on a portal without it, by the motion since the press alone.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

#include "platform/portal/portal_desktop.h"
#include "tests/platform/portal/gnome_fixture.h"
#include "tests/support/pattern.h"
#include "ui/image_view.h"
#include "ui/main_window.h"
#include "ui/toolkit.h"

namespace kemro {
namespace {

using std::chrono::milliseconds;
using test::Gnome;

using test::PumpUntil;

void Pause(milliseconds ms) {
    PumpUntil([] { return false; }, ms);
}

class PortalWindowTest : public ::testing::Test {
protected:
    void Open(PointerSource source) {
        PortalOptions options;
        options.tokens = TokenStore(test::GrantedStateFolder());
        options.pointer = source;
        opened = PortalDesktop::Open(options);
        ASSERT_NE(opened.desktop, nullptr) << opened.error;
        window = std::make_unique<QtWindow>(*opened.desktop);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        Ireal = window->findChild<ImageView*>(QStringLiteral("Ireal"));
        ASSERT_NE(Ireal, nullptr);
        // The first copies show the rectangle at the top left, where mutter put the window.
        test::Spot found;
        ASSERT_TRUE(PumpUntil([&] {
            if (!Ireal->Shown()) return false;
            found = test::FindCopyOnScreen(test::GrabScreen(Gnome()), 0, 0);
            return found.found;
        })) << "the window's copy is not on the screen";
        copyOnScreen = {found.x, found.y};
        pointer = std::make_unique<test::RemotePointer>(Gnome());
    }

    void TearDown() override {
        if (pointer) pointer->LeftButton(false);
        window.reset();
        opened = {};
    }

    Point Centre() const { return {window->State().CenterX, window->State().CenterY}; }

    // Moves the pointer onto `at` and presses the left button there; a toolkit may take
    // a press only after motion over its window (GNOME 48), as a hand gives it.
    void HoverAndPress(Point at) {
        pointer->MoveTo(at.x - 3, at.y - 2);
        Pause(milliseconds(100));
        pointer->MoveTo(at.x, at.y);
        Pause(milliseconds(100));
        pointer->LeftButton(true);
    }

    // Moves the pointer to `to` in steps of about 20 pixels, as a hand would.
    void MoveTo(Point from, Point to) {
        const int steps = std::max(std::abs(to.x - from.x), std::abs(to.y - from.y)) / 20 + 1;
        for (int s = 1; s <= steps; ++s) {
            pointer->MoveTo(from.x + (to.x - from.x) * s / steps,
                            from.y + (to.y - from.y) * s / steps);
            Pause(milliseconds(8));
        }
    }

    // Waits until the copy's top-left pixel is the pattern's for a copy around `centre`.
    bool CopyComesAround(Point centre) {
        return PumpUntil([&] {
            return Ireal->Image().pixel(0, 0) ==
                   test::PatternWord(centre.x - kHalfWidth, centre.y - kHalfHeight);
        });
    }

    // The window's copy against the pattern around `centre`; outlines (black) aside.
    void ExpectCopyOfPatternAround(Point centre) {
        const QImage& image = Ireal->Image();
        int matching = 0;
        int other = 0;
        for (int y = 0; y < kCaptureHeight; ++y) {
            for (int x = 0; x < kCaptureWidth; ++x) {
                const std::uint32_t word = image.pixel(x, y);
                if ((word & 0xFFFFFFu) == 0) continue;
                const std::uint32_t want =
                    test::PatternWord(centre.x - kHalfWidth + x, centre.y - kHalfHeight + y);
                (word == want ? matching : other) += 1;
            }
        }
        EXPECT_EQ(other, 0);
        EXPECT_GT(matching, kCaptureWidth * kCaptureHeight * 9 / 10);
    }

    Opened<PortalDesktop> opened;
    std::unique_ptr<QtWindow> window;
    ImageView* Ireal = nullptr;
    Point copyOnScreen;
    std::unique_ptr<test::RemotePointer> pointer;
};

// The window has the size its layout gives it whatever decoration Qt draws around it (Qt
// 6.8 on GNOME picks adwaita, whose shadows Qt counts in the frame; Qt 6.4 has no adwaita
// and draws its own instead): all of the copy is on the screen as the window holds it, its
// last column and row too, and the size switch gives the narrow size and back. The copy is
// first dragged away from the window, so that it shows the still pattern and not itself.
class PortalWindowDecorationTest : public PortalWindowTest,
                                   public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        if (*GetParam() != '\0') qputenv("QT_WAYLAND_DECORATION", GetParam());
    }
    void TearDown() override {
        PortalWindowTest::TearDown();
        qunsetenv("QT_WAYLAND_DECORATION");
    }
};

TEST_P(PortalWindowDecorationTest, AllOfTheCopyIsOnTheScreenAndTheSizesAreTheLayouts) {
    Open(PointerSource::kMetadataWhereOffered);
    EXPECT_EQ(window->OuterSize(), ToQSize(kInitialOuterSize));
    const Point press{copyOnScreen.x + 100, copyOnScreen.y + 100};
    const Point away{1500, 850};
    HoverAndPress(press);
    Pause(milliseconds(100));
    MoveTo(press, away);
    ASSERT_TRUE(PumpUntil([&] { return Centre() == away; }))
        << "the centre is at " << Centre().x << ", " << Centre().y;
    pointer->LeftButton(false);
    ASSERT_TRUE(CopyComesAround(away)) << "the copy did not follow the drag";
    // Found again: the first copies may have been found a pixel or two from where the
    // window shows this one (seen with Qt 6.8's adwaita under the sanitizers).
    int wrong = -1;
    Point last{-1, -1};
    EXPECT_TRUE(PumpUntil([&] {
        const test::Screenshot shot = test::GrabScreen(Gnome());
        const test::Spot at =
            test::FindCopyOnScreen(shot, away.x - kHalfWidth, away.y - kHalfHeight);
        if (!at.found) return false;
        const QImage& image = Ireal->Image();
        wrong = 0;
        for (int y = 0; y < kCaptureHeight; ++y) {
            for (int x = 0; x < kCaptureWidth; ++x) {
                const int sx = at.x + x, sy = at.y + y;
                if (sx < shot.width && sy < shot.height &&
                    (shot.At(sx, sy) & 0xFFFFFFu) == (image.pixel(x, y) & 0xFFFFFFu)) {
                    continue;
                }
                ++wrong;
                last = {x, y};
            }
        }
        return wrong == 0;
    })) << wrong
        << " pixels of the copy are not on the screen as the window holds them, the "
        << "last at " << last.x << ", " << last.y << " of the copy";

    auto* gamen = window->findChild<QPushButton*>(QStringLiteral("Bgamen"));
    ASSERT_NE(gamen, nullptr);
    for (const QSize size : {ToQSize(kNarrowOuterSize), ToQSize(kInitialOuterSize)}) {
        gamen->click();
        EXPECT_TRUE(PumpUntil([&] { return window->OuterSize() == size; }))
            << "the size is " << window->OuterSize().width() << " x "
            << window->OuterSize().height();
    }
}

INSTANTIATE_TEST_SUITE_P(Decorations, PortalWindowDecorationTest,
                         ::testing::Values("", "bradient", "adwaita"), [](const auto& row) {
                             return *row.param == '\0' ? std::string("QtsChoice")
                                                       : std::string(row.param);
                         });

TEST_F(PortalWindowTest, ADragFromTheCopyFollowsThePointerByItsMetadata) {
    Open(PointerSource::kMetadataWhereOffered);
    const Point press{copyOnScreen.x + 100, copyOnScreen.y + 100};
    HoverAndPress(press);
    Pause(milliseconds(100));
    // Away from the window, wherever mutter put it (GNOME 43: the top left; 48: the
    // middle), so that the copies do not show the window's own copy.
    for (const Point to : {Point{1500, 850}, Point{1600, 250}, Point{300, 850}}) {
        SCOPED_TRACE("to " + std::to_string(to.x) + ", " + std::to_string(to.y));
        MoveTo(press, to);
        EXPECT_TRUE(PumpUntil([&] { return Centre() == to; }))
            << "the centre is at " << Centre().x << ", " << Centre().y;
        ASSERT_TRUE(CopyComesAround(to));
        ExpectCopyOfPatternAround(to);
    }
    pointer->LeftButton(false);
    Pause(milliseconds(300));
    pointer->MoveTo(1700, 500);
    Pause(milliseconds(300));
    EXPECT_EQ(Centre(), (Point{300, 850})) << "after the release the pointer moves nothing";
}

TEST_F(PortalWindowTest, WithoutMetadataTheDragFollowsTheMotionSinceThePress) {
    Open(PointerSource::kWindowOnly);
    ASSERT_FALSE(opened.desktop->Figures().cursorMetadata);
    const Point press{copyOnScreen.x + 100, copyOnScreen.y + 100};
    HoverAndPress(press);
    Pause(milliseconds(100));
    const Point start = Centre();
    // The copy moves by (350, 450) from the top left: below GNOME 43's window and left of
    // GNOME 48's.
    const Point to{press.x + 350, press.y + 450};
    MoveTo(press, to);
    const Point want{start.x + 350, start.y + 450};
    EXPECT_TRUE(PumpUntil([&] { return Centre() == want; }))
        << "the centre is at " << Centre().x << ", " << Centre().y;
    pointer->LeftButton(false);
    ASSERT_TRUE(CopyComesAround(want));
    ExpectCopyOfPatternAround(want);
}

}  // namespace
}  // namespace kemro

int main(int argc, char** argv) {
    kemro::PrepareToolkit();
    return kemro::test::RunWithGnome(argc, argv, kemro::test::TestApp::kWidgets);
}
