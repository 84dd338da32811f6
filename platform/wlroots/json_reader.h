// A small, strict JSON reader (RFC 8259) for text another program wrote: sway's IPC
// replies. Anything malformed makes the whole read fail, and so does a text past any of
// its bounds, so that a hostile or broken peer costs the window a bounded pause and a
// bounded amount of memory:
//
//  - bytes: the text's length;
//  - values: every parsed value costs about a hundred bytes of memory, whatever its size
//    in the text ("0," is two bytes), so their number is bounded apart from the bytes;
//  - depth: nesting of arrays and objects, which the reader follows by recursion;
//  - time: the reader looks at the clock every kClockEvery values and gives up once it
//    is past the deadline. The clock is passed in, so that tests can set it.
//
// The defaults leave a real get_tree reply (a few hundred KB, some ten thousand values)
// well inside them and hold the worst text to about 10 MB and a few tens of milliseconds.
// Nothing here throws.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kemro {

// A parsed value. An object keeps its keys in order beside its values; lookups are linear,
// as a sway node has a few dozen keys.
struct JsonValue {
    enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };
    Kind kind = Kind::kNull;
    bool boolean = false;
    double number = 0;
    std::string text;
    std::vector<JsonValue> items;   // an array's elements or an object's values
    std::vector<std::string> keys;  // an object's keys, one for each item

    // The value under `key` of an object (the first, if the key repeats); null for a
    // missing key or a value that is no object.
    const JsonValue* Find(std::string_view key) const;
};

struct JsonLimits {
    using Clock = std::chrono::steady_clock;
    static constexpr std::size_t kClockEvery = 1024;

    std::size_t maxBytes = std::size_t{4} << 20;
    std::size_t maxValues = 100'000;
    int maxDepth = 256;                         // the outermost value is at depth 0
    std::optional<Clock::time_point> deadline;  // none: no bound on time
    std::function<Clock::time_point()> now = [] { return Clock::now(); };
};

enum class JsonError {
    kNone,
    kMalformed,
    kTooLong,
    kTooManyValues,
    kTooDeep,
    kTooSlow,
};

struct JsonRead {
    std::optional<JsonValue> value;  // set exactly when error is kNone
    JsonError error = JsonError::kNone;
};

// One document, with nothing but white space after it.
JsonRead ReadJson(std::string_view text, const JsonLimits& limits = {});

}  // namespace kemro
