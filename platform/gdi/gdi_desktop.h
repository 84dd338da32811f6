// The Windows desktop, on GDI: the copy by BitBlt from the screen's device context into a
// 32-bit top-down DIB section of our own, the pointer by GetAsyncKeyState and
// GetCursorPos, the screen's size by GetSystemMetrics.
//
//  - Coordinates are Windows' virtual-screen coordinates, whose origin is the primary
//    monitor's top-left: monitors left of or above it have negative ones. They are device
//    pixels when the process is per-monitor DPI aware (kemro.exe is, by its manifest);
//    a process that is not gets the coordinates Windows scales for it.
//  - CopyRect() copies the part of the rectangle on the virtual screen; the rest is black.
//    The screen's device context is taken and given back within each call, on the
//    calling thread (the window's). A copy GDI refuses (the locked screen, UAC's secure
//    desktop, a display changing mode) is kFailed with its reason, and the capture keeps
//    its last picture; the next call tries again. Windows gives some of these as a black
//    picture instead, which cannot be told from a black screen.
//  - PollPointer()'s button is the primary one: the left, or the right where the user
//    swapped them (SM_SWAPBUTTON), since GetAsyncKeyState reads the physical buttons. It
//    is down when GetAsyncKeyState's high bit says so, or when the window saw a press of
//    it (WindowPointer) since the previous poll: a click shorter than a tick still
//    counts. Only the high bit is used; the low one is shared with every other program.
//    Windows answers 0 while another desktop is active, and GetCursorPos fails there:
//    the poll is then std::nullopt.
//  - The window captures the mouse (SetCapture) on a press on the copy, so that the
//    drag's buttons are seen wherever the pointer goes, also over other programs.
//  - The screen's metrics (the primary's size, the virtual screen, the swapped buttons)
//    are read again when they are a fifth of a second old, and after a failed copy: a
//    display change shows within that time. Windows answers GetSystemMetrics from memory;
//    Wine 8 takes some 20 µs a call, which read every tick would cost more than the copy.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>

#include "platform/desktop.h"
#include "platform/opened.h"

namespace kemro {

class GdiDesktop final : public Desktop {
public:
    // Where a copy reads the screen from: GetDC(NULL) and ReleaseDC by default; tests give
    // other device contexts to see how a copy that fails is answered.
    struct ScreenSource {
        std::function<HDC()> acquire;
        std::function<void(HDC)> release;
    };

    static Opened<GdiDesktop> Open();
    static Opened<GdiDesktop> Open(ScreenSource source);
    ~GdiDesktop() override;
    GdiDesktop(const GdiDesktop&) = delete;
    GdiDesktop& operator=(const GdiDesktop&) = delete;

    std::optional<PointerState> PollPointer() override;
    void WindowPointer(const WindowPointerEvent& event) override;
    CopyResult CopyRect(int left, int top, Capture& into) override;
    ScreenSize ReadScreenSize() override;

private:
    GdiDesktop(ScreenSource source, HDC memory, HBITMAP dib, HGDIOBJ previous, void* bits);

    struct Metrics {
        ScreenSize primary;
        Rect virtualScreen;  // every monitor, half-open
        bool swapped = false;
        unsigned long long readAt = 0;  // GetTickCount64()
    };
    // The metrics, read again when stale (or when forced).
    const Metrics& Current(bool force = false);

    ScreenSource m_source;
    HDC m_memory;        // our memory device context, with the DIB section selected
    HBITMAP m_dib;       // 320 × 240, 32 bits a pixel, top-down: B, G, R, X in memory
    HGDIOBJ m_previous;  // what m_memory held before the DIB
    void* m_bits;        // the DIB's pixels
    bool m_pressSeen = false;
    Metrics m_metrics;
    bool m_haveMetrics = false;
};

}  // namespace kemro
