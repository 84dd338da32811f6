/*
 * Keeps a template of pixels and paints it for a given set of nine colours. The setters write
 * single pixels and mark the run lists stale; the next paint call rebuilds the lists row by row,
 * joins neighbouring runs of one panel, then copies, fills or darkens a run at a time. The lists
 * are mutable caches, so even the const paint calls may rewrite them. With SSE2 the inner loops
 * take four pixels per step, using the same arithmetic as the plain loops.
 */
#include "core/swatch_block.h"

#include <algorithm>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kemro {

// A size below zero becomes 0, which gives an empty block. Every pixel starts as fixed with word
// 0, so one that is never set is painted as 0.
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
    // Clears the word an earlier SetFixed() may have left, keeping m_fixed at 0 wherever a panel
    // owns the pixel.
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
            if (run.panel < 0) {
                m_fixedRuns.push_back(run);
            } else {
                AddOwnedRun(run);
            }
        }
    }
    m_runsStale = false;
}

// Where a caption's ink and its panel's plain colour take turns within a few pixels, one
// inked run over both paints faster than many short ones: a keep of 255 is the colour.
void SwatchBlock::AddOwnedRun(const Run& run) const {
    constexpr int kShortPlain = 8;
    m_ownedRuns.push_back(run);
    // Inked 3, plain 2, inked 4 become inked 5, then inked 9, whereas a plain run of 8 stays on
    // its own and keeps its faster fill. Fixed runs are not in this list, so one lying between two
    // owned runs shows up as a gap in x and stops the join.
    while (m_ownedRuns.size() >= 2) {
        Run& a = m_ownedRuns[m_ownedRuns.size() - 2];
        const Run& b = m_ownedRuns.back();
        const bool touching = a.y == b.y && a.panel == b.panel && a.x + a.length == b.x;
        const bool shortPlain = (!a.inked && a.length < kShortPlain && b.inked) ||
                                (!b.inked && b.length < kShortPlain && a.inked);
        if (!touching || !(shortPlain || (a.inked && b.inked))) break;
        a.length += b.length;
        a.inked = true;
        m_ownedRuns.pop_back();
    }
}

namespace {

void FillWords(std::uint32_t* to, int n, std::uint32_t w) {
    int i = 0;
#if defined(__SSE2__)
    const __m128i four = _mm_set1_epi32(static_cast<int>(w));
    for (; i + 4 <= n; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), four);
#endif
    for (; i < n; ++i) to[i] = w;
}

}  // namespace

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
            FillWords(to, run.length, w);
            continue;
        }
        const Pixel* p = m_pixels.data() + run.start;
        int i = 0;
#if defined(__SSE2__)
        // Four pixels at a time, each channel (the top byte too, set again after) in a
        // 16-bit lane: Darken's t = v × keep and t + t / 256 + 128 stay below 2^16.
        static_assert(sizeof(Pixel) == 2 && offsetof(Pixel, keep) == 1);
        const __m128i zero = _mm_setzero_si128();
        const __m128i colour = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(w)), zero);
        const __m128i half = _mm_set1_epi16(0x80);
        const __m128i top = _mm_set1_epi32(static_cast<int>(0xFF000000u));
        const auto darken = [&](__m128i keeps) {
            // The largest case, 255 × 255 = 65025, sums to 65025 + 254 + 128 = 65407, which fits
            // an unsigned lane but not a signed one; hence the logical shifts.
            const __m128i t = _mm_mullo_epi16(colour, keeps);
            return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), half), 8);
        };
        for (; i + 4 <= run.length; i += 4) {
            // The four pixels' keeps, each in the high byte of its 16 bits, spread over
            // the four lanes of its pixel.
            const __m128i keeps =
                _mm_srli_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + i)), 8);
            // Keeps k0 k1 k2 k3 become k0 k0 k1 k1 k2 k2 k3 k3 here; the 32-bit unpacks below then
            // give four lanes each of k0 and k1, and of k2 and k3.
            const __m128i pairs = _mm_unpacklo_epi16(keeps, keeps);
            const __m128i shaded = _mm_packus_epi16(darken(_mm_unpacklo_epi32(pairs, pairs)),
                                                    darken(_mm_unpackhi_epi32(pairs, pairs)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_or_si128(shaded, top));
        }
#endif
        const std::uint32_t r = (w >> 16) & 0xFFu, g = (w >> 8) & 0xFFu, b = w & 0xFFu;
        // Takes the last 0 to 3 pixels after the SSE2 loop, or the whole run without it. A channel
        // of 192 at keep 128 gives (24576 + 96 + 128) >> 8 = 96.
        for (; i < run.length; ++i) {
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

// Rebuilding stale runs here does not bring new fixed words into `out`: after a SetFixed() a full
// Paint() has to come first.
void SwatchBlock::PaintOwned(const std::array<Color, kSwatchCount>& colours, std::uint32_t* out,
                             int stride) const {
    if (m_runsStale) MakeRuns();
    PaintRuns(m_ownedRuns, colours, out, stride);
}

}  // namespace kemro
