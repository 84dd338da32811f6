// The wlroots side of the desktop seam: screen copies through ext-image-copy-capture-v1
// where the compositor offers it (sway 1.12, labwc 0.20, phoc 0.58 …), else through
// zwlr_screencopy_manager_v1 (sway, labwc, cage, phoc …), on a Wayland connection of its
// own, apart from the toolkit's.
//
//  - Screen coordinates are device pixels from the top-left of the primary output: the
//    output at layout position (0, 0), else the first one the compositor announced.
//    ReadScreenSize() is its current mode in device pixels (width and height swapped
//    for an output turned by 90 or 270 degrees). The copy shows the screen upright, as the
//    user sees it, on all eight output transforms; a change of the output (mode, scale,
//    transform, layout) drops any copy asked for before it.
//  - With ext-image-copy-capture (which has no region request), a session copies the
//    primary output whole (ext_output_image_capture_source_manager_v1), into wl_shm
//    buffers of the size and format the session's constraints tell, and CopyRect() crops
//    the rectangle out of the latest frame, upright on every transform and in device
//    pixels at every scale. One frame is in flight; the compositor answers it once the
//    screen changed, telling where (its damage). A rectangle shown before that no frame
//    since damaged is kUnchanged, on a still screen at no cost; a new rectangle is cut
//    from the latest frame at once, with no lag. A session the compositor stops is one
//    kFailed line, and a new session a second later. The pointer is left out, as below.
//  - With the wlroots screen copy, CopyRect() asks for the part of the 320 × 240 rectangle
//    that lies on the output
//    (capture_output_region takes logical pixels, so at scale 2 it asks for 160 × 120 and
//    gets 320 × 240 back) and fills the rest black. One copy is in flight at a time: a
//    tick asks for a fresh one and waits for it a few milliseconds at most (an idle
//    output answers in well under one); a copy that takes longer is shown by a later
//    tick. Until the first picture arrives CopyRect() answers kNotReady; while a copy is
//    on its way, kPending. A picture equal to the one shown before (same rectangle, same
//    bytes) is kUnchanged, so a still screen costs the window no repaint. While the
//    rectangle moves, a kOk may bring the copy of the rectangle before (its origin says
//    so): see Capabilities().
//  - The pointer: a Wayland client sees the pointer only over its own window, and while a
//    button that was pressed there is held, always relative to the window. So the
//    window's own events (WindowPointer) are all there is: the left button is down while
//    the window's events say so, and a press elsewhere on the screen is never seen
//    (WindowPointerTracker's rules). At the left press that starts each drag the
//    window's place on the output is asked of sway's IPC ($SWAYSOCK, our window found by
//    the process id) on a thread of the IPC's own, so that a socket that is silent, slow
//    or sends a huge tree never holds the window: the answer is taken at the next poll.
//    A poll within 100 ms of the press, before sway answers, says nothing (the press
//    stays latched); after that the drag goes from the window's last known place until
//    sway answers. With a place, PollPointer() gives global positions; without any
//    (another compositor, no socket, no answer yet), the motion since the press. sway may
//    place a floating window at half a pixel, which it draws from the whole pixel but
//    measures the pointer from the half: once the window is shown, and at each press for
//    the presses after it, its container is moved where it already is, onto the whole
//    pixel it is drawn at (its top with the title bar, never the content's, which would
//    move it down by the title bar at each press).
//  - A lost compositor is sticky: every later call answers at once with the last values,
//    CopyRect() with kDisplayLost and one line saying why.
//
// Not thread-safe: one thread uses a desktop.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/desktop.h"
#include "platform/opened.h"

namespace kemro {

struct WlrOptions {
    // As WAYLAND_DISPLAY: a socket name in XDG_RUNTIME_DIR or an absolute path. Empty
    // means $WAYLAND_DISPLAY (and "wayland-0" when that is unset).
    std::string display;
    // sway's IPC socket. Empty means $SWAYSOCK; with neither, tracking is relative.
    std::string swaySocket;
    // The process whose window the IPC looks up; 0 means this one.
    pid_t windowPid = 0;
    // How long a tick waits for the copy it asked for.
    std::chrono::microseconds copyWait{3000};
    // How long opening waits for the compositor's first answers.
    std::chrono::milliseconds openTimeout{3000};
    // ext-image-copy-capture where the compositor offers it; false keeps to the wlroots
    // screen copy (for tests and benchmarks that compare the two).
    bool useExtImageCopyCapture = true;
};

// The protocol the copies go by.
enum class WlrProtocol { kExtImageCopyCapture, kWlrScreencopy };

// What the desktop did, for tests and benchmarks.
struct WlrCopyCounts {
    long asked = 0;      // capture requests (frames) sent
    long ready = 0;      // copies that came back with pixels
    long failed = 0;     // copies the compositor could not make
    long delivered = 0;  // CopyRect() calls that wrote a picture (kOk)
    long unchanged = 0;  // kUnchanged answers: a picture equal to the one shown, or undamaged
    long pending = 0;    // kPending answers: a copy on its way, nothing new yet
    long notReady = 0;   // kNotReady answers
};

// What the desktop asked of sway's IPC and what came back, for tests.
struct WlrSwayCounts {
    long treesAsked = 0;        // get_tree requests
    long treesAnswered = 0;     // replies that named the window
    long commandsAnswered = 0;  // moves sway answered (done or refused)
};

class WlrDesktop final : public Desktop {
public:
    // Connects and reads the outputs and globals. On failure the result holds no desktop,
    // what failed and a one-line error that names the display.
    static Opened<WlrDesktop> Open(const WlrOptions& options = {});

    ~WlrDesktop() override;
    WlrDesktop(const WlrDesktop&) = delete;
    WlrDesktop& operator=(const WlrDesktop&) = delete;

    std::optional<PointerState> PollPointer() override;
    void WindowPointer(const WindowPointerEvent& event) override;
    CopyResult CopyRect(int left, int top, Capture& into) override;
    ScreenSize ReadScreenSize() override;
    DesktopCapabilities Capabilities() const override;

    // The primary output's name ("HEADLESS-1"), when the compositor tells it.
    const std::string& OutputName() const;
    // The screen position of the window's top-left, as sway last told it.
    std::optional<Point> WindowOrigin() const;
    // Whether the window was put on whole pixels on sway (see PollPointer in the source).
    bool WindowOnWholePixels() const;
    const WlrCopyCounts& Counts() const;
    const WlrSwayCounts& SwayCounts() const;
    WlrProtocol Protocol() const;

    // Defined in wlr_desktop.cpp, and named here only so that the Wayland listeners there
    // can reach it.
    struct Impl;

private:
    explicit WlrDesktop(std::unique_ptr<Impl> impl);

    std::unique_ptr<Impl> m_impl;
};

}  // namespace kemro
