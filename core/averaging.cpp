#include "core/averaging.h"

#include "core/canvas.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kemro {

namespace {

struct Sums {
    std::int64_t r = 0, g = 0, b = 0;
};

PanelResult Average(const Sums& sum, const Box& box) {
    if (box.Empty()) return {};
    const std::int64_t area = box.Width() * box.Height();
    return {static_cast<int>(sum.r / area), static_cast<int>(sum.g / area),
            static_cast<int>(sum.b / area)};
}

#if defined(__SSE2__)
// The channels of the first 4 × `groups` pixels from column `left` of rows top..bottom,
// four at a time. Blue and red go side by side in 16-bit lanes, green alone in the low
// half of a 32-bit lane. A 16-bit lane holds the sum of 257 bytes, so the lanes are
// widened into 32-bit sums before their 257th add.
Sums SumGroupsOfFour(const Capture& capture, int left, int top, int bottom, int groups) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i blueRed = _mm_set1_epi32(0x00FF00FF);
    const __m128i green = _mm_set1_epi32(0xFF);
    __m128i blueRed16 = zero, green16 = zero, blueRed32 = zero, green32 = zero;
    int adds = 0;
    const auto widen = [&] {
        blueRed32 = _mm_add_epi32(blueRed32, _mm_unpacklo_epi16(blueRed16, zero));
        blueRed32 = _mm_add_epi32(blueRed32, _mm_unpackhi_epi16(blueRed16, zero));
        green32 = _mm_add_epi32(green32, _mm_unpacklo_epi16(green16, zero));
        green32 = _mm_add_epi32(green32, _mm_unpackhi_epi16(green16, zero));
        blueRed16 = green16 = zero;
        adds = 0;
    };
    for (int y = top; y <= bottom; ++y) {
        const auto* row = reinterpret_cast<const __m128i*>(capture.Row(y) + left);
        if (adds + groups > 256) widen();
        for (int i = 0; i < groups; ++i) {
            const __m128i four = _mm_loadu_si128(row + i);
            blueRed16 = _mm_add_epi16(blueRed16, _mm_and_si128(four, blueRed));
            green16 = _mm_add_epi16(green16, _mm_and_si128(_mm_srli_epi32(four, 8), green));
        }
        adds += groups;
    }
    widen();
    alignas(16) std::array<std::uint32_t, 4> br{}, g{};
    _mm_store_si128(reinterpret_cast<__m128i*>(br.data()), blueRed32);
    _mm_store_si128(reinterpret_cast<__m128i*>(g.data()), green32);
    return {br[1] + br[3], g[0] + g[1] + g[2] + g[3], br[0] + br[2]};
}
#endif

// The channels of the pixels left..right (inclusive) of rows top..bottom, all on the
// capture: exact in 32 bits, since at most 320 × 240 × 255 < 2^31.
Sums SumInside(const Capture& capture, int left, int right, int top, int bottom) {
    const int n = right - left + 1;
    Sums sum;
    int groups = 0;  // the pixels of each row summed four at a time, in fours
#if defined(__SSE2__)
    groups = n / 4;
    sum = SumGroupsOfFour(capture, left, top, bottom, groups);
#endif
    std::uint32_t r = 0, g = 0, b = 0;
    for (int y = top; y <= bottom; ++y) {
        const std::uint32_t* row = capture.Row(y) + left;
        for (int x = groups * 4; x < n; ++x) {
            r += (row[x] >> 16) & 0xFFu;
            g += (row[x] >> 8) & 0xFFu;
            b += row[x] & 0xFFu;
        }
    }
    return {sum.r + r, sum.g + g, sum.b + b};
}

// The part of the box on the capture is summed straight from the buffer; every pixel off
// the capture adds the invalid colour's 255 to each channel.
Sums SumBox(const Capture& capture, const Box& box) {
    Sums sum;
    if (box.Empty()) return sum;
    const std::int64_t left = std::max<std::int64_t>(box.left, 0);
    const std::int64_t right = std::min<std::int64_t>(box.right, kCaptureWidth - 1);
    const std::int64_t top = std::max<std::int64_t>(box.top, 0);
    const std::int64_t bottom = std::min<std::int64_t>(box.bottom, kCaptureHeight - 1);
    std::int64_t inside = 0;
    if (left <= right && top <= bottom) {
        sum = SumInside(capture, static_cast<int>(left), static_cast<int>(right),
                        static_cast<int>(top), static_cast<int>(bottom));
        inside = (right - left + 1) * (bottom - top + 1);
    }
    const std::int64_t outside = box.Width() * box.Height() - inside;
    sum.r += 255 * outside;
    sum.g += 255 * outside;
    sum.b += 255 * outside;
    return sum;
}

}  // namespace

Box BoxOf(const SamplerState& s, int i) {
    if (!IsPanel(i)) return {0, 0, -1, -1};
    // Widened to 64 bits before the arithmetic, so extreme 32-bit extents cannot overflow.
    return {std::int64_t{s.PointX[i]} - s.BoxX1[i], std::int64_t{s.PointY[i]} - s.BoxY1[i],
            std::int64_t{s.PointX[i]} + s.BoxX2[i], std::int64_t{s.PointY[i]} + s.BoxY2[i]};
}

std::array<Point, 5> BoxOutline(const SamplerState& s, int i) {
    if (!IsPanel(i)) return {};
    // Extents come from editors bounded to 0..20, so the corners fit an int.
    const Box b = BoxOf(s, i);
    const int left = static_cast<int>(b.left), top = static_cast<int>(b.top);
    const int right = static_cast<int>(b.right), bottom = static_cast<int>(b.bottom);
    return {{{left, top}, {right, top}, {right, bottom}, {left, bottom}, {left, top}}};
}

Rect OutlineBounds(const SamplerState& s, int i) {
    if (!IsPanel(i)) return {};
    const auto points = BoxOutline(s, i);
    // Starts inside out, so the first point sets the edges; points all beyond one side leave it
    // empty.
    Rect r{kCaptureWidth, kCaptureHeight, 0, 0};
    for (const Point p : points) {
        r.left = std::min(r.left, std::max(p.x, 0));
        r.top = std::min(r.top, std::max(p.y, 0));
        r.right = std::max(r.right, std::min(p.x + 1, kCaptureWidth));
        r.bottom = std::max(r.bottom, std::min(p.y + 1, kCaptureHeight));
    }
    if (r.left >= r.right || r.top >= r.bottom) return {};
    return r;
}

PanelResults SampleBoxes(Capture& capture, const SamplerState& s) {
    PanelResults results;
    PixelView view(capture.Words(), kCaptureWidth, kCaptureHeight, Capture::kStride);
    for (int i = 0; i < kPanelCount; ++i) {
        const Box box = BoxOf(s, i);
        results[i] = Average(SumBox(capture, box), box);
        const auto outline = BoxOutline(s, i);
        view.Polyline(outline, kBlack);
    }
    return results;
}

PanelResults AverageBoxes(const Capture& capture, const SamplerState& s) {
    PanelResults results;
    for (int i = 0; i < kPanelCount; ++i) {
        const Box box = BoxOf(s, i);
        results[i] = Average(SumBox(capture, box), box);
    }
    return results;
}

void DrawOutlines(Capture& capture, const SamplerState& s) {
    PixelView view(capture.Words(), kCaptureWidth, kCaptureHeight, Capture::kStride);
    for (int i = 0; i < kPanelCount; ++i) view.Polyline(BoxOutline(s, i), kBlack);
}

// Each bounds' border, in this order: the top row, the bottom row, then the left and right
// column of each row between.
template <typename CaptureT, typename Word, typename Move>
void UnderOutlines::EachBorder(const std::array<Rect, kPanelCount>& bounds, CaptureT& capture,
                               Word* kept, Move move) {
    for (const Rect& r : bounds) {
        if (r.left >= r.right || r.top >= r.bottom) continue;
        const int width = r.right - r.left;
        move(capture.Row(r.top) + r.left, kept, width);
        kept += width;
        if (r.bottom - 1 > r.top) {
            move(capture.Row(r.bottom - 1) + r.left, kept, width);
            kept += width;
        }
        const int right = r.right - 1 - r.left;
        for (int y = r.top + 1; y < r.bottom - 1; ++y) {
            auto* row = capture.Row(y) + r.left;
            move(row, kept++, 1);
            if (right > 0) move(row + right, kept++, 1);
        }
    }
}

void UnderOutlines::Save(const Capture& capture, const SamplerState& s) {
    std::size_t words = 0;
    for (int i = 0; i < kPanelCount; ++i) {
        const Rect r = OutlineBounds(s, i);
        m_bounds[static_cast<std::size_t>(i)] = r;
        if (r.left < r.right && r.top < r.bottom)
            words += 2 * static_cast<std::size_t>(r.right - r.left + r.bottom - r.top);
    }
    if (m_words.size() < words) m_words.resize(words);
    EachBorder(
        m_bounds, capture, m_words.data(),
        [](const std::uint32_t* at, std::uint32_t* kept, int n) { std::copy_n(at, n, kept); });
}

void UnderOutlines::Restore(Capture& capture) const {
    EachBorder(
        m_bounds, capture, m_words.data(),
        [](std::uint32_t* at, const std::uint32_t* kept, int n) { std::copy_n(kept, n, at); });
}

std::string ReadoutText(std::string_view prefix, int v) {
    char digits[16];
    // Two digits is a minimum: 5 gives 05, and a negative v prints as eight digits, which still
    // fit.
    std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned>(v));
    std::string text(prefix);
    text += digits;
    return text;
}

}  // namespace kemro
