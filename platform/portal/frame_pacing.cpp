/*
 * Turns the moments of the window's copies into a frame-rate cap. Copied() records each gap in a
 * ring and proposes a cap from their median; Checked() proposes the idle cap after a pause and
 * starts the gap count afresh. Both store the new cap before returning it, so the caller must pass
 * every returned value on to the stream.
 */
#include "platform/portal/frame_pacing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kemro {

std::optional<int> FramePacing::Copied(Time now, bool streamHasSentAFrame) {
    if (m_lastCopy) m_gaps[m_gapCount++ % kGaps] = now - *m_lastCopy;
    m_lastCopy = now;
    if (!streamHasSentAFrame || m_gapCount < kGaps ||
        (m_lastRenegotiation && now - *m_lastRenegotiation < m_times.renegotiateEvery)) {
        return std::nullopt;
    }
    std::array<std::chrono::steady_clock::duration, kGaps> sorted = m_gaps;
    std::nth_element(sorted.begin(), sorted.begin() + kGaps / 2, sorted.end());
    const double seconds = std::chrono::duration<double>(sorted[kGaps / 2]).count();
    if (seconds <= 0) return std::nullopt;
    const int wanted = std::clamp(static_cast<int>(std::lround(1.0 / seconds)), 1, kMaxFramerate);
    // From a cap of 10 a wanted 12 is ignored (2 <= 2.5), while 13 is asked for (3 > 2.5).
    if (std::abs(wanted - m_framerate) <= kRateSlack * m_framerate) return std::nullopt;
    m_framerate = wanted;
    m_lastRenegotiation = now;
    return m_framerate;
}

std::optional<int> FramePacing::Checked(Time now) {
    // No copy at all since the stream started counts as a long pause.
    if (m_framerate <= kIdleFramerate || (m_lastCopy && now - *m_lastCopy < m_times.idleAfter)) {
        return std::nullopt;
    }
    m_framerate = kIdleFramerate;
    m_lastRenegotiation = now;
    m_gapCount = 0;  // the pause is no tick
    m_lastCopy.reset();
    return m_framerate;
}

}  // namespace kemro
