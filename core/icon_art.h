// The program's icon, drawn pixel by pixel in the classic 16-colour palette, free of any
// toolkit: a small window holding a 3 × 3 grid of colour swatches, in front of a larger
// window whose picture of coloured areas carries nine black square outlines in a 3 × 3
// grid, the centre one with a red dot. data/kemro.svg draws the same design for larger
// sizes. The Qt window (ui/icon.h) and the Windows build's .ico are made from this.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace kemro {

// Black, maroon, green, olive, navy, purple, teal, silver, grey, red, lime, yellow, blue,
// fuchsia, aqua, white: the order of the 16-colour VGA palette, as 0xRRGGBB.
inline constexpr std::array<std::uint32_t, 16> kIconColours = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
// The index of the transparent pixels around the two windows.
inline constexpr int kIconTransparent = 16;

// A drawn icon: size × size indices, row by row from the top, each 0..15 (a colour of
// kIconColours) or kIconTransparent.
struct IconArt {
    int size = 0;
    std::vector<std::uint8_t> indices;
    int At(int x, int y) const { return indices[static_cast<std::size_t>(y * size + x)]; }
};

// The icon at 16 × 16 or 32 × 32, the two sizes it is designed for; nothing at any other
// size (larger ones come from the SVG, not from scaling these).
std::optional<IconArt> DrawIconArt(int size);

}  // namespace kemro
