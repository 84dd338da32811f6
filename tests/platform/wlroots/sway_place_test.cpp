// The window on sway as users have it: sway's own defaults (title bars, tiling), and each
// border a user can give a window (`normal` with its title bar, `pixel 2`, `none`),
// floating and tiled, at output scale 1 and 2. Each press on the copy asks sway to put the
// window on the whole pixel it is drawn at; ten presses must leave it where it was, to the
// device pixel, and a drag from the copy must then aim it at the pixel under the pointer.
// And with $SWAYSOCK at a socket that never answers, drips or floods, the window's own
// event loop must keep answering, from its start through presses and drags.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/wlroots/json_reader.h"
#include "platform/wlroots/sway_ipc.h"
#include "platform/wlroots/wlr_desktop.h"
#include "tests/support/fake_sway_socket.h"
#include "tests/support/headless_sway.h"
#include "tests/support/qt_on_sway_main.h"
#include "tests/support/test_picture.h"
#include "tests/support/wayland_test_client.h"
#include "tests/support/wrong_in_copy.h"
#include "ui/image_view.h"
#include "ui/main_window.h"
#include "ui/toolkit.h"

namespace kemro {

void PrintTo(const Point& p, std::ostream* out) {
    *out << p.x << "," << p.y;
}

namespace {

test::HeadlessSway* g_sway = nullptr;
test::WaylandTestClient* g_client = nullptr;

// The window's container as sway's tree tells it, logical pixels: its top-left with the
// title bar, and the content's top-left and size. Read here from the tree's own fields,
// apart from the program's reading of it.
struct Container {
    Point top;
    Point content;
    bool floating = false;
    friend bool operator==(const Container&, const Container&) = default;
};

int Number(const JsonValue* box, const char* key) {
    const JsonValue* v = box ? box->Find(key) : nullptr;
    return v && v->kind == JsonValue::Kind::kNumber ? static_cast<int>(v->number) : -1;
}

std::optional<Container> Find(const JsonValue& node, int pid, bool floating) {
    const JsonValue* p = node.Find("pid");
    if (p && p->kind == JsonValue::Kind::kNumber && static_cast<int>(p->number) == pid) {
        const JsonValue* rect = node.Find("rect");
        const JsonValue* deco = node.Find("deco_rect");
        const JsonValue* window = node.Find("window_rect");
        const Point r{Number(rect, "x"), Number(rect, "y")};
        return Container{{r.x, r.y - Number(deco, "height")},
                         {r.x + Number(window, "x"), r.y + Number(window, "y")},
                         floating};
    }
    for (const char* list : {"nodes", "floating_nodes"}) {
        const JsonValue* children = node.Find(list);
        if (!children) continue;
        for (const JsonValue& child : children->items) {
            if (auto found = Find(child, pid, floating || std::string(list) == "floating_nodes"))
                return found;
        }
    }
    return std::nullopt;
}

std::optional<Container> ContainerInTree() {
    JsonLimits limits;
    limits.maxBytes = std::size_t{64} << 20;
    const std::optional<JsonValue> tree = ReadJson(g_sway->Tree(), limits).value;
    if (!tree) return std::nullopt;
    return Find(*tree, static_cast<int>(getpid()), false);
}

// Where the output shows Ireal's picture, device pixels: the one place where every device
// pixel of a 320 × 240 block (each captured pixel a scale × scale square of them) is
// Ireal's. The test picture differs from pixel to pixel, so a match is only ever there.
std::optional<Point> WhereShown(const std::vector<std::uint32_t>& screen, int width, int height,
                                const QImage& copy, int scale) {
    const int w = kCaptureWidth * scale, h = kCaptureHeight * scale;
    const auto at = [&](int x, int y) {
        return screen[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)];
    };
    const std::uint32_t first = copy.pixel(0, 0) & 0xFFFFFF;
    const std::uint32_t second = copy.pixel(7, 5) & 0xFFFFFF;
    for (int oy = 0; oy + h <= height; ++oy) {
        for (int ox = 0; ox + w <= width; ++ox) {
            if (at(ox, oy) != first || at(ox + 7 * scale, oy + 5 * scale) != second) continue;
            bool same = true;
            for (int y = 0; same && y < h; ++y) {
                for (int x = 0; same && x < w; ++x) {
                    same = at(ox + x, oy + y) == (copy.pixel(x / scale, y / scale) & 0xFFFFFF);
                }
            }
            if (same) return Point{ox, oy};
        }
    }
    return std::nullopt;
}

enum class Layout { kFloatingMoved, kFloatingWhereSwayPutsIt, kTiled };

struct Case {
    int scale;
    const char* border;
    Layout layout;
};

std::string Name(const ::testing::TestParamInfo<Case>& info) {
    std::string border = info.param.border;
    for (char& c : border) {
        if (c == ' ') c = '_';
    }
    const char* layout = info.param.layout == Layout::kTiled ? "tiled"
                         : info.param.layout == Layout::kFloatingMoved
                             ? "floating_moved"
                             : "floating_where_sway_puts_it";
    return "scale" + std::to_string(info.param.scale) + "_" + border + "_" + layout;
}

class SwayPlaceTest : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        scale = GetParam().scale;
        ASSERT_TRUE(g_sway->Command("output HEADLESS-1 scale " + std::to_string(scale)));
        g_client->MoveTo(g_client->Width() - 1, g_client->Height() - 1);
        WlrOptions options;
        options.display = g_sway->WaylandDisplay();
        options.swaySocket = g_sway->SwaySocket();
        Opened<WlrDesktop> opened = WlrDesktop::Open(options);
        ASSERT_NE(opened.desktop, nullptr) << opened.error;
        desktop = std::move(opened.desktop);
        window = std::make_unique<QtWindow>(*desktop);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_TRUE(QTest::qWaitFor([] { return ContainerInTree().has_value(); }, 5000));
        ASSERT_TRUE(QTest::qWaitFor([this] { return window->devicePixelRatioF() == scale; }, 5000));
    }
    void TearDown() override {
        window.reset();
        QApplication::processEvents();
    }
    ImageView* Ireal() { return window->findChild<ImageView*>(QStringLiteral("Ireal")); }

    // Where the output shows Ireal, once two read-backs agree.
    std::optional<Point> Shown() {
        std::optional<Point> before;
        std::optional<Point> now;
        const bool agreed = QTest::qWaitFor(
            [&] {
                before = now;
                now = WhereShown(g_client->ReadScreen(), g_client->Width(), g_client->Height(),
                                 Ireal()->Image(), scale);
                return now && before == now;
            },
            5000);
        return agreed ? now : std::nullopt;
    }

    int scale = 1;
    std::unique_ptr<WlrDesktop> desktop;
    std::unique_ptr<QtWindow> window;
};

TEST_P(SwayPlaceTest, PressesLeaveTheWindowWhereItIsAndTheDragAimsAtThePointer) {
    const Case& c = GetParam();
    const std::string pid = "[pid=" + std::to_string(getpid()) + "] ";
    ASSERT_TRUE(g_sway->Command(pid + "border " + c.border));
    ASSERT_TRUE(g_sway->Command(
        pid + (c.layout == Layout::kTiled ? "floating disable" : "floating enable")));
    if (c.layout == Layout::kFloatingMoved) {
        // Its top-left, title bar included, clear of the drag's target on either scale.
        ASSERT_TRUE(g_sway->Command(pid + (scale == 1 ? "move absolute position 100 600"
                                                      : "move absolute position 60 200")));
    }
    // sway applies a change of border or layout once the window answers it, or a moment
    // later without an answer (a still window does not draw again): the container and
    // Ireal's place are taken once they stay the same across that moment. Tiled, the
    // window covers the workspace and the copy shows the window itself, which may change
    // with every tick; so the ticks stop here too, as they do for the read-back after the
    // clicks below.
    std::optional<Container> before;
    std::optional<Point> shown;
    ASSERT_TRUE(QTest::qWaitFor([this] { return Ireal()->Shown(); }, 5000));
    ASSERT_TRUE(window->Window().SEinterval.SetText("0"));
    ASSERT_FALSE(window->Ticking());
    bool settled = false;
    for (int look = 0; look < 20 && !settled; ++look) {
        const std::optional<Container> container = ContainerInTree();
        const std::optional<Point> where = Shown();
        settled = container && where && container == before && where == shown;
        before = container;
        shown = where;
        if (!settled) QTest::qWait(400);
    }
    ASSERT_TRUE(before);
    ASSERT_TRUE(shown) << "the output does not show Ireal's picture";
    ASSERT_TRUE(settled) << "the window does not stay in one place";
    ASSERT_EQ(before->floating, c.layout != Layout::kTiled);
    if (c.layout == Layout::kFloatingMoved) {
        EXPECT_EQ(before->top, (scale == 1 ? Point{100, 600} : Point{60, 200}));
    }

    // A click on the copy moves the centre once, to the pointer (the tick finds the press
    // made since its last poll), so from then on the copy shows the window itself: its
    // readouts too, which follow the copy, and the picture may change with every tick and
    // never settle (seen at scale 1: the readouts going round B7, BA, BC, BF for as long as
    // they were watched). Two read-backs of the screen then meet only if both fall between
    // the same two ticks. So the ticks stop for the read-backs, as a user stops them (an
    // interval of 0), and Ireal's last picture is looked for; they go on after it.
    const Point press{shown->x + 100, shown->y + 100};
    ASSERT_TRUE(window->Window().SEinterval.SetText("100"));
    ASSERT_TRUE(window->Ticking());
    for (int click = 1; click <= 10; ++click) {
        SCOPED_TRACE("press " + std::to_string(click));
        const long answered = desktop->SwayCounts().commandsAnswered;
        g_client->MoveTo(press.x, press.y);
        g_client->Press();
        g_client->Release();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return desktop->SwayCounts().commandsAnswered > answered; }, 3000));
        ASSERT_TRUE(QTest::qWaitFor([this] { return !window->State().Dragging; }, 3000));
        const std::optional<Container> now = ContainerInTree();
        ASSERT_TRUE(now);
        ASSERT_EQ(now->top, before->top) << "the container's top-left, logical pixels";
        ASSERT_EQ(now->content, before->content) << "the content's top-left, logical pixels";
    }
    // The capture stays on the screen: its centre no nearer the top-left than half its size.
    EXPECT_EQ((Point{window->State().CenterX, window->State().CenterY}),
              (Point{std::max(press.x, kHalfWidth), std::max(press.y, kHalfHeight)}))
        << "the centre after the clicks, device pixels";
    ASSERT_TRUE(window->Window().SEinterval.SetText("0"));
    ASSERT_FALSE(window->Ticking());
    EXPECT_EQ(Shown(), shown) << "where the output shows Ireal, device pixels";
    ASSERT_TRUE(window->Window().SEinterval.SetText("100"));
    ASSERT_TRUE(window->Ticking());

    // A drag from the copy to (1500, 800): the copy shows the screen around it.
    const Point target{1500, 800};
    g_client->MoveTo(press.x, press.y);
    g_client->Press();
    ASSERT_TRUE(QTest::qWaitFor([this] { return window->State().Dragging; }, 3000));
    g_client->MoveTo(target.x, target.y);
    const bool aimed = QTest::qWaitFor(
        [&] { return window->State().CenterX == target.x && window->State().CenterY == target.y; },
        3000);
    g_client->Release();
    ASSERT_TRUE(aimed) << "centre " << window->State().CenterX << "," << window->State().CenterY;
    ASSERT_TRUE(QTest::qWaitFor([this] { return !window->State().Dragging; }, 3000));
    // The copy against the screen as the output shows it (whatever sway draws around a
    // tiled window), outlines apart.
    int wrong = -1;
    const auto wrongInCopy = [&] {
        const std::vector<std::uint32_t> screen = g_client->ReadScreen();
        const auto width = static_cast<std::size_t>(g_client->Width());
        return test::WrongInCopy(Ireal()->Image(), window->State(), [&](int x, int y) {
            return screen[static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)];
        });
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return (wrong = wrongInCopy()) == 0; }, 3000))
        << wrong << " pixels of the copy are not the screen around the target";
    // And the screen there is the picture, not the window: the target is clear of a
    // floating window (a tiled one covers the workspace).
    if (c.layout != Layout::kTiled) {
        EXPECT_EQ(Ireal()->Image().pixel(kHalfWidth + 30, kHalfHeight + 30) & 0xFFFFFF,
                  test::TestPicture(target.x + 30, target.y + 30));
    }
}

std::vector<Case> Cases() {
    std::vector<Case> cases;
    for (const int scale : {1, 2}) {
        for (const char* border : {"normal", "pixel 2", "none"}) {
            for (const Layout layout :
                 {Layout::kFloatingMoved, Layout::kFloatingWhereSwayPutsIt, Layout::kTiled}) {
                cases.push_back({scale, border, layout});
            }
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(EachBorderAndLayout, SwayPlaceTest, ::testing::ValuesIn(Cases()), Name);

// The window's own event loop, watched by a timer of its own every 2 ms: the longest time
// between two of its firings is the longest the window could not answer.
class Responsiveness {
public:
    Responsiveness() {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            if (m_last >= 0) m_worst = std::max(m_worst, now - m_last);
            m_last = now;
        });
    }
    // Runs the event loop for `ms`, watching it.
    void Watch(int ms) {
        m_last = -1;
        m_clock.start();
        m_timer.start(2);
        QTest::qWait(ms);
        m_timer.stop();
    }
    double WorstMs() const { return static_cast<double>(m_worst) / 1e6; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = -1;
    qint64 m_worst = 0;
};

using Manner = test::FakeSwaySocket::Manner;

class SwayIpcStallTest : public ::testing::TestWithParam<Manner> {};

// $SWAYSOCK names a socket that answers as a hung, slow or huge sway would: the window
// keeps answering throughout, from its start (when it looks for itself in the tree) and
// through presses and drags on the copy (each of which asks for the tree again).
TEST_P(SwayIpcStallTest, TheWindowAnswersWhateverTheSocketDoes) {
    ASSERT_TRUE(g_sway->Command("output HEADLESS-1 scale 1"));
    char folder[] = "/tmp/kemro-fake-sway-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::optional<test::FakeSwaySocket> fake;
    fake.emplace(folder, GetParam());
    Responsiveness loop;
    {
        WlrOptions options;
        options.display = g_sway->WaylandDisplay();
        options.swaySocket = fake->Path();
        Opened<WlrDesktop> opened = WlrDesktop::Open(options);
        ASSERT_NE(opened.desktop, nullptr) << opened.error;
        QtWindow window(*opened.desktop);
        window.show();
        loop.Watch(1500);
        // Where Ireal is, from the real sway.
        const std::optional<SwayWindow> found =
            FindSwayWindow(g_sway->Tree(), static_cast<int>(getpid()));
        ASSERT_TRUE(found);
        const QPoint at =
            window.findChild<ImageView*>(QStringLiteral("Ireal"))->mapTo(&window, QPoint(100, 100));
        const Point press{found->content.left + at.x(), found->content.top + at.y()};
        for (int drag = 0; drag < 4; ++drag) {
            g_client->MoveTo(press.x, press.y);
            g_client->Press();
            loop.Watch(150);
            g_client->MoveTo(1500 - 100 * drag, 800);
            loop.Watch(150);
            g_client->Release();
            loop.Watch(150);
        }
        EXPECT_GT(fake->Connections(), 0) << "the window never asked the socket";
    }
    fake.reset();
    rmdir(folder);
    std::printf("the longest the window did not answer: %.1f ms\n", loop.WorstMs());
    EXPECT_LT(loop.WorstMs(), 50.0);
}

std::string MannerName(const ::testing::TestParamInfo<Manner>& info) {
    return info.param == Manner::kSilent ? "silent"
           : info.param == Manner::kDrip ? "one_byte_a_second"
                                         : "a_4_MiB_tree";
}

INSTANTIATE_TEST_SUITE_P(EachManner, SwayIpcStallTest,
                         ::testing::Values(Manner::kSilent, Manner::kDrip, Manner::kHugeTree),
                         MannerName);

}  // namespace
}  // namespace kemro

int main(int argc, char** argv) {
    if (const auto skip = kemro::test::SkipWithoutSway(argc, argv, "the window placing tests"))
        return *skip;
    kemro::test::SwayOptions options;
    options.picture = kemro::test::TestPicture;
    options.swayDefaults = true;  // title bars and tiling, as sway's own configuration has
    kemro::test::RunQtTestsOnSway(argc, argv, options, kemro::g_sway, kemro::g_client);
}
