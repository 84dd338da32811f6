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

// Someone else's pixels, to read: `stride` words a row. (The presenter is handed these.)
struct PixelsView {
    const std::uint32_t* words = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
};

// The same, to draw on.
class PixelView {
public:
    PixelView(std::uint32_t* words, int width, int height, int stride)
        : m_words(words), m_view{words, width, height, stride} {}

    const PixelsView& View() const { return m_view; }
    int Width() const { return m_view.width; }
    int Height() const { return m_view.height; }
    bool Contains(int x, int y) const {
        return x >= 0 && x < m_view.width && y >= 0 && y < m_view.height;
    }

    Color Pixel(int x, int y) const;
    void SetPixel(int x, int y, Color c);
    void Fill(Color c);
    void Polyline(std::span<const Point> points, Color pen);
    void Rectangle(Rect r, Color pen, Color brush);

private:
    void Segment(Point from, Point to, Color pen);

    std::uint32_t* m_words;  // m_view's, writable
    PixelsView m_view;
};

}  // namespace kemro
