// A spin editor's native parts: a single-line EDIT with an up-down control (UPDOWN_CLASS)
// at its right edge, the two together covering the editor's place in the layout.
//
// It decides nothing: every key, arrow press, text change and loss of focus is handed to
// the callbacks, and the window's spin model (core/window) answers. The up-down control
// sets no text of its own (no UDS_SETBUDDYINT, no UDS_ARROWKEYS): its arrows only report a
// step up or down, the Up and Down keys in the edit the same, and the model sets the text.
// Its range is one wider than the editor's on each side, and its position follows the
// editor's value within the bounds (SetPosition): Windows need not tell an arrow pressed
// at the end of the range (UDN_DELTAPOS), and this way the arrows are told at the bounds
// too, where the model then leaves the value as it is.
// A press on the arrows puts the focus in the edit first, as a click in the edit would, so
// the editor left behind clamps before the step. Enter reaches the edit (WM_GETDLGCODE),
// not the dialog navigation, which would take it for the default button.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace kemro::win32 {

class SpinEdit {
public:
    struct Setup {
        int id = 0;  // the edit's control identifier; the up-down has id + 1
        RECT bounds{};
        HFONT font = nullptr;
        int minValue = 0;
        int maxValue = 0;
        int maxLength = 0;  // characters; 0: no limit
        std::wstring text;  // the initial text, set before any callback is bound
        int position = 0;   // the initial value within the bounds
    };

    SpinEdit() = default;
    SpinEdit(const SpinEdit&) = delete;
    SpinEdit& operator=(const SpinEdit&) = delete;

    bool Create(HWND parent, const Setup& setup);
    HWND Edit() const { return m_edit; }
    HWND UpDown() const { return m_upDown; }
    int Id() const { return m_id; }

    std::wstring Text() const;
    // Sets the text (the edit then sends EN_CHANGE, which comes back as onTextChanged) and
    // puts the caret at its end. Nothing when the text is the same.
    void SetText(const std::wstring& text);
    bool HasSelection() const;
    // The up-down control's position: the value, within the bounds.
    void SetPosition(int value);

    // From the window: the edit told it EN_CHANGE, or the up-down control UDN_DELTAPOS.
    void TextChanged();
    void UpDownDelta(int delta);

    // What the edit does with a key or a typed character: kPass lets the edit have it,
    // kTaken swallows it, kRefused swallows it with a beep (MessageBeep).
    enum class Outcome { kPass, kTaken, kRefused };
    std::function<Outcome(UINT virtualKey)> onKeyDown;
    std::function<Outcome(wchar_t)> onChar;
    std::function<void(int)> onStep;  // the up-down control's arrows: +1 up, -1 down
    std::function<void()> onTextChanged;
    std::function<void()> onFocusLost;

private:
    static LRESULT CALLBACK EditProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR id,
                                     DWORD_PTR self);

    HWND m_edit = nullptr;
    HWND m_upDown = nullptr;
    int m_id = 0;
    bool m_settingText = false;  // our own SetWindowText: its EN_CHANGE is no edit
};

}  // namespace kemro::win32
