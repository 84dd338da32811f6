// The toolkit-free window over a synthetic desktop and recorded controls: the handlers,
// the tick and what each change report names, without a display or a toolkit.
#include "core/window/window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/sample.h"
#include "core/colour_text.h"
#include "core/window/layout.h"
#include "platform/synthetic/synthetic_desktop.h"
#include "tests/support/test_picture.h"

namespace kemro {

void PrintTo(const Point& p, std::ostream* os) {
    *os << "(" << p.x << ", " << p.y << ")";
}

namespace {

// What a front end is asked to do, as it is asked.
struct RecordedControls final : WindowControls {
    void Show(const ChangeReport& report) override { reports.push_back(report); }
    void SetTimer(int intervalMs, bool running) override {
        timer = {intervalMs, running};
        ++timerChanges;
    }
    WindowSize OuterSize() const override { return outer; }
    void SetOuterSize(WindowSize size) override { outer = size; }
    void Close() override { ++closes; }
    void SetClipboardText(std::string_view text) override { clipboard = text; }

    // The reports since the last call, and forgets them.
    std::vector<ChangeReport> Take() { return std::exchange(reports, {}); }

    std::vector<ChangeReport> reports;
    std::pair<int, bool> timer{kInitialInterval, true};
    int timerChanges = 0;
    WindowSize outer = kInitialOuterSize;
    int closes = 0;
    std::string clipboard = "before";
};

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        desktop.SetScreen(kScreen, test::TestPicturePixels(kScreen));
        Open(desktop);
    }
    void Open(Desktop& on) {
        window = std::make_unique<TFkemro>(on, controls);
        window->FormCreate();
        controls.reports.clear();
        controls.timer = {window->Interval(), window->Ticking()};
    }

    // Types the text over the editor's whole text, one character at a time, as a user
    // would: the first key replaces the old text.
    static void Type(SpinModel& editor, const std::string& text) {
        if (text.empty()) {
            editor.SetText("");
            return;
        }
        for (std::size_t n = 1; n <= text.size(); ++n) editor.SetText(text.substr(0, n));
    }
    std::vector<SpinModel*> Extents() {
        return {&window->SEdx1, &window->SEdx2, &window->SEdy1, &window->SEdy2};
    }

    const SamplerState& State() const { return window->State(); }
    Point Centre() const { return {State().CenterX, State().CenterY}; }
    Color IrealPixel(int x, int y) const { return window->Ireal().Pixel(x, y); }
    Color PreviewPixel(int x, int y) const {
        return FromWord(window->Isize()[static_cast<std::size_t>(y * kPreviewSize + x)]);
    }

    // The preview shows a black-bordered white rectangle over columns l..r and rows t..b,
    // a red centre pixel, and white everywhere else.
    void ExpectPreview(int l, int t, int r, int b) {
        int wrong = 0;
        for (int y = 0; y < kPreviewSize; ++y) {
            for (int x = 0; x < kPreviewSize; ++x) {
                const bool in = x >= l && x <= r && y >= t && y <= b;
                const bool border = in && (x == l || x == r || y == t || y == b);
                Color want = border ? kBlack : kWhite;
                if (x == kPreviewCentre && y == kPreviewCentre) want = kRed;
                if (PreviewPixel(x, y) != want && wrong++ < 5) {
                    ADD_FAILURE() << "preview pixel " << x << "," << y;
                }
            }
        }
        EXPECT_EQ(wrong, 0);
    }

    static constexpr ScreenSize kScreen{1024, 768};
    SyntheticDesktop desktop;
    RecordedControls controls;
    std::unique_ptr<TFkemro> window;
};

TEST_F(WindowTest, RightAfterStart) {
    SyntheticDesktop fresh(kScreen);
    RecordedControls shown;
    TFkemro created(fresh, shown);
    EXPECT_TRUE(shown.reports.empty());  // loading the layout runs no handler
    created.FormCreate();
    ASSERT_EQ(shown.reports.size(), 1u);
    EXPECT_TRUE(shown.reports[0].preview);
    EXPECT_FALSE(shown.reports[0].caption);
    EXPECT_FALSE(shown.reports[0].RowsChanged());

    EXPECT_EQ(created.Caption(), CaptionFor(4));
    EXPECT_EQ(created.ReadoutText(0), "赤 00");
    EXPECT_EQ(created.ReadoutText(1), "緑 00");
    EXPECT_EQ(created.ReadoutText(2), "青 00");
    for (int channel = 0; channel < 3; ++channel) EXPECT_EQ(created.ReadoutValue(channel), -1);
    for (int i = 0; i < kPanelCount; ++i) EXPECT_EQ(created.SwatchColour(i), kInvalidColor) << i;
    EXPECT_FALSE(created.IrealShown());
    EXPECT_EQ(created.Averages(), nullptr);
    EXPECT_EQ(fresh.Copies(), 0);
    EXPECT_EQ(created.State().CenterX, 160);
    EXPECT_EQ(created.State().CenterY, 120);
    EXPECT_FALSE(created.State().Dragging);
    for (int i = 0; i < kPanelCount; ++i) {
        EXPECT_EQ(created.State().BoxX1[i], 10);
        EXPECT_EQ(created.State().BoxY2[i], 10);
    }
    EXPECT_EQ(created.SelectedPanel(), 4);
    EXPECT_EQ(created.Interval(), 100);
    EXPECT_TRUE(created.Ticking());
    EXPECT_EQ(shown.timerChanges, 0);
    ExpectPreview(11, 11, 31, 31);  // the fixture's window, created the same way
}

// The layout's editors are the window's: their bounds, lengths and initial values.
TEST_F(WindowTest, EditorsHaveTheLayoutsBounds) {
    struct Row {
        const char* name;
        const SpinModel* editor;
        int min, max, length;
        const char* text;
    };
    const Row rows[] = {
        {"SEdx1", &window->SEdx1, 0, 20, 2, "10"},
        {"SEdx2", &window->SEdx2, 0, 20, 2, "10"},
        {"SEdy1", &window->SEdy1, 0, 20, 2, "10"},
        {"SEdy2", &window->SEdy2, 0, 20, 2, "10"},
        {"SEdpanel", &window->SEdpanel, 0, 8, 1, "4"},
        {"SEinterval", &window->SEinterval, 1, 1000, 0, "100"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.editor->MinValue(), row.min);
        EXPECT_EQ(row.editor->MaxValue(), row.max);
        EXPECT_EQ(row.editor->MaxLength(), row.length);
        EXPECT_EQ(row.editor->Text(), row.text);
        const ControlLayout* layout = ControlNamed(row.name);
        ASSERT_NE(layout, nullptr);
        EXPECT_EQ(layout->kind, ControlKind::kSpinEdit);
    }
}

TEST_F(WindowTest, TickCopiesTheScreenAndReportsTheAverages) {
    window->Timer1Timer();
    ASSERT_EQ(desktop.Copies(), 1);
    EXPECT_EQ(desktop.LastCopyOrigin(), (Point{0, 0}));
    EXPECT_TRUE(window->IrealShown());
    const SamplerState& s = State();
    for (int i = 0; i < kPanelCount; ++i) {
        const int x = s.PointX[i], y = s.PointY[i];
        const PanelResult want = test::TestPictureAverage(x - 10, y - 10, x + 10, y + 10, kScreen);
        EXPECT_EQ(window->SwatchColour(i), SwatchColor(want.R, want.G, want.B)) << i;
    }
    const PanelResult centre = test::TestPictureAverage(150, 110, 170, 130, kScreen);
    EXPECT_EQ(window->ReadoutText(0), ReadoutText(kRedPrefix, centre.R));
    EXPECT_EQ(window->ReadoutText(1), ReadoutText(kGreenPrefix, centre.G));
    EXPECT_EQ(window->ReadoutText(2), ReadoutText(kBluePrefix, centre.B));
    EXPECT_EQ(window->ReadoutValue(0), centre.R);

    // The first picture is all new; every swatch and readout changed.
    const std::vector<ChangeReport> reports = controls.Take();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].allRows);
    EXPECT_EQ(reports[0].firstRow, 0);
    EXPECT_EQ(reports[0].lastRow, kCaptureHeight - 1);
    EXPECT_EQ(reports[0].readouts, (std::array<bool, 3>{true, true, true}));
    for (int i = 0; i < kPanelCount; ++i) EXPECT_TRUE(reports[0].swatches[i]) << i;
    EXPECT_FALSE(reports[0].preview);
    EXPECT_EQ(reports[0].problem, ChangeReport::Problem::kNone);

    // Ireal's pixels are the screen pixel for pixel, with the nine outlines on the boxes'
    // borders.
    int wrong = 0;
    for (int y = 0; y < kCaptureHeight; ++y) {
        for (int x = 0; x < kCaptureWidth; ++x) {
            const Color want = test::TestPictureWithStartOutlines(s, x, y);
            if (IrealPixel(x, y) != want && wrong++ < 5) ADD_FAILURE() << x << "," << y;
        }
    }
    EXPECT_EQ(wrong, 0);
}

// A tick that finds the same picture reports nothing; a picture changed in a few rows
// reports those rows, and only the readouts and swatches whose boxes they reach.
TEST_F(WindowTest, ReportNamesOnlyWhatChanged) {
    window->Timer1Timer();
    controls.Take();
    window->Timer1Timer();
    EXPECT_TRUE(controls.Take().empty());

    // Rows 12..14, columns 150..160: inside panel 1's box (150..170 × 10..30) alone.
    desktop.FillRect({150, 12, 161, 15}, SwatchColor(1, 2, 3));
    window->Timer1Timer();
    std::vector<ChangeReport> reports = controls.Take();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_FALSE(reports[0].allRows);
    EXPECT_EQ(reports[0].firstRow, 12);
    EXPECT_EQ(reports[0].lastRow, 14);
    EXPECT_EQ(reports[0].readouts, (std::array<bool, 3>{}));  // panel 4's box is not reached
    for (int i = 0; i < kPanelCount; ++i) EXPECT_EQ(reports[0].swatches[i], i == 1) << i;

    // Outside every box: the rows, and nothing else.
    desktop.FillRect({60, 60, 70, 62}, SwatchColor(9, 9, 9));
    window->Timer1Timer();
    reports = controls.Take();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].firstRow, 60);
    EXPECT_EQ(reports[0].lastRow, 61);
    EXPECT_EQ(reports[0].swatches, (std::array<bool, kPanelCount>{}));

    // The picture's first and last rows, alone or together with the rows between unchanged.
    const int bottom = kCaptureHeight - 1;
    int shade = 40;
    for (const auto& [top, end] : {std::pair{0, 0}, {bottom, bottom}, {0, bottom}}) {
        ++shade;
        desktop.FillRect({60, top, 70, top + 1}, SwatchColor(shade, 0, 0));
        desktop.FillRect({60, end, 70, end + 1}, SwatchColor(shade, 0, 0));
        window->Timer1Timer();
        reports = controls.Take();
        ASSERT_EQ(reports.size(), 1u) << top << ".." << end;
        EXPECT_EQ(reports[0].firstRow, top);
        EXPECT_EQ(reports[0].lastRow, end);
    }

    // New boxes move the outlines: the whole picture, at the next tick.
    Type(window->SEdx1, "3");
    reports = controls.Take();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].preview);
    EXPECT_FALSE(reports[0].RowsChanged());
    window->Timer1Timer();
    reports = controls.Take();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].allRows);
}

TEST_F(WindowTest, TrackingFollowsTheLeftButtonWhileArmed) {
    desktop.SetButton(false);
    window->FormMouseDown();
    EXPECT_TRUE(State().Dragging);
    desktop.SetButton(true);
    desktop.SetCursor({700, 500});
    window->Timer1Timer();
    EXPECT_EQ(Centre(), (Point{700, 500}));
    EXPECT_EQ(desktop.LastCopyOrigin(), (Point{540, 380}));
    desktop.SetCursor({1020, 2});
    window->Timer1Timer();
    EXPECT_EQ(Centre(), (Point{864, 120}));
    // Released: disarmed, and the centre stays.
    desktop.SetButton(false);
    window->Timer1Timer();
    EXPECT_FALSE(State().Dragging);
    // A later press elsewhere on the screen does not move it.
    desktop.SetButton(true);
    desktop.SetCursor({300, 300});
    window->Timer1Timer();
    EXPECT_EQ(Centre(), (Point{864, 120}));
}

// A press of another button arms tracking as well; the first tick that finds the left
// button up disarms it.
TEST_F(WindowTest, PressWithoutTheLeftButtonNeverMovesTheCentre) {
    window->FormMouseDown();
    desktop.SetCursor({700, 500});
    window->Timer1Timer();  // left button up: disarms
    EXPECT_FALSE(State().Dragging);
    desktop.SetButton(true);
    window->Timer1Timer();
    EXPECT_EQ(Centre(), (Point{160, 120}));
}

TEST_F(WindowTest, ShortClickBetweenTicksMovesOnce) {
    window->FormMouseDown();
    desktop.SetCursor({400, 300});
    desktop.Click();  // pressed and released before the poll
    window->Timer1Timer();
    EXPECT_EQ(Centre(), (Point{400, 300}));
    EXPECT_TRUE(State().Dragging);
    desktop.SetCursor({600, 600});
    window->Timer1Timer();
    EXPECT_FALSE(State().Dragging);
    EXPECT_EQ(State().CenterX, 400);
}

TEST_F(WindowTest, SmallScreenCopiesBlackBesideIt) {
    desktop.SetScreen({300, 200}, test::TestPicturePixels({300, 200}));
    window->FormMouseDown();
    desktop.SetButton(true);
    desktop.SetCursor({10, 10});
    window->Timer1Timer();
    EXPECT_EQ(Centre(), (Point{140, 80}));
    EXPECT_EQ(desktop.LastCopyOrigin(), (Point{-20, -40}));
    EXPECT_EQ(IrealPixel(0, 0), kBlack);
    EXPECT_EQ(IrealPixel(20 + 5, 40 + 5), test::TestPictureColor(5, 5));
}

// A poll the desktop could not answer moves nothing and keeps tracking as it is.
TEST_F(WindowTest, UnansweredPollMovesNothingAndKeepsTracking) {
    window->FormMouseDown();
    desktop.SetButton(true);
    desktop.SetCursor({700, 500});
    window->Timer1Timer();
    ASSERT_EQ(State().CenterX, 700);
    desktop.FailPolls(true);
    desktop.SetCursor({0, 0});
    window->Timer1Timer();
    EXPECT_EQ(Centre(), (Point{700, 500}));
    EXPECT_TRUE(State().Dragging);
    EXPECT_EQ(desktop.LastCopyOrigin(), (Point{540, 380}));
    desktop.FailPolls(false);
    desktop.SetCursor({600, 400});
    window->Timer1Timer();
    EXPECT_EQ(State().CenterX, 600);
}

// Where the desktop knows only how far the pointer moved since the press on the copy,
// tracking starts from the centre at the press.
TEST_F(WindowTest, RelativeMotionTracksFromTheCentreAtThePress) {
    struct RelativeDesktop final : Desktop {
        SyntheticDesktop inner;
        Point motion;
        std::optional<PointerState> PollPointer() override {
            return PointerState{true, std::nullopt, motion};
        }
        void WindowPointer(const WindowPointerEvent&) override {}
        CopyResult CopyRect(int left, int top, Capture& into) override {
            return inner.CopyRect(left, top, into);
        }
        ScreenSize ReadScreenSize() override { return {1024, 768}; }
    } relative;
    Open(relative);
    relative.motion = {30, -20};
    window->Timer1Timer();  // not armed: nothing moves
    EXPECT_EQ(State().CenterX, 160);
    window->FormMouseDown();
    window->Timer1Timer();
    EXPECT_EQ(Centre(), (Point{190, 120}));  // 100 clamps to 120
    relative.motion = {500, 300};
    window->Timer1Timer();
    EXPECT_EQ(Centre(), (Point{660, 420}));
}

TEST_F(WindowTest, IrealsPointerEventsReachTheDesktop) {
    WindowPointerEvent press;
    press.type = PointerEventType::kPress;
    press.local = {157, 26};
    press.buttons = kLeftButton;
    window->IrealPointer(press);
    ASSERT_EQ(desktop.WindowEvents().size(), 1u);
    EXPECT_EQ(desktop.WindowEvents()[0].local, (Point{157, 26}));
    EXPECT_FALSE(State().Dragging);  // arming is FormMouseDown's, which the front end calls
}

TEST_F(WindowTest, IntervalEditorAppliesEveryTypedValue) {
    Type(window->SEinterval, "");
    EXPECT_EQ(window->Interval(), 100);  // an empty text keeps the interval
    EXPECT_EQ(controls.timerChanges, 0);
    std::vector<int> applied;
    for (const std::string text : {"2", "25", "250"}) {
        window->SEinterval.SetText(text);
        applied.push_back(controls.timer.first);
    }
    EXPECT_EQ(applied, (std::vector<int>{2, 25, 250}));
    EXPECT_EQ(controls.timer, (std::pair<int, bool>{250, true}));
    EXPECT_TRUE(window->Ticking());

    Type(window->SEinterval, "0");
    EXPECT_EQ(window->Interval(), 0);
    EXPECT_EQ(controls.timer, (std::pair<int, bool>{0, false}));
    EXPECT_FALSE(window->Ticking());
    // "-" reads as the minimum, 1, and ticks; "-5" stops them.
    Type(window->SEinterval, "-5");
    EXPECT_EQ(window->Interval(), -5);
    EXPECT_EQ(controls.timer, (std::pair<int, bool>{-5, false}));
    EXPECT_FALSE(window->Ticking());
    // From one stopped interval to another the timer is not touched.
    const int stopped = controls.timerChanges;
    window->SEinterval.SetText("0");
    EXPECT_EQ(window->Interval(), 0);
    EXPECT_EQ(controls.timerChanges, stopped);
    // Leaving the editor clamps the text to 1, and that restarts the ticks.
    window->SEinterval.LoseFocus();
    EXPECT_EQ(window->SEinterval.Text(), "1");
    EXPECT_EQ(controls.timer, (std::pair<int, bool>{1, true}));
    EXPECT_TRUE(window->Ticking());
}

TEST_F(WindowTest, ExtentEditorsRedrawThePreviewAndStoreTheSelectedBox) {
    Type(window->SEdx1, "3");
    Type(window->SEdx2, "4");
    Type(window->SEdy1, "5");
    Type(window->SEdy2, "6");
    ExpectPreview(21 - 3, 21 - 5, 21 + 4, 21 + 6);
    const std::vector<ChangeReport> reports = controls.Take();
    ASSERT_EQ(reports.size(), 4u);
    for (const ChangeReport& r : reports) {
        EXPECT_TRUE(r.preview);
        EXPECT_FALSE(r.caption);
    }
    EXPECT_EQ(State().BoxX1[4], 3);
    EXPECT_EQ(State().BoxX2[4], 4);
    EXPECT_EQ(State().BoxY1[4], 5);
    EXPECT_EQ(State().BoxY2[4], 6);
    EXPECT_EQ(State().BoxX1[0], 10);

    for (SpinModel* e : Extents()) Type(*e, "0");
    ExpectPreview(21, 21, 21, 21);  // the 1 × 1 rectangle lies under the red dot
    for (SpinModel* e : Extents()) Type(*e, "20");
    ExpectPreview(1, 1, 41, 41);
}

TEST_F(WindowTest, TypedExtentsOutOfBoundsAreUsedClamped) {
    Type(window->SEdx1, "35");
    EXPECT_EQ(window->SEdx1.Text(), "35");
    EXPECT_EQ(State().BoxX1[4], 20);
    Type(window->SEdy2, "-5");
    EXPECT_EQ(State().BoxY2[4], 0);
    ExpectPreview(1, 11, 31, 21);
    window->SEdy2.LoseFocus();
    EXPECT_EQ(window->SEdy2.Text(), "0");
    // Every box stays at least one pixel each way, so nothing divides by zero.
    window->Timer1Timer();
    for (int i = 0; i < kPanelCount; ++i) {
        EXPECT_GE(State().BoxX1[i] + State().BoxX2[i] + 1, 1);
        EXPECT_GE(State().BoxY1[i] + State().BoxY2[i] + 1, 1);
    }
}

TEST_F(WindowTest, TypedPanelNineSelectsTheLastPanel) {
    Type(window->SEdpanel, "9");
    EXPECT_EQ(window->SEdpanel.Text(), "9");
    EXPECT_EQ(window->Caption(), CaptionFor(8));
    EXPECT_EQ(window->SelectedPanel(), 8);
    window->Timer1Timer();  // reads the selector: must stay inside the panel table
    window->SEdpanel.LoseFocus();
    EXPECT_EQ(window->SEdpanel.Text(), "8");
    EXPECT_EQ(window->Caption(), CaptionFor(8));
}

TEST_F(WindowTest, SelectingAPanelGivesItTheEditorsExtents) {
    Type(window->SEdx1, "3");
    controls.Take();
    window->Pcolor3MouseDown();  // panel 2
    EXPECT_EQ(window->SEdpanel.Text(), "2");
    EXPECT_EQ(window->Caption(), CaptionFor(2));
    std::vector<ChangeReport> reports = controls.Take();
    ASSERT_FALSE(reports.empty());
    EXPECT_TRUE(
        std::any_of(reports.begin(), reports.end(), [](const auto& r) { return r.caption; }));
    EXPECT_EQ(State().BoxX1[2], 3);
    EXPECT_EQ(State().BoxX1[4], 3);  // the panel left keeps its box
    EXPECT_EQ(State().BoxX1[7], 10);

    // The menu selects too; the newly selected panel's old, larger box is erased first.
    Type(window->SEdx1, "1");
    Type(window->SEdy1, "1");
    window->Np7Click();
    EXPECT_EQ(window->Caption(), CaptionFor(7));
    EXPECT_EQ(State().BoxX1[7], 1);
    ExpectPreview(20, 20, 31, 31);

    // The selected panel chosen again, by swatch or menu, and the selector's step at its
    // bound, change nothing: no store, no preview, no caption.
    controls.Take();
    window->Np7Click();
    window->Pcolor8MouseDown();
    EXPECT_TRUE(controls.Take().empty());
    Type(window->SEdpanel, "8");
    EXPECT_EQ(controls.Take().size(), 2u);  // the preview, then the caption
    window->SEdpanel.Step(+1);
    EXPECT_TRUE(controls.Take().empty());
    EXPECT_EQ(window->Caption(), CaptionFor(8));
}

// Every selection handler selects its own panel, whichever was selected before.
TEST_F(WindowTest, EachSwatchAndMenuItemSelectsItsPanel) {
    using Handler = void (TFkemro::*)();
    const Handler swatches[] = {
        &TFkemro::Pcolor1MouseDown, &TFkemro::Pcolor2MouseDown, &TFkemro::Pcolor3MouseDown,
        &TFkemro::Pcolor4MouseDown, &TFkemro::Pcolor5MouseDown, &TFkemro::Pcolor6MouseDown,
        &TFkemro::Pcolor7MouseDown, &TFkemro::Pcolor8MouseDown, &TFkemro::Pcolor9MouseDown};
    const Handler items[] = {&TFkemro::Np0Click, &TFkemro::Np1Click, &TFkemro::Np2Click,
                             &TFkemro::Np3Click, &TFkemro::Np4Click, &TFkemro::Np5Click,
                             &TFkemro::Np6Click, &TFkemro::Np7Click, &TFkemro::Np8Click};
    for (int panel = 0; panel < kPanelCount; ++panel) {
        SCOPED_TRACE(panel);
        for (const Handler handler : {swatches[panel], items[panel]}) {
            window->SEdpanel.SetValue(panel == 0 ? 8 : 0);
            (window.get()->*handler)();
            EXPECT_EQ(window->SelectedPanel(), panel);
            EXPECT_EQ(window->Caption(), CaptionFor(panel));
        }
    }
}

TEST_F(WindowTest, NudgesMoveOnePixelWithinTheBounds) {
    window->BleftClick();
    window->BupClick();
    EXPECT_EQ(Centre(), (Point{160, 120}));
    window->BrightClick();
    window->BdownClick();
    window->BdownClick();
    EXPECT_EQ(Centre(), (Point{161, 122}));
    window->Timer1Timer();
    EXPECT_EQ(desktop.LastCopyOrigin(), (Point{1, 2}));
    // At the right bound the button changes nothing.
    window->FormMouseDown();
    desktop.SetButton(true);
    desktop.SetCursor({5000, 5000});
    window->Timer1Timer();
    window->BrightClick();
    window->BdownClick();
    EXPECT_EQ(Centre(), (Point{864, 648}));
    // A nudge while tracking is overridden by the next tick.
    desktop.SetCursor({500, 400});
    window->BleftClick();
    window->Timer1Timer();
    EXPECT_EQ(State().CenterX, 500);
    // The screen shrank: ClampCenter keeps the centre on it as it is now.
    desktop.SetScreen({640, 480}, test::TestPicturePixels({640, 480}));
    window->ClampCenter();
    EXPECT_EQ(Centre(), (Point{480, 360}));
}

TEST_F(WindowTest, SizeButtonSwitchesBetweenFullAndNarrow) {
    window->BgamenClick();
    EXPECT_EQ(controls.outer, (WindowSize{162, 332}));
    window->BgamenClick();
    EXPECT_EQ(controls.outer, (WindowSize{487, 293}));
    controls.outer = {500, 300};  // as if the user had resized it
    window->BgamenClick();
    EXPECT_EQ(controls.outer, (WindowSize{149, 325}));
}

TEST_F(WindowTest, EndItemClosesTheWindow) {
    window->NendClick();
    EXPECT_EQ(controls.closes, 1);
}

class WindowClipboardTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        window->Timer1Timer();  // the pattern: nine different averages
    }
    PanelResult Average(int panel) const { return (*window->Averages())[panel]; }
};

TEST_F(WindowClipboardTest, BothKeysCopyInTheFormOfTheRun) {
    EXPECT_EQ(window->CurrentColourForm(), ColourForm::kHex);
    window->CopyColour();
    // The default is the readouts' #RRGGBB.
    EXPECT_EQ(controls.clipboard, "#" + window->ReadoutText(0).substr(kRedPrefix.size()) +
                                      window->ReadoutText(1).substr(kGreenPrefix.size()) +
                                      window->ReadoutText(2).substr(kBluePrefix.size()));
    for (const ColourForm form : kColourForms) {
        SCOPED_TRACE(std::string(FormName(form)));
        window->SetColourForm(form);
        window->CopyColour();
        EXPECT_EQ(controls.clipboard, ColourText(Average(4), form));
        window->CopyAllColours();
        EXPECT_EQ(controls.clipboard, AllColoursText(*window->Averages(), form));
        EXPECT_EQ(controls.clipboard.substr(0, controls.clipboard.find('\n')),
                  "0 " + ColourText(Average(0), form));
    }
    // The selected panel is the one copied, and the averages are the swatches'.
    window->Np2Click();
    window->Timer1Timer();
    window->SetColourForm(ColourForm::kHex);
    window->CopyColour();
    const Color swatch = window->SwatchColour(2);
    EXPECT_EQ(controls.clipboard,
              ColourText({RedOf(swatch), GreenOf(swatch), BlueOf(swatch)}, ColourForm::kHex));
}

// kemro --sample with --format and --extent prints what Ctrl+Shift+C copies for the same
// screen, boxes and centre.
TEST_F(WindowClipboardTest, AllColoursAreWhatSampleOncePrints) {
    Type(window->SEdx1, "0");
    Type(window->SEdx2, "20");
    Type(window->SEdy1, "3");
    Type(window->SEdy2, "17");
    for (int panel = 0; panel < kPanelCount; ++panel) window->NpClick(panel);
    window->BrightClick();
    window->BdownClick();
    window->Timer1Timer();
    window->SetColourForm(ColourForm::kHsl);
    window->CopyAllColours();
    ASSERT_EQ(Centre(), (Point{161, 121}));
    const SampleOutcome sampled =
        SampleOnce(desktop, {Centre(), {0, 20, 3, 17}, ColourForm::kHsl}, [] {});
    EXPECT_EQ(sampled.error, "");
    EXPECT_EQ(controls.clipboard, sampled.lines);
}

// The swatch menu lists the panel's average in every form as it opens; the item chosen is
// copied as it read then, though ticks came between, and becomes the keys' form.
TEST_F(WindowClipboardTest, ColourMenuListsEveryFormAndItsChoiceBecomesTheKeys) {
    for (const int panel : {2, 4, 6}) {
        SCOPED_TRACE(panel);
        const std::vector<std::string> items = window->ColourMenuItems(panel);
        ASSERT_EQ(items.size(), kColourForms.size());
        for (std::size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i], ColourText(Average(panel), kColourForms[i]));
            EXPECT_EQ(items[i].find('&'), std::string::npos);
        }
    }
    EXPECT_EQ(window->SelectedPanel(), 4);  // listing selects nothing
    const std::vector<std::string> items = window->ColourMenuItems(7);
    desktop.FillScreen(kWhite);
    window->Timer1Timer();  // the ticks go on under the menu
    window->ColourMenuClick(3);
    EXPECT_EQ(controls.clipboard, items[3]);
    EXPECT_EQ(window->CurrentColourForm(), kColourForms[3]);
    window->CopyColour();
    EXPECT_EQ(controls.clipboard, ColourText(Average(4), kColourForms[3]));
    // An item the menu did not have copies nothing.
    controls.clipboard = "kept";
    window->ColourMenuClick(9);
    window->ColourMenuClick(-1);
    EXPECT_EQ(controls.clipboard, "kept");
    EXPECT_TRUE(window->ColourMenuItems(9).empty());
}

// Before the first picture (the portal's dialog still asking, say) there is no average:
// #000000 would be a colour never sampled, so nothing is copied or listed until then.
TEST_F(WindowTest, NothingIsCopiedOrListedBeforeTheFirstPicture) {
    for (int tick = 0; tick < 2; ++tick) {
        SCOPED_TRACE(tick == 0 ? "at start" : "after a tick with no picture yet");
        window->CopyColour();
        window->CopyAllColours();
        EXPECT_EQ(controls.clipboard, "before");
        EXPECT_TRUE(window->ColourMenuItems(3).empty());
        desktop.AnswerNextCopy({CopyStatus::kNotReady, {}});
        window->Timer1Timer();
    }
    desktop.FillScreen(SwatchColor(0x12, 0x34, 0x56));
    window->Timer1Timer();
    window->CopyColour();
    EXPECT_EQ(controls.clipboard, "#123456");
}

TEST_F(WindowTest, FailedCopyKeepsThePictureAndIsToldOnce) {
    desktop.FillScreen(SwatchColor(0x10, 0x20, 0x30));
    window->Timer1Timer();
    controls.Take();
    desktop.FillScreen(kWhite);
    desktop.FailNextCopy("BadAlloc");
    window->Timer1Timer();
    desktop.FailNextCopy("BadAlloc");
    window->Timer1Timer();
    std::vector<ChangeReport> reports = controls.Take();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].problem, ChangeReport::Problem::kCopyFailed);
    EXPECT_EQ(reports[0].why, "BadAlloc");
    EXPECT_FALSE(reports[0].RowsChanged());
    EXPECT_EQ(window->ReadoutText(0), "赤 10");
    EXPECT_EQ(IrealPixel(160, 120), SwatchColor(0x10, 0x20, 0x30));
    EXPECT_TRUE(window->Ticking());
    window->Timer1Timer();  // tried again, and it works
    EXPECT_EQ(window->ReadoutText(0), "赤 FF");
    desktop.FailNextCopy("again");
    window->Timer1Timer();
    reports = controls.Take();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1].problem, ChangeReport::Problem::kCopyFailed);
}

// Not ready keeps what is shown; refused and a lost display stop the ticks for good, and
// say why once.
TEST_F(WindowTest, NotReadyKeepsWhatIsShownAndRefusedOrLostStops) {
    desktop.AnswerNextCopy({CopyStatus::kNotReady, {}});
    window->Timer1Timer();
    EXPECT_FALSE(window->IrealShown());
    EXPECT_EQ(window->ReadoutText(0), "赤 00");
    EXPECT_TRUE(window->Ticking());
    EXPECT_TRUE(controls.Take().empty());

    struct Row {
        const char* name;
        CopyResult answer;
        ChangeReport::Problem problem;
    };
    const Row rows[] = {
        {"refused",
         {CopyStatus::kRefused, "the compositor refused the screen copy"},
         ChangeReport::Problem::kCaptureRefused},
        {"display lost",
         {CopyStatus::kDisplayLost, "the X server went away"},
         ChangeReport::Problem::kDisplayLost},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Open(desktop);
        desktop.AnswerNextCopy(row.answer);
        window->Timer1Timer();
        const std::vector<ChangeReport> reports = controls.Take();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].problem, row.problem);
        EXPECT_EQ(reports[0].why, row.answer.why);
        EXPECT_FALSE(window->Ticking());
        EXPECT_EQ(controls.timer.second, false);
        // Stopped for good: no later tick copies, and a new interval starts nothing.
        const int copies = desktop.Copies();
        window->Timer1Timer();
        EXPECT_EQ(desktop.Copies(), copies);
        Type(window->SEinterval, "50");
        EXPECT_FALSE(window->Ticking());
        EXPECT_EQ(controls.timer.second, false);
        EXPECT_TRUE(controls.Take().empty());
    }
}

// An unchanged picture with unchanged boxes costs nothing; with boxes changed it is
// averaged again from the clean copy, not from the outlines the last pass drew.
TEST_F(WindowTest, UnchangedPictureIsAveragedAgainOnlyWhenTheBoxesChanged) {
    desktop.FillScreen(kWhite);
    window->Timer1Timer();
    ASSERT_EQ(window->ReadoutText(0), "赤 FF");
    controls.Take();
    desktop.AnswerNextCopy({CopyStatus::kUnchanged, {}});
    window->Timer1Timer();
    EXPECT_TRUE(controls.Take().empty());

    // Panel 4's box becomes row 120, columns 150..160: column 150 is on the outline the
    // last pass drew, so only the clean white copy still averages FF (with the outline
    // read it would be E7).
    Type(window->SEdx2, "0");
    Type(window->SEdy1, "0");
    Type(window->SEdy2, "0");
    controls.Take();
    desktop.AnswerNextCopy({CopyStatus::kUnchanged, {}});
    window->Timer1Timer();
    EXPECT_EQ(window->ReadoutText(0), "赤 FF");
    const std::vector<ChangeReport> reports = controls.Take();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].allRows);
    EXPECT_EQ(IrealPixel(160, 120), kBlack);  // the new outline is drawn
}

// However the picture, the boxes and the selection change from tick to tick, Ireal's
// pixels are the copy of the screen with the outlines of the boxes as they are now, and
// every row that differs from the last report's picture is named in this one.
TEST_F(WindowTest, CopyIsAlwaysTheScreenWithTodaysOutlinesAndTheReportNamesItsChanges) {
    std::uint32_t seed = 99;
    const auto Next = [&seed](int n) {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(n));
    };
    Capture shown;  // what a front end painting only the reported rows would show
    for (int tick = 0; tick < 300; ++tick) {
        SCOPED_TRACE("tick " + std::to_string(tick));
        const int change = Next(4);
        const bool screenChanged = change == 0;
        switch (change) {
            case 0:
                desktop.FillRect({Next(300), Next(240), 330 + Next(200), 250 + Next(200)},
                                 SwatchColor(Next(256), Next(256), Next(256)));
                break;
            case 1:
                Type(*Extents()[static_cast<std::size_t>(Next(4))], std::to_string(Next(21)));
                break;
            case 2:
                window->NpClick(Next(9));
                break;
            default:
                break;  // nothing changes
        }
        // Where the screen did not change since the last copy, a desktop may say so instead
        // of copying: the window must then keep its pixels, or move only the outlines.
        if (tick > 0 && !screenChanged && Next(2) == 0) {
            desktop.AnswerNextCopy({CopyStatus::kUnchanged, {}});
        }
        window->Timer1Timer();
        for (const ChangeReport& r : controls.Take()) {
            for (int y = r.firstRow; y <= r.lastRow; ++y) {
                std::memcpy(shown.Row(y), window->Ireal().Row(y), kCaptureWidth * 4);
            }
        }
        Capture want;
        ASSERT_EQ(
            desktop.CopyRect(State().CenterX - kHalfWidth, State().CenterY - kHalfHeight, want)
                .status,
            CopyStatus::kOk);
        SampleBoxes(want, State());
        ASSERT_TRUE(window->Ireal() == want);
        ASSERT_TRUE(shown == want);
    }
}

// The window tells the desktop where its next copy will be: after a tick, the rectangle it
// copied; during its drag, after each of Ireal's pointer events, the rectangle around where
// the event puts the pointer, clamped as the tick will clamp it. Where the desktop's poll
// then agrees with the event, the hint is the copy.
TEST_F(WindowTest, TheNextCopyIsTold) {
    window->Timer1Timer();
    EXPECT_EQ(desktop.ExpectedCopy(), desktop.LastCopyOrigin());

    // The screen the desktop copies lies (300, 200) off the toolkit's global positions.
    const Point offset{300, 200};
    const auto Event = [](PointerEventType type, Point global, unsigned buttons) {
        WindowPointerEvent e;
        e.type = type;
        e.local = global;
        e.buttons = buttons;
        e.global = global;
        return e;
    };
    const Point pressedAt{500, 400};
    desktop.SetButton(true);
    window->IrealPointer(Event(PointerEventType::kPress, pressedAt, kLeftButton));
    window->FormMouseDown();
    desktop.SetCursor({pressedAt.x + offset.x, pressedAt.y + offset.y});
    window->Timer1Timer();
    ASSERT_TRUE(State().Dragging);

    const struct {
        const char* name;
        Point global;
    } moves[] = {{"a small move", {540, 430}},
                 {"beyond the screen's bottom-right", {2500, 1900}},
                 {"beyond its top-left", {-900, -700}},
                 {"back inside", {620, 490}}};
    for (const auto& move : moves) {
        SCOPED_TRACE(move.name);
        window->IrealPointer(Event(PointerEventType::kMove, move.global, kLeftButton));
        SamplerState want = State();
        const Point at{move.global.x + offset.x, move.global.y + offset.y};
        Track(want, at.x, at.y, kScreen);
        const Point hinted{want.CenterX - kHalfWidth, want.CenterY - kHalfHeight};
        EXPECT_EQ(desktop.ExpectedCopy(), hinted);
        desktop.SetCursor(at);
        window->Timer1Timer();
        EXPECT_EQ(desktop.LastCopyOrigin(), hinted);
    }
    desktop.SetButton(false);
    window->IrealPointer(Event(PointerEventType::kRelease, {620, 490}, 0));
    window->Timer1Timer();
    EXPECT_EQ(desktop.ExpectedCopy(), desktop.LastCopyOrigin());
}

// A copy on its way (kPending) holds nothing new: the picture shown stays, a change of
// panel is read from it (not from the screen as it is now), nothing is told, and a failure
// after it is still told once.
TEST_F(WindowTest, PendingKeepsThePictureShown) {
    desktop.FillScreen(kWhite);
    desktop.FillRect({0, 0, 1024, 100}, kRed);  // panels 0 to 2 red, 4 white
    window->Timer1Timer();
    ASSERT_EQ(window->ReadoutText(1), "緑 FF");
    desktop.FailNextCopy("BadAlloc");
    window->Timer1Timer();
    const auto Failures = [&] {
        int n = 0;
        for (const ChangeReport& r : controls.Take()) {
            n += r.problem == ChangeReport::Problem::kCopyFailed;
        }
        return n;
    };
    ASSERT_EQ(Failures(), 1);

    desktop.FillScreen(kBlack);
    window->Np0Click();
    for (int tick = 0; tick < 3; ++tick) {
        desktop.AnswerNextCopy({CopyStatus::kPending, {}});
        window->Timer1Timer();
    }
    EXPECT_EQ(window->ReadoutText(0), "赤 FF");
    EXPECT_EQ(window->ReadoutText(1), "緑 00");
    EXPECT_EQ(IrealPixel(5, 5), kRed);
    desktop.FailNextCopy("BadAlloc");
    window->Timer1Timer();
    EXPECT_EQ(Failures(), 0);
    EXPECT_TRUE(window->Ticking());
    window->Timer1Timer();
    EXPECT_EQ(window->ReadoutText(0), "赤 00");
}

}  // namespace
}  // namespace kemro
