// The JSON reader's bounds: each one refuses the text just past it, with its own reason,
// and lets the text at it through; the defaults take a tree of a real desktop's size and
// refuse the replies that once froze the window.
#include "platform/wlroots/json_reader.h"

#include <gtest/gtest.h>

#include <string>

namespace kemro {
namespace {

using Clock = JsonLimits::Clock;

std::string Repeated(const std::string& item, std::size_t count) {
    std::string text = "[";
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) text += ',';
        text += item;
    }
    return text + "]";
}

std::string Nested(int levels) {
    return std::string(static_cast<std::size_t>(levels), '[') + "0" +
           std::string(static_cast<std::size_t>(levels), ']');
}

// A clock that moves one millisecond each time it is read.
struct SteppingClock {
    Clock::time_point start{};
    int reads = 0;
    Clock::time_point operator()() { return start + std::chrono::milliseconds(reads++); }
};

JsonLimits Bytes(std::size_t n) {
    JsonLimits limits;
    limits.maxBytes = n;
    return limits;
}
JsonLimits Values(std::size_t n) {
    JsonLimits limits;
    limits.maxValues = n;
    return limits;
}
JsonLimits Depth(int n) {
    JsonLimits limits;
    limits.maxDepth = n;
    return limits;
}
JsonLimits Deadline(Clock::time_point at) {
    JsonLimits limits;
    limits.deadline = at;
    return limits;
}

TEST(ReadJson, EachBoundRefusesWhatIsPastIt) {
    const Clock::time_point start{};
    const struct {
        const char* name;
        std::string text;
        JsonLimits limits;
        JsonError want;
    } rows[] = {
        {"bytes: at the bound", "[1, 2] ", Bytes(7), JsonError::kNone},
        {"bytes: one past it", "[1, 2]  ", Bytes(7), JsonError::kTooLong},
        // The array and its three elements.
        {"values: at the bound", "[0,0,0]", Values(4), JsonError::kNone},
        {"values: one past it", "[0,0,0]", Values(3), JsonError::kTooManyValues},
        {"values: members of objects count", R"({"a":{"b":0}})", Values(2),
         JsonError::kTooManyValues},
        {"depth: at the bound", Nested(3), Depth(3), JsonError::kNone},
        {"depth: one past it", Nested(3), Depth(2), JsonError::kTooDeep},
        {"depth: objects nest too", R"({"a":{"b":{"c":0}}})", Depth(2), JsonError::kTooDeep},
        {"malformed within every bound", "[0,]", JsonLimits{}, JsonError::kMalformed},
        {"time: a deadline already past", "0", Deadline(start - std::chrono::milliseconds(1)),
         JsonError::kTooSlow},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        JsonLimits limits = row.limits;
        limits.now = [start] { return start; };
        const JsonRead read = ReadJson(row.text, limits);
        EXPECT_EQ(read.error, row.want);
        EXPECT_EQ(read.value.has_value(), row.want == JsonError::kNone);
    }
}

// The clock is read once per kClockEvery values: a text that takes the reader past the
// deadline is refused, however small each step of it.
TEST(ReadJson, GivesUpOncePastTheDeadline) {
    constexpr std::size_t kEvery = JsonLimits::kClockEvery;
    const struct {
        const char* name;
        std::size_t values;  // the array's elements; the array is one more
        int deadlineMs;      // the clock reads 0, 1, 2 … ms
        JsonError want;
    } rows[] = {
        {"one reading of the clock, in time", kEvery - 2, 0, JsonError::kNone},
        {"three readings, the last in time", 3 * kEvery - 2, 2, JsonError::kNone},
        {"three readings, the last too late", 3 * kEvery - 2, 1, JsonError::kTooSlow},
        {"many readings, too late early on", 100 * kEvery, 5, JsonError::kTooSlow},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        SteppingClock clock;
        JsonLimits limits;
        limits.maxValues = 1'000'000;
        limits.deadline = clock.start + std::chrono::milliseconds(row.deadlineMs);
        limits.now = [&clock] { return clock(); };
        EXPECT_EQ(ReadJson(Repeated("0", row.values), limits).error, row.want);
        // It stops at the first reading past the deadline.
        if (row.want == JsonError::kTooSlow) {
            EXPECT_EQ(clock.reads, row.deadlineMs + 2);
        }
    }
}

// A node as sway writes one for a window, with the fields a real tree has (some 40 values
// in 750 bytes).
std::string SwayNode(int i) {
    const std::string rect = R"({"x": 0, "y": 0, "width": 960, "height": 1080})";
    return R"({"id": )" + std::to_string(i) +
           R"(, "type": "con", "orientation": "none", "percent": 0.5, "urgent": false, )"
           R"("marks": [], "focused": false, "layout": "none", "border": "pixel", )"
           R"("current_border_width": 2, "rect": )" +
           rect + R"(, "deco_rect": )" + rect + R"(, "window_rect": )" + rect +
           R"(, "geometry": )" + rect +
           R"(, "name": "a window with a long enough title – ü", "window": null, )"
           R"("nodes": [], "floating_nodes": [], "focus": [], "fullscreen_mode": 0, )"
           R"("sticky": false, "pid": 4242, "app_id": "org.example.App", "visible": true, )"
           R"("max_render_time": 0, "shell": "xdg_shell", "inhibit_idle": false, )"
           R"("idle_inhibitors": {"user": "none", "application": "none"}})";
}

TEST(ReadJson, TheDefaultsTakeARealTreeAndRefuseAFloodOfValues) {
    std::string tree = "{\"nodes\": [";
    for (int i = 0; i < 800; ++i) tree += (i > 0 ? "," : "") + SwayNode(i);
    tree += "]}";
    ASSERT_GT(tree.size(), std::size_t{500'000});  // larger than any tree seen on a desktop
    const JsonRead real = ReadJson(tree);
    EXPECT_EQ(real.error, JsonError::kNone);
    ASSERT_TRUE(real.value.has_value());
    EXPECT_EQ(real.value->Find("nodes")->items.size(), 800u);

    // Two bytes a value: within the bytes, but beyond the values a tree needs.
    EXPECT_EQ(ReadJson(Repeated("0", 1'000'000)).error, JsonError::kTooManyValues);
    EXPECT_EQ(ReadJson(std::string(JsonLimits{}.maxBytes + 1, ' ')).error, JsonError::kTooLong);
}

TEST(JsonValue, FindsAnObjectsFirstValueOfAKey) {
    const JsonRead read = ReadJson(R"({"a": 1, "b": [2], "a": 3})");
    ASSERT_TRUE(read.value.has_value());
    const JsonValue& object = *read.value;
    ASSERT_NE(object.Find("a"), nullptr);
    EXPECT_EQ(object.Find("a")->number, 1);
    EXPECT_EQ(object.Find("c"), nullptr);
    // An array has no keys, even where an element would match.
    EXPECT_EQ(object.Find("b")->Find("0"), nullptr);
}

}  // namespace
}  // namespace kemro
