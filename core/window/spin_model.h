// SpinModel: the rules of the window's integer editor with spin buttons (the four extent
// editors, the panel selector and the interval editor), free of any toolkit. A front end's
// editor is a view of one: it shows Text(), hands every edit of its text to SetText(),
// its spin buttons and keys to Step() and Key(), and the loss of the focus to LoseFocus().
//
//  - The value is the text, read whenever asked: a decimal integer with an optional sign
//    ("+7", "-5", "007"). A text that is no 32-bit decimal integer ("", "-", "1.5",
//    "99999999999") reads as MinValue(). Reading never clamps: "35" with bounds 0..20 is
//    35. ClampedValue() is the value within the bounds, for an index or an extent.
//  - SetValue() clamps to MinValue()..MaxValue() (not when the two are equal) and puts
//    the decimal number in the text, only where it differs from the text there.
//  - Step(): the spin buttons and the Up and Down keys, one step through SetValue(Value()
//    ± 1) (saturating at the int's range), so they clamp; at a bound nothing changes.
//  - LoseFocus(): a value outside the bounds is set again, which clamps it.
//  - Typing takes digits, "+", "-", "." and the locale's decimal separator, and no more
//    than MaxLength() characters (0: no limit); Accepts() says whether a text can stand
//    in the editor, and SetText() refuses one that cannot. Enter is refused (Key()).
//  - Every change of the text, whoever made it, first shows the text through the view's
//    callback, then runs the change handler. Constructing fires neither: loading the
//    layout runs no handler.
//
// Texts are UTF-8; a character is a code point.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace kemro {

class SpinModel {
public:
    struct Setup {
        int MinValue = 0;
        int MaxValue = 0;
        int MaxLength = 0;  // characters; 0 means no limit
        int Value = 0;      // the initial value, clamped as SetValue() does
    };

    explicit SpinModel(const Setup& setup);
    SpinModel(const SpinModel&) = delete;
    SpinModel& operator=(const SpinModel&) = delete;

    int MinValue() const { return m_minValue; }
    int MaxValue() const { return m_maxValue; }
    int MaxLength() const { return m_maxLength; }
    const std::string& Text() const { return m_text; }

    int Value() const;
    int ClampedValue() const;

    // Each returns whether the text changed (and with it the change handler ran).
    bool SetValue(int value);
    bool Step(int delta);  // only the sign of delta counts; 0 does nothing
    bool LoseFocus();
    // An edit of the text (typing, deleting, pasting, an assistive tool): refused, leaving
    // the text as it was, where Accepts() says no.
    bool SetText(std::string_view text);

    // Whether every character of the text is typable and it fits MaxLength().
    bool Accepts(std::string_view text) const;
    // Whether every character of the text is one typing takes (the length aside).
    bool IsTypable(std::string_view text) const;
    // The locale's decimal separator, beside "." (UTF-8; "." until set).
    void SetDecimalSeparator(std::string separator) { m_decimalSeparator = std::move(separator); }

    // The editor's own keys. kTaken: the model acted on it (Up and Down step; Page Up and
    // Page Down do nothing); kRefused: the front end beeps and swallows it (Enter);
    // kToEditor: the front end's editor handles it as text editing (a printable character
    // is then typed only if Accepts() the result).
    enum class Key { kUp, kDown, kPageUp, kPageDown, kEnter, kOther };
    enum class KeyAnswer { kTaken, kRefused, kToEditor };
    KeyAnswer PressKey(Key key);

    // The front end's view shows the new text (called before the change handler).
    void SetView(std::function<void(const std::string& text)> showText) {
        m_showText = std::move(showText);
    }
    // The window's change handler (SEdx1Change ...).
    void SetOnChange(std::function<void()> handler) { m_onChange = std::move(handler); }

private:
    void Replace(std::string text);

    const int m_minValue;
    const int m_maxValue;
    const int m_maxLength;
    std::string m_text;
    std::string m_decimalSeparator = ".";
    std::function<void(const std::string&)> m_showText;
    std::function<void()> m_onChange;
};

}  // namespace kemro
