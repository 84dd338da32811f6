/*
 * Joins the window's pointer events with the stream's cursor samples. Window() feeds the tracker
 * and a ring of local positions; Poll() uses both to confirm the window's origin and then picks
 * the source of the position. A drag start empties the ring and puts the origin in doubt, but
 * keeps its value to be tested.
 */
#include "platform/portal/portal_pointer.h"

#include <algorithm>

namespace kemro {

void PortalPointer::Window(const WindowPointerEvent& event, Time at) {
    if (m_window.Event(event) == PointerChange::kDragStarted) {
        m_moveCount = 0;
        m_originConfirmed = false;
    }
    if (event.type != PointerEventType::kRelease) {
        m_localAt = at;
        m_moves[m_moveCount++ % kHistory] = event.local;
    }
}

PointerState PortalPointer::Poll(const std::optional<CursorSample>& sample, Time now) {
    if (!sample) return m_window.Poll();

    const Point metadata{sample->x, sample->y};
    const bool down = m_window.LeftDown();
    const Point local = m_window.Local();
    if (down) {
        if (now - std::max(sample->arrived, m_localAt) >= kSettle) {
            // Metadata at (500, 300) with a local position of (20, 10) puts the window's origin at
            // (480, 290).
            m_origin = Point{metadata.x - local.x, metadata.y - local.y};
            m_originConfirmed = true;
        } else if (m_origin && !m_originConfirmed && sample->serial != m_checkedSerial) {
            const std::size_t n = std::min(m_moveCount, kHistory);
            m_originConfirmed = std::any_of(m_moves.begin(), m_moves.begin() + n, [&](Point p) {
                return Point{p.x + m_origin->x, p.y + m_origin->y} == metadata;
            });
        }
        m_checkedSerial = sample->serial;
        if (m_originConfirmed) m_window.SetOrigin(*m_origin);
    }
    PointerState state = m_window.Poll();
    if (!(down && m_originConfirmed)) state.position = metadata;
    state.motionSincePress.reset();
    return state;
}

}  // namespace kemro
