// Asks the GDI desktop about the pointer, for gdi_test.sh, which moves and presses it from
// outside with xdotool:
//   gdi_probe pointer            one poll: "X,Y up" or "X,Y down" ("none" when unanswered)
//   gdi_probe press MS [swapped] shows a window over the whole screen (Wine sees buttons
//                                pressed over its own windows only), prints "ready", then
//                                polls every 2 ms for MS milliseconds and prints "down" and
//                                "up" as the primary button changes; with swapped the
//                                buttons are swapped first (SwapMouseButton) and put back
//                                at the end
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/gdi/gdi_desktop.h"

namespace {

LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

int Press(kemro::GdiDesktop& desktop, int ms, bool swapped) {
    const BOOL wasSwapped = GetSystemMetrics(SM_SWAPBUTTON) != 0;
    SwapMouseButton(swapped ? TRUE : FALSE);
    WNDCLASSW wc{};
    wc.lpfnWndProc = Procedure;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"kemro_gdi_probe";
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
    RegisterClassW(&wc);
    HWND hwnd =
        CreateWindowExW(WS_EX_TOPMOST, wc.lpszClassName, L"gdi_probe", WS_POPUP | WS_VISIBLE, 0, 0,
                        GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), nullptr,
                        nullptr, wc.hInstance, nullptr);
    if (!hwnd) {
        std::printf("no window\n");
        return 1;
    }
    std::printf("swapped %d\n", GetSystemMetrics(SM_SWAPBUTTON) != 0 ? 1 : 0);
    std::printf("ready\n");
    std::fflush(stdout);
    bool down = false;
    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(ms);
    while (GetTickCount64() < end) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        const auto state = desktop.PollPointer();
        if (state && state->leftDown != down) {
            down = state->leftDown;
            std::printf("%s\n", down ? "down" : "up");
            std::fflush(stdout);
        }
        Sleep(2);
    }
    DestroyWindow(hwnd);
    SwapMouseButton(wasSwapped);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    auto opened = kemro::GdiDesktop::Open();
    if (!opened.desktop) {
        std::printf("cannot open: %s\n", opened.error.c_str());
        return 1;
    }
    if (argc == 2 && std::strcmp(argv[1], "pointer") == 0) {
        const auto state = opened.desktop->PollPointer();
        if (!state || !state->position) {
            std::printf("none\n");
        } else {
            std::printf("%d,%d %s\n", state->position->x, state->position->y,
                        state->leftDown ? "down" : "up");
        }
        return 0;
    }
    if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "press") == 0) {
        return Press(*opened.desktop, std::atoi(argv[2]),
                     argc == 4 && std::strcmp(argv[3], "swapped") == 0);
    }
    std::fprintf(stderr, "usage: gdi_probe pointer | press MS [swapped]\n");
    return 2;
}
