// The pointer as a Wayland desktop knows it from the window's own events: press, move and
// release on the capture image, in device pixels from the window's top-left. One set of
// rules for every backend that has no global pointer; what the backends differ in is
// only where the window's origin on the screen comes from (sway's tree, the portal's
// cursor metadata), which they hand in.
//
//  - A drag starts with a press of the left button while it is up. A press of another
//    button, or of the left one again while it is held, starts nothing: the drag and its
//    press position go on.
//  - The left button is down from that press until an event says it is up (the release,
//    which the compositor delivers wherever it happens, since the press grabbed the
//    pointer). A drag that starts and ends between two polls counts once, at the next.
//  - The origin is the window's top-left in screen coordinates, as the backend last set
//    it. The window may have moved between two drags (it cannot during one: the pointer
//    is the window's until the release), so each drag's start drops it.
//  - A poll gives the position (local plus origin) while the origin is known; otherwise,
//    once a drag has started, the motion since its press. Before any drag it gives
//    neither.
//
// Pure: no clock and no window system, so that tests can play any order of events.
#pragma once

#include <optional>

#include "core/sampler.h"
#include "platform/desktop.h"

namespace kemro {

enum class PointerChange {
    kNone,
    kDragStarted,  // the event was a left press from up; the origin is dropped
};

class WindowPointerTracker {
public:
    PointerChange Event(const WindowPointerEvent& event) {
        const bool left = (event.buttons & kLeftButton) != 0;
        const bool started = event.type == PointerEventType::kPress && left && !m_down;
        m_local = event.local;
        m_down = left;
        if (!started) return PointerChange::kNone;
        m_pressedSincePoll = true;
        m_pressLocal = event.local;
        m_pressed = true;
        m_origin.reset();
        return PointerChange::kDragStarted;
    }

    // The window's top-left on the screen, until the next drag starts.
    void SetOrigin(Point origin) { m_origin = origin; }
    const std::optional<Point>& Origin() const { return m_origin; }

    bool LeftDown() const { return m_down; }
    Point Local() const { return m_local; }

    // The tick's question; clears the pressed-since-poll latch.
    PointerState Poll() {
        PointerState state;
        state.leftDown = m_down || m_pressedSincePoll;
        m_pressedSincePoll = false;
        if (m_origin) {
            state.position = Point{m_origin->x + m_local.x, m_origin->y + m_local.y};
        } else if (m_pressed) {
            state.motionSincePress = Point{m_local.x - m_pressLocal.x, m_local.y - m_pressLocal.y};
        }
        return state;
    }

private:
    bool m_down = false;
    bool m_pressedSincePoll = false;
    bool m_pressed = false;  // a drag has started at all
    Point m_pressLocal;
    Point m_local;
    std::optional<Point> m_origin;
};

}  // namespace kemro
