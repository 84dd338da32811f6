// The program's icon (core/icon_art.h draws it) as Qt's images and icon.
//
// The images are QImage::Format_Indexed8 with a 17-entry colour table: the 16 palette
// colours at indices 0..15 and a fully transparent entry at index 16 for the pixels
// around the two windows. Every opaque pixel is therefore one of the 16 colours.
#pragma once

#include <QIcon>
#include <QImage>
#include <QRgb>
#include <array>
#include <cstddef>

#include "core/icon_art.h"

namespace kemro {

// kIconColours (core/icon_art.h) as Qt's opaque colours, in the same order.
inline constexpr std::array<QRgb, 16> kIconPalette = [] {
    std::array<QRgb, 16> palette{};
    for (std::size_t i = 0; i < palette.size(); ++i) palette[i] = 0xFF000000u | kIconColours[i];
    return palette;
}();

// The icon at 16 × 16 or 32 × 32, the two sizes it is designed for; any other size
// gives a null image (larger sizes come from the SVG, not from scaling these).
QImage DrawIcon(int size);

// Both drawn sizes. Builds pixmaps, so it needs the QGuiApplication to exist.
QIcon KemroIcon();

}  // namespace kemro
