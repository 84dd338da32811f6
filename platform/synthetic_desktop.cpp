#include "platform/synthetic_desktop.h"

#include <algorithm>
#include <utility>

namespace kemro {

SyntheticDesktop::SyntheticDesktop(ScreenSize size)
    : m_size(size),
      m_pictureSize(size),
      m_pixels(static_cast<std::size_t>(size.width) * size.height, kBlack) {}

void SyntheticDesktop::SetScreen(ScreenSize size, std::vector<Color> pixels) {
    m_size = size;
    m_pictureSize = size;
    m_pixels = std::move(pixels);
    m_pixels.resize(static_cast<std::size_t>(size.width) * size.height, kBlack);
}

void SyntheticDesktop::FillScreen(Color c) {
    m_pixels.assign(m_pixels.size(), c);
}

void SyntheticDesktop::SetScreenPixel(int x, int y, Color c) {
    if (x < 0 || y < 0 || x >= m_pictureSize.width || y >= m_pictureSize.height) return;
    m_pixels[static_cast<std::size_t>(y) * m_pictureSize.width + x] = c;
}

void SyntheticDesktop::ResizeScreen(ScreenSize size) {
    m_size = size;
}

bool SyntheticDesktop::LeftButtonDown() {
    ++m_polls;
    if (m_lost) return false;
    const bool down = m_button || m_pressedSincePoll;
    m_pressedSincePoll = false;
    return down;
}

CopyStatus SyntheticDesktop::CopyRect(int left, int top, Capture& into) {
    if (m_lost) {
        m_error = "the display was lost";
        return CopyStatus::kDisplayLost;
    }
    if (!m_failNext.empty()) {
        m_error = std::exchange(m_failNext, {});
        return CopyStatus::kFailed;
    }
    ++m_copies;
    m_lastOrigin = {left, top};
    // Only what lies on the current screen is copied; the rest is black.
    const int w = std::min(m_size.width, m_pictureSize.width);
    const int h = std::min(m_size.height, m_pictureSize.height);
    for (int y = 0; y < kCaptureHeight; ++y) {
        std::uint32_t* row = into.Row(y);
        const int sy = top + y;
        for (int x = 0; x < kCaptureWidth; ++x) {
            const int sx = left + x;
            const bool on = sx >= 0 && sy >= 0 && sx < w && sy < h;
            row[x] = ToWord(on ? m_pixels[static_cast<std::size_t>(sy) * m_pictureSize.width + sx]
                               : kBlack);
        }
    }
    return CopyStatus::kOk;
}

}  // namespace kemro
