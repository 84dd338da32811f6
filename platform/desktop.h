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
//    pointer anywhere and has no use for them.
//  - CopyRect() fills the whole capture with the 320 × 240 screen rectangle whose top-left
//    is (left, top); pixels off the screen come back black. Only kOk writes the capture;
//    every other answer leaves it as it is. kUnchanged only where the desktop knows the
//    screen has not changed since its previous copy of the same rectangle (the capture
//    still holds that copy); kPending while a copy is on its way and nothing new has come
//    for the rectangle; kNotReady while the desktop has no picture to give yet; kFailed
//    (this copy) and the others carry their reason. The result's origin names the
//    rectangle whose picture the capture holds after a kOk or kUnchanged. It is the one
//    asked for, but for one exception, on desktops whose copies finish after the call
//    (Capabilities().mayLagOneCopy; wlroots keeps one copy in flight until the
//    compositor's next frame): while the rectangle moves, kOk may bring the previous
//    rectangle's picture for a call, so a drag shows the screen one tick late; a
//    rectangle asked for again always gets its own picture.
//  - ExpectNextCopy() is the window telling where the next CopyRect() will be (the
//    top-left it will ask for): after each tick, and whenever its own drag moves the
//    pointer. A desktop may start that copy early (X11 sends it with the next pointer
//    poll); a wrong or missing hint costs time, never a wrong picture. The default
//    ignores it. ExpectNextCapture() likewise tells which capture the next CopyRect()
//    will fill, until another is told: a desktop that starts a copy early writes it
//    there (else where the last copy went), so that capture must be one the window
//    neither reads nor shows until it has asked for that copy.
//  - ReadScreenSize() reads that screen's current size (for the portal, the shared
//    monitor's). It is no plain getter: it first takes in what the window system has sent
//    (X11 and wlroots read their connection's events, and X11 asks the server for the
//    layout again when those say it changed) and answers from that. Never zero: once the display is
//    lost it stays at the last size known.
//  - Capabilities() says how this desktop's answers differ from others' (see
//    DesktopCapabilities); fixed for the desktop's life. The default is the plainest
//    desktop: kOk with the same picture on a still screen, every copy done in the call.
//  - NativePresenter() is the desktop's own way of showing what changes every tick (see
//    platform/presenter.h), or null where the toolkit paints it: the default.
//  - NewCapture() is a capture the window keeps its copies in (it asks for two, which take
//    turns as the one copied into and the one shown); the desktop may fill those, and its
//    presenter show them, with less work than any other.
//  - After kDisplayLost or kRefused every later call answers at once without the display.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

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

// The buttons held, as bits of WindowPointerEvent::buttons. These are the seam's own: a
// front end maps its toolkit's buttons to them (ui/image_view.cpp for Qt).
enum PointerButton : unsigned {
    kLeftButton = 1u << 0,
    kRightButton = 1u << 1,
    kMiddleButton = 1u << 2,
};

struct WindowPointerEvent {
    PointerEventType type = PointerEventType::kMove;
    Point local;           // device pixels from the window's top-left
    unsigned buttons = 0;  // PointerButton bits held after the event
    // The toolkit's global position: device pixels from the top-left of the whole
    // desktop (the X root window), where the toolkit knows it. A Wayland toolkit does not:
    // it reports the local position there. The desktops ignore it; the window reads from
    // it how far its drag moved (see ExpectNextCopy).
    std::optional<Point> global;
};

enum class CopyStatus {
    kOk,           // a picture, written to the capture (of the rectangle at origin)
    kUnchanged,    // the desktop knows the screen did not change: the capture is left as it is
    kPending,      // a copy is on its way: nothing new yet; keep showing what is shown
    kNotReady,     // no picture to give yet; keep showing what is shown
    kFailed,       // this copy failed; the next one may work
    kRefused,      // the user or the compositor said no: stop for good
    kDisplayLost,  // the display is gone for good
};

struct CopyResult {
    // {status, why} reads as before: the origin matters only for a picture.
    CopyResult(CopyStatus s = CopyStatus::kOk, std::string reason = {}, Point at = {})
        : status(s), why(std::move(reason)), origin(at) {}

    CopyStatus status = CopyStatus::kOk;
    std::string why;  // one line, for kFailed, kRefused and kDisplayLost
    // After kOk and kUnchanged, the top-left (screen coordinates) of the rectangle whose
    // picture the capture holds; meaningless after the other answers.
    Point origin;
};

// How a desktop's copies behave, where desktops differ.
struct DesktopCapabilities {
    // A copy of the same rectangle on a still screen answers kUnchanged (the desktop
    // knows the screen did not change); otherwise it answers kOk with the same picture.
    bool stillScreenIsUnchanged = false;
    // Copies finish after the call: a copy may answer kPending, and while the rectangle
    // moves a kOk may hold the rectangle before (its origin says so). Without it, kPending
    // never comes and a kOk is always of the rectangle asked for.
    bool mayLagOneCopy = false;
};

class Desktop {
public:
    virtual ~Desktop() = default;

    virtual std::optional<PointerState> PollPointer() = 0;
    virtual void WindowPointer(const WindowPointerEvent& event) = 0;
    virtual CopyResult CopyRect(int left, int top, Capture& into) = 0;
    virtual void ExpectNextCopy(Point /*topLeft*/) {}
    virtual void ExpectNextCapture(const Capture& /*into*/) {}
    virtual ScreenSize ReadScreenSize() = 0;
    virtual DesktopCapabilities Capabilities() const { return {}; }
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
