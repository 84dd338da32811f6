#include "platform/gdi/gdi_desktop.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "platform/capture_fill.h"
#include "platform/pixel_converter.h"

namespace kemro {
namespace {

constexpr int kDibBytesPerRow = kCaptureWidth * 4;
constexpr unsigned long long kMetricsAgeMs = 200;

// Windows' text for an error code, on one line, in English where Windows has it.
std::string ErrorText(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT), reinterpret_cast<LPWSTR>(&text),
        0, nullptr);
    std::string line;
    if (length > 0 && text) {
        const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr,
                                              0, nullptr, nullptr);
        line.resize(static_cast<std::size_t>(std::max(bytes, 0)));
        if (bytes > 0) {
            WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), line.data(), bytes,
                                nullptr, nullptr);
        }
    }
    if (text) LocalFree(text);
    // One line: Windows' messages end in CR LF, some have more than one sentence line.
    std::replace_if(
        line.begin(), line.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    while (!line.empty() && (line.back() == ' ' || line.back() == '.')) line.pop_back();
    const std::string number = "error " + std::to_string(code);
    return line.empty() ? number : line + " (" + number + ")";
}

GdiDesktop::ScreenSource ScreenDc() {
    return {[] { return GetDC(nullptr); }, [](HDC dc) { ReleaseDC(nullptr, dc); }};
}

ScreenSize CurrentScreenSize() {
    return {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

}  // namespace

Opened<GdiDesktop> GdiDesktop::Open() {
    return Open(ScreenDc());
}

Opened<GdiDesktop> GdiDesktop::Open(ScreenSource source) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = kCaptureWidth;
    info.bmiHeader.biHeight = -kCaptureHeight;  // negative: the top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!dib || !bits) {
        const DWORD code = GetLastError();
        if (dib) DeleteObject(dib);
        return Opened<GdiDesktop>::Failed(
            OpenFailure::kFailed, "cannot make a bitmap for the screen copy: " + ErrorText(code));
    }
    HDC memory = CreateCompatibleDC(nullptr);
    if (!memory) {
        const DWORD code = GetLastError();
        DeleteObject(dib);
        return Opened<GdiDesktop>::Failed(
            OpenFailure::kFailed,
            "cannot make a device context for the screen copy: " + ErrorText(code));
    }
    HGDIOBJ previous = SelectObject(memory, dib);
    if (ScreenSize size = CurrentScreenSize(); size.width <= 0 || size.height <= 0) {
        SelectObject(memory, previous);
        DeleteDC(memory);
        DeleteObject(dib);
        return Opened<GdiDesktop>::Failed(OpenFailure::kNoOutput,
                                          "Windows reports no screen to copy");
    }
    return Opened<GdiDesktop>::Of(std::unique_ptr<GdiDesktop>(
        new GdiDesktop(std::move(source), memory, dib, previous, bits)));
}

GdiDesktop::GdiDesktop(ScreenSource source, HDC memory, HBITMAP dib, HGDIOBJ previous, void* bits)
    : m_source(std::move(source)),
      m_memory(memory),
      m_dib(dib),
      m_previous(previous),
      m_bits(bits) {
    // Open() saw a screen of some size, so the size is never zero from here on.
    Current(true);
}

const GdiDesktop::Metrics& GdiDesktop::Current(bool force) {
    const unsigned long long now = GetTickCount64();
    if (m_haveMetrics && !force && now - m_metrics.readAt < kMetricsAgeMs) return m_metrics;
    // The primary's size is never zero once known: a failed read keeps the last one.
    if (const ScreenSize primary = CurrentScreenSize(); primary.width > 0 && primary.height > 0) {
        m_metrics.primary = primary;
    }
    // The virtual screen, in coordinates whose origin is the primary's top-left.
    const int x = GetSystemMetrics(SM_XVIRTUALSCREEN);
    const int y = GetSystemMetrics(SM_YVIRTUALSCREEN);
    const int w = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    const int h = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    m_metrics.virtualScreen = w > 0 && h > 0
                                  ? Rect{x, y, x + w, y + h}
                                  : Rect{0, 0, m_metrics.primary.width, m_metrics.primary.height};
    m_metrics.swapped = GetSystemMetrics(SM_SWAPBUTTON) != 0;
    m_metrics.readAt = now;
    m_haveMetrics = true;
    return m_metrics;
}

GdiDesktop::~GdiDesktop() {
    SelectObject(m_memory, m_previous);
    DeleteDC(m_memory);
    DeleteObject(m_dib);
}

std::optional<PointerState> GdiDesktop::PollPointer() {
    // GetAsyncKeyState reads the physical buttons; the primary one is the right where the
    // user swapped them.
    const int primary = Current().swapped ? VK_RBUTTON : VK_LBUTTON;
    const bool down = (static_cast<unsigned short>(GetAsyncKeyState(primary)) & 0x8000u) != 0;
    POINT cursor;
    if (!GetCursorPos(&cursor)) return std::nullopt;
    PointerState state;
    state.leftDown = down || m_pressSeen;
    state.position = Point{cursor.x, cursor.y};
    m_pressSeen = false;
    return state;
}

void GdiDesktop::WindowPointer(const WindowPointerEvent& event) {
    // The window's messages name the logical buttons, the primary as the left.
    if (event.type == PointerEventType::kPress && (event.buttons & kLeftButton) != 0) {
        m_pressSeen = true;
    }
}

CopyResult GdiDesktop::CopyRect(int left, int top, Capture& into) {
    const Rect wanted{left, top, left + kCaptureWidth, top + kCaptureHeight};
    const Rect screen = Current().virtualScreen;
    const Rect part{std::max(wanted.left, screen.left), std::max(wanted.top, screen.top),
                    std::min(wanted.right, screen.right), std::min(wanted.bottom, screen.bottom)};
    if (part.left >= part.right || part.top >= part.bottom) {
        FillBlack(into);
        return {CopyStatus::kOk, {}, {left, top}};
    }
    HDC screenDc = m_source.acquire();
    if (!screenDc) {
        return {CopyStatus::kFailed, "cannot get the screen's device context (GetDC)"};
    }
    // CAPTUREBLT: layered (translucent) windows too, as the screen shows them.
    const BOOL copied =
        BitBlt(m_memory, part.left - left, part.top - top, part.right - part.left,
               part.bottom - part.top, screenDc, part.left, part.top, SRCCOPY | CAPTUREBLT);
    const DWORD code = copied ? 0 : GetLastError();
    m_source.release(screenDc);
    if (!copied) {
        // A display change may be why: the next copy reads the screen's metrics afresh.
        Current(true);
        return {CopyStatus::kFailed, code == 0
                                         ? std::string("BitBlt from the screen failed")
                                         : "BitBlt from the screen failed: " + ErrorText(code)};
    }
    // GDI may still be drawing into the DIB section; its bits are ours to read after this.
    GdiFlush();
    // B, G, R and an unused byte in memory: the capture's own words, the top byte set.
    static const PixelConverter kBgrx(4, true, 0xFF0000u, 0xFF00u, 0xFFu);
    const auto* bits = static_cast<const std::uint8_t*>(m_bits);
    const ScreenImage image{bits + (part.top - top) * kDibBytesPerRow + (part.left - left) * 4,
                            kDibBytesPerRow, part};
    FillCapture(image, kBgrx, left, top, into);
    return {CopyStatus::kOk, {}, {left, top}};
}

ScreenSize GdiDesktop::ReadScreenSize() {
    return Current().primary;
}

}  // namespace kemro
