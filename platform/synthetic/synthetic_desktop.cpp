#include "platform/synthetic/synthetic_desktop.h"

#include <algorithm>
#include <utility>

namespace kemro {

SyntheticDesktop::SyntheticDesktop(ScreenSize size)
    : m_size(size), m_words(static_cast<std::size_t>(size.width) * size.height, ToWord(kBlack)) {}

void SyntheticDesktop::SetScreen(ScreenSize size, std::vector<Color> pixels) {
    m_size = size;
    pixels.resize(static_cast<std::size_t>(size.width) * size.height, kBlack);
    m_words.resize(pixels.size());
    std::transform(pixels.begin(), pixels.end(), m_words.begin(), ToWord);
}

void SyntheticDesktop::FillScreen(Color c) {
    m_words.assign(m_words.size(), ToWord(c));
}

void SyntheticDesktop::FillRect(Rect r, Color c) {
    for (int y = std::max(r.top, 0); y < std::min(r.bottom, m_size.height); ++y) {
        for (int x = std::max(r.left, 0); x < std::min(r.right, m_size.width); ++x) {
            m_words[static_cast<std::size_t>(y) * m_size.width + x] = ToWord(c);
        }
    }
}

std::optional<PointerState> SyntheticDesktop::PollPointer() {
    ++m_polls;
    if (m_lost || m_failPolls) return std::nullopt;
    PointerState state;
    state.leftDown = m_button || m_pressedSincePoll;
    state.position = m_cursor;
    m_pressedSincePoll = false;
    return state;
}

CopyResult SyntheticDesktop::CopyRect(int left, int top, Capture& into) {
    if (m_lost) return {CopyStatus::kDisplayLost, "the display was lost"};
    if (m_next) return *std::exchange(m_next, std::nullopt);
    ++m_copies;
    m_lastOrigin = {left, top};
    // Only what lies on the screen is copied; the rest is black.
    const int x0 = std::clamp(left, 0, m_size.width),
              x1 = std::clamp(left + kCaptureWidth, 0, m_size.width);
    for (int y = 0; y < kCaptureHeight; ++y) {
        std::uint32_t* row = into.Row(y);
        const int sy = top + y;
        if (sy < 0 || sy >= m_size.height || x0 >= x1) {
            std::fill_n(row, kCaptureWidth, ToWord(kBlack));
            continue;
        }
        std::fill_n(row, x0 - left, ToWord(kBlack));
        std::copy_n(m_words.data() + static_cast<std::size_t>(sy) * m_size.width + x0, x1 - x0,
                    row + (x0 - left));
        std::fill_n(row + (x1 - left), kCaptureWidth - (x1 - left), ToWord(kBlack));
    }
    return {CopyStatus::kOk, {}};
}

}  // namespace kemro
