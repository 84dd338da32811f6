#include "platform/portal/portal_pointer.h"

#include <algorithm>

namespace kemro {

void PortalPointer::Window(const WindowPointerEvent& event, Time at) {
    const bool left = (event.buttons & kLeftButton) != 0;
    if (event.type == PointerEventType::kPress && left && !m_down) {
        m_pressedSincePoll = true;
        m_pressed = true;
        m_pressLocal = event.local;
        m_moveCount = 0;
        m_originConfirmed = false;
    }
    if (event.type != PointerEventType::kRelease) {
        m_localAt = at;
        m_moves[m_moveCount++ % kHistory] = event.local;
    }
    m_local = event.local;
    m_down = left;
}

PointerState PortalPointer::Poll(const std::optional<CursorSample>& sample, Time now) {
    PointerState state;
    state.leftDown = m_down || m_pressedSincePoll;
    m_pressedSincePoll = false;

    if (!sample) {
        if (m_pressed) {
            state.motionSincePress = Point{m_local.x - m_pressLocal.x, m_local.y - m_pressLocal.y};
        }
        return state;
    }
    const Point metadata{sample->x, sample->y};
    if (m_down) {
        if (now - std::max(sample->arrived, m_localAt) >= kSettle) {
            m_origin = Point{metadata.x - m_local.x, metadata.y - m_local.y};
            m_originConfirmed = true;
        } else if (m_origin && !m_originConfirmed && sample->serial != m_checkedSerial) {
            const std::size_t n = std::min(m_moveCount, kHistory);
            m_originConfirmed = std::any_of(m_moves.begin(), m_moves.begin() + n, [&](Point p) {
                return Point{p.x + m_origin->x, p.y + m_origin->y} == metadata;
            });
        }
        m_checkedSerial = sample->serial;
    }
    if (m_down && m_originConfirmed) {
        state.position = Point{m_local.x + m_origin->x, m_local.y + m_origin->y};
    } else {
        state.position = metadata;
    }
    return state;
}

}  // namespace kemro
