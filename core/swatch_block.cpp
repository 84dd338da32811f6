#include "core/swatch_block.h"

#include <algorithm>
#include <cstddef>

namespace kemro {

SwatchBlock::SwatchBlock(int width, int height)
    : m_width(width > 0 ? width : 0),
      m_height(height > 0 ? height : 0),
      m_pixels(static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height)),
      m_fixed(m_pixels.size(), 0) {}

void SwatchBlock::SetFixed(int x, int y, std::uint32_t word) {
    if (x < 0 || x >= m_width || y < 0 || y >= m_height) return;
    const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width) +
                           static_cast<std::size_t>(x);
    m_pixels[at] = {-1, 255};
    m_fixed[at] = word;
    m_runsStale = true;
}

void SwatchBlock::SetOwned(int x, int y, int panel, std::uint8_t keep) {
    if (x < 0 || x >= m_width || y < 0 || y >= m_height || panel < 0 || panel >= kSwatchCount) {
        return;
    }
    const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width) +
                           static_cast<std::size_t>(x);
    m_pixels[at] = {static_cast<std::int8_t>(panel), keep};
    m_fixed[at] = 0;
    m_runsStale = true;
}

void SwatchBlock::MakeRuns() const {
    m_runs.clear();
    for (int y = 0; y < m_height; ++y) {
        const int rowStart = y * m_width;
        for (int x = 0; x < m_width;) {
            const Pixel& first = m_pixels[static_cast<std::size_t>(rowStart + x)];
            Run run{rowStart + x, 1, first.panel, first.panel >= 0 && first.keep != 255};
            if (!run.inked) {
                while (x + run.length < m_width) {
                    const Pixel& p = m_pixels[static_cast<std::size_t>(rowStart + x + run.length)];
                    if (p.panel != first.panel || (p.panel >= 0 && p.keep != 255)) break;
                    ++run.length;
                }
            }
            x += run.length;
            m_runs.push_back(run);
        }
    }
    m_runsStale = false;
}

void SwatchBlock::Paint(const std::array<Color, kSwatchCount>& colours, std::uint32_t* out,
                        int stride) const {
    if (m_runsStale) MakeRuns();
    std::array<std::uint32_t, kSwatchCount> words{};
    for (std::size_t i = 0; i < words.size(); ++i) words[i] = ToWord(colours[i]);
    for (const Run& run : m_runs) {
        const int y = m_width > 0 ? run.start / m_width : 0;
        const int x = run.start - y * m_width;
        std::uint32_t* to = out + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride) +
                            static_cast<std::size_t>(x);
        if (run.panel < 0) {
            std::copy_n(m_fixed.data() + run.start, run.length, to);
        } else if (!run.inked) {
            std::fill_n(to, run.length, words[static_cast<std::size_t>(run.panel)]);
        } else {
            const std::uint32_t w = words[static_cast<std::size_t>(run.panel)];
            const std::uint32_t keep = m_pixels[static_cast<std::size_t>(run.start)].keep;
            *to = 0xFF000000u | Darken((w >> 16) & 0xFFu, keep) << 16 |
                  Darken((w >> 8) & 0xFFu, keep) << 8 | Darken(w & 0xFFu, keep);
        }
    }
}

}  // namespace kemro
