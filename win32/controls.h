// The window's own controls, where USER32 has none that fits: the panels (a raised
// one-pixel bevel with a centred caption, the swatches and the box editor's frame) and
// the images (32-bit pixels painted one to one).
//
// Both are child windows of classes registered once (RegisterControlClasses). A panel
// hands its children's notifications (WM_COMMAND, WM_NOTIFY, WM_CTLCOLOR*) on to the
// top-level window, so the box editor's editors reach the window as the others do.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

#include "core/capture.h"

namespace kemro::win32 {

bool RegisterControlClasses(HINSTANCE instance);

// Mouse buttons as the desktop seam has them (platform/desktop.h): 1 left, 2 right,
// 4 middle.
unsigned ButtonsOf(WPARAM keyState);

// The window procedure both control classes share (controls.cpp).
struct ControlProc;

class Panel {
public:
    Panel() = default;
    Panel(const Panel&) = delete;
    Panel& operator=(const Panel&) = delete;

    HWND Create(HWND parent, int id, RECT bounds, const std::wstring& caption, HFONT font,
                bool controlParent);
    HWND Handle() const { return m_hwnd; }

    // The face colour (kInvalidColor: the system's face colour); repaints only on a change.
    void SetColor(Color c);
    Color ColorValue() const { return m_color; }

    // A press of any button (1 left, 2 right, 4 middle), at a screen position.
    std::function<void(unsigned button, POINT screen)> onMouseDown;

private:
    friend struct ControlProc;
    void Press(UINT msg, WPARAM wp, LPARAM lp);
    LRESULT Handle(UINT msg, WPARAM wp, LPARAM lp);
    void Paint();

    HWND m_hwnd = nullptr;
    std::wstring m_caption;
    HFONT m_font = nullptr;
    Color m_color = kInvalidColor;
};

// Pixels as words 0xFFRRGGBB (B, G, R, X in memory: a top-down 32-bit DIB's order),
// owned by someone else and shown one to one.
class Image {
public:
    Image() = default;
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    HWND Create(HWND parent, int id, RECT bounds, const std::uint32_t* words, int width, int height,
                int stride);
    HWND Handle() const { return m_hwnd; }

    // The pixels are in `words` from now on (the same size and stride).
    void SetPixels(const std::uint32_t* words) { m_words = words; }
    // Until the first Show the image shows the face colour; after it, the pixels. Rows
    // first..last are repainted (all of them for the first Show).
    void Show(int first, int last);
    void Show() { Show(0, m_height - 1); }
    bool Shown() const { return m_shown; }

    // The pointer on the image, in client pixels; buttons held after the event. A press
    // captures the mouse (SetCapture) until the last button is let go, so the moves and
    // the release come wherever the pointer goes. onCaptureLost: the capture ended without
    // a release seen (another window took it, WM_CANCELMODE).
    std::function<void(unsigned button, POINT local, unsigned buttons)> onPress;
    std::function<void(POINT local, unsigned buttons)> onMove;
    std::function<void(POINT local, unsigned buttons)> onRelease;
    std::function<void()> onCaptureLost;

private:
    friend struct ControlProc;
    void Press(UINT msg, WPARAM wp, LPARAM lp);
    LRESULT Handle(UINT msg, WPARAM wp, LPARAM lp);
    void Paint();

    HWND m_hwnd = nullptr;
    const std::uint32_t* m_words = nullptr;
    int m_width = 0;
    int m_height = 0;
    int m_stride = 0;
    bool m_shown = false;
    bool m_releasing = false;  // our own ReleaseCapture, not a loss
};

}  // namespace kemro::win32
