/*
 * Plays a desktop from an array of colours, kept as given and turned into capture words pixel by
 * pixel during a copy. A lost display is reported before a scripted answer, and either one ends
 * the call before the copy is counted.
 */
#include "platform/synthetic_desktop.h"

#include <utility>

namespace kemro {

SyntheticDesktop::SyntheticDesktop(ScreenSize size)
    : m_size(size), m_pixels(static_cast<std::size_t>(size.width) * size.height, kBlack) {}

void SyntheticDesktop::SetScreen(ScreenSize size, std::vector<Color> pixels) {
    m_size = size;
    m_pixels = std::move(pixels);
    m_pixels.resize(static_cast<std::size_t>(size.width) * size.height, kBlack);
}

void SyntheticDesktop::FillScreen(Color c) {
    m_pixels.assign(m_pixels.size(), c);
}

std::optional<PointerState> SyntheticDesktop::PollPointer() {
    ++m_polls;
    // The poll is counted even when it fails, and the press latch is kept for the next answered
    // one.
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
    const int w = m_size.width;
    const int h = m_size.height;
    for (int y = 0; y < kCaptureHeight; ++y) {
        std::uint32_t* row = into.Row(y);
        const int sy = top + y;
        for (int x = 0; x < kCaptureWidth; ++x) {
            const int sx = left + x;
            // With left at -2, columns 0 and 1 come out black and column 2 reads screen column 0.
            const bool on = sx >= 0 && sy >= 0 && sx < w && sy < h;
            row[x] = ToWord(on ? m_pixels[static_cast<std::size_t>(sy) * w + sx] : kBlack);
        }
    }
    return {CopyStatus::kOk, {}};
}

}  // namespace kemro
