// The X11 side of the desktop seam, on XCB, with a connection of its own.
//
//  - Screen coordinates start at the top-left of the primary monitor: RandR's primary
//    monitor, else its first one, else the whole root window. The layout is read at open
//    and again when RandR or a ConfigureNotify of the root says it changed, or when the
//    pointer is found off the root as last read.
//  - One tick waits for the server once: PollPointer() sends a copy of the rectangle the
//    window expects next (ExpectNextCopy(), else the previous copy's) together with its
//    QueryPointer, and CopyRect() of that rectangle takes the answer already received. A
//    copy of another rectangle is a request of its own.
//  - CopyRect() takes the rectangle in screen coordinates, asks the server only for the
//    part that lies on the root window (a request that sticks out fails with BadMatch) and
//    fills the rest black. Parts that lie on another monitor are copied as they are.
//  - The copy goes through MIT-SHM where the server offers it: a memfd passed to the server
//    where the connection can carry file descriptors, else a SysV segment of mode 0600
//    that is removed as soon as both sides have attached it. Otherwise it is a plain
//    GetImage. The choice is made once, when the desktop opens.
//  - PollPointer()'s left button is the physical left button (as the pointer mapping
//    names it): down now by the pointer's button mask, or pressed since the previous call
//    by the XInput 2 raw button events selected on the root window (no grab). Without
//    XInput 2, only the state now is known.
//  - NativePresenter() opens an X11Presenter on a connection of its own to the same
//    display (see x11_presenter.h), unless the options ask for the toolkit's painting.
//  - NewCapture(), where MIT-SHM is used, places each of the first two captures in a
//    segment of its own that the server attaches (see shared_capture.h): while the
//    presenter shows the copies in a window of depth 24, a copy the capture's full width
//    at depth 24 is the server's writing into one, and the presenter's put the server's
//    reading from one, with nothing converted or copied here; the words' top byte is then
//    the server's, not 0xFF. The copy sent with PollPointer() goes where the window said
//    the next copy goes (ExpectNextCapture()), else where the last copy went, and may be
//    there before CopyRect() answers: nothing may read or write that
//    capture between the two. Where the tick then asks for another rectangle and that
//    copy fails, the capture may hold the picture that was sent for.
//  - A lost connection is sticky; every call then answers at once without touching X.
//  - Opening a display makes the process ignore SIGPIPE, if nothing else handles it: a
//    write to a server that died would otherwise end the program.
//
// Not thread-safe: one thread uses a desktop.
#pragma once

#include <memory>
#include <string>

#include "platform/desktop.h"
#include "platform/opened.h"

namespace kemro {

// How the screen copy may be made.
enum class X11CopyMode {
    kBest,     // MIT-SHM with a memfd, else with a SysV segment, else GetImage
    kSysVShm,  // MIT-SHM with a SysV segment even where a memfd would do, else GetImage
    kNoShm,    // GetImage only, as on a display without MIT-SHM
};

// How it is made, once the desktop is open.
enum class X11CopyMethod {
    kShmFd,
    kShmSysV,
    kGetImage,
};

struct X11Options {
    std::string display;  // as for XOpenDisplay; empty means $DISPLAY
    X11CopyMode copy = X11CopyMode::kBest;
    bool nativePresenter = true;  // false: the toolkit paints the copy, swatches, readouts
};

class X11Desktop final : public Desktop {
public:
    // Connects and reads the screen's layout. On failure the result holds no desktop and
    // a one-line error that names the display.
    static Opened<X11Desktop> Open(const X11Options& options = {});

    ~X11Desktop() override;
    X11Desktop(const X11Desktop&) = delete;
    X11Desktop& operator=(const X11Desktop&) = delete;

    std::optional<PointerState> PollPointer() override;
    void WindowPointer(const WindowPointerEvent& event) override;
    CopyResult CopyRect(int left, int top, Capture& into) override;
    void ExpectNextCopy(Point topLeft) override;
    void ExpectNextCapture(const Capture& into) override;
    ScreenSize ReadScreenSize() override;
    std::unique_ptr<Presenter> NativePresenter() override;
    std::shared_ptr<Capture> NewCapture() override;

    bool DisplayLost() const;

    X11CopyMethod CopyMethod() const;
    // The root window's pixels, for a reader: "depth 24, 32 bits, LSB first, masks …".
    const std::string& PixelFormat() const;
    // The display's name as it was opened (":1", "host:0.0").
    const std::string& DisplayName() const;

private:
    struct Impl;
    explicit X11Desktop(std::unique_ptr<Impl> impl);

    std::unique_ptr<Impl> m_impl;
};

}  // namespace kemro
