#include "win32/spin_edit.h"

#include <commctrl.h>

#include <vector>

namespace kemro::win32 {

namespace {

constexpr UINT_PTR kSubclassId = 1;
constexpr int kUpDownWidth = 16;  // the arrows' column, inside the editor's width

}  // namespace

bool SpinEdit::Create(HWND parent, const Setup& setup) {
    m_id = setup.id;
    const int width = setup.bounds.right - setup.bounds.left;
    const int height = setup.bounds.bottom - setup.bounds.top;
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    m_edit = CreateWindowExW(
        WS_EX_CLIENTEDGE, L"EDIT", setup.text.c_str(),
        WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_CLIPSIBLINGS | ES_LEFT | ES_AUTOHSCROLL,
        setup.bounds.left, setup.bounds.top, width - kUpDownWidth, height, parent,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(setup.id)), instance, nullptr);
    if (!m_edit) return false;
    SendMessageW(m_edit, WM_SETFONT, reinterpret_cast<WPARAM>(setup.font), FALSE);
    // EM_LIMITTEXT 0 lifts the limit as far as the edit goes.
    SendMessageW(m_edit, EM_LIMITTEXT, static_cast<WPARAM>(setup.maxLength), 0);
    m_upDown = CreateWindowExW(
        0, UPDOWN_CLASSW, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | UDS_NOTHOUSANDS,
        setup.bounds.left + width - kUpDownWidth, setup.bounds.top, kUpDownWidth, height, parent,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(setup.id + 1)), instance, nullptr);
    if (!m_upDown) return false;
    // A fresh up-down control runs from 100 down to 0; its arrows then step the wrong way.
    SendMessageW(m_upDown, UDM_SETRANGE32, static_cast<WPARAM>(setup.minValue - 1),
                 static_cast<LPARAM>(setup.maxValue + 1));
    SetPosition(setup.position);
    return SetWindowSubclass(m_edit, &SpinEdit::EditProc, kSubclassId,
                             reinterpret_cast<DWORD_PTR>(this)) != FALSE;
}

std::wstring SpinEdit::Text() const {
    const int n = GetWindowTextLengthW(m_edit);
    std::vector<wchar_t> buffer(static_cast<std::size_t>(n) + 1, L'\0');
    GetWindowTextW(m_edit, buffer.data(), n + 1);
    return std::wstring(buffer.data());
}

void SpinEdit::SetText(const std::wstring& text) {
    if (Text() == text) return;
    m_settingText = true;
    SetWindowTextW(m_edit, text.c_str());
    m_settingText = false;
    const auto end = static_cast<WPARAM>(text.size());
    SendMessageW(m_edit, EM_SETSEL, end, static_cast<LPARAM>(end));
}

bool SpinEdit::HasSelection() const {
    DWORD start = 0, end = 0;
    SendMessageW(m_edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                 reinterpret_cast<LPARAM>(&end));
    return start != end;
}

void SpinEdit::SetPosition(int value) {
    SendMessageW(m_upDown, UDM_SETPOS32, 0, static_cast<LPARAM>(value));
}

void SpinEdit::TextChanged() {
    if (!m_settingText && onTextChanged) onTextChanged();
}

void SpinEdit::UpDownDelta(int delta) {
    if (GetFocus() != m_edit) SetFocus(m_edit);
    if (delta != 0 && onStep) onStep(delta > 0 ? +1 : -1);
}

LRESULT CALLBACK SpinEdit::EditProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR,
                                    DWORD_PTR data) {
    auto* self = reinterpret_cast<SpinEdit*>(data);
    const auto answer = [](Outcome outcome) -> bool {
        if (outcome == Outcome::kRefused) MessageBeep(MB_OK);
        return outcome != Outcome::kPass;  // swallowed
    };
    switch (msg) {
        case WM_GETDLGCODE:
            if (lp) {
                const auto* key = reinterpret_cast<const MSG*>(lp);
                if (key->message == WM_KEYDOWN && key->wParam == VK_RETURN) {
                    return DefSubclassProc(hwnd, msg, wp, lp) | DLGC_WANTALLKEYS;
                }
            }
            break;
        case WM_CHAR:
            if (self->onChar && answer(self->onChar(static_cast<wchar_t>(wp)))) return 0;
            break;
        case WM_KEYDOWN:
            if (self->onKeyDown && answer(self->onKeyDown(static_cast<UINT>(wp)))) return 0;
            break;
        case WM_KILLFOCUS: {
            const LRESULT r = DefSubclassProc(hwnd, msg, wp, lp);
            if (self->onFocusLost) self->onFocusLost();
            return r;
        }
        case WM_NCDESTROY:
            RemoveWindowSubclass(hwnd, &SpinEdit::EditProc, kSubclassId);
            break;
        default:
            break;
    }
    return DefSubclassProc(hwnd, msg, wp, lp);
}

}  // namespace kemro::win32
