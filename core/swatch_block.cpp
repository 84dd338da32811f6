#include "core/swatch_block.h"

#include <cstddef>

namespace kemro {

SwatchBlock::SwatchBlock(int width, int height)
    : m_width(width > 0 ? width : 0),
      m_height(height > 0 ? height : 0),
      m_pixels(static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height)) {}

void SwatchBlock::SetFixed(int x, int y, std::uint32_t word) {
    if (x < 0 || x >= m_width || y < 0 || y >= m_height) return;
    m_pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width) +
             static_cast<std::size_t>(x)] = {-1, 255, word};
}

void SwatchBlock::SetOwned(int x, int y, int panel, std::uint8_t keep) {
    if (x < 0 || x >= m_width || y < 0 || y >= m_height || panel < 0 || panel >= kSwatchCount) {
        return;
    }
    m_pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width) +
             static_cast<std::size_t>(x)] = {static_cast<std::int8_t>(panel), keep, 0};
}

void SwatchBlock::Paint(const std::array<Color, kSwatchCount>& colours, std::uint32_t* out,
                        int stride) const {
    std::array<std::uint32_t, kSwatchCount> words{};
    for (int i = 0; i < kSwatchCount; ++i)
        words[static_cast<std::size_t>(i)] = ToWord(colours[static_cast<std::size_t>(i)]);
    const Pixel* p = m_pixels.data();
    for (int y = 0; y < m_height; ++y) {
        std::uint32_t* row = out + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride);
        for (int x = 0; x < m_width; ++x, ++p) {
            if (p->panel < 0) {
                row[x] = p->word;
                continue;
            }
            const std::uint32_t w = words[static_cast<std::size_t>(p->panel)];
            if (p->keep == 255) {
                row[x] = w;
                continue;
            }
            row[x] = 0xFF000000u | Darken((w >> 16) & 0xFFu, p->keep) << 16 |
                     Darken((w >> 8) & 0xFFu, p->keep) << 8 | Darken(w & 0xFFu, p->keep);
        }
    }
}

}  // namespace kemro
