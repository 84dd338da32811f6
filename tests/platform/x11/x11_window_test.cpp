// The window on a real X server of its own, over the X11 desktop, driven with real
// input from xdotool: a drag from the copy to a painted part of the screen, and what the
// server then shows of the copy. KEMRO_TEST_XFT_DPI runs the same under a scale factor.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>

#include "platform/x11/x11_desktop.h"
#include "tests/support/test_picture.h"
#include "tests/support/xvfb.h"
#include "ui/image_view.h"
#include "ui/main_window.h"
#include "ui/panel.h"
#include "ui/toolkit.h"

namespace kemro {
namespace {

test::Xvfb* g_xvfb = nullptr;

class X11WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::SetRootPicture(g_xvfb->Display(), test::TestPicture);
        Opened<X11Desktop> opened = X11Desktop::Open({g_xvfb->Display(), X11CopyMode::kBest});
        ASSERT_TRUE(opened.desktop) << opened.error;
        desktop = std::move(opened.desktop);
        window = std::make_unique<QtWindow>(*desktop);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_TRUE(QTest::qWaitFor([this] { return Ireal()->Shown(); }, kDeadlineMs))
            << "no tick showed a copy";
    }

    // Waits until the capture centre is at (x, y); false when it is not by the deadline.
    bool WaitForCentre(int x, int y) {
        return QTest::qWaitFor(
            [&] { return window->State().CenterX == x && window->State().CenterY == y; },
            kDeadlineMs);
    }

    static constexpr int kDeadlineMs = 5000;

    int Xdotool(std::vector<std::string> args) { return test::Xdotool(g_xvfb->Display(), args); }
    ImageView* Ireal() { return window->findChild<ImageView*>(QStringLiteral("Ireal")); }
    Color SwatchOf(int panel) {
        const QColor c =
            window->findChild<Panel*>(QStringLiteral("Pcolor%1").arg(panel + 1))->FaceColor();
        return SwatchColor(c.red(), c.green(), c.blue());
    }

    std::unique_ptr<X11Desktop> desktop;
    std::unique_ptr<QtWindow> window;
};

TEST_F(X11WindowTest, DragFromTheCopyAimsItAtThePaintedScreen) {
    const QPoint press = Ireal()->mapToGlobal(QPoint(100, 100));
    ASSERT_EQ(
        Xdotool({"mousemove", "--sync", std::to_string(press.x()), std::to_string(press.y())}), 0);
    ASSERT_EQ(Xdotool({"mousedown", "1"}), 0);
    // The first tracking ticks aim the copy at the program's own window.
    EXPECT_TRUE(WaitForCentre(press.x(), press.y()));
    EXPECT_EQ(window->State().CenterX, press.x());
    EXPECT_EQ(window->State().CenterY, press.y());
    for (const auto& [x, y] : {std::pair{700, 500}, {1100, 700}, {1400, 750}}) {
        ASSERT_EQ(Xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y)}), 0);
        EXPECT_TRUE(WaitForCentre(x, y)) << x << "," << y;
    }
    ASSERT_EQ(Xdotool({"mouseup", "1"}), 0);
    EXPECT_TRUE(QTest::qWaitFor([this] { return !window->State().Dragging; }, kDeadlineMs));
    ASSERT_EQ(window->State().CenterX, 1400);
    ASSERT_EQ(window->State().CenterY, 750);

    // The swatches hold the painted screen's averages around the new centre.
    const SamplerState& s = window->State();
    for (int i = 0; i < kPanelCount; ++i) {
        const int x = 1400 - 160 + s.PointX[i], y = 750 - 120 + s.PointY[i];
        const PanelResult want = test::TestPictureAverage(x - 10, y - 10, x + 10, y + 10);
        EXPECT_EQ(SwatchOf(i), SwatchColor(want.R, want.G, want.B)) << "panel " << i;
    }
    const PanelResult centre = test::TestPictureAverage(1390, 740, 1410, 760);
    EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("Lred"))->text(),
              QString::fromStdString(ReadoutText(kRedPrefix, centre.R)));

    // A later press elsewhere on the screen leaves the copy where it is. Nothing changes
    // to wait for, so the wait is a few ticks' time.
    ASSERT_EQ(Xdotool({"mousemove", "--sync", "1700", "900", "click", "1"}), 0);
    QTest::qWait(300);
    EXPECT_EQ(window->State().CenterX, 1400);
}

// What the X server shows where the copy is: the capture pixel for pixel, not scaled,
// whatever the desktop's scale factor.
TEST_F(X11WindowTest, TheServerShowsTheCopyOnePixelToOne) {
    EXPECT_EQ(window->devicePixelRatioF(), 1.0);
    EXPECT_EQ(window->frameGeometry().size(), QSize(487, 293));
    EXPECT_EQ(QFontInfo(window->findChild<QLabel*>(QStringLiteral("Lred"))->font()).pixelSize(),
              19);
    // The server shows the copy once the window has painted it.
    const QPoint at = Ireal()->mapToGlobal(QPoint(0, 0));
    int wrong = -1;
    QPoint first;
    const auto sameOnScreen = [&] {
        Capture onScreen;
        if (desktop->CopyRect(at.x(), at.y(), onScreen).status != CopyStatus::kOk) return false;
        const QImage& copy = Ireal()->Image();
        wrong = 0;
        for (int y = 0; y < kCaptureHeight; ++y) {
            for (int x = 0; x < kCaptureWidth; ++x) {
                if ((onScreen.Row(y)[x] & 0xFFFFFF) != (copy.pixel(x, y) & 0xFFFFFF) &&
                    wrong++ == 0) {
                    first = QPoint(x, y);
                }
            }
        }
        return wrong == 0;
    };
    EXPECT_TRUE(QTest::qWaitFor(sameOnScreen, kDeadlineMs))
        << wrong << " pixels differ, the first at " << first.x() << "," << first.y();
}

}  // namespace
}  // namespace kemro

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (!kemro::test::Xvfb::Available()) {
        std::fprintf(stderr, "Xvfb is not installed: skipping the X11 window tests\n");
        return 77;
    }
    kemro::test::Xvfb xvfb("1920x1080x24");
    kemro::g_xvfb = &xvfb;
    setenv("DISPLAY", xvfb.Display().c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    if (const char* dpi = std::getenv("KEMRO_TEST_XFT_DPI")) {
        char path[] = "/tmp/kemro-xrdb-XXXXXX";
        const int fd = mkstemp(path);
        if (fd < 0) return 1;
        close(fd);
        std::ofstream(path) << "Xft.dpi: " << dpi << "\n";
        const int status = kemro::test::RunOnDisplay(xvfb.Display(), {"xrdb", "-merge", path});
        std::remove(path);
        if (status != 0) return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    kemro::PrepareToolkit();
    int result = 0;
    {
        QApplication app(argc, argv);
        kemro::InstallFontSubstitutions();
        result = RUN_ALL_TESTS();
    }
    return result;
}
