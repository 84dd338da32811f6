#include "core/averaging.h"

#include <algorithm>
#include <cstdio>

namespace kemro {

namespace {

struct Box {
    std::int64_t left, top, right, bottom;  // inclusive
    std::int64_t Width() const { return right - left + 1; }
    std::int64_t Height() const { return bottom - top + 1; }
    bool Empty() const { return Width() <= 0 || Height() <= 0; }
};

Box BoxOf(const SamplerState& s, int i) {
    return {std::int64_t{s.PointX[i]} - s.BoxX1[i], std::int64_t{s.PointY[i]} - s.BoxY1[i],
            std::int64_t{s.PointX[i]} + s.BoxX2[i], std::int64_t{s.PointY[i]} + s.BoxY2[i]};
}

struct Sums {
    std::int64_t r = 0, g = 0, b = 0;
};

PanelResult Average(const Sums& sum, const Box& box) {
    if (box.Empty()) return {};
    const std::int64_t area = box.Width() * box.Height();
    return {static_cast<int>(sum.r / area), static_cast<int>(sum.g / area),
            static_cast<int>(sum.b / area)};
}

}  // namespace

std::array<Point, 5> BoxOutline(const SamplerState& s, int i) {
    if (!IsPanel(i)) return {};
    const int left = s.PointX[i] - s.BoxX1[i];
    const int top = s.PointY[i] - s.BoxY1[i];
    const int right = s.PointX[i] + s.BoxX2[i];
    const int bottom = s.PointY[i] + s.BoxY2[i];
    return {{{left, top}, {right, top}, {right, bottom}, {left, bottom}, {left, top}}};
}

PanelResults SampleBoxes(CaptureSurface& surface, const SamplerState& s) {
    PanelResults results;
    for (int i = 0; i < kPanelCount; ++i) {
        const int px = s.PointX[i], py = s.PointY[i];
        const int x1 = s.BoxX1[i], x2 = s.BoxX2[i], y1 = s.BoxY1[i], y2 = s.BoxY2[i];
        Sums sum;
        for (int dx = -x1; dx <= x2; ++dx) {
            for (int dy = -y1; dy <= y2; ++dy) {
                const Color c = surface.ReadPixel(px + dx, py + dy);
                sum.r += c & 0xFF;
                sum.g += (c >> 8) & 0xFF;
                sum.b += (c >> 16) & 0xFF;
            }
        }
        results[i] = Average(sum, BoxOf(s, i));
        const auto outline = BoxOutline(s, i);
        surface.DrawOutline(outline);
    }
    return results;
}

// The same sums with the bounds handled once per box: the part of the box on the capture
// is summed a row at a time straight from the buffer, and every pixel off the capture
// adds the invalid colour's 255 to each channel.
PanelResults SampleBoxes(Capture& capture, const SamplerState& s) {
    PanelResults results;
    for (int i = 0; i < kPanelCount; ++i) {
        const Box box = BoxOf(s, i);
        Sums sum;
        if (!box.Empty()) {
            const std::int64_t left = std::max<std::int64_t>(box.left, 0);
            const std::int64_t right = std::min<std::int64_t>(box.right, kCaptureWidth - 1);
            const std::int64_t top = std::max<std::int64_t>(box.top, 0);
            const std::int64_t bottom = std::min<std::int64_t>(box.bottom, kCaptureHeight - 1);
            std::int64_t inside = 0;
            if (left <= right && top <= bottom) {
                const int n = static_cast<int>(right - left + 1);
                // 32-bit sums are exact here: at most 320 × 240 × 255 < 2^31.
                std::uint32_t r = 0, g = 0, b = 0;
                for (auto y = top; y <= bottom; ++y) {
                    const std::uint32_t* row = capture.Row(static_cast<int>(y)) + left;
                    for (int x = 0; x < n; ++x) {
                        const std::uint32_t w = row[x];
                        b += w & 0xFF;
                        g += (w >> 8) & 0xFF;
                        r += (w >> 16) & 0xFF;
                    }
                }
                sum = {r, g, b};
                inside = (right - left + 1) * (bottom - top + 1);
            }
            const std::int64_t outside = box.Width() * box.Height() - inside;
            sum.r += 255 * outside;
            sum.g += 255 * outside;
            sum.b += 255 * outside;
        }
        results[i] = Average(sum, box);
        const auto outline = BoxOutline(s, i);
        capture.DrawOutline(outline);
    }
    return results;
}

std::string ReadoutText(std::string_view prefix, int v) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned>(v));
    std::string text(prefix);
    text += digits;
    return text;
}

}  // namespace kemro
