/*
 * Draws pixels, outlines and bordered boxes into a caller's 32-bit buffer, turning each Color into
 * a buffer word on writing and back on reading. Polyline hands neighbouring points to Segment,
 * which writes straight runs directly and sends slanted ones through SetPixel's bounds test. The
 * view holds only a pointer, so the buffer must outlive it.
 */
#include "core/canvas.h"

#include <algorithm>
#include <cstdlib>

namespace kemro {

Color PixelView::Pixel(int x, int y) const {
    if (!Contains(x, y)) return kInvalidColor;
    // Contains has ruled out negatives, which would wrap to huge offsets in size_t.
    return FromWord(m_words[static_cast<std::size_t>(y) * m_view.stride + x]);
}

void PixelView::SetPixel(int x, int y, Color c) {
    if (!Contains(x, y)) return;
    m_words[static_cast<std::size_t>(y) * m_view.stride + x] = ToWord(c);
}

void PixelView::Fill(Color c) {
    const std::uint32_t w = ToWord(c);
    for (int y = 0; y < m_view.height; ++y) {
        // Words between width and stride stay untouched.
        std::fill_n(m_words + static_cast<std::size_t>(y) * m_view.stride, m_view.width, w);
    }
}

void PixelView::Polyline(std::span<const Point> points, Color pen) {
    // Each joint is drawn by the segment that starts there; an open path's last point stays
    // undrawn.
    for (std::size_t i = 1; i < points.size(); ++i) Segment(points[i - 1], points[i], pen);
}

// From `from` up to, not including, `to`. The program's outlines are all horizontal or
// vertical, drawn as clipped spans once a tick; other slopes take Bresenham's way.
void PixelView::Segment(Point from, Point to, Color pen) {
    if (from.y == to.y || from.x == to.x) {
        // The covered pixels run from `from` toward `to`, one short of it.
        const bool across = from.y == to.y;
        const long a = across ? from.x : from.y;
        const long b = across ? to.x : to.y;
        // Backwards, the excluded end is the low one: 5 to 2 covers 3..5, 2 to 5 covers 2..4.
        // Equal ends give hi below lo, so nothing is drawn.
        const long lo = a <= b ? a : b + 1;
        const long hi = a <= b ? b - 1 : a;
        const long fixed = across ? from.y : from.x;
        const long limit = across ? m_view.width : m_view.height;
        const long fixedLimit = across ? m_view.height : m_view.width;
        if (fixed < 0 || fixed >= fixedLimit) return;
        const long first = std::max(lo, 0L);
        const long last = std::min(hi, limit - 1);
        if (first > last) return;
        const std::uint32_t w = ToWord(pen);
        if (across) {
            std::fill_n(m_words + fixed * m_view.stride + first, last - first + 1, w);
        } else {
            for (std::uint32_t* p = m_words + first * m_view.stride + fixed;
                 p <= m_words + last * m_view.stride + fixed; p += m_view.stride) {
                *p = w;
            }
        }
        return;
    }
    const long dx = std::labs(static_cast<long>(to.x) - from.x);
    const long dy = -std::labs(static_cast<long>(to.y) - from.y);
    const int sx = from.x < to.x ? 1 : -1;
    const int sy = from.y < to.y ? 1 : -1;
    long err = dx + dy;
    long x = from.x;
    long y = from.y;
    // The longer axis moves on every step, so this count stops short of `to`: (0, 0) to (3, 1)
    // draws (0, 0), (1, 0), (2, 1).
    const long steps = std::max(dx, -dy);
    for (long i = 0; i < steps; ++i) {
        SetPixel(static_cast<int>(x), static_cast<int>(y), pen);
        // Taken before either update, so both tests judge the same error and may both pass, a
        // diagonal step.
        const long e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

void PixelView::Rectangle(Rect r, Color pen, Color brush) {
    if (r.right <= r.left || r.bottom <= r.top) return;
    const int left = std::max(r.left, 0);
    const int top = std::max(r.top, 0);
    const int right = std::min(r.right, m_view.width);
    const int bottom = std::min(r.bottom, m_view.height);
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            // Compared with the unclipped edges, so a side outside the buffer is not redrawn at
            // its rim.
            const bool border = x == r.left || x == r.right - 1 || y == r.top || y == r.bottom - 1;
            SetPixel(x, y, border ? pen : brush);
        }
    }
}

}  // namespace kemro
