// Pixel drawing with the program's exact pixel rules, on a 32-bit buffer that Qt can
// wrap as QImage::Format_RGB32 without a copy.
//
// Two colour encodings meet here; mixing them up swaps red and blue:
//  - Color, the program's colour value: 0x00BBGGRR, red in the low byte. 0xFFFFFFFF is
//    the invalid colour a read outside the buffer returns.
//  - a buffer word: 0xFFRRGGBB, so in memory the bytes are B, G, R, X, the order an
//    X server's 24- and 32-bit screen images use. The top byte is kept at 0xFF because
//    Format_RGB32 expects it; reads ignore it.
//
// Drawing rules:
//  - Polyline: each segment covers its start pixel and the pixels up to, but not
//    including, its end point; a segment of zero length draws nothing.
//  - Rectangle(left, top, right, bottom): covers left..right-1 × top..bottom-1, a
//    one-pixel border in the pen colour and the inside in the brush colour.
//  - Everything is clipped to the buffer.
#pragma once

#include <cstdint>
#include <span>

#include "core/sampler.h"

namespace kemro {

using Color = std::uint32_t;

inline constexpr Color kInvalidColor = 0xFFFFFFFF;
inline constexpr Color kBlack = 0x000000;
inline constexpr Color kWhite = 0xFFFFFF;
inline constexpr Color kRed = 0x0000FF;

constexpr std::uint32_t ToWord(Color c) {
    return 0xFF000000u | ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}
constexpr Color FromWord(std::uint32_t w) {
    return ((w >> 16) & 0xFFu) | (w & 0xFF00u) | ((w & 0xFFu) << 16);
}

struct Point {
    int x = 0;
    int y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

// A view of someone else's pixels; stride is in words.
class PixelView {
public:
    PixelView(std::uint32_t* words, int width, int height, int stride)
        : m_words(words), m_width(width), m_height(height), m_stride(stride) {}

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    bool Contains(int x, int y) const { return x >= 0 && x < m_width && y >= 0 && y < m_height; }

    Color Pixel(int x, int y) const;
    void SetPixel(int x, int y, Color c);
    void Fill(Color c);
    void Polyline(std::span<const Point> points, Color pen);
    void Rectangle(Rect r, Color pen, Color brush);

private:
    void Segment(Point from, Point to, Color pen);

    std::uint32_t* m_words;
    int m_width;
    int m_height;
    int m_stride;
};

}  // namespace kemro
