// The Qt front end driven with real clicks and keys on Qt's offscreen platform, over a
// synthetic desktop whose screen and pointer the tests script: what only Qt shows (the
// painting, the fonts, focus, accessibility, the menus and shortcuts) and that each
// control reaches its handler. What the handlers do is tested on the toolkit-free window
// (tests/window/window_test.cpp).
#include "ui/main_window.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPaintEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "core/colour_text.h"
#include "platform/synthetic/synthetic_desktop.h"
#include "tests/support/event_counter.h"
#include "tests/support/test_picture.h"
#include "ui/image_view.h"
#include "ui/panel.h"
#include "ui/readout.h"
#include "ui/spin_edit.h"
#include "ui/toolkit.h"

namespace kemro {

void PrintTo(const Point& p, std::ostream* os) {
    *os << "(" << p.x << ", " << p.y << ")";
}

namespace {

PanelResult PanelOf(Color c) {
    return {static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
            static_cast<int>((c >> 16) & 0xFF)};
}

// A value the accessibility interface reports, as an int; nullopt when it is no number
// (Qt's own interface reports an invalid QVariant for an editor without a "value").
std::optional<int> IntOf(const QVariant& value) {
    bool ok = false;
    const int v = value.toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

using test::EventCounter;

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        desktop.SetScreen(kScreen, test::TestPicturePixels(kScreen));
        window = std::make_unique<QtWindow>(desktop);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    template <typename W>
    W* Control(const char* name) {
        W* w = window->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    SpinEdit* Editor(const char* name) { return Control<SpinEdit>(name); }
    Panel* Swatch(int panel) {
        return Control<Panel>(QStringLiteral("Pcolor%1").arg(panel + 1).toLatin1().constData());
    }
    QAction* MenuItem(const char* name) { return Control<QAction>(name); }
    QString Caption() const { return window->windowTitle(); }
    static QString CaptionOf(int panel) { return QString::fromStdString(CaptionFor(panel)); }

    // Select the editor's whole text and type over it, as a user would.
    void Type(SpinEdit* edit, const QString& text) {
        edit->setFocus();
        edit->selectAll();
        if (text.isEmpty()) {
            QTest::keyClick(edit, Qt::Key_Backspace);
        } else {
            QTest::keyClicks(edit, text);
        }
    }
    void LeaveEditor() { Control<QPushButton>("Bgamen")->setFocus(); }

    Color SwatchColorOf(int panel) {
        // What the swatch shows, inside its frame and away from its caption.
        return Pixel(Swatch(panel)->grab().toImage(), 3, 3);
    }
    Color Pixel(const QImage& image, int x, int y) {
        const QRgb p = image.pixel(x, y);
        return SwatchColor(qRed(p), qGreen(p), qBlue(p));
    }
    const QImage& Preview() { return Control<ImageView>("Isize")->Image(); }
    const QImage& Copy() { return Control<ImageView>("Ireal")->Image(); }

    // The preview shows a black-bordered white rectangle over columns l..r and rows t..b,
    // a red centre pixel, and white everywhere else.
    void ExpectPreview(int l, int t, int r, int b) {
        const QImage& img = Preview();
        ASSERT_EQ(img.size(), QSize(42, 42));
        int wrong = 0;
        for (int y = 0; y < 42; ++y) {
            for (int x = 0; x < 42; ++x) {
                const bool in = x >= l && x <= r && y >= t && y <= b;
                const bool border = in && (x == l || x == r || y == t || y == b);
                Color want = border ? kBlack : kWhite;
                if (x == 21 && y == 21) want = kRed;
                if (Pixel(img, x, y) != want && wrong++ < 5) {
                    ADD_FAILURE() << "preview pixel " << x << "," << y;
                }
            }
        }
        EXPECT_EQ(wrong, 0);
    }

    static constexpr ScreenSize kScreen{1024, 768};
    SyntheticDesktop desktop;
    std::unique_ptr<QtWindow> window;
};

TEST_F(MainWindowTest, RightAfterStart) {
    EXPECT_EQ(Caption(), CaptionOf(4));
    EXPECT_EQ(Control<QLabel>("Lred")->text(), QStringLiteral("赤 00"));
    EXPECT_EQ(Control<QLabel>("Lgreen")->text(), QStringLiteral("緑 00"));
    EXPECT_EQ(Control<QLabel>("Lblue")->text(), QStringLiteral("青 00"));
    const QColor face = window->palette().color(QPalette::Window);
    for (int i = 0; i < kPanelCount; ++i) {
        EXPECT_EQ(SwatchColorOf(i), SwatchColor(face.red(), face.green(), face.blue())) << i;
        EXPECT_EQ(Swatch(i)->text(), QString::number(i));
    }
    EXPECT_FALSE(Control<ImageView>("Ireal")->Shown());
    ExpectPreview(11, 11, 31, 31);
    EXPECT_EQ(desktop.Copies(), 0);
    EXPECT_EQ(window->State().CenterX, 160);
    EXPECT_EQ(window->State().CenterY, 120);
    EXPECT_FALSE(window->State().Dragging);
    EXPECT_EQ(window->Interval(), 100);
    EXPECT_TRUE(window->Ticking());
    // The outer size is the frame's, whatever the platform puts around the window.
    EXPECT_EQ(window->frameGeometry(), QRect(195, 109, 487, 293));
}

TEST_F(MainWindowTest, ControlsSitWhereTheLayoutPutsThem) {
    struct Row {
        const char* name;
        QRect rect;
    };
    const Row rows[] = {
        {"Pcolor1", {16, 0, 25, 25}},      {"Pcolor5", {40, 24, 25, 25}},
        {"Pcolor9", {64, 48, 25, 25}},     {"SEdpanel", {104, 0, 41, 29}},
        {"Lred", {96, 32, 49, 19}},        {"Lgreen", {96, 52, 49, 19}},
        {"Lblue", {96, 72, 49, 19}},       {"Bup", {40, 80, 17, 17}},
        {"Bleft", {24, 88, 17, 17}},       {"Bright", {56, 88, 17, 17}},
        {"Bdown", {40, 96, 17, 17}},       {"Bgamen", {104, 96, 41, 17}},
        {"Linterval", {24, 116, 109, 11}}, {"SEinterval", {48, 126, 49, 19}},
        {"Psize", {8, 144, 137, 97}},      {"SEdx1", {8, 8, 41, 22}},
        {"SEdx2", {56, 8, 41, 22}},        {"SEdy1", {88, 32, 41, 22}},
        {"SEdy2", {88, 64, 41, 22}},       {"Isize", {24, 40, 42, 42}},
        {"Ireal", {152, 0, 320, 240}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Control<QWidget>(row.name)->geometry(), row.rect) << row.name;
    }
    // Client coordinates start right below the menu bar.
    EXPECT_EQ(window->centralWidget()->y(), window->menuBar()->height());
    EXPECT_EQ(Control<QWidget>("Psize")->font().pixelSize(), 13);
    EXPECT_EQ(Control<QWidget>("SEdx1")->font().pixelSize(), 13);
    EXPECT_EQ(Control<QWidget>("Lred")->font().pixelSize(), 19);
    EXPECT_EQ(Control<QWidget>("Linterval")->font().family(), kPGothic);
    EXPECT_EQ(Control<QLabel>("Linterval")->text(), QStringLiteral("サンプリング#時間間隔"));
}

// Every text the window shows comes in one of the IPA fonts standing in for the design's,
// at its pixel size, and every character has a glyph there: no missing-glyph boxes.
TEST_F(MainWindowTest, JapaneseTextsHaveTheirFontsAndGlyphs) {
    std::vector<std::pair<QString, QFont>> texts;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (auto* label = qobject_cast<QLabel*>(w)) texts.emplace_back(label->text(), w->font());
        if (auto* button = qobject_cast<QPushButton*>(w)) {
            texts.emplace_back(button->text(), w->font());
        }
    }
    for (QMenu* menu :
         {Control<QMenu>("Nfile"), Control<QMenu>("Npanel"), Control<QMenu>("help")}) {
        texts.emplace_back(menu->title(), window->menuBar()->font());
        for (QAction* a : menu->actions()) texts.emplace_back(a->text(), menu->font());
    }
    texts.emplace_back(Caption(), window->font());
    ASSERT_GT(texts.size(), 25u);
    for (const auto& [text, font] : texts) {
        SCOPED_TRACE(text.toStdString());
        const QString family = QFontInfo(font).family();
        EXPECT_TRUE(family == QStringLiteral("IPAGothic") || family == QStringLiteral("IPAPGothic"))
            << family.toStdString();
        EXPECT_EQ(QFontInfo(font).pixelSize(), font.pixelSize());
        const QFontMetrics metrics(font);
        for (const char32_t c : text.toStdU32String()) {
            if (c == U'&') continue;
            EXPECT_TRUE(metrics.inFontUcs4(c)) << "U+" << std::hex << static_cast<unsigned>(c);
        }
    }
    // The fixed-pitch font is 19 pixels a full-width and about half that a half-width
    // character, as the readouts' 49-pixel width expects.
    const QFontMetrics readout(Control<QLabel>("Lred")->font());
    EXPECT_EQ(readout.horizontalAdvance(QStringLiteral("赤")), 19);
    EXPECT_LE(readout.horizontalAdvance(QStringLiteral("赤 00")), 49);
}

// A screen reader reads the readouts and captions from the accessibility interfaces.
TEST_F(MainWindowTest, ReadoutsReachTheAccessibilityInterface) {
    desktop.FillScreen(SwatchColor(0xAB, 0x01, 0xFF));
    window->Timer1Timer();
    struct Row {
        const char* name;
        QString text;
    };
    for (const Row& row :
         {Row{"Lred", QStringLiteral("赤 AB")}, Row{"Lgreen", QStringLiteral("緑 01")},
          Row{"Lblue", QStringLiteral("青 FF")},
          Row{"Linterval", QStringLiteral("サンプリング#時間間隔")},
          Row{"Bgamen", QStringLiteral("大変")}, Row{"Pcolor1", QStringLiteral("0")}}) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(Control<QWidget>(row.name));
        ASSERT_NE(a, nullptr) << row.name;
        EXPECT_EQ(a->text(QAccessible::Name), row.text) << row.name;
    }
}

// The six editors carry what they set as their accessible names, with their values and
// bounds at start.
TEST_F(MainWindowTest, EditorsAreNamedOnTheAccessibilityInterface) {
    struct Row {
        const char* name;
        QString accessibleName;
        int value, min, max;
    };
    const Row rows[] = {
        {"SEdx1", QStringLiteral("左の幅"), 10, 0, 20},
        {"SEdx2", QStringLiteral("右の幅"), 10, 0, 20},
        {"SEdy1", QStringLiteral("上の高さ"), 10, 0, 20},
        {"SEdy2", QStringLiteral("下の高さ"), 10, 0, 20},
        {"SEdpanel", QStringLiteral("パネル番号"), 4, 0, 8},
        {"SEinterval", QStringLiteral("サンプリング間隔（ミリ秒）"), 100, 1, 1000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(Editor(row.name));
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->role(), QAccessible::SpinBox);
        EXPECT_EQ(a->text(QAccessible::Name), row.accessibleName);
        ASSERT_NE(a->valueInterface(), nullptr);
        EXPECT_EQ(IntOf(a->valueInterface()->currentValue()), row.value);
        EXPECT_EQ(IntOf(a->valueInterface()->minimumValue()), row.min);
        EXPECT_EQ(IntOf(a->valueInterface()->maximumValue()), row.max);
    }
    // A value written over the bus is a value the window uses.
    QAccessible::queryAccessibleInterface(Editor("SEdpanel"))->valueInterface()->setCurrentValue(2);
    EXPECT_EQ(Caption(), CaptionOf(2));
}

TEST_F(MainWindowTest, TabOrderFollowsTheLayout) {
    const char* order[] = {"SEdx1", "SEdx2",  "SEdy1", "SEdy2",  "SEdpanel",   "Bup",
                           "Bdown", "Bright", "Bleft", "Bgamen", "SEinterval", "SEdx1"};
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("SEdx1"));
    for (std::size_t i = 1; i < std::size(order); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        // A spin editor's focus sits in its line edit.
        QWidget* w = QApplication::focusWidget();
        if (qobject_cast<SpinEdit*>(w->parentWidget())) w = w->parentWidget();
        EXPECT_EQ(w->objectName(), QString::fromLatin1(order[i])) << "after " << order[i - 1];
    }
}

TEST_F(MainWindowTest, TickCopiesTheScreenAndShowsTheAverages) {
    window->Timer1Timer();
    ASSERT_EQ(desktop.Copies(), 1);
    EXPECT_EQ(desktop.LastCopyOrigin(), (Point{0, 0}));
    EXPECT_TRUE(Control<ImageView>("Ireal")->Shown());
    const SamplerState& s = window->State();
    for (int i = 0; i < kPanelCount; ++i) {
        const int x = s.PointX[i], y = s.PointY[i];
        const PanelResult want = test::TestPictureAverage(x - 10, y - 10, x + 10, y + 10, kScreen);
        EXPECT_EQ(SwatchColorOf(i), SwatchColor(want.R, want.G, want.B)) << i;
    }
    const PanelResult centre = test::TestPictureAverage(150, 110, 170, 130, kScreen);
    EXPECT_EQ(Control<QLabel>("Lred")->text(),
              QString::fromStdString(ReadoutText(kRedPrefix, centre.R)));
    EXPECT_EQ(Control<QLabel>("Lgreen")->text(),
              QString::fromStdString(ReadoutText(kGreenPrefix, centre.G)));
    EXPECT_EQ(Control<QLabel>("Lblue")->text(),
              QString::fromStdString(ReadoutText(kBluePrefix, centre.B)));

    // The copy is the screen pixel for pixel, with the nine outlines on the boxes' borders.
    const QImage& copy = Copy();
    int wrong = 0;
    for (int y = 0; y < kCaptureHeight; ++y) {
        for (int x = 0; x < kCaptureWidth; ++x) {
            const Color want = test::TestPictureWithStartOutlines(s, x, y);
            if (Pixel(copy, x, y) != want && wrong++ < 5) ADD_FAILURE() << x << "," << y;
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST_F(MainWindowTest, WhatAPersonSeesOfTheCopyIsTheCopy) {
    desktop.FillScreen(SwatchColor(0x99, 0x66, 0x33));
    window->Timer1Timer();
    const QImage shot = window->grab().toImage();
    const QPoint origin = Control<QWidget>("Ireal")->mapTo(window.get(), QPoint(0, 0));
    // Inside panel 4's box, away from its outline; and on the outline.
    EXPECT_EQ(Pixel(shot, origin.x() + 160, origin.y() + 120), 0x336699u);
    EXPECT_EQ(Pixel(shot, origin.x() + 150, origin.y() + 120), kBlack);
    const QPoint swatch = Swatch(0)->mapTo(window.get(), QPoint(3, 3));
    EXPECT_EQ(Pixel(shot, swatch.x(), swatch.y()), 0x336699u);
    EXPECT_EQ(Control<QLabel>("Lred")->text(), QStringLiteral("赤 99"));
}

// Records the areas a widget is asked to repaint.
class PaintRecorder : public QObject {
public:
    QRegion painted;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(e)->region();
        return false;
    }
};

// A tick that finds the same picture repaints nothing: no label, no swatch, not the copy.
// A picture that changed in a few rows repaints those rows of the copy and what they
// change.
TEST_F(MainWindowTest, UnchangedReadoutsSwatchesAndCopyAreNotRepainted) {
    window->Timer1Timer();
    QApplication::processEvents();
    EventCounter readout(QEvent::Paint), swatch(QEvent::Paint);
    PaintRecorder copy;
    Control<QLabel>("Lred")->installEventFilter(&readout);
    Swatch(0)->installEventFilter(&swatch);
    Control<ImageView>("Ireal")->installEventFilter(&copy);
    window->Timer1Timer();
    QApplication::processEvents();
    EXPECT_EQ(readout.count, 0);
    EXPECT_EQ(swatch.count, 0);
    EXPECT_TRUE(copy.painted.isEmpty());

    // Screen rows 30..35 are capture rows 30..35 at the start centre: panel 0's box.
    desktop.FillRect({0, 30, 1024, 36}, SwatchColor(1, 2, 3));
    window->Timer1Timer();
    QApplication::processEvents();
    EXPECT_EQ(readout.count, 0);  // panel 4 is selected, and its box did not change
    EXPECT_GT(swatch.count, 0);
    EXPECT_TRUE(copy.painted.contains(QRect(0, 30, 320, 6)));
    EXPECT_FALSE(copy.painted.intersects(QRect(0, 0, 320, 30)));
    EXPECT_FALSE(copy.painted.intersects(QRect(0, 36, 320, 240 - 36)));
    EXPECT_EQ(Pixel(Copy(), 100, 32), SwatchColor(1, 2, 3));
}

TEST_F(MainWindowTest, TrackingArmedByAPressOnTheCopyFollowsTheLeftButton) {
    struct Row {
        const char* name;
        Qt::MouseButton press;
    };
    for (const Row& row :
         {Row{"left press", Qt::LeftButton}, Row{"right press", Qt::RightButton}}) {
        SCOPED_TRACE(row.name);
        window = std::make_unique<QtWindow>(desktop);
        window->show();
        desktop.SetButton(false);
        QTest::mousePress(Control<ImageView>("Ireal"), row.press, {}, QPoint(5, 5));
        EXPECT_TRUE(window->State().Dragging);
        // Left button held: every tick follows the cursor, clamped.
        desktop.SetButton(true);
        desktop.SetCursor({700, 500});
        window->Timer1Timer();
        EXPECT_EQ(window->State().CenterX, 700);
        EXPECT_EQ(window->State().CenterY, 500);
        EXPECT_EQ(desktop.LastCopyOrigin(), (Point{540, 380}));
        desktop.SetCursor({1020, 2});
        window->Timer1Timer();
        EXPECT_EQ(window->State().CenterX, 864);
        EXPECT_EQ(window->State().CenterY, 120);
        // Released: disarmed, and the centre stays.
        desktop.SetButton(false);
        window->Timer1Timer();
        EXPECT_FALSE(window->State().Dragging);
        // A later press elsewhere on the screen does not move it.
        desktop.SetButton(true);
        desktop.SetCursor({300, 300});
        window->Timer1Timer();
        EXPECT_EQ(window->State().CenterX, 864);
        EXPECT_EQ(window->State().CenterY, 120);
    }
}

TEST_F(MainWindowTest, TicksKeepComingAtTheInterval) {
    Type(Editor("SEinterval"), QStringLiteral("5"));
    const int before = desktop.Copies();
    QTest::qWait(200);
    EXPECT_GT(desktop.Copies(), before + 5);
    Type(Editor("SEinterval"), QStringLiteral("0"));
    const int stopped = desktop.Copies();
    QTest::qWait(100);
    EXPECT_EQ(desktop.Copies(), stopped);
}

TEST_F(MainWindowTest, SelectingAPanelGivesItTheEditorsExtents) {
    Type(Editor("SEdx1"), QStringLiteral("3"));
    // Swatch Pcolor3 is panel 2.
    QTest::mousePress(Swatch(2), Qt::LeftButton);
    EXPECT_EQ(Editor("SEdpanel")->Text(), QStringLiteral("2"));
    EXPECT_EQ(Caption(), CaptionOf(2));
    EXPECT_EQ(window->State().BoxX1[2], 3);
    EXPECT_EQ(window->State().BoxX1[4], 3);  // the panel left keeps its box
    EXPECT_EQ(window->State().BoxX1[7], 10);

    // The menu selects too; the newly selected panel's old, larger box is erased first.
    Type(Editor("SEdx1"), QStringLiteral("1"));
    Type(Editor("SEdy1"), QStringLiteral("1"));
    MenuItem("Np7")->trigger();
    EXPECT_EQ(Caption(), CaptionOf(7));
    EXPECT_EQ(window->State().BoxX1[7], 1);
    ExpectPreview(20, 20, 31, 31);

    // The selector's spin button at its bound, and the selected panel chosen again,
    // change nothing.
    QSignalSpy changes(Editor("SEdpanel"), &SpinEdit::Change);
    MenuItem("Np7")->trigger();
    QTest::mousePress(Swatch(7), Qt::RightButton);
    Type(Editor("SEdpanel"), QStringLiteral("8"));
    EXPECT_EQ(changes.count(), 1);
    Editor("SEdpanel")->stepBy(1);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(Caption(), CaptionOf(8));
}

// The nudge buttons reach their handlers (what a nudge does is the toolkit-free
// window's, tested there).
TEST_F(MainWindowTest, NudgeButtonsReachTheirHandlers) {
    QTest::mouseClick(Control<QPushButton>("Bright"), Qt::LeftButton);
    QTest::mouseClick(Control<QPushButton>("Bdown"), Qt::LeftButton);
    QTest::mouseClick(Control<QPushButton>("Bdown"), Qt::LeftButton);
    EXPECT_EQ(window->State().CenterX, 161);
    EXPECT_EQ(window->State().CenterY, 122);
    QTest::mouseClick(Control<QPushButton>("Bleft"), Qt::LeftButton);
    QTest::mouseClick(Control<QPushButton>("Bup"), Qt::LeftButton);
    EXPECT_EQ(window->State().CenterX, 160);
    EXPECT_EQ(window->State().CenterY, 121);
    window->Timer1Timer();
    EXPECT_EQ(desktop.LastCopyOrigin(), (Point{0, 1}));
}

// A copy that failed, was refused or lost the display is said by the window's signals,
// once; the last two stop the ticks.
TEST_F(MainWindowTest, CopyProblemsAreSaidBySignals) {
    struct Row {
        const char* name;
        CopyResult answer;
        void (QtWindow::*signal)(const QString&);
        bool ticking;
    };
    const Row rows[] = {
        {"failed", {CopyStatus::kFailed, "BadAlloc"}, &QtWindow::CopyFailed, true},
        {"refused",
         {CopyStatus::kRefused, "the compositor refused the screen copy"},
         &QtWindow::CaptureRefused,
         false},
        {"display lost",
         {CopyStatus::kDisplayLost, "the X server went away"},
         &QtWindow::DisplayLost,
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        window = std::make_unique<QtWindow>(desktop);
        QSignalSpy said(window.get(), row.signal);
        desktop.AnswerNextCopy(row.answer);
        window->Timer1Timer();
        ASSERT_EQ(said.count(), 1);
        EXPECT_EQ(said.at(0).at(0).toString().toStdString(), row.answer.why);
        EXPECT_EQ(window->Ticking(), row.ticking);
    }
}

TEST_F(MainWindowTest, SizeButtonSwitchesBetweenFullAndNarrow) {
    QPushButton* gamen = Control<QPushButton>("Bgamen");
    QTest::mouseClick(gamen, Qt::LeftButton);
    EXPECT_EQ(window->OuterSize(), QSize(162, 332));
    QTest::mouseClick(gamen, Qt::LeftButton);
    EXPECT_EQ(window->OuterSize(), QSize(487, 293));
    window->SetOuterSize({500, 300});  // as if the user had resized it
    QTest::mouseClick(gamen, Qt::LeftButton);
    EXPECT_EQ(window->OuterSize(), QSize(149, 325));
}

TEST_F(MainWindowTest, HelpItemDoesNothing) {
    const QString caption = Caption();
    MenuItem("help1")->trigger();
    EXPECT_EQ(Caption(), caption);
    EXPECT_TRUE(window->isVisible());
}

TEST_F(MainWindowTest, EndItemClosesTheWindow) {
    EventCounter closes(QEvent::Close);
    window->installEventFilter(&closes);
    MenuItem("Nend")->trigger();
    EXPECT_EQ(closes.count, 1);
    EXPECT_FALSE(window->isVisible());
}

// Ctrl+C copies the selected panel's average as the readouts show it, Ctrl+Shift+C all
// nine as the swatches show them, wherever the focus is, unless an editor has selected
// text: then Ctrl+C copies that, as editors do.
class ClipboardTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        window->Timer1Timer();  // the pattern: nine different averages
    }
    static QString Clipboard() { return QGuiApplication::clipboard()->text(); }
    // What the readouts show, as "#RRGGBB".
    QString Readouts() {
        QString hex = QStringLiteral("#");
        for (const char* name : {"Lred", "Lgreen", "Lblue"}) {
            hex += Control<QLabel>(name)->text().mid(2);
        }
        return hex;
    }
    QString SwatchHex(int panel) {
        const Color c = SwatchColorOf(panel);
        return QStringLiteral("#%1%2%3")
            .arg(c & 0xFF, 2, 16, QLatin1Char('0'))
            .arg((c >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
            .arg((c >> 16) & 0xFF, 2, 16, QLatin1Char('0'))
            .toUpper();
    }
    static void Press(QKeySequence keys) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keySequence(focus, keys);
    }
    static inline const QKeySequence kCopy{Qt::CTRL | Qt::Key_C};
    static inline const QKeySequence kCopyAll{Qt::CTRL | Qt::SHIFT | Qt::Key_C};
};

TEST_F(ClipboardTest, CtrlCAtStartCopiesTheSelectedPanelAsTheReadoutsShowIt) {
    // At start the first extent editor has the focus, with nothing selected.
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    EXPECT_TRUE(focus == Editor("SEdx1") || focus->parentWidget() == Editor("SEdx1"));
    ASSERT_FALSE(Editor("SEdx1")->findChild<QLineEdit*>()->hasSelectedText());
    Press(kCopy);
    EXPECT_EQ(Clipboard(), Readouts());
    EXPECT_EQ(Clipboard(), SwatchHex(4));
    EXPECT_EQ(Clipboard().size(), 7);
}

TEST_F(ClipboardTest, CtrlCCopiesTheNewlySelectedPanel) {
    for (int panel : {0, 8, 2}) {
        SCOPED_TRACE(panel);
        QTest::mouseClick(Swatch(panel), Qt::LeftButton, {}, QPoint(4, 4));
        window->Timer1Timer();
        Control<QPushButton>("Bgamen")->setFocus();
        Press(kCopy);
        EXPECT_EQ(Clipboard(), Readouts());
        EXPECT_EQ(Clipboard(), SwatchHex(panel));
    }
}

TEST_F(ClipboardTest, CtrlShiftCCopiesAllNineInPanelOrder) {
    for (const char* focus : {"SEdx1", "Bgamen"}) {
        SCOPED_TRACE(focus);
        Control<QWidget>(focus)->setFocus();
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        Press(kCopyAll);
        QString want;
        for (int i = 0; i < kPanelCount; ++i)
            want += QStringLiteral("%1 %2\n").arg(i).arg(SwatchHex(i));
        EXPECT_EQ(Clipboard(), want);
    }
}

TEST_F(ClipboardTest, AnEditorWithSelectedTextKeepsCtrlCForItsText) {
    SpinEdit* interval = Editor("SEinterval");
    interval->setFocus();
    interval->selectAll();
    Press(kCopy);
    EXPECT_EQ(Clipboard(), QStringLiteral("100"));
    // Once nothing is selected Ctrl+C is the window's again.
    interval->findChild<QLineEdit*>()->deselect();
    Press(kCopy);
    EXPECT_EQ(Clipboard(), Readouts());
    // Ctrl+Shift+C is the window's even with text selected.
    interval->selectAll();
    Press(kCopyAll);
    EXPECT_TRUE(Clipboard().startsWith(QStringLiteral("0 #"))) << Clipboard().toStdString();
}

// The swatch menu: a right press on a swatch lists that panel's average in every form,
// in kColourForms' order, each item the text alone; the selection stays.
class ColourMenuTest : public ClipboardTest {
protected:
    QMenu* Menu() { return Control<QMenu>("colourMenu"); }
    QStringList Items() {
        QStringList texts;
        for (const QAction* item : Menu()->actions()) texts << item->text();
        return texts;
    }
    static QStringList FormsOf(Color c) {
        QStringList texts;
        for (const ColourForm form : kColourForms) {
            texts << QString::fromStdString(ColourText(PanelOf(c), form));
        }
        return texts;
    }
    void RightPress(int panel) {
        QTest::mousePress(Swatch(panel), Qt::RightButton, {}, QPoint(4, 4));
        QTest::mouseRelease(Swatch(panel), Qt::RightButton, {}, QPoint(4, 4));
    }
    void Close() {
        Menu()->close();
        EXPECT_FALSE(Menu()->isVisible());
    }
};

TEST_F(ColourMenuTest, ARightPressListsThatSwatchsColourInEveryForm) {
    for (int panel : {2, 4, 6}) {
        SCOPED_TRACE(panel);
        RightPress(panel);
        ASSERT_TRUE(Menu()->isVisible());
        EXPECT_EQ(QApplication::activePopupWidget(), Menu());
        EXPECT_EQ(Items(), FormsOf(SwatchColorOf(panel)));
        // Texts alone: no words, no access keys to translate.
        for (const QString& item : Items()) EXPECT_FALSE(item.contains(QLatin1Char('&')));
        Close();
        EXPECT_EQ(Caption(), CaptionOf(4));
        EXPECT_EQ(Editor("SEdpanel")->Value(), 4);
    }
}

// Choosing an item with the keys, as a user would, copies its text, and from then on
// Ctrl+C and Ctrl+Shift+C copy in its form.
TEST_F(ColourMenuTest, ChoosingAnItemCopiesItAndMakesItsFormTheKeys) {
    for (std::size_t i = 0; i < kColourForms.size(); ++i) {
        const ColourForm form = kColourForms[i];
        SCOPED_TRACE(std::string(FormName(form)));
        RightPress(7);
        ASSERT_TRUE(Menu()->isVisible());
        for (std::size_t down = 0; down <= i; ++down) QTest::keyClick(Menu(), Qt::Key_Down);
        QTest::keyClick(Menu(), Qt::Key_Return);
        EXPECT_FALSE(Menu()->isVisible());
        EXPECT_EQ(Clipboard(), FormsOf(SwatchColorOf(7))[static_cast<qsizetype>(i)]);
        EXPECT_EQ(window->CurrentColourForm(), form);
        Control<QPushButton>("Bgamen")->setFocus();
        Press(kCopy);
        EXPECT_EQ(Clipboard().toStdString(), ColourText(PanelOf(SwatchColorOf(4)), form));
        Press(kCopyAll);
        EXPECT_EQ(Clipboard().section(QLatin1Char('\n'), 8, 8).toStdString(),
                  "8 " + ColourText(PanelOf(SwatchColorOf(8)), form));
    }
}

TEST_F(ColourMenuTest, ShiftF10AndTheMenuKeyOpenItForTheSelectedPanel) {
    QTest::mouseClick(Swatch(1), Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_FALSE(Menu()->isVisible());  // a left press selects, and opens nothing
    window->Timer1Timer();
    for (const QKeySequence& keys :
         {QKeySequence(Qt::SHIFT | Qt::Key_F10), QKeySequence(Qt::Key_Menu)}) {
        SCOPED_TRACE(keys.toString().toStdString());
        for (const char* focus : {"SEdx1", "Bgamen"}) {
            SCOPED_TRACE(focus);
            Control<QWidget>(focus)->setFocus();
            Press(keys);
            ASSERT_TRUE(Menu()->isVisible());
            EXPECT_EQ(Items(), FormsOf(SwatchColorOf(1)));
            Close();
        }
    }
    // Qt 6.11 delivers the Menu key from X11 as a keyboard context-menu event for the
    // focused control, which no shortcut sees: an editor's own menu must not take it.
    for (const char* focus : {"SEdx1", "SEdpanel", "Bgamen"}) {
        SCOPED_TRACE(std::string("a keyboard context-menu event at ") + focus);
        QWidget* control = Control<QWidget>(focus);
        control->setFocus();
        QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(2, 2),
                                control->mapToGlobal(QPoint(2, 2)));
        // An editor's own menu runs a loop of its own until it closes.
        QTimer::singleShot(1000, [] {
            QWidget* popup = QApplication::activePopupWidget();
            if (popup && popup->objectName() != QStringLiteral("colourMenu")) popup->close();
        });
        QApplication::sendEvent(control, &event);
        ASSERT_TRUE(Menu()->isVisible());
        EXPECT_EQ(Items(), FormsOf(SwatchColorOf(1)));
        EXPECT_EQ(QApplication::activePopupWidget(), Menu()) << "another menu opened";
        Close();
    }
}

TEST_F(MainWindowTest, NoSwatchMenuBeforeTheFirstPicture) {
    QTest::mousePress(Swatch(3), Qt::RightButton, {}, QPoint(4, 4));
    QTest::mouseRelease(Swatch(3), Qt::RightButton, {}, QPoint(4, 4));
    EXPECT_FALSE(Control<QMenu>("colourMenu")->isVisible());
    Control<QPushButton>("Bgamen")->setFocus();
    QTest::keySequence(Control<QPushButton>("Bgamen"), QKeySequence(Qt::Key_Menu));
    EXPECT_FALSE(Control<QMenu>("colourMenu")->isVisible());
}

// The copy is of the averages, never of the outlines the tick draws on the picture, and
// nothing on the window changes for it.
TEST_F(ClipboardTest, CopyingChangesNothingOnTheWindow) {
    const QString caption = Caption();
    const QSize size = window->frameGeometry().size();
    const QList<QAction*> menuActions = window->menuBar()->actions();
    const QString before = Readouts();
    Press(kCopy);
    Press(kCopyAll);
    window->Timer1Timer();
    EXPECT_EQ(Readouts(), before);
    EXPECT_EQ(Caption(), caption);
    EXPECT_EQ(window->frameGeometry().size(), size);
    EXPECT_EQ(window->menuBar()->actions(), menuActions);
    for (QAction* menu : menuActions) {
        for (QAction* item : menu->menu()->actions()) EXPECT_TRUE(item->shortcut().isEmpty());
    }
}

// The press, the moves and the release of a drag from the copy reach the desktop, in
// device pixels from the window's top-left.
TEST_F(MainWindowTest, PointerEventsOnTheCopyReachTheDesktop) {
    ImageView* ireal = Control<ImageView>("Ireal");
    const QPoint origin = ireal->mapTo(window.get(), QPoint(0, 0));
    QTest::mousePress(ireal, Qt::LeftButton, {}, QPoint(5, 6));
    QTest::mouseMove(ireal, QPoint(40, 30));
    QTest::mouseRelease(ireal, Qt::LeftButton, {}, QPoint(41, 31));
    const std::vector<WindowPointerEvent>& events = desktop.WindowEvents();
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front().type, PointerEventType::kPress);
    EXPECT_EQ(events.front().local, (Point{origin.x() + 5, origin.y() + 6}));
    // QTest keeps buttons other tests pressed; the left one is what this test pressed.
    EXPECT_EQ(events.front().buttons & kLeftButton, unsigned{kLeftButton});
    EXPECT_EQ(events.back().type, PointerEventType::kRelease);
    EXPECT_EQ(events.back().local, (Point{origin.x() + 41, origin.y() + 31}));
    EXPECT_EQ(events.back().buttons & kLeftButton, 0u);
}

// The buttons reach the desktop as the seam's bits, whatever Qt calls them; buttons the
// seam has no bit for are left out.
TEST_F(MainWindowTest, ButtonsReachTheDesktopAsTheSeamsBits) {
    const struct {
        Qt::MouseButton button;
        unsigned bits;
    } rows[] = {{Qt::LeftButton, kLeftButton},
                {Qt::RightButton, kRightButton},
                {Qt::MiddleButton, kMiddleButton},
                {Qt::BackButton, 0u},
                {Qt::ForwardButton, 0u}};
    ImageView* ireal = Control<ImageView>("Ireal");
    for (const auto& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.button));
        const std::size_t before = desktop.WindowEvents().size();
        QTest::mousePress(ireal, row.button, {}, QPoint(7, 8));
        ASSERT_EQ(desktop.WindowEvents().size(), before + 1);
        EXPECT_EQ(desktop.WindowEvents().back().type, PointerEventType::kPress);
        // QTest keeps buttons other tests pressed: only this one's bit is looked at.
        const unsigned known = kLeftButton | kRightButton | kMiddleButton;
        EXPECT_EQ(desktop.WindowEvents().back().buttons & row.bits, row.bits);
        EXPECT_EQ(desktop.WindowEvents().back().buttons & ~known, 0u);
        QTest::mouseRelease(ireal, row.button, {}, QPoint(7, 8));
    }
    EXPECT_EQ(SeamButtons(Qt::LeftButton | Qt::MiddleButton | Qt::BackButton),
              unsigned{kLeftButton | kMiddleButton});
}

// A panel paints itself, but a person sees what a plain QLabel with the same frame, caption
// and colour would show: pixel for pixel, for a swatch's size and the box editor's.
TEST(PanelPaint, SamePixelsAsAQLabelWithThatPalette) {
    struct Row {
        const char* name;
        QString caption;
        QSize size;
        Color colour;
        int pixelSize;
    };
    const Row rows[] = {
        {"swatch 0, black", QStringLiteral("0"), {25, 25}, kBlack, 19},
        {"swatch 8, a colour", QStringLiteral("8"), {25, 25}, SwatchColor(0x12, 0xAB, 0xEF), 19},
        {"swatch 4, white", QStringLiteral("4"), {25, 25}, kWhite, 19},
        {"the box editor's frame", QString(), {137, 97}, kInvalidColor, 13},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QWidget parent;
        parent.setFont(DesignFont(kGothic, row.pixelSize));
        Panel panel(row.caption, &parent);
        panel.resize(row.size);
        if (row.colour != kInvalidColor) panel.SetColor(row.colour);
        QLabel label(row.caption, &parent);
        label.setFrameStyle(QFrame::Panel | QFrame::Raised);
        label.setLineWidth(1);
        label.setAlignment(Qt::AlignCenter);
        label.setAutoFillBackground(true);
        label.resize(row.size);
        if (row.colour != kInvalidColor) {
            QPalette p = label.palette();
            p.setColor(QPalette::Window,
                       QColor(RedOf(row.colour), GreenOf(row.colour), BlueOf(row.colour)));
            label.setPalette(p);
        }
        const QImage got = panel.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage want = label.grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(got.size(), want.size());
        int wrong = 0;
        for (int y = 0; y < got.height(); ++y) {
            for (int x = 0; x < got.width(); ++x) {
                if (got.pixel(x, y) != want.pixel(x, y) && wrong++ < 5) {
                    ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex
                                  << got.pixel(x, y) << " against " << want.pixel(x, y);
                }
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

// A readout paints itself, but shows what a plain label with its text would.
TEST(ReadoutPaint, SamePixelsAsAQLabel) {
    for (const QString& text : {QStringLiteral("赤 00"), QStringLiteral("緑 AB"),
                                QStringLiteral("青 FF"), QStringLiteral("青 7F")}) {
        SCOPED_TRACE(text.toStdString());
        QWidget parent;
        parent.setFont(DesignFont(kGothic, 19));
        parent.resize(200, 100);
        Readout readout(text, &parent);
        readout.setGeometry(0, 0, 49, 19);
        QLabel label(text, &parent);
        label.setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label.setGeometry(60, 0, 49, 19);
        parent.show();
        const QImage shot = parent.grab().toImage().convertToFormat(QImage::Format_RGB32);
        int wrong = 0;
        for (int y = 0; y < 19; ++y) {
            for (int x = 0; x < 49; ++x) {
                if (shot.pixel(x, y) != shot.pixel(60 + x, y) && wrong++ < 5) {
                    ADD_FAILURE() << "pixel " << x << "," << y;
                }
            }
        }
        EXPECT_EQ(wrong, 0);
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
