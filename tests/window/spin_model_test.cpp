// The editor's rules on the toolkit-free model, without a toolkit: reading, setting,
// stepping, leaving, typing, and when the change handler runs.
#include "core/window/spin_model.h"

#include <gtest/gtest.h>

#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/spin_cases.h"

namespace kemro {
namespace {

using test::kExtent;
using test::kInterval;
using test::kPanel;

constexpr int kIntMax = std::numeric_limits<int>::max();
constexpr int kIntMin = std::numeric_limits<int>::min();

// A model whose view and handler are recorded, in the order they run.
struct Recorded {
    // The lambdas capture this, so a Recorded has to stay where it was constructed: a copy's model
    // would still write into the first one's events. The body runs after both members are
    // constructed, so events exists before either callback can run.
    explicit Recorded(const SpinModel::Setup& setup) : model(setup) {
        model.SetView([this](const std::string& text) { events.push_back("show " + text); });
        // The handler is given no text and asks the model for it, so each entry also shows that
        // the new text was already in place when the handler ran.
        model.SetOnChange([this] { events.push_back("change " + model.Text()); });
    }
    // Puts the text in place as an edit would, and forgets that it did.
    void Start(const std::string& text) {
        // SetText returns false for a text that is already there, so equality is tested first;
        // otherwise starting kExtent at its own "10" would fail. SetText does not clamp, which
        // lets a row start out of bounds, such as "35" where the upper bound is 20.
        ASSERT_TRUE(model.Text() == text || model.SetText(text)) << text;
        events.clear();
    }
    int Changes() const {
        int n = 0;
        // The bool adds 0 or 1. A change to the empty text is recorded as the bare "change " and
        // still counts; "show" entries do not.
        for (const std::string& e : events) n += e.starts_with("change ");
        return n;
    }
    SpinModel model;
    std::vector<std::string> events;
};

TEST(SpinModel, ReadsTextAsSignedDecimalAndAnythingElseAsMinValue) {
    struct Row {
        const char* name;
        const char* text;
        int value;
        int clamped;
    };
    // The bounds here are 1 and 1000. A number that fits an int is read as it stands and only
    // ClampedValue bounds it: "5000" gives 5000 and 1000. One that does not fit counts as
    // unreadable, so "2147483648" gives MinValue, 1, from both and not the upper bound.
    const Row rows[] = {
        {"plain", "250", 250, 250},
        {"plus sign", "+5", 5, 5},
        {"minus sign below the bounds", "-5", -5, 1},
        {"leading zeros are not octal", "010", 10, 10},
        {"zero below MinValue", "0", 0, 1},
        {"above MaxValue, unclamped", "5000", 5000, 1000},
        {"largest int", "2147483647", kIntMax, 1000},
        {"smallest int", "-2147483648", kIntMin, 1},
        {"minus zero", "-0", 0, 1},
        {"empty", "", 1, 1},
        {"minus alone", "-", 1, 1},
        {"plus alone", "+", 1, 1},
        {"two signs", "+-5", 1, 1},
        {"sign after the digits", "5-", 1, 1},
        {"fraction", "1.5", 1, 1},
        {"trailing point", "5.", 1, 1},
        {"one past the largest int", "2147483648", 1, 1},
        {"one past the smallest int", "-2147483649", 1, 1},
        {"far too large", "99999999999", 1, 1},
        {"more digits than any integer", "123456789012345678901234567890", 1, 1},
    };
    // One model serves all rows, so each text replaces the previous row's.
    SpinModel model(kInterval);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(model.Text() == row.text || model.SetText(row.text));
        EXPECT_EQ(model.Value(), row.value);
        EXPECT_EQ(model.ClampedValue(), row.clamped);
    }
}

TEST(SpinModel, StartsWithTheClampedValueAndRunsNothing) {
    for (const test::SpinStartCase& row : test::kSpinStartCases) {
        SCOPED_TRACE(row.name);
        Recorded r(row.setup);
        EXPECT_EQ(r.model.Text(), row.text);
        // Attaching the view and the handler must not call them at once either, since that would
        // leave an entry here.
        EXPECT_TRUE(r.events.empty());
    }
}

TEST(SpinModel, SetValueClampsAndChangesOnlyWhenTheTextDiffers) {
    struct Row {
        const char* name;
        const char* before;
        int value;
        const char* after;
        int changes;
    };
    // The clamped number's text is compared with the text in place, not number with number: 7 over
    // "07" is a change to "7", while 99 over "20" clamps to "20" and changes nothing.
    const Row rows[] = {
        {"in bounds", "10", 15, "15", 1},
        {"same value", "10", 10, "10", 0},
        {"above MaxValue", "10", 35, "20", 1},
        {"below MinValue", "10", -5, "0", 1},
        {"smallest int", "10", kIntMin, "0", 1},
        {"clamped onto the text already there", "20", 99, "20", 0},
        {"same number, other text", "07", 7, "7", 1},
        {"over a text that reads as MinValue", "-", 0, "0", 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Recorded r(kExtent);
        r.Start(row.before);
        // The expected count is 0 or 1, so it also gives the expected return value.
        EXPECT_EQ(r.model.SetValue(row.value), row.changes == 1);
        EXPECT_EQ(r.model.Text(), row.after);
        EXPECT_EQ(r.Changes(), row.changes);
    }
}

TEST(SpinModel, SetValueDoesNotClampWhenTheBoundsAreEqual) {
    // Equal bounds switch off clamping in SetValue only. ClampedValue still applies them, so the
    // text "-3" gives 5 below.
    SpinModel model({.MinValue = 5, .MaxValue = 5, .MaxLength = 0, .Value = 5});
    model.SetValue(9);
    EXPECT_EQ(model.Text(), "9");
    model.SetValue(-3);
    EXPECT_EQ(model.Text(), "-3");
    EXPECT_EQ(model.ClampedValue(), 5);
}

// The spin buttons and the Up and Down keys: one step through SetValue, whatever the
// size of the step asked for.
TEST(SpinModel, EveryStepMovesByOneAndClampsAtTheBounds) {
    // Besides the cases the view runs: steps of other sizes, which only a call asks for.
    const test::SpinStepCase sizes[] = {
        {"ten up is one", kExtent, "10", +10, "11", 1},
        {"three down is one", kExtent, "10", -3, "9", 1},
        {"no step", kExtent, "35", 0, "35", 0},
    };
    // The shared cases are copied so that the local ones can follow them. In "no step" the text
    // stays "35" although the upper bound is 20: a step of 0 does not clamp, while SetValue(35)
    // would write "20".
    std::vector<test::SpinStepCase> rows(std::begin(test::kSpinStepCases),
                                         std::end(test::kSpinStepCases));
    rows.insert(rows.end(), std::begin(sizes), std::end(sizes));
    for (const bool byKey : {false, true}) {
        for (const test::SpinStepCase& row : rows) {
            SCOPED_TRACE(std::string(byKey ? "key, " : "button, ") + row.name);
            Recorded r(row.setup);
            r.Start(row.before);
            // A key carries only a direction, so +10 becomes one press of Up and must still give
            // "11". A step of 0 has no key and goes through Step in both passes.
            if (byKey && row.direction != 0) {
                const auto key = row.direction > 0 ? SpinModel::Key::kUp : SpinModel::Key::kDown;
                EXPECT_EQ(r.model.PressKey(key), SpinModel::KeyAnswer::kTaken);
            } else {
                r.model.Step(row.direction);
            }
            EXPECT_EQ(r.model.Text(), row.after);
            EXPECT_EQ(r.Changes(), row.changes);
        }
    }
}

TEST(SpinModel, LosingTheFocusSetsAnOutOfBoundsValueAgainAndLeavesOtherTextsAlone) {
    for (const test::SpinFocusLossCase& row : test::kSpinFocusLossCases) {
        SCOPED_TRACE(row.name);
        Recorded r(row.setup);
        r.Start(row.typed);
        // Edits may leave a number out of bounds in place, and LoseFocus is where it is brought
        // back: in the interval "0" becomes "1", one change.
        EXPECT_EQ(r.model.LoseFocus(), row.changes == 1);
        EXPECT_EQ(r.model.Text(), row.after);
        EXPECT_EQ(r.Changes(), row.changes);
    }
}

// Typing takes digits, signs, the point and the locale's separator, up to MaxLength
// characters; a text it refuses leaves the editor as it was and runs nothing.
TEST(SpinModel, EditsTakeNumberCharactersWithinMaxLengthOnly) {
    struct Row {
        const char* name;
        SpinModel::Setup setup;
        const char* separator;
        const char* text;
        bool accepted;
    };
    // Acceptance looks at characters and length, not at whether the text is a number: "+-."
    // passes. A sign counts towards the length, so an extent takes "-5" but not "100". A separator
    // of several bytes must be whole; its first byte alone is refused.
    const Row rows[] = {
        {"digits", kInterval, ".", "123456789", true},
        {"signs and the point", kInterval, ".", "+-.", true},
        {"empty", kExtent, ".", "", true},
        {"a letter", kInterval, ".", "12a", false},
        {"a space", kInterval, ".", "1 2", false},
        {"a comma where the point is the separator", kInterval, ".", "1,5", false},
        {"the locale's comma", kInterval, ",", "1,5", true},
        {"the point beside the locale's comma", kInterval, ",", "1.5", true},
        {"a separator of two bytes", kInterval, "٫", "1٫5", true},
        {"half of it", kInterval, "٫", "1\xD9", false},
        {"full-width digits", kInterval, ".", "１２", false},
        {"an extent's two characters", kExtent, ".", "-5", true},
        {"an extent's three", kExtent, ".", "100", false},
        {"the selector's one", kPanel, ".", "9", true},
        {"the selector's two", kPanel, ".", "10", false},
        {"no limit for the interval", kInterval, ".", "00000000000000000001", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Recorded r(row.setup);
        r.model.SetDecimalSeparator(row.separator);
        const std::string before = r.model.Text();
        EXPECT_EQ(r.model.Accepts(row.text), row.accepted);
        const bool changed = r.model.SetText(row.text);
        // An accepted text that equals the one in place is no change, so SetText returns false for
        // it just as for a refused one.
        EXPECT_EQ(changed, row.accepted && before != row.text);
        EXPECT_EQ(r.model.Text(), row.accepted ? std::string(row.text) : before);
        EXPECT_EQ(r.Changes(), changed ? 1 : 0);
    }
}

TEST(SpinModel, EnterIsRefusedAndThePageKeysDoNothing) {
    Recorded r(kExtent);
    EXPECT_EQ(r.model.PressKey(SpinModel::Key::kEnter), SpinModel::KeyAnswer::kRefused);
    // The page keys are answered as taken and not passed to the editor, yet the text stays "10".
    EXPECT_EQ(r.model.PressKey(SpinModel::Key::kPageUp), SpinModel::KeyAnswer::kTaken);
    EXPECT_EQ(r.model.PressKey(SpinModel::Key::kPageDown), SpinModel::KeyAnswer::kTaken);
    EXPECT_EQ(r.model.PressKey(SpinModel::Key::kOther), SpinModel::KeyAnswer::kToEditor);
    EXPECT_EQ(r.model.Text(), "10");
    EXPECT_TRUE(r.events.empty());
}

// Every change of the text, whoever makes it, is shown first and then handled, once;
// the handler reads the new text.
TEST(SpinModel, EveryTextChangeIsShownThenHandledOnce) {
    Recorded r(kInterval);
    r.model.SetText("");
    r.model.SetText("2");
    r.model.SetText("25");
    r.model.SetText("25");  // no change
    r.model.Step(+1);
    r.model.SetValue(26);  // no change
    // Below MinValue, 1, but an edit keeps it; the "1" at the end of the list comes from
    // LoseFocus.
    r.model.SetText("0");
    r.model.LoseFocus();
    // Six changes make twelve entries; the two calls that change nothing add none. The parentheses
    // keep the macro from splitting the list at its commas.
    EXPECT_EQ(r.events, (std::vector<std::string>{"show ", "change ", "show 2", "change 2",
                                                  "show 25", "change 25", "show 26", "change 26",
                                                  "show 0", "change 0", "show 1", "change 1"}));
}

}  // namespace
}  // namespace kemro
