/*
 * Keeps an integer editor's state as its text alone and parses the number afresh on each read, so
 * there is no second copy to fall out of step. Typed edits pass the character and length checks in
 * SetText(), while steps, focus loss and set numbers go through SetValue(), which clamps but does
 * not check the length. Both paths end in Replace(), where the view and the change handler are
 * called.
 */
#include "core/window/spin_model.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace kemro {

namespace {

// Value() may be INT_MAX or INT_MIN, so stepping saturates instead of overflowing.
int StepFrom(int value, int delta) {
    constexpr long long kLowest = std::numeric_limits<int>::min();
    constexpr long long kHighest = std::numeric_limits<int>::max();
    return static_cast<int>(std::clamp(static_cast<long long>(value) + delta, kLowest, kHighest));
}

// The number of code points in UTF-8 text: every byte that does not continue one.
int CharacterCount(std::string_view text) {
    // The cast matters where char is signed. "左" is three bytes, E5 B7 A6, and only E5 is counted.
    return static_cast<int>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0u) != 0x80u;
    }));
}

}  // namespace

SpinModel::SpinModel(const Setup& setup)
    : m_minValue(setup.MinValue), m_maxValue(setup.MaxValue), m_maxLength(setup.MaxLength) {
    // std::clamp needs its low bound not above its high one, so other bounds leave the value
    // alone.
    const int bounded =
        m_minValue < m_maxValue ? std::clamp(setup.Value, m_minValue, m_maxValue) : setup.Value;
    m_text = std::to_string(bounded);
}

int SpinModel::Value() const {
    std::string_view digits = m_text;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    // std::from_chars accepts a minus itself, so without this check "+-5" would read as -5.
    if (digits.empty() || digits.front() < '0' || digits.front() > '9') return m_minValue;
    // Read into a wider type so that INT_MIN, whose magnitude no int holds, reads too.
    long long magnitude = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    // "1.5" parses as 1 but stops at the point, short of the end, so it reads as the minimum.
    if (error != std::errc() || end != digits.data() + digits.size()) return m_minValue;
    const long long value = negative ? -magnitude : magnitude;
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
        return m_minValue;
    }
    return static_cast<int>(value);
}

int SpinModel::ClampedValue() const {
    return std::max(m_minValue, std::min(Value(), m_maxValue));
}

bool SpinModel::SetValue(int value) {
    const int bounded = m_minValue < m_maxValue ? std::clamp(value, m_minValue, m_maxValue) : value;
    std::string text = std::to_string(bounded);
    // Texts are compared, not numbers: setting 7 over "007" rewrites it and runs the handler.
    if (text == m_text) return false;
    Replace(std::move(text));
    return true;
}

bool SpinModel::Step(int delta) {
    if (delta == 0) return false;
    // From "35" with bounds 0..20, a step up asks for 36 and gives 20.
    return SetValue(StepFrom(Value(), delta > 0 ? 1 : -1));
}

bool SpinModel::LoseFocus() {
    if (Value() == ClampedValue()) return false;
    return SetValue(Value());
}

bool SpinModel::SetText(std::string_view text) {
    if (text == m_text || !Accepts(text)) return false;
    Replace(std::string(text));
    return true;
}

bool SpinModel::Accepts(std::string_view text) const {
    return IsTypable(text) && (m_maxLength <= 0 || CharacterCount(text) <= m_maxLength);
}

// Only characters are checked, not their order, so "+-." passes. An empty separator must be
// skipped: it would match without consuming anything and loop forever.
bool SpinModel::IsTypable(std::string_view text) const {
    while (!text.empty()) {
        const char c = text.front();
        if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.') {
            text.remove_prefix(1);
        } else if (!m_decimalSeparator.empty() && text.starts_with(m_decimalSeparator)) {
            text.remove_prefix(m_decimalSeparator.size());
        } else {
            return false;
        }
    }
    return true;
}

SpinModel::KeyAnswer SpinModel::PressKey(Key key) {
    switch (key) {
        case Key::kUp:
            Step(+1);
            return KeyAnswer::kTaken;
        case Key::kDown:
            Step(-1);
            return KeyAnswer::kTaken;
        case Key::kPageUp:
        case Key::kPageDown:
            return KeyAnswer::kTaken;
        case Key::kEnter:
            return KeyAnswer::kRefused;
        case Key::kOther:
            break;
    }
    return KeyAnswer::kToEditor;
}

// The text is stored before either callback, so a handler calling Value() reads the new number.
void SpinModel::Replace(std::string text) {
    m_text = std::move(text);
    if (m_showText) m_showText(m_text);
    if (m_onChange) m_onChange();
}

}  // namespace kemro
