// Pixel drawing with the program's exact pixel rules, on a 32-bit buffer that Qt can
// wrap as QImage::Format_RGB32 without a copy.
//
// Pixels are Color values (0x00BBGGRR) stored as buffer words 0xFFRRGGBB; see capture.h.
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

#include "core/capture.h"
#include "core/sampler.h"

namespace kemro {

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
