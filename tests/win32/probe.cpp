// kemro_probe: reads kemro's window from another process, as an assistive tool would:
// the window's outer rectangle and caption, and every control's class, place and text
// (WM_GETTEXT). For the black-box test under Wine, which has no UI Automation.
//
//   kemro_probe.exe controls     one line per window, the program's own first:
//                                  window LEFT TOP WIDTH HEIGHT CAPTION
//                                  client LEFT TOP WIDTH HEIGHT
//                                  CLASS LEFT TOP WIDTH HEIGHT TEXT
//                                the window and its client area in screen
//                                coordinates, the controls in client coordinates
//   kemro_probe.exe focus        the control with the keyboard focus, as a line of
//                                `controls` (GetGUIThreadInfo of the window's thread)
//   kemro_probe.exe menu         exits 0 when a menu (a popup, the menu bar's or the
//                                swatch menu) is open on the screen, 1 when none is
//
// Prints UTF-8; exits 1 when no kemro window is open.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string Utf8(const std::wstring& wide) {
    if (wide.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                      nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n,
                        nullptr, nullptr);
    return out;
}

std::wstring TextOf(HWND hwnd) {
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(hwnd, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 2000, &length)) {
        return L"?";
    }
    std::vector<wchar_t> buffer(length + 1, L'\0');
    DWORD_PTR got = 0;
    SendMessageTimeoutW(hwnd, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()),
                        SMTO_ABORTIFHUNG, 2000, &got);
    return std::wstring(buffer.data());
}

std::string g_out;
HWND g_window = nullptr;

void Line(const std::wstring& kind, RECT r, const std::wstring& text) {
    char place[96];
    std::snprintf(place, sizeof place, " %ld %ld %ld %ld ", r.left, r.top, r.right - r.left,
                  r.bottom - r.top);
    g_out += Utf8(kind) + place + Utf8(text) + "\n";
}

BOOL CALLBACK Child(HWND hwnd, LPARAM) {
    wchar_t cls[64] = {};
    GetClassNameW(hwnd, cls, 64);
    RECT r{};
    GetWindowRect(hwnd, &r);
    MapWindowPoints(nullptr, g_window, reinterpret_cast<POINT*>(&r), 2);
    Line(cls, r, TextOf(hwnd));
    return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc == 2 ? argv[1] : "";
    if (command == "menu") {
        // Menus are windows of the system's menu class, "#32768".
        const HWND menu = FindWindowW(L"#32768", nullptr);
        return menu && IsWindowVisible(menu) ? 0 : 1;
    }
    if (command != "controls" && command != "focus") {
        std::fprintf(stderr, "usage: kemro_probe.exe controls | focus | menu\n");
        return 2;
    }
    g_window = FindWindowW(L"TFkemro", nullptr);
    if (!g_window) {
        std::fprintf(stderr, "kemro_probe: no kemro window\n");
        return 1;
    }
    if (command == "focus") {
        GUITHREADINFO info{};
        info.cbSize = sizeof info;
        if (!GetGUIThreadInfo(GetWindowThreadProcessId(g_window, nullptr), &info) ||
            !info.hwndFocus) {
            std::fprintf(stderr, "kemro_probe: no control has the focus\n");
            return 1;
        }
        Child(info.hwndFocus, 0);
        DWORD written = 0;
        WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), g_out.data(), static_cast<DWORD>(g_out.size()),
                  &written, nullptr);
        return 0;
    }
    RECT outer{};
    GetWindowRect(g_window, &outer);
    Line(L"window", outer, TextOf(g_window));
    RECT client{};
    GetClientRect(g_window, &client);
    MapWindowPoints(g_window, nullptr, reinterpret_cast<POINT*>(&client), 2);
    Line(L"client", client, L"");
    EnumChildWindows(g_window, &Child, 0);
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), g_out.data(), static_cast<DWORD>(g_out.size()),
              &written, nullptr);
    return 0;
}
