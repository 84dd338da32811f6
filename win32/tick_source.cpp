#include "win32/tick_source.h"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace kemro::win32 {

TickSource::TickSource() {
    // Windows before 10 1803 refuses the flag; the plain timer then follows the system's
    // timer resolution.
    m_timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                     TIMER_ALL_ACCESS);
    if (!m_timer) m_timer = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
}

TickSource::~TickSource() {
    if (m_timer) {
        CancelWaitableTimer(m_timer);
        CloseHandle(m_timer);
    }
}

void TickSource::Start(int intervalMs) {
    if (!m_timer || intervalMs <= 0) return;
    LARGE_INTEGER due;
    due.QuadPart = -static_cast<LONGLONG>(intervalMs) * 10000;  // relative, 100 ns units
    m_running = SetWaitableTimer(m_timer, &due, intervalMs, nullptr, nullptr, FALSE) != FALSE;
}

void TickSource::Stop() {
    if (m_timer) CancelWaitableTimer(m_timer);
    m_running = false;
}

}  // namespace kemro::win32
