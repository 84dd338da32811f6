// The editor cases both the toolkit-free model's tests (tests/window/spin_model_test.cpp)
// and the Qt view's (tests/ui/spin_edit_test.cpp) run: the view must answer real events
// as the model answers its calls.
#pragma once

#include "core/window/spin_model.h"

namespace kemro::test {

inline constexpr SpinModel::Setup kExtent{
    .MinValue = 0, .MaxValue = 20, .MaxLength = 2, .Value = 10};
inline constexpr SpinModel::Setup kPanel{.MinValue = 0, .MaxValue = 8, .MaxLength = 1, .Value = 4};
inline constexpr SpinModel::Setup kInterval{
    .MinValue = 1, .MaxValue = 1000, .MaxLength = 0, .Value = 100};

// The text an editor starts with, built from a Setup.
struct SpinStartCase {
    const char* name;
    SpinModel::Setup setup;
    const char* text;
};
inline constexpr SpinStartCase kSpinStartCases[] = {
    {"extent", kExtent, "10"},
    {"panel", kPanel, "4"},
    {"interval", kInterval, "100"},
    {"value above the bounds", {.MinValue = 0, .MaxValue = 20, .MaxLength = 2, .Value = 35}, "20"},
};

// One step up (+1) or down (-1) from a text: one through SetValue, clamped to the bounds.
struct SpinStepCase {
    const char* name;
    SpinModel::Setup setup;
    const char* before;
    int direction;
    const char* after;
    int changes;
};
inline constexpr SpinStepCase kSpinStepCases[] = {
    {"up", kExtent, "10", +1, "11", 1},
    {"down", kExtent, "10", -1, "9", 1},
    {"up at MaxValue", kExtent, "20", +1, "20", 0},
    {"down at MinValue", kExtent, "0", -1, "0", 0},
    {"up at the panel's last", kPanel, "8", +1, "8", 0},
    {"down from above the bounds", kExtent, "35", -1, "20", 1},
    {"up from below the bounds", kExtent, "-5", +1, "0", 1},
    {"up from empty", kExtent, "", +1, "1", 1},
    {"up from leading zeros", kExtent, "07", +1, "8", 1},
    {"up from the largest int", kInterval, "2147483647", +1, "1000", 1},
    {"down from the smallest int", kInterval, "-2147483648", -1, "1", 1},
};

// Leaving the editor with a text typed: an out-of-bounds value is set again, any other text
// stays as it is.
struct SpinFocusLossCase {
    const char* name;
    SpinModel::Setup setup;
    const char* typed;
    const char* after;
    int changes;
};
inline constexpr SpinFocusLossCase kSpinFocusLossCases[] = {
    {"extent above", kExtent, "35", "20", 1},
    {"extent below", kExtent, "-5", "0", 1},
    {"panel above", kPanel, "9", "8", 1},
    {"interval below", kInterval, "0", "1", 1},
    {"interval far above", kInterval, "2147483647", "1000", 1},
    {"in bounds", kExtent, "15", "15", 0},
    {"in bounds with a sign", kExtent, "+5", "+5", 0},
    {"in bounds with leading zeros", kExtent, "07", "07", 0},
    {"minus alone", kExtent, "-", "-", 0},
    {"empty", kExtent, "", "", 0},
    {"fraction", kInterval, "1.5", "1.5", 0},
    {"too large for an int", kInterval, "99999999999", "99999999999", 0},
};

}  // namespace kemro::test
