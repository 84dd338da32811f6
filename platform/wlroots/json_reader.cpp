/*
 * Turns JSON text into a tree of values in one forward pass. ReadJson makes a parser for one call;
 * Document checks the length, reads the outermost value and refuses anything but white space after
 * it. Value picks a reader by the first character, and Object and Array call it again for what
 * they hold, one level deeper. They share one position, one value count and one error; a false
 * answer goes straight up and the half-built tree is dropped.
 */
#include "platform/wlroots/json_reader.h"

#include <charconv>
#include <cstdint>
#include <system_error>
#include <utility>

namespace kemro {
namespace {

// Recursive descent; every function answers false once the read has failed, with the
// reason in m_error (kMalformed unless a bound said otherwise).
class Parser {
public:
    Parser(std::string_view text, const JsonLimits& limits) : m_text(text), m_limits(limits) {}

    JsonRead Document() {
        if (m_text.size() > m_limits.maxBytes) return {std::nullopt, JsonError::kTooLong};
        JsonValue value;
        if (!Value(value, 0)) return {std::nullopt, m_error};
        SkipSpace();
        if (m_pos != m_text.size()) return {std::nullopt, JsonError::kMalformed};
        return {std::move(value), JsonError::kNone};
    }

private:
    // Only the bounds come through here; a plain false elsewhere leaves m_error at its first
    // value, kMalformed.
    bool Fail(JsonError why) {
        m_error = why;
        return false;
    }

    // Counts the value about to be read against the bounds of number and time.
    bool Count() {
        if (m_values >= m_limits.maxValues) return Fail(JsonError::kTooManyValues);
        // The clock is read before values 0, 1024, 2048 and so on, so a deadline already past
        // stops the read at the first value. Without a deadline, now is not called.
        if (m_values % JsonLimits::kClockEvery == 0 && m_limits.deadline &&
            m_limits.now() > *m_limits.deadline) {
            return Fail(JsonError::kTooSlow);
        }
        ++m_values;
        return true;
    }

    bool AtEnd() const { return m_pos >= m_text.size(); }
    char Peek() const { return m_text[m_pos]; }

    void SkipSpace() {
        while (!AtEnd() && (Peek() == ' ' || Peek() == '\t' || Peek() == '\n' || Peek() == '\r'))
            ++m_pos;
    }

    bool Value(JsonValue& out, int depth) {
        // Checked before any recursion, to bound the stack: the outermost value is at 0, so a
        // maxDepth of 256 lets 257 levels nest.
        if (depth > m_limits.maxDepth) return Fail(JsonError::kTooDeep);
        if (!Count()) return false;
        SkipSpace();
        if (AtEnd()) return false;
        switch (Peek()) {
            case '{':
                return Object(out, depth);
            case '[':
                return Array(out, depth);
            case '"':
                out.kind = JsonValue::Kind::kString;
                return String(out.text);
            case 't':
                out.kind = JsonValue::Kind::kBool;
                out.boolean = true;
                return Word("true");
            case 'f':
                out.kind = JsonValue::Kind::kBool;
                return Word("false");
            case 'n':
                // The kind keeps its default, kNull, so out has to be fresh; each caller passes a
                // new JsonValue.
                return Word("null");
            default:
                out.kind = JsonValue::Kind::kNumber;
                return Number(out.number);
        }
    }

    bool Object(JsonValue& out, int depth) {
        out.kind = JsonValue::Kind::kObject;
        ++m_pos;  // {
        SkipSpace();
        // An empty object is accepted only here; after a comma the loop insists on a key, so
        // {"a":1,} fails.
        if (!AtEnd() && Peek() == '}') {
            ++m_pos;
            return true;
        }
        for (;;) {
            SkipSpace();
            if (AtEnd() || Peek() != '"') return false;
            std::string key;
            if (!String(key)) return false;
            SkipSpace();
            if (AtEnd() || Peek() != ':') return false;
            ++m_pos;
            JsonValue value;
            if (!Value(value, depth + 1)) return false;
            // Key and value are added together, and only once the value is read, so keys[i]
            // belongs to items[i], as Find expects.
            out.keys.push_back(std::move(key));
            out.items.push_back(std::move(value));
            SkipSpace();
            if (AtEnd()) return false;
            if (Peek() == '}') {
                ++m_pos;
                return true;
            }
            if (Peek() != ',') return false;
            ++m_pos;
        }
    }

    bool Array(JsonValue& out, int depth) {
        out.kind = JsonValue::Kind::kArray;
        ++m_pos;  // [
        SkipSpace();
        if (!AtEnd() && Peek() == ']') {
            ++m_pos;
            return true;
        }
        for (;;) {
            JsonValue value;
            // After the comma in [1,] this meets the closing bracket, which Number refuses.
            if (!Value(value, depth + 1)) return false;
            out.items.push_back(std::move(value));
            SkipSpace();
            if (AtEnd()) return false;
            if (Peek() == ']') {
                ++m_pos;
                return true;
            }
            if (Peek() != ',') return false;
            ++m_pos;
        }
    }

    bool Word(std::string_view word) {
        // substr stops at the end of the text, so a cut-off tru simply differs. What follows the
        // word is left to the callers: truex fails on the x.
        if (m_text.substr(m_pos, word.size()) != word) return false;
        m_pos += word.size();
        return true;
    }

    bool Hex4(std::uint32_t& out) {
        // m_pos never passes the size, so the subtraction cannot wrap.
        if (m_text.size() - m_pos < 4) return false;
        out = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = m_text[m_pos++];
            out <<= 4;
            if (c >= '0' && c <= '9') {
                out |= static_cast<std::uint32_t>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                out |= static_cast<std::uint32_t>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                out |= static_cast<std::uint32_t>(c - 'A' + 10);
            } else {
                return false;
            }
        }
        return true;
    }

    // The first byte tells the length and each later one carries six bits: 0x20AC becomes E2 82
    // AC.
    static void AppendUtf8(std::string& out, std::uint32_t cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    bool String(std::string& out) {
        ++m_pos;  // "
        for (;;) {
            if (AtEnd()) return false;
            const char c = m_text[m_pos++];
            if (c == '"') return true;
            // Compared as unsigned char, since where char is signed the UTF-8 bytes from 0x80 up
            // are negative and would be refused as control characters.
            if (static_cast<unsigned char>(c) < 0x20) return false;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (AtEnd()) return false;
            switch (m_text[m_pos++]) {
                case '"':
                    out += '"';
                    break;
                case '\\':
                    out += '\\';
                    break;
                case '/':
                    out += '/';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    std::uint32_t cp = 0;
                    if (!Hex4(cp)) return false;
                    // A lone or mismatched surrogate becomes U+FFFD: window titles are
                    // whatever a client set, and only the numbers matter here.
                    if (cp >= 0xD800 && cp < 0xDC00 && m_text.substr(m_pos, 2) == "\\u") {
                        m_pos += 2;
                        std::uint32_t low = 0;
                        if (!Hex4(low)) return false;
                        // Escapes D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A
                        // second escape that is no low surrogate is used up too, so the two leave
                        // a single U+FFFD.
                        cp = low >= 0xDC00 && low < 0xE000
                                 ? 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00)
                                 : 0xFFFD;
                    } else if (cp >= 0xD800 && cp < 0xE000) {
                        cp = 0xFFFD;
                    }
                    AppendUtf8(out, cp);
                    break;
                }
                default:
                    return false;
            }
        }
    }

    // Walks the JSON grammar before converting, as from_chars alone would also take inf, nan or a
    // point with no digits after it.
    bool Number(double& out) {
        const std::size_t start = m_pos;
        auto digits = [this] {
            const std::size_t from = m_pos;
            while (!AtEnd() && Peek() >= '0' && Peek() <= '9') ++m_pos;
            return m_pos > from;
        };
        if (!AtEnd() && Peek() == '-') ++m_pos;
        // A leading zero stands alone: 01 stops after the 0, and the caller then refuses the 1.
        if (!AtEnd() && Peek() == '0') {
            ++m_pos;
        } else if (!digits()) {
            return false;
        }
        if (!AtEnd() && Peek() == '.') {
            ++m_pos;
            if (!digits()) return false;
        }
        if (!AtEnd() && (Peek() == 'e' || Peek() == 'E')) {
            ++m_pos;
            if (!AtEnd() && (Peek() == '+' || Peek() == '-')) ++m_pos;
            if (!digits()) return false;
        }
        const char* first = m_text.data() + start;
        const char* last = m_text.data() + m_pos;
        // Converts the same way in any locale; 1e999 comes back as out of range and fails the
        // read.
        const auto [end, ec] = std::from_chars(first, last, out);
        // Out of range of a double: no coordinate sway sends.
        return ec == std::errc() && end == last;
    }

    std::string_view m_text;
    const JsonLimits& m_limits;
    std::size_t m_pos = 0;
    std::size_t m_values = 0;
    JsonError m_error = JsonError::kMalformed;
};

}  // namespace

// The result points into items, so it holds only while they are left unchanged.
const JsonValue* JsonValue::Find(std::string_view key) const {
    if (kind != Kind::kObject) return nullptr;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] == key) return &items[i];
    }
    return nullptr;
}

JsonRead ReadJson(std::string_view text, const JsonLimits& limits) {
    // The parser lives only for this expression, so its view of the text and its reference to the
    // limits, a default one included, stay valid.
    return Parser(text, limits).Document();
}

}  // namespace kemro
