/*
 * Combines window events with the stream's cursor samples into one pointer state. Window() records
 * events, and Poll() reads them and uses up the pending press. While the left button is held,
 * Poll() learns the offset between the two and applies it when samples lag.
 */
#include "platform/portal_pointer.h"

#include <algorithm>

namespace kemro {

void PortalPointer::Window(const WindowPointerEvent& event, Time at) {
    const bool left = (event.buttons & kLeftButton) != 0;
    switch (event.type) {
        case PointerEventType::kPress:
            if (left && !m_down) {
                m_pressedSincePoll = true;
                m_pressed = true;
                m_pressLocal = event.local;
            }
            break;
        case PointerEventType::kMove:
        case PointerEventType::kRelease:
            break;
    }
    // A press shows where the pointer came to rest, which the metadata saw on the way: only
    // a move is motion the metadata may not have caught up with.
    if (event.type == PointerEventType::kMove && event.local != m_local) m_movedAt = at;
    m_local = event.local;
    if (event.type != PointerEventType::kRelease) m_localAt = at;
    m_down = left;
}

PointerState PortalPointer::Poll(const std::optional<CursorSample>& sample, Time now) {
    PointerState state;
    // A click that began and ended between two polls still reads as down once.
    state.leftDown = m_down || m_pressedSincePoll;
    m_pressedSincePoll = false;

    if (!sample) {
        if (m_pressed)
            state.motionSincePress = Point{m_local.x - m_pressLocal.x, m_local.y - m_pressLocal.y};
        return state;
    }
    const Point metadata{sample->x, sample->y};
    // Both sources must have been quiet for kSettle, or the offset would mix two moments. Metadata
    // (510, 320) with local (10, 20) gives (500, 300), so a newer move to (15, 20) reads as (515,
    // 320).
    if (m_down && now - std::max(sample->arrived, m_localAt) >= kSettle) {
        m_origin = Point{metadata.x - m_local.x, metadata.y - m_local.y};
    }
    const bool metadataLags = m_down && m_movedAt > sample->arrived;
    if (metadataLags && m_origin) {
        state.position = Point{m_local.x + m_origin->x, m_local.y + m_origin->y};
    } else {
        state.position = metadata;
    }
    return state;
}

}  // namespace kemro
