// The test picture a pattern client shows full-screen: every pixel of a 2048 × 2048 area
// has a colour of its own that says where it is, so a copy that is off by one pixel, or
// that swaps red and blue, shows.
#pragma once

#include <cstdint>

namespace kemro::test {

// 0xFFRRGGBB: red the low 8 bits of x, green those of y, blue the high bits of both.
constexpr std::uint32_t PatternWord(int x, int y) {
    const auto ux = static_cast<std::uint32_t>(x);
    const auto uy = static_cast<std::uint32_t>(y);
    const std::uint32_t blue = 0x80u | ((ux >> 8) & 7u) | (((uy >> 8) & 7u) << 3);
    return 0xFF000000u | (ux & 0xFFu) << 16 | (uy & 0xFFu) << 8 | blue;
}

// Where a pattern pixel came from; x and y of -1 for a word the pattern does not have.
struct PatternPlace {
    int x = -1;
    int y = -1;
};
constexpr PatternPlace PlaceOf(std::uint32_t word) {
    const std::uint32_t blue = word & 0xFFu;
    if ((blue & 0xC0u) != 0x80u) return {};
    return {static_cast<int>(((word >> 16) & 0xFFu) | (blue & 7u) << 8),
            static_cast<int>(((word >> 8) & 0xFFu) | ((blue >> 3) & 7u) << 8)};
}
static_assert(PlaceOf(PatternWord(1919, 1079)).x == 1919 &&
              PlaceOf(PatternWord(1919, 1079)).y == 1079);

}  // namespace kemro::test
