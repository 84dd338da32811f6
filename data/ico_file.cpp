#include "data/ico_file.h"

#include <cstddef>

namespace kemro {
namespace {

void U8(std::vector<std::uint8_t>& out, unsigned v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFFu));
}
void U16(std::vector<std::uint8_t>& out, unsigned v) {
    U8(out, v);
    U8(out, v >> 8);
}
void U32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    U16(out, v & 0xFFFFu);
    U16(out, v >> 16);
}

// Rows of a Windows bitmap are padded to whole 32-bit words.
std::size_t RowBytes(int width, int bitsPerPixel) {
    return (static_cast<std::size_t>(width) * static_cast<std::size_t>(bitsPerPixel) + 31) / 32 * 4;
}

constexpr std::size_t kHeaderBytes = 40;
constexpr std::size_t kPaletteBytes = 16 * 4;

std::size_t ImageBytes(const IconArt& art) {
    return kHeaderBytes + kPaletteBytes + RowBytes(art.size, 4) * art.size +
           RowBytes(art.size, 1) * art.size;
}

// One image: a BITMAPINFOHEADER of twice the height (the colours, then the mask), the
// palette, the 4-bit colours bottom-up, and the mask bottom-up (1 where transparent; the
// colour under it is black, so nothing shows).
void Image(std::vector<std::uint8_t>& out, const IconArt& art) {
    const int size = art.size;
    U32(out, kHeaderBytes);
    U32(out, static_cast<std::uint32_t>(size));
    U32(out, static_cast<std::uint32_t>(2 * size));
    U16(out, 1);  // planes
    U16(out, 4);  // bits a pixel
    U32(out, 0);  // BI_RGB
    U32(out, static_cast<std::uint32_t>(ImageBytes(art) - kHeaderBytes - kPaletteBytes));
    U32(out, 0);
    U32(out, 0);
    U32(out, 16);  // colours used
    U32(out, 0);
    for (const std::uint32_t rgb : kIconColours) {
        U8(out, rgb);        // blue
        U8(out, rgb >> 8);   // green
        U8(out, rgb >> 16);  // red
        U8(out, 0);
    }
    const std::size_t colourRow = RowBytes(size, 4);
    for (int y = size - 1; y >= 0; --y) {
        std::vector<std::uint8_t> row(colourRow, 0);
        for (int x = 0; x < size; ++x) {
            const int index = art.At(x, y);
            const unsigned nibble = index == kIconTransparent ? 0u : static_cast<unsigned>(index);
            row[static_cast<std::size_t>(x / 2)] |=
                static_cast<std::uint8_t>(x % 2 == 0 ? nibble << 4 : nibble);
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    const std::size_t maskRow = RowBytes(size, 1);
    for (int y = size - 1; y >= 0; --y) {
        std::vector<std::uint8_t> row(maskRow, 0);
        for (int x = 0; x < size; ++x) {
            if (art.At(x, y) == kIconTransparent) {
                row[static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80u >> (x % 8));
            }
        }
        out.insert(out.end(), row.begin(), row.end());
    }
}

}  // namespace

std::vector<std::uint8_t> IcoFile(std::span<const IconArt> images) {
    std::vector<std::uint8_t> out;
    U16(out, 0);  // reserved
    U16(out, 1);  // an icon
    U16(out, static_cast<unsigned>(images.size()));
    std::size_t offset = 6 + 16 * images.size();
    for (const IconArt& art : images) {
        U8(out, static_cast<unsigned>(art.size % 256));  // 256 would be 0
        U8(out, static_cast<unsigned>(art.size % 256));
        U8(out, 16);  // colours
        U8(out, 0);
        U16(out, 1);  // planes
        U16(out, 4);  // bits a pixel
        U32(out, static_cast<std::uint32_t>(ImageBytes(art)));
        U32(out, static_cast<std::uint32_t>(offset));
        offset += ImageBytes(art);
    }
    for (const IconArt& art : images) Image(out, art);
    return out;
}

}  // namespace kemro
