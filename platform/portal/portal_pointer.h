// The pointer as the screen-sharing portal's desktop knows it: the window's own pointer
// events (press, move and release on the capture image, relative to the window) and, where
// the stream carries cursor metadata, the pointer's position in stream pixels, which are
// screen coordinates.
//
//  - The left button, the drag and its motion follow WindowPointerTracker's rules
//    (window_pointer_tracker.h), as on every Wayland desktop.
//  - With metadata, the position is the metadata's. Metadata comes some 15 to 20 ms after
//    the motion and the window's events sooner, so once the window's origin is known the
//    position during a drag is the window's local one plus that origin. Wayland does not
//    tell a client where its window is: the origin is the metadata's position less the
//    local one, taken while the button is held and both have been still for kSettle (so
//    that both describe the same spot). The window may have moved since an earlier drag,
//    so at each press the origin is in doubt until it is confirmed: by such a still
//    moment, or by metadata that lands exactly on a local position of the last kHistory
//    moves plus the origin. While it is in doubt, the position is the metadata's.
//  - Without metadata, the position is unknown and the poll gives the motion since the
//    press: the local position now less the one at the press.
//
// Times are passed in, so that tests can set them.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/desktop.h"
#include "platform/window_pointer_tracker.h"

namespace kemro {

struct CursorSample {
    int x = 0;  // stream pixels
    int y = 0;
    std::chrono::steady_clock::time_point arrived;  // when the stream's thread read it
    std::uint64_t serial = 0;                       // counts the samples, from 1
};

class PortalPointer {
public:
    using Time = std::chrono::steady_clock::time_point;
    static constexpr std::chrono::milliseconds kSettle{50};
    static constexpr std::size_t kHistory = 32;

    void Window(const WindowPointerEvent& event, Time at);
    // `sample` is the newest metadata, nullopt if none came (or the stream has none).
    PointerState Poll(const std::optional<CursorSample>& sample, Time now);

private:
    WindowPointerTracker m_window;
    Time m_localAt{};                       // the newest press or move
    std::array<Point, kHistory> m_moves{};  // the local positions of this drag, a ring
    std::size_t m_moveCount = 0;
    std::uint64_t m_checkedSerial = 0;  // the newest sample compared with them
    std::optional<Point> m_origin;      // confirmed, or in doubt since the drag started
    bool m_originConfirmed = false;
};

}  // namespace kemro
