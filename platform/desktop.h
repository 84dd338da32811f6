// The desktop seam: what the sampler asks of the window system, and nothing else. The
// window reaches the screen and the pointer only through this interface; each backend
// (X11, the wlroots screen copy, the ScreenCast portal, and a synthetic one for tests) is
// one implementation of it.
//
//  - Screen coordinates start at the top-left of the screen the desktop copies, in device
//    pixels (never the toolkit's logical pixels, which a scale factor shrinks): the
//    primary monitor on X11 and wlroots, the monitor the user shared on the portal.
//  - PollPointer() is the tick's one question about the pointer. Its left button is down
//    if it is down now or was pressed at any time since the previous poll: a short click
//    between two polls is seen once, by the next poll. The position is global where the
//    desktop knows it; where it only knows how far the pointer moved since the press on
//    the window (Wayland without a window position), it gives that motion instead. A
//    poll that could not be answered is std::nullopt: the tick then moves nothing.
//  - WindowPointer() hands the desktop the window's own pointer events on the capture
//    image and the drag that starts there, in device pixels relative to the window's
//    top-left. On Wayland they are the only pointer input a client gets; X11 reads the
//    pointer anywhere and takes them only as a hint of where the next copy will be.
//  - CopyRect() fills the whole capture with the 320 × 240 screen rectangle whose top-left
//    is (left, top); pixels off the screen come back black. Only kOk and kUnchanged leave
//    a picture in the capture, and kUnchanged only where the desktop knows the screen has
//    not changed since its previous copy of the same rectangle: it then writes nothing.
//    kNotReady (no picture yet), kFailed (this copy) and the others write nothing either.
//    The reason for a failure travels with the answer. One exception, for desktops whose
//    copies finish after the call (wlroots keeps one copy in flight until the compositor's
//    next frame): while the rectangle moves, kOk may bring the previous rectangle's
//    picture for a call, so a drag shows the screen one tick late; a rectangle asked for
//    again always gets its own picture.
//  - PrimaryScreenSize() is that screen's current size (for the portal, the shared
//    monitor's), kept current by the desktop and never zero: once the display is lost it
//    stays at the last size known.
//  - NativePresenter() is the desktop's own way of showing what changes every tick (see
//    platform/presenter.h), or null where the toolkit paints it: the default.
//  - NewCapture() is the capture the window keeps its copies in; the desktop may fill that
//    one, and its presenter show it, with less work than any other.
//  - After kDisplayLost or kRefused every later call answers at once without the display.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/capture.h"
#include "core/sampler.h"
#include "platform/presenter.h"

namespace kemro {

struct PointerState {
    bool leftDown = false;
    std::optional<Point> position;          // global, screen coordinates
    std::optional<Point> motionSincePress;  // device pixels, when position is unknown
};

enum class PointerEventType { kPress, kMove, kRelease };

// Qt's button bits: 1 left, 2 right, 4 middle.
enum PointerButton : unsigned { kLeftButton = 1u, kRightButton = 2u, kMiddleButton = 4u };

struct WindowPointerEvent {
    PointerEventType type = PointerEventType::kMove;
    Point local;           // device pixels from the window's top-left
    unsigned buttons = 0;  // held after the event
    // The toolkit's global position: device pixels from the top-left of the whole
    // desktop (the X root window), where the toolkit knows it. A Wayland toolkit does not:
    // it reports the local position there, so Wayland desktops ignore this.
    std::optional<Point> global;
};

enum class CopyStatus {
    kOk,
    kUnchanged,    // the same picture as the previous copy; the capture is left as it is
    kNotReady,     // no picture yet; keep showing what is shown
    kFailed,       // this copy failed; the next one may work
    kRefused,      // the user or the compositor said no: stop for good
    kDisplayLost,  // the display is gone for good
};

struct CopyResult {
    CopyStatus status = CopyStatus::kOk;
    std::string why;  // one line, for every status but kOk, kUnchanged and kNotReady
};

class Desktop {
public:
    virtual ~Desktop() = default;

    virtual std::optional<PointerState> PollPointer() = 0;
    virtual void WindowPointer(const WindowPointerEvent& event) = 0;
    virtual CopyResult CopyRect(int left, int top, Capture& into) = 0;
    virtual ScreenSize PrimaryScreenSize() = 0;
    virtual std::unique_ptr<Presenter> NativePresenter() { return nullptr; }
    // A capture for the window to copy into and show, placed where the desktop and its
    // presenter reach it without a copy of their own (X11: memory the server shares);
    // its top byte may then differ from 0xFF where nothing shows it, and a copy may land
    // in it between PollPointer() and the CopyRect() that answers it, so nothing should
    // touch it there. A plain one by default. Any capture may still be passed to
    // CopyRect().
    virtual std::shared_ptr<Capture> NewCapture() { return std::make_shared<Capture>(); }
};

}  // namespace kemro
