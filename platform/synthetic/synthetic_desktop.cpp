/*
 * Answers pointer polls and rectangle copies from memory. The setters turn colours into capture
 * words on the way in, so a copy only moves words. A lost display comes first, then a scripted
 * answer, then the picture. The word array holds width times height entries, which the index
 * arithmetic relies on.
 */
#include "platform/synthetic/synthetic_desktop.h"

#include <algorithm>
#include <utility>

#include "platform/capture_fill.h"

namespace kemro {
namespace {

// The screen is held as capture words already: B, G, R, X in memory.
const PixelConverter kWordCopy(4, true, 0xFF0000u, 0xFF00u, 0xFFu);

}  // namespace

SyntheticDesktop::SyntheticDesktop(ScreenSize size)
    : m_size(size), m_words(static_cast<std::size_t>(size.width) * size.height, ToWord(kBlack)) {}

void SyntheticDesktop::SetScreen(ScreenSize size, std::vector<Color> pixels) {
    m_size = size;
    // A short list is padded with black and a long one cut, so the array matches the size whatever
    // was passed.
    pixels.resize(static_cast<std::size_t>(size.width) * size.height, kBlack);
    m_words.resize(pixels.size());
    std::transform(pixels.begin(), pixels.end(), m_words.begin(), ToWord);
}

void SyntheticDesktop::FillScreen(Color c) {
    m_words.assign(m_words.size(), ToWord(c));
}

void SyntheticDesktop::FillRect(Rect r, Color c) {
    // Clamping both ends keeps the index inside the array; a rectangle wholly off the screen gives
    // an empty loop.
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
    // Cleared only by an answered poll: a failed one returns earlier, so the click waits for the
    // next.
    m_pressedSincePoll = false;
    return state;
}

CopyResult SyntheticDesktop::CopyRect(int left, int top, Capture& into) {
    if (m_lost) return {CopyStatus::kDisplayLost, "the display was lost"};
    if (m_next) {
        // A scripted answer is of the rectangle asked for.
        CopyResult scripted = *std::exchange(m_next, std::nullopt);
        // The script is used up by now; into, the copy count and the last origin stay as they
        // were.
        scripted.origin = {left, top};
        return scripted;
    }
    ++m_copies;
    m_lastOrigin = {left, top};
    // Only what lies on the screen is copied; the rest is black.
    const ScreenImage screen{reinterpret_cast<const std::uint8_t*>(m_words.data()),
                             std::ptrdiff_t{m_size.width} * 4,
                             Rect{0, 0, m_size.width, m_size.height}};
    FillCapture(screen, kWordCopy, left, top, into);
    return {CopyStatus::kOk, {}, {left, top}};
}

}  // namespace kemro
