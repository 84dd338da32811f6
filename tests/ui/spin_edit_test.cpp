// SpinEdit, the Qt view of the editor model, driven through real key, mouse, wheel and focus
// events on Qt's offscreen platform; the model's rules alone are tested without a toolkit
// (tests/window/spin_model_test.cpp).

#include "ui/spin_edit.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/spin_cases.h"

namespace {

using kemro::test::kExtent;
using kemro::test::kInterval;
using kemro::test::kPanel;

constexpr int kIntMax = std::numeric_limits<int>::max();
constexpr int kIntMin = std::numeric_limits<int>::min();

// A value the accessibility interface reports, as an int; nullopt when it is no number
// (Qt's own interface reports an invalid QVariant for an editor without a "value").
std::optional<int> IntOf(const QVariant& value) {
    // toInt returns 0 for a failed conversion as well as for a real zero, so ok alone tells them
    // apart. Without it an invalid QVariant would pass for kExtent's minimum of 0.
    bool ok = false;
    const int v = value.toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

// Opens up what the style sees, to find the spin buttons and how they are drawn.
class ProbedSpinEdit : public SpinEdit {
public:
    using SpinEdit::SpinEdit;
    using SpinEdit::stepEnabled;

    // initStyleOption is protected, hence the subclass. It fills the option from the widget's
    // current state, so the result shows what the style would draw at the moment of the call.
    QStyleOptionSpinBox StyleOption() const {
        QStyleOptionSpinBox option;
        initStyleOption(&option);
        return option;
    }
    // Asks the style where it puts the button instead of assuming a place, so the clicks land
    // under whatever style is in use. The point is in the editor's own coordinates; ClickButton
    // maps it to the window.
    QPoint ButtonCentre(QStyle::SubControl button) const {
        const QStyleOptionSpinBox option = StyleOption();
        return style()->subControlRect(QStyle::CC_SpinBox, &option, button, this).center();
    }
};

// A shown, active window with the editor and a second field to take the focus away.
struct Window {
    explicit Window(const SpinEdit::Setup& setup)
        : edit(new ProbedSpinEdit(setup, &top)), elsewhere(new QLineEdit(&top)) {
        // The two fields must not overlap: the editor covers y 0 to 30 and the other field starts
        // at 40, so a click on a spin button cannot reach the wrong widget.
        edit->setGeometry(0, 0, 80, 30);
        elsewhere->setGeometry(0, 40, 80, 30);
        top.show();
        top.activateWindow();
        // Focus events need an active window, so the wait comes before a test touches the focus.
        // It is EXPECT because the ASSERT macros return from the function, which a constructor
        // does not allow; on failure the test goes on.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&top));
    }
    // Declared first so that it is constructed before the two children take it as their parent. It
    // also owns them: destroying top deletes both, and the raw pointers below must not be deleted
    // by hand.
    QWidget top;
    ProbedSpinEdit* edit;
    QLineEdit* elsewhere;
};

// Replaces the text by typing it, so that the text is one a user could have entered.
void Retype(SpinEdit& edit, const QString& text) {
    // Clearing and typing change the text themselves, so a test that counts changes attaches its
    // QSignalSpy after this call. The cursor ends up behind the last character typed.
    edit.clear();
    QTest::keyClicks(&edit, text);
    // Fails when the editor refused or cut off a character, so the text must suit the editor's
    // setup. ASSERT leaves this helper only; the calling test carries on with the failure
    // recorded.
    ASSERT_EQ(edit.Text(), text);
}

// Key and text are kept apart because the editor uses both: shortcuts are recognised by key and
// modifiers, while the character that gets inserted comes from the text.
struct Key {
    Qt::Key key;
    QString text;  // what the keyboard sends with it, as X11 does ("\x01" for Ctrl+A)
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

// Sends a press and a release with exactly the given text. QTest's simpler key functions derive
// the text from the key, which could not produce pairs such as Key_A with "\x01".
void Press(SpinEdit& edit, const Key& key) {
    QTest::sendKeyEvent(QTest::Click, &edit, key.key, key.text, key.modifiers);
}

// Through the window system, as a real click comes, so that QGuiApplication sees the modifiers.
void ClickButton(ProbedSpinEdit& edit, QStyle::SubControl button,
                 Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // The click is addressed to the top-level QWindow, so the button's centre has to be converted
    // from the editor's coordinates to the window's.
    const QPoint where = edit.mapTo(edit.window(), edit.ButtonCentre(button));
    QTest::mouseClick(edit.window()->windowHandle(), Qt::LeftButton, modifiers, where);
}

// Sends a single vertical wheel event to the centre of the editor. The angle is in eighths of a
// degree, where 120 is one ordinary notch and a positive angle steps up.
void Wheel(SpinEdit& edit, int angle) {
    const QPointF centre = QRectF(edit.rect()).center();
    QWheelEvent event(centre, edit.mapToGlobal(centre), QPoint(), QPoint(0, angle), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&edit, &event);
}

TEST(SpinEdit, StartsWithTheClampedValueAndShowingItFiresNoChange) {
    for (const kemro::test::SpinStartCase& row : kemro::test::kSpinStartCases) {
        SCOPED_TRACE(row.name);
        QWidget top;
        SpinEdit edit(row.setup, &top);
        // Attached after construction, so the count covers showing, activating and focusing the
        // editor, not the setting of its start value.
        QSignalSpy changes(&edit, &SpinEdit::Change);
        top.show();
        top.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&top));
        edit.setFocus();
        // Delivers events still queued by the show and the focus change, so that a late Change
        // would be counted before the checks.
        QCoreApplication::processEvents();
        EXPECT_EQ(edit.Text(), row.text);
        EXPECT_EQ(changes.count(), 0);
    }
}

// Every way of stepping must move by exactly one through SetValue, even where QAbstractSpinBox
// would take ten (Ctrl, PageUp) or a burst of wheel notches.
TEST(SpinEdit, EveryStepMovesByOneAndClampsAtTheBounds) {
    // A way of stepping, reduced to a function of editor and direction, so that each one runs
    // against the same table of cases. The lambdas below build these functions, with the modifiers
    // or the notch count bound in.
    struct Path {
        const char* name;
        std::function<void(ProbedSpinEdit&, int)> step;  // +1 up, -1 down
    };
    const auto button = [](Qt::KeyboardModifiers modifiers) {
        return [modifiers](ProbedSpinEdit& edit, int direction) {
            ClickButton(edit, direction > 0 ? QStyle::SC_SpinBoxUp : QStyle::SC_SpinBoxDown,
                        modifiers);
        };
    };
    const auto arrow = [](Qt::KeyboardModifiers modifiers) {
        return [modifiers](ProbedSpinEdit& edit, int direction) {
            Press(edit, {direction > 0 ? Qt::Key_Up : Qt::Key_Down, "", modifiers});
        };
    };
    // The whole burst travels in one event: three notches up are an angle of 360, three down are
    // -360. Either way the editor must move by one, not three.
    const auto wheel = [](int notches) {
        return [notches](ProbedSpinEdit& edit, int direction) {
            Wheel(edit, direction * notches * 120);
        };
    };
    const Path paths[] = {
        {"spin button", button(Qt::NoModifier)},
        {"spin button with Ctrl", button(Qt::ControlModifier)},
        {"arrow key", arrow(Qt::NoModifier)},
        {"arrow key with Ctrl", arrow(Qt::ControlModifier)},
        {"wheel notch", wheel(1)},
        {"wheel burst", wheel(3)},
    };
    for (const Path& path : paths) {
        for (const kemro::test::SpinStepCase& row : kemro::test::kSpinStepCases) {
            SCOPED_TRACE(std::string(path.name) + ", " + row.name);
            // A fresh window for each pair of path and case, so that no focus, wheel remainder or
            // value is carried over from the previous one.
            Window window(row.setup);
            Retype(*window.edit, row.before);
            // Created after Retype, whose own text changes would otherwise be counted with those
            // of the step.
            QSignalSpy changes(window.edit, &SpinEdit::Change);
            path.step(*window.edit, row.direction);
            EXPECT_EQ(window.edit->Text(), row.after);
            EXPECT_EQ(changes.count(), row.changes);
        }
    }
}

// At 0 and 20, kExtent's bounds, one direction has nowhere left to go, yet both must stay enabled.
// The widget's answer and the style option are checked separately, since the option decides how
// the buttons are drawn.
TEST(SpinEdit, BothButtonsStayEnabledAtTheBounds) {
    constexpr auto kBoth = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
    ProbedSpinEdit edit(kExtent);
    for (const int value : {0, 20}) {
        SCOPED_TRACE(value);
        edit.SetValue(value);
        EXPECT_EQ(edit.stepEnabled(), kBoth);
        EXPECT_EQ(edit.StyleOption().stepEnabled, kBoth);
    }
}

TEST(SpinEdit, FocusLossSetsAnOutOfBoundsValueAgainAndLeavesOtherTextsAlone) {
    for (const kemro::test::SpinFocusLossCase& row : kemro::test::kSpinFocusLossCases) {
        SCOPED_TRACE(row.name);
        Window window(row.setup);
        window.edit->setFocus();
        // Without the focus there would be none to lose below, and the row would test nothing.
        ASSERT_TRUE(window.edit->hasFocus());
        Retype(*window.edit, row.typed);
        // Starts counting after the typing, so that row.changes covers the focus loss alone.
        QSignalSpy changes(window.edit, &SpinEdit::Change);
        window.elsewhere->setFocus();
        ASSERT_FALSE(window.edit->hasFocus());
        EXPECT_EQ(window.edit->Text(), row.after);
        EXPECT_EQ(changes.count(), row.changes);
    }
}

TEST(SpinEdit, OpeningAPopupMenuIsNoFocusLoss) {
    Window window(kExtent);
    window.edit->setFocus();
    // 35 lies above kExtent's maximum of 20, so a handled focus loss would show at once as "20".
    Retype(*window.edit, "35");
    QMenu menu;
    menu.addAction("item");
    menu.popup(window.top.mapToGlobal(QPoint(0, 0)));
    ASSERT_EQ(QApplication::activePopupWidget(), &menu);
    EXPECT_EQ(window.edit->Text(), "35");
    // The real focus loss afterwards does clamp 35 to 20, which shows that the popup had merely
    // left the text alone and not switched the correction off.
    menu.close();
    window.elsewhere->setFocus();
    EXPECT_EQ(window.edit->Text(), "20");
}

// A high-resolution wheel sends fractions of a notch, which QAbstractSpinBox turns into
// stepBy(0); that must not count as setting the value, which would clamp it.
TEST(SpinEdit, WheelFractionOfANotchChangesNothing) {
    // Two events of 60 add up to one notch of 120. The first must leave the out-of-bounds "35" as
    // it is; the second completes a step up, which clamps to 20 and counts as one change.
    Window window(kExtent);
    Retype(*window.edit, "35");
    QSignalSpy changes(window.edit, &SpinEdit::Change);
    Wheel(*window.edit, 60);
    EXPECT_EQ(window.edit->Text(), "35");
    EXPECT_EQ(changes.count(), 0);
    Wheel(*window.edit, 60);
    EXPECT_EQ(window.edit->Text(), "20");
    EXPECT_EQ(changes.count(), 1);
}

// Each row starts from "12" with the cursor at the end.
TEST(SpinEdit, TypingTakesNumberCharactersAndControlKeysOnly) {
    struct Row {
        const char* name;
        std::vector<Key> keys;
        QString after;
    };
    const Row rows[] = {
        {"digit", {{Qt::Key_3, "3"}}, "123"},
        {"plus", {{Qt::Key_Plus, "+"}}, "12+"},
        {"minus", {{Qt::Key_Minus, "-"}}, "12-"},
        {"point", {{Qt::Key_Period, "."}}, "12."},
        {"keypad digit", {{Qt::Key_3, "3", Qt::KeypadModifier}}, "123"},
        {"letter", {{Qt::Key_A, "a"}}, "12"},
        {"shifted letter", {{Qt::Key_E, "E", Qt::ShiftModifier}}, "12"},
        {"space", {{Qt::Key_Space, " "}}, "12"},
        {"comma outside a comma locale", {{Qt::Key_Comma, ","}}, "12"},
        {"slash", {{Qt::Key_Slash, "/"}}, "12"},
        {"full-width digit", {{Qt::Key_3, QString(QChar(0xFF13))}}, "12"},
        {"Return, then a digit appends", {{Qt::Key_Return, "\r"}, {Qt::Key_3, "3"}}, "123"},
        {"Enter, then a digit appends",
         {{Qt::Key_Enter, "\r", Qt::KeypadModifier}, {Qt::Key_3, "3"}},
         "123"},
        {"PageUp", {{Qt::Key_PageUp, ""}}, "12"},
        {"PageDown", {{Qt::Key_PageDown, ""}}, "12"},
        {"Backspace", {{Qt::Key_Backspace, "\b"}}, "1"},
        {"Home, Delete", {{Qt::Key_Home, ""}, {Qt::Key_Delete, "\x7f"}}, "2"},
        {"Left, digit", {{Qt::Key_Left, ""}, {Qt::Key_3, "3"}}, "132"},
        {"Ctrl+A, digit", {{Qt::Key_A, "\x01", Qt::ControlModifier}, {Qt::Key_7, "7"}}, "7"},
        {"Ctrl+A as QTest sends it, digit",
         {{Qt::Key_A, "a", Qt::ControlModifier}, {Qt::Key_7, "7"}},
         "7"},
        {"Left, digit, Ctrl+Z",
         {{Qt::Key_Left, ""}, {Qt::Key_3, "3"}, {Qt::Key_Z, "\x1a", Qt::ControlModifier}},
         "12"},
        {"Ctrl+A, Ctrl+X, Ctrl+V twice",
         {{Qt::Key_A, "\x01", Qt::ControlModifier},
          {Qt::Key_X, "\x18", Qt::ControlModifier},
          {Qt::Key_V, "\x16", Qt::ControlModifier},
          {Qt::Key_V, "\x16", Qt::ControlModifier}},
         "1212"},
    };
    // kInterval has no length limit, so a character missing from the result was refused for what
    // it is, not for want of room. The rows share the window, and Retype puts each back to "12".
    Window window(kInterval);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Retype(*window.edit, "12");
        // Cursor, selection, undo history and clipboard carry over from key to key. For "Left,
        // digit, Ctrl+Z", Left moves between 1 and 2, the digit makes "132", and the undo restores
        // "12".
        for (const Key& key : row.keys) Press(*window.edit, key);
        EXPECT_EQ(window.edit->Text(), row.after);
    }
}

// A paste is taken whole or not at all: "3a4" leaves "12" and does not become "1234". The
// characters are judged, not the number they form, so "-34" after "12" gives "12-34".
TEST(SpinEdit, PasteOfOtherCharactersIsRefused) {
    struct Row {
        const char* name;
        QString clipboard;
        QString after;
    };
    const Row rows[] = {
        {"number", "-34", "12-34"},
        {"letters among digits", "3a4", "12"},
        {"padded with spaces", " 34 ", "12"},
    };
    Window window(kInterval);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Retype(*window.edit, "12");
        QApplication::clipboard()->setText(row.clipboard);
        Press(*window.edit, {Qt::Key_V, "\x16", Qt::ControlModifier});
        EXPECT_EQ(window.edit->Text(), row.after);
    }
}

TEST(SpinEdit, TypingTakesTheLocalesDecimalSeparatorAsWellAsThePoint) {
    Window window(kInterval);
    // Set after the editor was built, so the accepted separator has to follow a later change of
    // locale. German uses the comma, which the typing table above expects to be refused otherwise.
    window.edit->setLocale(QLocale(QLocale::German, QLocale::Germany));
    Retype(*window.edit, "1");
    Press(*window.edit, {Qt::Key_Comma, ","});
    Press(*window.edit, {Qt::Key_Period, "."});
    EXPECT_EQ(window.edit->Text(), "1,.");
    // Text that is no proper number still has a value; here it is 1, which is also kInterval's
    // minimum.
    EXPECT_EQ(window.edit->Value(), 1);
}

TEST(SpinEdit, MaxLengthCapsTheCharacters) {
    struct Row {
        const char* name;
        SpinEdit::Setup setup;
        QString typed;
        QString after;
    };
    const Row rows[] = {
        {"extent", kExtent, "123", "12"},
        {"panel", kPanel, "56", "5"},
        {"interval, no limit", kInterval, "123456789012", "123456789012"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Window window(row.setup);
        // Retype would not do here, as it asserts that the whole text arrived, and these rows
        // expect the surplus to be dropped: kExtent holds two characters, kPanel one. The
        // unlimited row keeps twelve digits, more than an int can hold.
        window.edit->clear();
        QTest::keyClicks(window.edit, row.typed);
        EXPECT_EQ(window.edit->Text(), row.after);
    }
}

TEST(SpinEdit, ChangeFiresOncePerTextChange) {
    Window window(kInterval);
    window.edit->setFocus();
    QSignalSpy changes(window.edit, &SpinEdit::Change);
    // The count is the running total since the spy was attached, so a repeated number means that
    // the steps in between fired nothing.
    const auto expect = [&](const QString& text, int count) {
        EXPECT_EQ(window.edit->Text(), text);
        EXPECT_EQ(changes.count(), count);
    };
    Press(*window.edit, {Qt::Key_Backspace, "\b"});
    expect("10", 1);
    Press(*window.edit, {Qt::Key_5, "5"});
    expect("105", 2);
    // A refused letter, Return and PageUp each leave the text alone, so the total stays at 2.
    Press(*window.edit, {Qt::Key_A, "a"});
    Press(*window.edit, {Qt::Key_Return, "\r"});
    Press(*window.edit, {Qt::Key_PageUp, ""});
    expect("105", 2);
    Press(*window.edit, {Qt::Key_Up, ""});
    expect("106", 3);
    ClickButton(*window.edit, QStyle::SC_SpinBoxDown);
    expect("105", 4);
    // Setting the value already shown must not fire, while going from "105" to "7" fires once,
    // although the whole text is replaced. The focus loss at the end finds 7 within the bounds and
    // adds nothing.
    window.edit->SetValue(105);
    expect("105", 4);
    window.edit->SetValue(7);
    expect("7", 5);
    window.elsewhere->setFocus();
    expect("7", 5);
}

TEST(SpinEdit, TextReachesTheAccessibilityInterface) {
    Window window(kExtent);
    // An out-of-bounds text shows that the interface reports what was typed, not the clamped
    // value.
    Retype(*window.edit, "35");
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(window.edit);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::SpinBox);
    EXPECT_EQ(accessible->text(QAccessible::Value), "35");
}

// What the accessibility bus reads: the editor's own value and bounds, not Qt's zeros.
TEST(SpinEdit, ValueAndBoundsReachTheAccessibilityInterface) {
    // typed and value are separate because they can differ: an emptied kExtent editor has the text
    // "" but reports 0, its minimum.
    struct Row {
        const char* name;
        SpinEdit::Setup setup;
        QString typed;
        int value;
    };
    const Row rows[] = {
        {"extent in bounds", kExtent, "7", 7},
        {"extent above its bound reads as typed", kExtent, "35", 35},
        {"extent below its bound", kExtent, "-5", -5},
        {"extent emptied reads as the minimum", kExtent, "", 0},
        {"panel", kPanel, "8", 8},
        {"interval with a lone minus reads as the minimum", kInterval, "-", 1},
        {"interval", kInterval, "250", 250},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Window window(row.setup);
        window.edit->clear();
        QTest::keyClicks(window.edit, row.typed);
        ASSERT_EQ(window.edit->Text(), row.typed);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(window.edit);
        ASSERT_NE(accessible, nullptr);
        QAccessibleValueInterface* value = accessible->valueInterface();
        ASSERT_NE(value, nullptr);
        // An empty optional equals no int, so a value that is missing or no number fails here and
        // cannot pass for 0.
        EXPECT_EQ(IntOf(value->currentValue()), row.value);
        EXPECT_EQ(IntOf(value->minimumValue()), row.setup.MinValue);
        EXPECT_EQ(IntOf(value->maximumValue()), row.setup.MaxValue);
        EXPECT_EQ(IntOf(value->minimumStepSize()), 1);
        EXPECT_EQ(accessible->text(QAccessible::Value), row.typed);
    }
}

// Text written over the bus (AT-SPI's SetTextContents is replaceText over the whole
// text) goes through the validator and the length limit as typing does.
TEST(SpinEdit, TextFromTheAccessibilityBusIsValidatedAsTypingIs) {
    using Edit = std::function<void(QAccessibleInterface&)>;
    // Builds an edit to be run later on a row's own editor. The character count is read at that
    // time, and the text is captured by copy because the parameter is gone by then.
    const auto replaceAll = [](QString text) {
        return Edit([text](QAccessibleInterface& a) {
            a.editableTextInterface()->replaceText(0, a.textInterface()->characterCount(), text);
        });
    };
    struct Row {
        const char* name;
        Edit edit;
        QString want;
    };
    const Row rows[] = {
        {"letters over the whole text", replaceAll("ab"), "10"},
        {"digits and a letter", replaceAll("1x"), "10"},
        {"a full-width digit", replaceAll(QStringLiteral("１")), "10"},
        {"digits over the whole text", replaceAll("7"), "7"},
        {"a minus sign", replaceAll("-3"), "-3"},
        {"more digits than the editor holds", replaceAll("123"), "12"},
        {"nothing", replaceAll(""), ""},
        {"letters inserted",
         [](QAccessibleInterface& a) { a.editableTextInterface()->insertText(1, "q"); }, "10"},
        {"a digit inserted past the length limit",
         [](QAccessibleInterface& a) { a.editableTextInterface()->insertText(1, "5"); }, "10"},
        {"a digit inserted after a deletion",
         [](QAccessibleInterface& a) {
             // Deleting from 0 to 1 turns "10" into "0", which makes room under the two-character
             // limit; inserting at 1 then gives "05". Without the deletion the same insertion is
             // refused, as the row above shows.
             a.editableTextInterface()->deleteText(0, 1);
             a.editableTextInterface()->insertText(1, "5");
         },
         "05"},
        {"part replaced with a letter",
         [](QAccessibleInterface& a) { a.editableTextInterface()->replaceText(1, 2, "e"); }, "10"},
        {"offsets past the end",
         [](QAccessibleInterface& a) { a.editableTextInterface()->replaceText(0, 99, "4"); }, "4"},
        {"the value text set with letters",
         [](QAccessibleInterface& a) { a.setText(QAccessible::Value, "abc"); }, "10"},
        {"the value text set with digits",
         [](QAccessibleInterface& a) { a.setText(QAccessible::Value, "19"); }, "19"},
        {"the value set above the maximum",
         [](QAccessibleInterface& a) { a.valueInterface()->setCurrentValue(50.0); }, "20"},
        {"the value set within the bounds",
         [](QAccessibleInterface& a) { a.valueInterface()->setCurrentValue(3.0); }, "3"},
        {"the value set as no number",
         [](QAccessibleInterface& a) { a.valueInterface()->setCurrentValue(QStringLiteral("x")); },
         "10"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The expectations count on kExtent's starting text "10", so each row needs an editor of
        // its own.
        Window window(kExtent);
        QSignalSpy changes(window.edit, &SpinEdit::Change);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(window.edit);
        ASSERT_NE(accessible, nullptr);
        // The edits call through this pointer without checking it, so a missing interface has to
        // end the test here.
        ASSERT_NE(accessible->editableTextInterface(), nullptr);
        row.edit(*accessible);
        EXPECT_EQ(window.edit->Text(), row.want);
        // "10" is the starting text, so a row that wants it describes an edit without effect,
        // which must fire no Change; the others must fire at least one. The number is left open
        // because an edit may take several steps, as deletion plus insertion does.
        EXPECT_EQ(changes.isEmpty(), row.want == "10");
    }
}

// The editor's line edit is no separate child on the bus: its own editable-text
// interface would take any text.
TEST(SpinEdit, LineEditIsNoChildOnTheAccessibilityBus) {
    Window window(kExtent);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(window.edit);
    ASSERT_NE(accessible, nullptr);
    // Other children are allowed, and having none passes too; what counts is that no child offers
    // editable text. The index is printed to tell which child failed.
    for (int i = 0; i < accessible->childCount(); ++i) {
        QAccessibleInterface* child = accessible->child(i);
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(child->editableTextInterface(), nullptr) << i;
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Must come before the QApplication, which picks its platform plugin while it is constructed.
    // The offscreen one lets the tests run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    // Widgets need a living QApplication, so it is created before the tests run and outlasts them
    // all. InitGoogleTest comes first and takes its own flags out of argv.
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
