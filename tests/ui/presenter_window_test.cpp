// The window with a presenter, on Qt's offscreen platform over a synthetic desktop: what it
// hands the presenter must be what its widgets paint without one (a second window over
// the same screen, with no presenter, paints them), tick after tick; the widgets
// underneath are not repainted meanwhile, their texts still change; a still screen
// hands nothing on; and a presenter that cannot show leaves the painting to the widgets.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/synthetic/synthetic_desktop.h"
#include "tests/support/event_counter.h"
#include "tests/support/test_picture.h"
#include "ui/main_window.h"
#include "ui/panel.h"
#include "ui/toolkit.h"

namespace kemro {
namespace {

QImage Copied(PixelsView v) {
    QImage image(v.width, v.height, QImage::Format_RGB32);
    for (int y = 0; y < v.height; ++y) {
        std::memcpy(image.scanLine(y), v.words + static_cast<std::size_t>(y) * v.stride,
                    static_cast<std::size_t>(v.width) * 4);
    }
    return image;
}

// Keeps what the window hands over, as a window system would show it.
struct Shown {
    bool placeAnswer = true;
    int places = 0;
    PresenterLayout layout;
    QImage copy;  // as last read by ShowCopy(), all of it
    int copyCalls = 0, copyRows = 0;
    QImage swatches;
    int swatchCalls = 0;
    std::array<ReadoutFaces, 3> faces{};
    std::array<QImage, 3> faceStacks;
    std::array<int, 3> left{-1, -1, -1}, right{-1, -1, -1};
    int readoutCalls = 0;

    // Readout `channel` as its two parts make it.
    QImage Readout(int channel) const {
        const ReadoutFaces& f = faces[channel];
        QImage image(faceStacks[channel].width(), f.faceHeight, QImage::Format_RGB32);
        for (int y = 0; y < f.faceHeight; ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const int face = x < f.split ? left[channel] : right[channel];
                image.setPixel(x, y, faceStacks[channel].pixel(x, face * f.faceHeight + y));
            }
        }
        return image;
    }
};

class RecordingPresenter final : public Presenter {
public:
    explicit RecordingPresenter(Shown& shown) : m(shown) {}
    bool Place(const PresenterLayout& layout) override {
        ++m.places;
        m.layout = layout;
        return m.placeAnswer;
    }
    void SetCopyBackground(std::uint32_t) override {}
    void SetReadoutFaces(int channel, const ReadoutFaces& faces) override {
        m.faces[channel] = faces;
        m.faceStacks[channel] = Copied(faces.stack);
    }
    void ShowCopy(PixelsView copy, int first, int last) override {
        ++m.copyCalls;
        if (last < first) return;
        m.copyRows += last - first + 1;
        m.copy = Copied(copy);
    }
    void ShowSwatches(PixelsView block) override {
        ++m.swatchCalls;
        m.swatches = Copied(block);
    }
    void ShowReadout(int channel, int left, int right) override {
        ++m.readoutCalls;
        m.left[channel] = left;
        m.right[channel] = right;
    }
    void Flush() override {}
    int EventDescriptor() const override { return -1; }
    void HandleEvents() override {}

private:
    Shown& m;
};

// The synthetic desktop with a presenter of its own.
class PresentingDesktop final : public Desktop {
public:
    explicit PresentingDesktop(SyntheticDesktop& screen, Shown& shown)
        : m_screen(screen), m_shown(shown) {}
    std::optional<PointerState> PollPointer() override { return m_screen.PollPointer(); }
    void WindowPointer(const WindowPointerEvent& e) override { m_screen.WindowPointer(e); }
    CopyResult CopyRect(int left, int top, Capture& into) override {
        return m_screen.CopyRect(left, top, into);
    }
    ScreenSize PrimaryScreenSize() override { return m_screen.PrimaryScreenSize(); }
    std::unique_ptr<Presenter> NativePresenter() override {
        return std::make_unique<RecordingPresenter>(m_shown);
    }

private:
    SyntheticDesktop& m_screen;
    Shown& m_shown;
};

constexpr ScreenSize kScreen{1024, 768};

std::vector<Color> Picture(int shift) {
    std::vector<Color> pixels;
    for (int y = 0; y < kScreen.height; ++y) {
        for (int x = 0; x < kScreen.width; ++x) {
            const std::uint32_t p = test::TestPicture(x + shift, y + 3 * shift);
            pixels.push_back(SwatchColor((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF));
        }
    }
    return pixels;
}

QRect AsQRect(const Rect& r) {
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

class PresenterWindowTest : public ::testing::Test {
protected:
    void Start() {
        presented = std::make_unique<QtWindow>(withPresenter);
        painted = std::make_unique<QtWindow>(screenB);
        for (QtWindow* w : {presented.get(), painted.get()}) w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(presented.get()));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(painted.get()));
    }
    void Tick() {
        presented->Timer1Timer();
        painted->Timer1Timer();
        QApplication::processEvents();
    }
    void SetScreen(int shift) {
        screenA.SetScreen(kScreen, Picture(shift));
        screenB.SetScreen(kScreen, Picture(shift));
    }
    // What the window without a presenter paints there.
    QImage PaintedAt(const Rect& r) {
        return painted->grab().toImage().convertToFormat(QImage::Format_RGB32).copy(AsQRect(r));
    }
    template <typename W>
    W* Control(QtWindow& w, const char* name) {
        return w.findChild<W*>(QString::fromLatin1(name));
    }

    SyntheticDesktop screenA, screenB;
    Shown shown;
    PresentingDesktop withPresenter{screenA, shown};
    std::unique_ptr<QtWindow> presented, painted;
};

TEST_F(PresenterWindowTest, HandsOverWhatItsWidgetsPaintTickAfterTick) {
    SetScreen(0);
    Start();
    ASSERT_TRUE(presented->Presenting());
    ASSERT_FALSE(painted->Presenting());
    EXPECT_EQ(shown.layout.window, static_cast<std::uint64_t>(presented->winId()));
    // The places are the widgets' own.
    EXPECT_EQ(AsQRect(shown.layout.copy),
              QRect(Control<QWidget>(*presented, "Ireal")->mapTo(presented.get(), QPoint(0, 0)),
                    QSize(kCaptureWidth, kCaptureHeight)));
    const char* const readouts[] = {"Lred", "Lgreen", "Lblue"};
    for (int c = 0; c < 3; ++c) {
        const QLabel* label = Control<QLabel>(*presented, readouts[c]);
        EXPECT_EQ(AsQRect(shown.layout.readouts[c]),
                  QRect(label->mapTo(presented.get(), QPoint(0, 0)), label->size()));
    }
    const char* const steps[] = {"before the first copy", "first copy", "the picture moved",
                                 "moved again", "moved back"};
    const int shifts[] = {0, 0, 7, 40, 0};
    for (int step = 0; step < 5; ++step) {
        SCOPED_TRACE(steps[step]);
        if (step == 0 && (screenA.Copies() > 0 || screenB.Copies() > 0)) {
            continue;  // a window's own timer ticked first: there is no "before" to see
        }
        if (step > 0) {
            SetScreen(shifts[step]);
            Tick();
            EXPECT_EQ(shown.copy, PaintedAt(shown.layout.copy));
        }
        EXPECT_EQ(shown.swatches, PaintedAt(shown.layout.swatches));
        for (int c = 0; c < 3; ++c) {
            SCOPED_TRACE(readouts[c]);
            EXPECT_EQ(shown.Readout(c), PaintedAt(shown.layout.readouts[c]));
            // The accessible text is the same label's.
            EXPECT_EQ(Control<QLabel>(*presented, readouts[c])->text(),
                      Control<QLabel>(*painted, readouts[c])->text());
        }
    }
}

// At rest nothing reaches the presenter; the widgets underneath are never repainted
// for what it shows.
TEST_F(PresenterWindowTest, StillScreenHandsOverNothingAndWidgetsStayUnpainted) {
    SetScreen(0);
    Start();
    Tick();
    test::EventCounter readout(QEvent::Paint), swatch(QEvent::Paint), copy(QEvent::Paint);
    Control<QLabel>(*presented, "Lred")->installEventFilter(&readout);
    Control<Panel>(*presented, "Pcolor1")->installEventFilter(&swatch);
    Control<QWidget>(*presented, "Ireal")->installEventFilter(&copy);
    const int rows = shown.copyRows, swatches = shown.swatchCalls, texts = shown.readoutCalls;
    Tick();
    Tick();
    EXPECT_EQ(shown.copyRows, rows);
    EXPECT_EQ(shown.swatchCalls, swatches);
    EXPECT_EQ(shown.readoutCalls, texts);
    SetScreen(11);
    Tick();
    EXPECT_EQ(shown.copyRows, rows + kCaptureHeight);
    EXPECT_EQ(shown.swatchCalls, swatches + 1);
    EXPECT_GT(shown.readoutCalls, texts);
    EXPECT_EQ(readout.count, 0);
    EXPECT_EQ(swatch.count, 0);
    EXPECT_EQ(copy.count, 0);
}

TEST_F(PresenterWindowTest, PresenterThatCannotShowLeavesThePaintingToTheWidgets) {
    shown.placeAnswer = false;
    SetScreen(0);
    Start();
    EXPECT_FALSE(presented->Presenting());
    test::EventCounter swatch(QEvent::Paint);
    Control<Panel>(*presented, "Pcolor1")->installEventFilter(&swatch);
    // A new picture: the windows' own timers may have shown the first one already.
    SetScreen(5);
    Tick();
    EXPECT_GT(swatch.count, 0);
    EXPECT_EQ(shown.swatchCalls, 0);
    // The areas it would have shown, as the other window paints them.
    const QImage shot = presented->grab().toImage().convertToFormat(QImage::Format_RGB32);
    for (const Rect& r : {shown.layout.copy, shown.layout.swatches, shown.layout.readouts[0],
                          shown.layout.readouts[1], shown.layout.readouts[2]}) {
        EXPECT_EQ(shot.copy(AsQRect(r)), PaintedAt(r));
    }
}

}  // namespace
}  // namespace kemro

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    kemro::PrepareToolkit();
    QApplication app(argc, argv);
    kemro::InstallFontSubstitutions();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
