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
    m_fixedRuns.clear();
    m_ownedRuns.clear();
    const auto inked = [](const Pixel& p) { return p.panel >= 0 && p.keep != 255; };
    for (int y = 0; y < m_height; ++y) {
        const int rowStart = y * m_width;
        for (int x = 0; x < m_width;) {
            const Pixel& first = m_pixels[static_cast<std::size_t>(rowStart + x)];
            Run run{x, y, rowStart + x, 1, first.panel, inked(first)};
            // Along the row while the pixels are alike: the same panel, inked or not alike.
            while (x + run.length < m_width) {
                const Pixel& p = m_pixels[static_cast<std::size_t>(rowStart + x + run.length)];
                if (p.panel != first.panel || inked(p) != run.inked) break;
                ++run.length;
            }
            x += run.length;
            (run.panel < 0 ? m_fixedRuns : m_ownedRuns).push_back(run);
        }
    }
    m_runsStale = false;
}

void SwatchBlock::PaintRuns(const std::vector<Run>& runs,
                            const std::array<Color, kSwatchCount>& colours, std::uint32_t* out,
                            int stride) const {
    std::array<std::uint32_t, kSwatchCount> words{};
    for (std::size_t i = 0; i < words.size(); ++i) words[i] = ToWord(colours[i]);
    for (const Run& run : runs) {
        std::uint32_t* to = out + static_cast<std::ptrdiff_t>(run.y) * stride + run.x;
        if (run.panel < 0) {
            std::copy_n(m_fixed.data() + run.start, run.length, to);
            continue;
        }
        const std::uint32_t w = words[static_cast<std::size_t>(run.panel)];
        if (!run.inked) {
            std::fill_n(to, run.length, w);
            continue;
        }
        const std::uint32_t r = (w >> 16) & 0xFFu, g = (w >> 8) & 0xFFu, b = w & 0xFFu;
        const Pixel* p = m_pixels.data() + run.start;
        for (int i = 0; i < run.length; ++i) {
            const std::uint32_t keep = p[i].keep;
            to[i] = 0xFF000000u | Darken(r, keep) << 16 | Darken(g, keep) << 8 | Darken(b, keep);
        }
    }
}

void SwatchBlock::Paint(const std::array<Color, kSwatchCount>& colours, std::uint32_t* out,
                        int stride) const {
    if (m_runsStale) MakeRuns();
    PaintRuns(m_fixedRuns, colours, out, stride);
    PaintRuns(m_ownedRuns, colours, out, stride);
}

void SwatchBlock::PaintOwned(const std::array<Color, kSwatchCount>& colours, std::uint32_t* out,
                             int stride) const {
    if (m_runsStale) MakeRuns();
    PaintRuns(m_ownedRuns, colours, out, stride);
}

}  // namespace kemro
