// The picture the window tests put on the screen of every desktop, and the averages the
// window must then show: every pixel differs from its neighbours in all three channels,
// so a copy one pixel off, or with two channels swapped, shows in the averages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "core/averaging.h"
#include "core/sampler.h"

namespace kemro::test {

// 0x00RRGGBB at screen pixel (x, y).
constexpr std::uint32_t TestPicture(int x, int y) {
    const auto r = static_cast<std::uint32_t>(x * 7 + y * 3) & 0xFFu;
    const auto g = static_cast<std::uint32_t>(x * 5 + y * 11 + 40) & 0xFFu;
    const auto b = static_cast<std::uint32_t>(x ^ (y * 13)) & 0xFFu;
    return r << 16 | g << 8 | b;
}

// The picture at (x, y), as a desktop's colour.
constexpr Color TestPictureColor(int x, int y) {
    const std::uint32_t p = TestPicture(x, y);
    return SwatchColor((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

// The picture over a whole screen, row by row, as a synthetic desktop takes it.
inline std::vector<Color> TestPicturePixels(ScreenSize size) {
    std::vector<Color> pixels;
    pixels.reserve(static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height));
    for (int y = 0; y < size.height; ++y) {
        for (int x = 0; x < size.width; ++x) pixels.push_back(TestPictureColor(x, y));
    }
    return pixels;
}

// What Ireal shows of the picture copied from its top-left: the picture pixel for pixel,
// black on the borders of the nine boxes at the start extents (10 on every side).
constexpr Color TestPictureWithStartOutlines(const SamplerState& s, int x, int y) {
    for (int i = 0; i < kPanelCount; ++i) {
        const int dx = x - s.PointX[i], dy = y - s.PointY[i];
        const bool in = dx >= -10 && dx <= 10 && dy >= -10 && dy <= 10;
        if (in && (dx == -10 || dx == 10 || dy == -10 || dy == 10)) return kBlack;
    }
    return TestPictureColor(x, y);
}

// The average of the box left..right × top..bottom (edges included) of the picture on a
// screen of the given size, with the pixels off the screen black, as a copy has them.
inline PanelResult TestPictureAverage(int left, int top, int right, int bottom,
                                      ScreenSize screen = {std::numeric_limits<int>::max(),
                                                           std::numeric_limits<int>::max()}) {
    long r = 0, g = 0, b = 0;
    for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x) {
            if (x < 0 || y < 0 || x >= screen.width || y >= screen.height) continue;
            const std::uint32_t p = TestPicture(x, y);
            r += (p >> 16) & 0xFF;
            g += (p >> 8) & 0xFF;
            b += p & 0xFF;
        }
    }
    const long area = static_cast<long>(right - left + 1) * (bottom - top + 1);
    return {static_cast<int>(r / area), static_cast<int>(g / area), static_cast<int>(b / area)};
}

}  // namespace kemro::test
