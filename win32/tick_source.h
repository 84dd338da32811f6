// Timer1's ticks at 1 to 1000 ms on the window's thread: a periodic waitable timer (high
// resolution where Windows has it, 10 1803 on) that the message loop waits on beside its
// messages. A timer that fell due more than once while the thread was busy is signalled
// once: the ticks merge.
#pragma once

#include <windows.h>

namespace kemro::win32 {

class TickSource {
public:
    TickSource();
    ~TickSource();
    TickSource(const TickSource&) = delete;
    TickSource& operator=(const TickSource&) = delete;

    bool Valid() const { return m_timer != nullptr; }
    void Start(int intervalMs);
    void Stop();
    bool Running() const { return m_running; }
    // Signalled when a tick is due; waiting on it takes the tick (an auto-reset timer).
    HANDLE Handle() const { return m_timer; }

private:
    HANDLE m_timer = nullptr;
    bool m_running = false;
};

}  // namespace kemro::win32
