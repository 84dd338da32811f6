// The window on Qt's wayland platform over the wlroots desktop, on a headless sway of its
// own, driven by a virtual pointer: a drag from the copy to a painted part of the screen, a
// short click, tracking by motion alone where the window's place is unknown, the aim with
// the window where sway centres it (at half a pixel), a still screen that costs no repaint,
// what the compositor then shows of the copy, the output turned, flipped, scaled and given
// another mode while the program runs, and a second output beside the primary.
// KEMRO_TEST_SCALE runs the same at an output scale of 2, where every captured pixel is a
// 2 × 2 block of device pixels filling Ireal.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRect>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/averaging.h"
#include "core/colour_text.h"
#include "platform/wlroots/sway_ipc.h"
#include "platform/wlroots/wlr_desktop.h"
#include "tests/support/event_counter.h"
#include "tests/support/headless_sway.h"
#include "tests/support/qt_on_sway_main.h"
#include "tests/support/test_picture.h"
#include "tests/support/wayland_test_client.h"
#include "tests/support/wrong_in_copy.h"
#include "ui/image_view.h"
#include "ui/main_window.h"
#include "ui/panel.h"
#include "ui/toolkit.h"

namespace kemro {
namespace {

test::HeadlessSway* g_sway = nullptr;
// One virtual pointer for the whole run, made before Qt starts: the seat has a pointer only
// while one exists, and a client that learns of a new one late misses its first events.
test::WaylandTestClient* g_client = nullptr;
int g_scale = 1;

using test::EventCounter;

// Where the window is put, in logical pixels: clear of the copies the tests compare with
// the picture, and all of it on the output (at scale 2 the output is 960 × 540 logical).
Point Place(int scale = g_scale) {
    return scale == 1 ? Point{480, 300} : Point{440, 230};
}

class WaylandWindowTest : public ::testing::Test {
protected:
    // Where sway's IPC is: the real one, or none, for tracking by motion alone. The window
    // is moved to a whole pixel of the tests' choice, or left where sway put it.
    enum class Placing { kMoved, kWhereSwayPutsIt };
    void Start(const std::string& swaySocket, Placing placing = Placing::kMoved) {
        client = g_client;
        client->MoveTo(client->Width() - 1, client->Height() - 1);
        WlrOptions options;
        options.display = g_sway->WaylandDisplay();
        options.swaySocket = swaySocket;
        Opened<WlrDesktop> opened = WlrDesktop::Open(options);
        ASSERT_NE(opened.desktop, nullptr) << opened.error;
        desktop = std::move(opened.desktop);
        window = std::make_unique<QtWindow>(*desktop);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // sway centres a floating window, often at half a pixel; most tests move it to a
        // whole pixel of their choice, in logical pixels, where the tree then shows it.
        const int pid = static_cast<int>(getpid());
        ASSERT_TRUE(QTest::qWaitFor(
            [pid] { return FindWindowInTree(g_sway->Tree(), pid).has_value(); }, 5000));
        if (placing == Placing::kWhereSwayPutsIt) {
            place = FindWindowInTree(g_sway->Tree(), pid);
            ASSERT_TRUE(QTest::qWaitFor([this] { return desktop->WindowOnWholePixels(); }, 5000));
            ASSERT_TRUE(QTest::qWaitFor([this] { return Ireal()->Shown(); }, 5000));
            ASSERT_TRUE(QTest::qWaitFor([this] { return DifferencesOnScreen() == 0; }, 5000))
                << screenDifference;
            return;
        }
        PlaceAgain();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(QTest::qWaitFor([this] { return Ireal()->Shown(); }, 5000));
        // The tree tells where sway means to show the window; input finds it only where
        // the output shows it, a moment later when the program is slow (under ASan).
        ASSERT_TRUE(QTest::qWaitFor([this] { return DifferencesOnScreen() == 0; }, 5000))
            << screenDifference;
    }
    // How many device pixels of Ireal the output shows otherwise than as the captured pixel
    // they belong to: at scale 2 Ireal is 640 × 480 device pixels, each captured pixel a
    // 2 × 2 block of them. Where some do, `screenDifference` says where and what.
    int DifferencesOnScreen() {
        const std::vector<std::uint32_t> screen = client->ReadScreen();
        const QImage& copy = Ireal()->Image();
        const Point origin = OnIreal(0, 0);
        int wrong = 0;
        QRect box;
        char first[96] = "";
        for (int y = 0; y < kCaptureHeight * scale; ++y) {
            for (int x = 0; x < kCaptureWidth * scale; ++x) {
                const std::size_t at =
                    static_cast<std::size_t>(origin.y + y) * client->Width() + origin.x + x;
                const std::uint32_t want = copy.pixel(x / scale, y / scale) & 0xFFFFFF;
                if (at < screen.size() && screen[at] == want) continue;
                if (wrong++ == 0) {
                    std::snprintf(first, sizeof first, "the first at %d,%d: %06X for %06X", x, y,
                                  at < screen.size() ? screen[at] : 0u, want);
                }
                box |= QRect(x, y, 1, 1);
            }
        }
        screenDifference.clear();
        if (wrong) {
            char text[256];
            std::snprintf(text, sizeof text,
                          "; %s, all within %d,%d %dx%d of Ireal at %d,%d on the output, "
                          "the window's device pixel ratio %.2f",
                          first, box.x(), box.y(), box.width(), box.height(), origin.x, origin.y,
                          window->devicePixelRatioF());
            screenDifference = text;
        }
        return wrong;
    }
    void TearDown() override {
        window.reset();
        QApplication::processEvents();
    }

    ImageView* Ireal() { return window->findChild<ImageView*>(QStringLiteral("Ireal")); }
    Color SwatchOf(int panel) {
        const QColor c =
            window->findChild<Panel*>(QStringLiteral("Pcolor%1").arg(panel + 1))->FaceColor();
        return SwatchColor(c.red(), c.green(), c.blue());
    }
    // A point of the copy, in screen (device) pixels.
    Point OnIreal(int x, int y) {
        const QPoint at = Ireal()->mapTo(window.get(), QPoint(0, 0)) * scale;
        return {place->left * scale + at.x() + x, place->top * scale + at.y() + y};
    }
    bool CentreBecomes(Point p, int timeoutMs = 3000) {
        return QTest::qWaitFor(
            [&] { return window->State().CenterX == p.x && window->State().CenterY == p.y; },
            timeoutMs);
    }
    void MoveTo(Point p) { client->MoveTo(p.x, p.y); }

    // How many captured pixels of Ireal are not what the screen shows there, outlines
    // apart: the screen as `shown` has it, 0x00RRGGBB at each screen pixel.
    int WrongInCopy(const std::function<std::uint32_t(int, int)>& shown) {
        return test::WrongInCopy(Ireal()->Image(), window->State(), shown);
    }
    // Puts the window at its place (again, as after a change of the output sway may have
    // moved it), and waits until the tree shows it there.
    void PlaceAgain() {
        const int pid = static_cast<int>(getpid());
        const Point want = Place(scale);
        ASSERT_TRUE(g_sway->Command("[pid=" + std::to_string(pid) + "] move absolute position " +
                                    std::to_string(want.x) + " " + std::to_string(want.y)));
        ASSERT_TRUE(QTest::qWaitFor(
            [this, pid, want] {
                place = FindWindowInTree(g_sway->Tree(), pid);
                return place && place->left == want.x && place->top == want.y;
            },
            5000));
    }
    void AimAt(Point target) {
        MoveTo(OnIreal(100, 100));
        client->Press();
        MoveTo(target);
        ASSERT_TRUE(CentreBecomes(target)) << target.x << "," << target.y;
        client->Release();
        ASSERT_TRUE(QTest::qWaitFor([this] { return !window->State().Dragging; }, 3000));
    }

    int scale = g_scale;  // the output's now
    std::string screenDifference;
    test::WaylandTestClient* client = nullptr;
    std::unique_ptr<WlrDesktop> desktop;
    std::unique_ptr<QtWindow> window;
    std::optional<Rect> place;
};

TEST_F(WaylandWindowTest, DragFromTheCopyAimsItAtThePaintedScreen) {
    Start(g_sway->SwaySocket());
    EXPECT_EQ(window->devicePixelRatioF(), g_scale);
    const Point press = OnIreal(100, 100);
    MoveTo(press);
    client->Press();
    // The first tracking ticks aim the copy at the program's own window.
    ASSERT_TRUE(CentreBecomes(press))
        << "centre " << window->State().CenterX << "," << window->State().CenterY
        << (window->State().Dragging ? " dragging" : " not dragging") << ", press " << press.x
        << "," << press.y;
    EXPECT_TRUE(window->State().Dragging);
    // Over the window and out of it, left of it and above it: the grab keeps it ours.
    for (const Point target :
         {Point{700, 500}, Point{1100, 700}, Point{300, 150}, Point{1700, 200}}) {
        MoveTo(target);
        ASSERT_TRUE(CentreBecomes(target)) << target.x << "," << target.y;
    }
    client->Release();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !window->State().Dragging; }, 3000));
    EXPECT_EQ(window->State().CenterX, 1700);
    EXPECT_EQ(window->State().CenterY, 200);

    // The swatches hold the picture's averages around the new centre.
    const SamplerState& s = window->State();
    const auto swatchesRight = [&] {
        for (int i = 0; i < kPanelCount; ++i) {
            const int x = 1700 - 160 + s.PointX[i], y = 200 - 120 + s.PointY[i];
            const PanelResult want = test::TestPictureAverage(x - 10, y - 10, x + 10, y + 10);
            if (SwatchOf(i) != SwatchColor(want.R, want.G, want.B)) return false;
        }
        return true;
    };
    EXPECT_TRUE(QTest::qWaitFor(swatchesRight, 3000));
    const PanelResult centre = test::TestPictureAverage(1690, 190, 1710, 210);
    EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("Lred"))->text(),
              QString::fromStdString(ReadoutText(kRedPrefix, centre.R)));

    // A later press elsewhere on the screen is not seen: the copy stays where it is.
    MoveTo({100, 900});
    client->Press();
    client->Release();
    QTest::qWait(300);
    EXPECT_EQ(window->State().CenterX, 1700);
    EXPECT_EQ(window->State().CenterY, 200);
}

// sway centres the window at half a logical pixel (the window is 487 × 293) and draws it
// from the whole pixel left of and above that, where its tree says it is. The drag still
// aims at the device pixel under the pointer: on the window, left of it and above it, and
// at odd device pixels at scale 2.
TEST_F(WaylandWindowTest, WhereverSwayPutsTheWindowTheDragAimsAtThePixelUnderThePointer) {
    Start(g_sway->SwaySocket(), Placing::kWhereSwayPutsIt);
    const Point press = OnIreal(101, 71);
    MoveTo(press);
    client->Press();
    EXPECT_TRUE(CentreBecomes(press))
        << "centre " << window->State().CenterX << "," << window->State().CenterY << ", press "
        << press.x << "," << press.y;
    for (const Point target : {Point{601, 301}, Point{600, 300}, Point{1501, 901},
                               Point{press.x + 1, press.y - 1}, Point{333, 777}}) {
        MoveTo(target);
        EXPECT_TRUE(CentreBecomes(target))
            << target.x << "," << target.y << ": centre " << window->State().CenterX << ","
            << window->State().CenterY;
    }
    client->Release();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !window->State().Dragging; }, 3000));
}

// Press and release between two ticks: the next tick still sees the press and aims the
// copy at the click, once.
TEST_F(WaylandWindowTest, ShortClickOnTheCopyAimsItThereOnce) {
    Start(g_sway->SwaySocket());
    const Point click = OnIreal(50, 60);
    MoveTo(click);
    client->Press();
    client->Release();
    ASSERT_TRUE(CentreBecomes(click));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !window->State().Dragging; }, 3000));
    EXPECT_EQ(desktop->WindowOrigin(), (Point{place->left * g_scale, place->top * g_scale}));
}

// Without sway's IPC the window's place is unknown: the centre moves by the pointer's
// motion since the press, clamped to the screen as ever.
TEST_F(WaylandWindowTest, WithoutTheWindowsPlaceTheDragMovesTheCentreByTheMotion) {
    Start("/nonexistent/sway-ipc.sock");
    const Point press = OnIreal(120, 90);
    const Point before{window->State().CenterX, window->State().CenterY};
    MoveTo(press);
    client->Press();
    ASSERT_TRUE(QTest::qWaitFor([this] { return window->State().Dragging; }, 3000));
    MoveTo({press.x + 300, press.y + 200});
    EXPECT_TRUE(CentreBecomes({before.x + 300, before.y + 200}));
    MoveTo({0, 0});  // beyond the top-left as far as the motion goes
    EXPECT_TRUE(CentreBecomes({kHalfWidth, kHalfHeight}));
    client->Release();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !window->State().Dragging; }, 3000));
    EXPECT_EQ(desktop->WindowOrigin(), std::nullopt);
}

// Nothing on the copied part of the screen moves: the ticks go on copying, every copy is
// the picture before, and nothing of the window is painted again.
TEST_F(WaylandWindowTest, AStillScreenCostsNoRepaint) {
    Start(g_sway->SwaySocket());
    const long settled = desktop->Counts().unchanged;
    ASSERT_TRUE(QTest::qWaitFor([&] { return desktop->Counts().unchanged >= settled + 2; }, 3000));
    QApplication::processEvents();
    EventCounter copy(QEvent::Paint), readout(QEvent::Paint), swatch(QEvent::Paint);
    Ireal()->installEventFilter(&copy);
    window->findChild<QLabel*>(QStringLiteral("Lred"))->installEventFilter(&readout);
    window->findChild<Panel*>(QStringLiteral("Pcolor1"))->installEventFilter(&swatch);
    const long ready = desktop->Counts().ready;
    const long unchanged = desktop->Counts().unchanged;
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return desktop->Counts().unchanged >= unchanged + 8; }, 5000));
    QApplication::processEvents();
    EXPECT_EQ(copy.count, 0);
    EXPECT_EQ(readout.count, 0);
    EXPECT_EQ(swatch.count, 0);
    // Not a copy that never came back: the screen was copied again and again (a tick that
    // finds its copy still on the way keeps the picture too, so not once a tick).
    EXPECT_GE(desktop->Counts().ready - ready, 4);
}

// What the compositor shows where the copy is: the capture filling Ireal, pixel for pixel at
// scale 1, each captured pixel a 2 × 2 block at scale 2, never blended.
TEST_F(WaylandWindowTest, TheCompositorShowsEveryCapturedPixelAsABlockFillingIreal) {
    Start(g_sway->SwaySocket());
    // Start() waited for the output to show Ireal's pixels where Ireal is; now again, after
    // a few more ticks.
    const long ready = desktop->Counts().ready;
    ASSERT_TRUE(QTest::qWaitFor([&] { return desktop->Counts().ready >= ready + 3; }, 3000));
    int wrong = -1;
    EXPECT_TRUE(QTest::qWaitFor([&] { return (wrong = DifferencesOnScreen()) == 0; }, 3000))
        << wrong << " pixels differ" << screenDifference;
    // And the copy is of the picture: the top-left of the screen, outlines aside.
    EXPECT_EQ(Ireal()->Image().pixel(5, 5) & 0xFFFFFF, test::TestPicture(5, 5));
    EXPECT_EQ(Ireal()->Image().pixel(319, 239) & 0xFFFFFF, test::TestPicture(319, 239));
}

// The picture as swaybg centres it on a screen of that size.
std::function<std::uint32_t(int, int)> CentredPicture(ScreenSize screen) {
    return [screen](int x, int y) -> std::uint32_t {
        const int px = x - (screen.width - 1920) / 2, py = y - (screen.height - 1080) / 2;
        return px >= 0 && py >= 0 && px < 1920 && py < 1080 ? test::TestPicture(px, py) : 0;
    };
}

// The output turned, flipped, scaled and given another mode while the program runs: each
// time the copy is the screen as the user now sees it, the window shows all of it afresh
// (a scale change repaints it at the new scale, nothing of the old picture stays), and the
// clamp keeps to the screen's new size.
TEST_F(WaylandWindowTest, TheCopyFollowsEachChangeOfTheOutput) {
    Start(g_sway->SwaySocket());
    // Clear of the window, and on the picture also when the screen is turned (swaybg then
    // centres it between bands above and below).
    AimAt({300, 900});
    struct Undo {
        ~Undo() {
            g_sway->Command("output HEADLESS-1 transform normal scale " + std::to_string(g_scale) +
                            " mode 1920x1080@60Hz");
        }
    } undo;
    const int other = g_scale == 1 ? 2 : 1;
    const struct {
        const char* name;
        std::string command;
        ScreenSize screen;
        int scale;
        bool upright;  // the read-back (in the output's buffer orientation) is the screen
    } rows[] = {
        {"transform 90", "transform 90", {1080, 1920}, g_scale, false},
        {"flipped-180", "transform flipped-180", {1920, 1080}, g_scale, false},
        {"back upright", "transform normal", {1920, 1080}, g_scale, true},
        {"another scale", "scale " + std::to_string(other), {1920, 1080}, other, true},
        {"the scale before", "scale " + std::to_string(g_scale), {1920, 1080}, g_scale, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(g_sway->Command("output HEADLESS-1 " + row.command));
        scale = row.scale;
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return window->devicePixelRatioF() == row.scale; }, 5000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return desktop->ReadScreenSize() == row.screen; }, 5000));
        PlaceAgain();
        int wrong = -1;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return (wrong = WrongInCopy(CentredPicture(row.screen))) == 0; }, 5000))
            << wrong << " pixels of the copy are wrong";
        if (row.upright) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return (wrong = DifferencesOnScreen()) == 0; }, 5000))
                << wrong << " pixels differ on the screen" << screenDifference;
        }
    }

    // A smaller mode: the next nudge clamps the centre to it, and the copy is of it.
    ASSERT_TRUE(g_sway->Command("output HEADLESS-1 mode 1280x720@60Hz"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return desktop->ReadScreenSize() == ScreenSize{1280, 720};
        },
        5000));
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("Bup")), Qt::LeftButton);
    EXPECT_EQ(window->State().CenterX, 300);
    EXPECT_EQ(window->State().CenterY, 720 - kHalfHeight);
    int wrong = -1;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return (wrong = WrongInCopy(CentredPicture({1280, 720}))) == 0;
        },
        5000))
        << wrong << " pixels of the copy are wrong";
}

// A second output right of the primary, at scale 2, added and removed while the program
// runs: the copy of the primary stays exact, the clamp keeps to the primary, and a drag that
// ends on the other output stops at the border.
TEST_F(WaylandWindowTest, ASecondOutputBesideThePrimaryChangesNothingOnIt) {
    Start(g_sway->SwaySocket());
    AimAt({300, 900});
    ASSERT_TRUE(g_sway->Command("create_output"));
    std::string second;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const std::string tree = g_sway->Tree();
            for (int n = 2; n < 10 && second.empty(); ++n) {
                const std::string name = "HEADLESS-" + std::to_string(n);
                if (tree.find("\"" + name + "\"") != std::string::npos &&
                    g_sway->Command("output " + name + " enable")) {
                    second = name;
                }
            }
            return !second.empty();
        },
        5000));
    struct Undo {
        std::string name;
        ~Undo() { g_sway->Command("output " + name + " disable"); }
    } undo{second};
    ASSERT_TRUE(g_sway->Command("output " + second + " position " + std::to_string(1920 / g_scale) +
                                " 0 scale 2"));
    // The primary keeps its place and size.
    QTest::qWait(300);
    EXPECT_EQ(desktop->OutputName(), "HEADLESS-1");
    EXPECT_EQ(desktop->ReadScreenSize(), (ScreenSize{1920, 1080}));
    PlaceAgain();
    int wrong = -1;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return (wrong = WrongInCopy(CentredPicture({1920, 1080}))) == 0;
        },
        5000))
        << wrong << " pixels of the copy are wrong";
    EXPECT_TRUE(QTest::qWaitFor([&] { return (wrong = DifferencesOnScreen()) == 0; }, 5000))
        << wrong << " pixels differ on the screen" << screenDifference;

    // A drag that ends on the second output, 200 logical pixels into it (the layout is the
    // primary's logical width and the second's 960 wide).
    MoveTo(OnIreal(100, 100));
    client->Press();
    ASSERT_TRUE(QTest::qWaitFor([this] { return window->State().Dragging; }, 3000));
    client->MoveToInLayout(1920 / g_scale + 200, 500 / g_scale, 1920 / g_scale + 960,
                           1080 / g_scale);
    EXPECT_TRUE(CentreBecomes({1920 - kHalfWidth, 500}))
        << "centre " << window->State().CenterX << "," << window->State().CenterY;
    client->Release();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !window->State().Dragging; }, 3000));

    // Removed again: still the same primary, and the copy (aimed clear of the window
    // again) exact.
    ASSERT_TRUE(g_sway->Command("output " + second + " disable"));
    AimAt({300, 900});
    QTest::qWait(300);
    EXPECT_EQ(desktop->OutputName(), "HEADLESS-1");
    EXPECT_EQ(desktop->ReadScreenSize(), (ScreenSize{1920, 1080}));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return (wrong = WrongInCopy(CentredPicture({1920, 1080}))) == 0;
        },
        5000))
        << wrong << " pixels of the copy are wrong";
}

// What another program reads from the compositor's clipboard (wl-paste), or nothing. The
// event loop runs meanwhile: the compositor asks this process, the clipboard's owner, for
// the text while wl-paste waits for it.
std::optional<std::string> PasteFromCompositor() {
    QProcess paste;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("WAYLAND_DISPLAY"), QString::fromStdString(g_sway->WaylandDisplay()));
    paste.setProcessEnvironment(env);
    paste.start(QStringLiteral("wl-paste"), {QStringLiteral("--no-newline")});
    if (!QTest::qWaitFor([&] { return paste.state() == QProcess::NotRunning; }, 5000)) {
        paste.kill();
        paste.waitForFinished();
        return std::nullopt;
    }
    if (paste.exitStatus() != QProcess::NormalExit || paste.exitCode() != 0) return std::nullopt;
    return paste.readAllStandardOutput().toStdString();
}

// Ctrl+C and Ctrl+Shift+C put the colours on the compositor's clipboard, where another
// program reads them. The click on a swatch, real input through the compositor, gives the
// window the keyboard focus and the input serial a Wayland clipboard needs.
TEST_F(WaylandWindowTest, CtrlCPutsTheColoursOnTheCompositorsClipboard) {
    if (std::system("command -v wl-paste >/dev/null") != 0) GTEST_SKIP() << "no wl-paste";
    Start(g_sway->SwaySocket());
    Panel* swatch = window->findChild<Panel*>(QStringLiteral("Pcolor3"));
    const QPoint at = swatch->mapTo(window.get(), QPoint(5, 5)) * g_scale;
    MoveTo({place->left * g_scale + at.x(), place->top * g_scale + at.y()});
    client->Press();
    client->Release();
    ASSERT_TRUE(QTest::qWaitFor([this] { return window->isActiveWindow(); }, 3000));
    ASSERT_TRUE(QTest::qWaitFor(
        [this] {
            return window->windowTitle().contains(
                QString::fromStdString(std::string(PanelNames[2])));
        },
        3000));
    window->Timer1Timer();  // the averages of the picture, with panel 2 selected

    const QString readouts = QStringLiteral("#") +
                             window->findChild<QLabel*>(QStringLiteral("Lred"))->text().mid(2) +
                             window->findChild<QLabel*>(QStringLiteral("Lgreen"))->text().mid(2) +
                             window->findChild<QLabel*>(QStringLiteral("Lblue"))->text().mid(2);
    QTest::keySequence(QApplication::focusWidget(), QKeySequence(Qt::CTRL | Qt::Key_C));
    std::optional<std::string> pasted;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return (pasted = PasteFromCompositor()) && *pasted == readouts.toStdString(); },
        5000))
        << (pasted ? *pasted : "nothing pasted");

    QTest::keySequence(QApplication::focusWidget(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            pasted = PasteFromCompositor();
            return pasted && pasted->rfind("0 #", 0) == 0 &&
                   pasted->find("2 " + readouts.toStdString() + "\n") != std::string::npos &&
                   std::count(pasted->begin(), pasted->end(), '\n') == kPanelCount;
        },
        5000))
        << (pasted ? *pasted : "nothing pasted");
}

// The swatch menu on Wayland: a right press through the compositor opens it as a popup
// of the window, and the item chosen reaches the compositor's clipboard.
TEST_F(WaylandWindowTest, TheSwatchMenuOpensOnARightPressAndCopiesItsItem) {
    if (std::system("command -v wl-paste >/dev/null") != 0) GTEST_SKIP() << "no wl-paste";
    Start(g_sway->SwaySocket());
    window->Timer1Timer();
    Panel* swatch = window->findChild<Panel*>(QStringLiteral("Pcolor3"));
    const QPoint at = swatch->mapTo(window.get(), QPoint(5, 5)) * g_scale;
    MoveTo({place->left * g_scale + at.x(), place->top * g_scale + at.y()});
    client->Press(test::WaylandTestClient::kRight);
    client->Release(test::WaylandTestClient::kRight);
    QMenu* menu = window->findChild<QMenu*>(QStringLiteral("colourMenu"));
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }, 3000));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    const Color c = SwatchOf(2);
    const PanelResult average{static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                              static_cast<int>((c >> 16) & 0xFF)};
    const std::string want = ColourText(average, ColourForm::kRgbCommas);
    ASSERT_EQ(menu->actions().size(), static_cast<qsizetype>(kColourForms.size()));
    EXPECT_EQ(menu->actions()[4]->text().toStdString(), want);
    for (int i = 0; i < 5; ++i) QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
    std::optional<std::string> pasted;
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return (pasted = PasteFromCompositor()) && *pasted == want; }, 5000))
        << (pasted ? *pasted : "nothing pasted");
    EXPECT_EQ(window->CurrentColourForm(), ColourForm::kRgbCommas);
}

}  // namespace
}  // namespace kemro

int main(int argc, char** argv) {
    if (const auto skip = kemro::test::SkipWithoutSway(argc, argv, "the window tests"))
        return *skip;
    if (const char* scale = std::getenv("KEMRO_TEST_SCALE")) kemro::g_scale = std::atoi(scale);
    kemro::test::SwayOptions options;
    options.picture = kemro::test::TestPicture;
    if (kemro::g_scale != 1) {
        options.config = {"output HEADLESS-1 scale " + std::to_string(kemro::g_scale)};
    }
    kemro::test::RunQtTestsOnSway(argc, argv, options, kemro::g_sway, kemro::g_client);
}
