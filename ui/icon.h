// The program's icon, drawn pixel by pixel in the classic 16-colour palette: a small
// window holding a 3 × 3 grid of colour swatches, in front of a larger window whose
// picture of coloured areas carries nine black square outlines in a 3 × 3 grid, the
// centre one with a red dot. data/kemro.svg draws the same design for larger sizes.
//
// The images are QImage::Format_Indexed8 with a 17-entry colour table: the 16 palette
// colours at indices 0..15 and a fully transparent entry at index 16 for the pixels
// around the two windows. Every opaque pixel is therefore one of the 16 colours.
#pragma once

#include <QIcon>
#include <QImage>
#include <QRgb>
#include <array>

namespace kemro {

// Black, maroon, green, olive, navy, purple, teal, silver, grey, red, lime, yellow, blue,
// fuchsia, aqua, white: the order of the 16-colour VGA palette.
inline constexpr std::array<QRgb, 16> kIconPalette = {
    0xFF000000, 0xFF800000, 0xFF008000, 0xFF808000, 0xFF000080, 0xFF800080, 0xFF008080, 0xFFC0C0C0,
    0xFF808080, 0xFFFF0000, 0xFF00FF00, 0xFFFFFF00, 0xFF0000FF, 0xFFFF00FF, 0xFF00FFFF, 0xFFFFFFFF};
inline constexpr int kIconTransparent = 16;

// The icon at 16 × 16 or 32 × 32, the two sizes it is designed for; any other size
// gives a null image (larger sizes come from the SVG, not from scaling these).
QImage DrawIcon(int size);

// Both drawn sizes. Builds pixmaps, so it needs the QGuiApplication to exist.
QIcon KemroIcon();

}  // namespace kemro
