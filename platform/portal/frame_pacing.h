// How many frames a second the portal's stream is asked for, from the spacing of the
// window's copies: a compositor without a GPU pays tens of milliseconds of CPU a frame,
// so it should send no more than the window reads.
//
//  - The cap starts at kFirstFramerate (the window's first interval, 100 ms).
//  - It follows the median of the last kGaps gaps between copies, rounded to whole frames
//    a second (1 to kMaxFramerate), once kGaps gaps are known and the stream has sent a
//    frame (it sends one when it starts, then only when the screen changes).
//  - A new cap means a new connection to the stream, so it is asked for only when it
//    differs from the current one by more than kRateSlack of it, and at most once every
//    renegotiateEvery.
//  - Without a copy for idleAfter (the window's ticks stopped; or none since the start)
//    the cap drops to one frame a second, at the next Checked(); the pause counts as no
//    gap.
//
// Pure: times are passed in, so that tests can set them.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <optional>

namespace kemro {

struct PacingTimes {
    std::chrono::milliseconds renegotiateEvery{1000};
    std::chrono::milliseconds idleAfter{1000};
};

class FramePacing {
public:
    using Time = std::chrono::steady_clock::time_point;
    static constexpr int kFirstFramerate = 10;
    static constexpr int kMaxFramerate = 1000;
    static constexpr int kIdleFramerate = 1;
    static constexpr std::size_t kGaps = 8;
    static constexpr double kRateSlack = 0.25;

    explicit FramePacing(PacingTimes times = {}) : m_times(times) {}

    // A copy at `now`. The new cap to ask for, or nullopt to keep the one there is.
    std::optional<int> Copied(Time now, bool streamHasSentAFrame);
    // A look at the clock with no copy. The idle cap, when it is time for it.
    std::optional<int> Checked(Time now);

    int Framerate() const { return m_framerate; }
    const PacingTimes& Times() const { return m_times; }

private:
    PacingTimes m_times;
    int m_framerate = kFirstFramerate;
    std::array<std::chrono::steady_clock::duration, kGaps> m_gaps{};
    std::size_t m_gapCount = 0;
    std::optional<Time> m_lastCopy;
    std::optional<Time> m_lastRenegotiation;
};

}  // namespace kemro
