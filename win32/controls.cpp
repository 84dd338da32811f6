/*
 * Implements two child-window controls that paint themselves, and the one window procedure both
 * classes are registered with. CreateWindowExW carries the C++ object as its creation parameter,
 * Self keeps it in the window's user data, and ControlProc::Of sends paints to Paint, button
 * presses to Press and the rest to Handle. What the user does leaves through std::function
 * members, which are checked and may be empty. RegisterControlClasses has to succeed before either
 * Create can make a window. The window holds a bare pointer to its object, so the object must stay
 * at the same address while the window lives.
 */
#include "win32/controls.h"

#include <windowsx.h>

#include <algorithm>

namespace kemro::win32 {

namespace {

constexpr wchar_t kPanelClass[] = L"KemroPanel";
constexpr wchar_t kImageClass[] = L"KemroImage";

// The object behind a window of ours: set from CreateWindowEx's parameter at
// WM_NCCREATE, the first message that carries it.
template <typename T>
T* Self(HWND hwnd, UINT msg, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lp);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    // Null until WM_NCCREATE has stored the object, so the caller has to check before using it.
    return reinterpret_cast<T*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

// COLORREF keeps red in its lowest byte, so the channels are taken apart and put together again
// instead of passing the word through: red 0x12, green 0x34, blue 0x56 becomes 0x00563412.
COLORREF ToColorRef(Color c) {
    return RGB(RedOf(c), GreenOf(c), BlueOf(c));
}

POINT LocalOf(LPARAM lp) {
    return {GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};  // signed: left of or above the image
}

// The one button a message is about, in the same bits as ButtonsOf. Whatever is not a left or
// right message counts as the middle button, so callers must pass button messages only.
unsigned ButtonOf(UINT msg) {
    switch (msg) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_LBUTTONUP:
            return 1u;
        case WM_RBUTTONDOWN:
        case WM_RBUTTONDBLCLK:
        case WM_RBUTTONUP:
            return 2u;
        default:
            return 4u;
    }
}

}  // namespace

// Both controls paint every pixel themselves (no erase) and take a press of any button
// alike; the rest each answers in its own Handle.
struct ControlProc {
    template <typename T>
    static LRESULT CALLBACK Of(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
        T* self = Self<T>(hwnd, msg, lp);
        // m_hwnd is assigned only when CreateWindowExW returns, so messages sent during creation
        // find the object but no handle and get the default treatment. Without the second test
        // Handle would pass a null window on to DefWindowProcW.
        if (!self || !self->m_hwnd) return DefWindowProcW(hwnd, msg, wp, lp);
        switch (msg) {
            case WM_PAINT:
                self->Paint();
                return 0;
            case WM_ERASEBKGND:
                // Nonzero tells Windows the background is done. Paint then covers the old pixels
                // directly, with no blank frame between that would flicker.
                return 1;
            case WM_LBUTTONDOWN:
            case WM_RBUTTONDOWN:
            case WM_MBUTTONDOWN:
            case WM_LBUTTONDBLCLK:
            case WM_RBUTTONDBLCLK:
            case WM_MBUTTONDBLCLK:
                self->Press(msg, wp, lp);
                return 0;
            default:
                return self->Handle(msg, wp, lp);
        }
    }
};

// Turns the MK_ flags of a mouse message into button bits. Left and right have the same values in
// both, but MK_MBUTTON is 0x10 and has to become 4: left and middle held together, 0x11, give 5.
// Shift and Ctrl, which share the word, are dropped.
unsigned ButtonsOf(WPARAM keyState) {
    unsigned buttons = 0;
    if (keyState & MK_LBUTTON) buttons |= 1u;
    if (keyState & MK_RBUTTON) buttons |= 2u;
    if (keyState & MK_MBUTTON) buttons |= 4u;
    return buttons;
}

bool RegisterControlClasses(HINSTANCE instance) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = nullptr;  // each paints every pixel
    wc.lpfnWndProc = &ControlProc::Of<Panel>;
    wc.lpszClassName = kPanelClass;
    // A class left from an earlier call counts as success, so registering again does no harm. Any
    // other failure means no control can be created.
    if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
    wc.lpfnWndProc = &ControlProc::Of<Image>;
    wc.lpszClassName = kImageClass;
    if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
    return true;
}

// ---- Panel ----------------------------------------------------------------------------

HWND Panel::Create(HWND parent, int id, RECT bounds, const std::wstring& caption, HFONT font,
                   bool controlParent) {
    // Paint draws from these two members and not from the window text. The font stays the
    // caller's: it is not deleted here and has to outlive the panel's last paint.
    m_caption = caption;
    m_font = font;
    // A parent of controls clips them out of its own paint, and lets the dialog
    // navigation (Tab) go into them.
    const DWORD style =
        WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | (controlParent ? WS_CLIPCHILDREN : 0);
    const DWORD exStyle = controlParent ? WS_EX_CONTROLPARENT : 0;
    // For a child window the menu argument carries the control identifier. The last argument is
    // what Self picks up at WM_NCCREATE.
    m_hwnd = CreateWindowExW(exStyle, kPanelClass, caption.c_str(), style, bounds.left, bounds.top,
                             bounds.right - bounds.left, bounds.bottom - bounds.top, parent,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                             GetModuleHandleW(nullptr), this);
    return m_hwnd;
}

// Before the window exists the colour is only remembered, and the first paint uses it.
void Panel::SetColor(Color c) {
    if (c == m_color) return;
    m_color = c;
    if (m_hwnd) InvalidateRect(m_hwnd, nullptr, FALSE);
}

void Panel::Press(UINT msg, WPARAM, LPARAM lp) {
    if (onMouseDown) {
        POINT at = LocalOf(lp);
        // The message gives client coordinates; the handler is promised screen ones, which is also
        // what a popup menu opened at the pointer needs.
        ClientToScreen(m_hwnd, &at);
        onMouseDown(ButtonOf(msg), at);
    }
}

LRESULT Panel::Handle(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        // The box editor's editors and up-down controls tell their parent, the panel; the
        // window is the one that listens.
        case WM_COMMAND:
        case WM_NOTIFY:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN:
        case WM_VSCROLL:
            // Sent rather than posted, because the answer matters: a WM_CTLCOLOR message returns a
            // brush and an up-down notification returns whether the change is refused. The
            // parameters go on unchanged, so the receiver still sees which child spoke.
            return SendMessageW(GetAncestor(m_hwnd, GA_ROOT), msg, wp, lp);
        default:
            return DefWindowProcW(m_hwnd, msg, wp, lp);
    }
}

void Panel::Paint() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(m_hwnd, &ps);
    RECT r;
    GetClientRect(m_hwnd, &r);
    // The system colour is looked up at each paint, so a panel without a colour of its own follows
    // a change of the desktop's colours.
    const COLORREF face =
        m_color == kInvalidColor ? GetSysColor(COLOR_BTNFACE) : ToColorRef(m_color);
    SetBkColor(dc, face);
    // An empty string with ETO_OPAQUE fills the rectangle with the background colour just set, so
    // there is no brush to create and delete.
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);  // the face, fast
    // The raised one-pixel bevel: light above and left, dark below and right.
    DrawEdge(dc, &r, BDR_RAISEDINNER, BF_RECT);
    if (!m_caption.empty()) {
        HGDIOBJ old = SelectObject(dc, m_font);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        RECT inside = r;
        InflateRect(&inside, -1, -1);
        // The text is centred inside the bevel. DT_NOPREFIX shows an ampersand as it is instead of
        // underlining the next letter, and DT_NOCLIP lets a caption larger than the panel's inside
        // run over the edge.
        DrawTextW(dc, m_caption.c_str(), static_cast<int>(m_caption.size()), &inside,
                  DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP);
        SelectObject(dc, old);
    }
    EndPaint(m_hwnd, &ps);
}

// ---- Image ----------------------------------------------------------------------------

HWND Image::Create(HWND parent, int id, RECT bounds, const std::uint32_t* words, int width,
                   int height, int stride) {
    // Only the pointer is kept, so the pixels must stay valid as long as the window can paint. The
    // stride counts 32-bit words, not bytes, and may be larger than the width.
    m_words = words;
    m_width = width;
    m_height = height;
    m_stride = stride;
    m_hwnd = CreateWindowExW(
        0, kImageClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, bounds.left, bounds.top,
        bounds.right - bounds.left, bounds.bottom - bounds.top, parent,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), this);
    return m_hwnd;
}

// The first call widens whatever range it gets to the whole image, since until then the window
// holds only the face colour and rows left out would keep it.
void Image::Show(int first, int last) {
    if (!m_shown) {
        m_shown = true;
        first = 0;
        last = m_height - 1;
    }
    if (!m_hwnd || first > last) return;
    // The bottom of a RECT is exclusive: rows 3 to 5 become top 3, bottom 6.
    RECT rows{0, first, m_width, last + 1};
    InvalidateRect(m_hwnd, &rows, FALSE);
}

void Image::Press(UINT msg, WPARAM wp, LPARAM lp) {
    // The drag follows the pointer anywhere on the screen until the release.
    if (GetCapture() != m_hwnd) SetCapture(m_hwnd);
    if (onPress) onPress(ButtonOf(msg), LocalOf(lp), ButtonsOf(wp));
}

LRESULT Image::Handle(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_MOUSEMOVE:
            if (onMove) onMove(LocalOf(lp), ButtonsOf(wp));
            return 0;
        case WM_LBUTTONUP:
        case WM_RBUTTONUP:
        case WM_MBUTTONUP: {
            // The key state of a release no longer has the button that went up. With left and
            // right held, letting go of left gives 2 and the capture stays; letting go of right
            // then gives 0 and ends it.
            const unsigned held = ButtonsOf(wp);
            if (held == 0 && GetCapture() == m_hwnd) {
                // ReleaseCapture sends WM_CAPTURECHANGED before it returns. The flag keeps that
                // message from being reported as a lost capture on top of the release below.
                m_releasing = true;
                ReleaseCapture();
                m_releasing = false;
            }
            if (onRelease) onRelease(LocalOf(lp), held);
            return 0;
        }
        case WM_CAPTURECHANGED:
            if (!m_releasing && onCaptureLost) onCaptureLost();
            return 0;
        default:
            return DefWindowProcW(m_hwnd, msg, wp, lp);
    }
}

void Image::Paint() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(m_hwnd, &ps);
    // m_words is not read before the first Show, so the buffer need not hold a picture until then.
    if (!m_shown) {
        FillRect(dc, &ps.rcPaint, GetSysColorBrush(COLOR_BTNFACE));
        EndPaint(m_hwnd, &ps);
        return;
    }
    // Only the rows asked for, handed over as a top-down DIB of their own: a tick that
    // changed a few rows paints a few rows.
    const int top = std::max<int>(ps.rcPaint.top, 0);
    // Keeps the paint from reading past the last row when the window is taller than the image.
    const int bottom = std::min<int>(ps.rcPaint.bottom, m_height);
    if (top < bottom) {
        const int lines = bottom - top;
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        // The DIB is declared as wide as the stride so that each row starts at the right word;
        // only m_width columns of it are drawn.
        bi.bmiHeader.biWidth = m_stride;
        bi.bmiHeader.biHeight = -lines;  // top-down
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        bi.bmiHeader.biCompression = BI_RGB;
        // The bitmap described above starts at the first row to paint. For rows 100 to 109 with a
        // stride of 640 that is word 64000 and a height of -10, so source row and start scan are
        // both 0.
        const std::uint32_t* first =
            m_words + static_cast<std::size_t>(top) * static_cast<std::size_t>(m_stride);
        SetDIBitsToDevice(dc, 0, top, static_cast<DWORD>(m_width), static_cast<DWORD>(lines), 0, 0,
                          0, static_cast<UINT>(lines), first, &bi, DIB_RGB_COLORS);
    }
    RECT r;
    GetClientRect(m_hwnd, &r);
    // Nothing was erased, so the strip right of the pixels has to be filled here or it would keep
    // what was on the screen before.
    if (r.right > m_width) {
        RECT side{m_width, 0, r.right, r.bottom};
        FillRect(dc, &side, GetSysColorBrush(COLOR_BTNFACE));
    }
    EndPaint(m_hwnd, &ps);
}

}  // namespace kemro::win32
