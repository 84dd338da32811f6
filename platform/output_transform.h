// How a turned or flipped output's buffer relates to the screen the user sees.
//
// An output's buffer is its mode, width × height as the monitor scans it out; the screen is
// that buffer turned by the output's transform, so a monitor on its side (transform 90)
// gives a screen 1080 wide and 1920 high from a 1920 × 1080 mode. kemro's screen
// coordinates are the upright ones; a wlroots screen copy answers in the buffer's. wlroots
// maps the rectangle asked for into the buffer with the inverse of the output's transform
// (wlr_box_transform) and sends that part of the buffer as it lies, so a copy of a turned
// output has to be turned back pixel by pixel.
//
//  - The values are wl_output's transform enum (0 normal … 7 flipped-270), as the
//    compositor sends them; anything else is taken as normal.
//  - Rectangles are half-open, in whole pixels of one space: device pixels, or logical
//    ones, as long as the size passed is in the same unit.
//  - `upright` is always the screen's size as the user sees it; the buffer's is the same
//    with width and height swapped for the turned transforms (90, 270 and their flips).
//
// A ScreenCast portal stream that sends SPA_META_VideoTransform means the same: its values
// are wl_output's, and the frame is the monitor's buffer before the transform.
//
// Pure arithmetic, without Wayland's or PipeWire's headers, so that every transform can be
// tested without a compositor that shows it; header-only, for both backends.
#pragma once

#include <cstdint>

#include "core/sampler.h"

namespace kemro {

enum class OutputTransform : int {
    kNormal = 0,
    k90 = 1,
    k180 = 2,
    k270 = 3,
    kFlipped = 4,
    kFlipped90 = 5,
    kFlipped180 = 6,
    kFlipped270 = 7,
};

// The compositor's value as a transform; out of range is normal.
constexpr OutputTransform TransformFromWire(std::int64_t value) {
    return value >= 0 && value <= 7 ? static_cast<OutputTransform>(value)
                                    : OutputTransform::kNormal;
}

// 90 or 270, flipped or not: width and height trade places.
constexpr bool Turned(OutputTransform t) {
    return (static_cast<int>(t) & 1) != 0;
}

// The screen's size for a buffer (a mode) of this size, and the buffer's for a screen.
constexpr ScreenSize Swapped(ScreenSize s, bool swap) {
    return swap ? ScreenSize{s.height, s.width} : s;
}

namespace transform_detail {

// The inverse: a quarter turn one way undoes one the other way; a flip (with or without a
// turn) undoes itself.
constexpr OutputTransform Inverse(OutputTransform t) {
    return t == OutputTransform::k90    ? OutputTransform::k270
           : t == OutputTransform::k270 ? OutputTransform::k90
                                        : t;
}

// wlroots' wlr_box_transform: `r` in a space width × height, turned by `t` into a space
// that is height × width for the turned transforms.
constexpr Rect Apply(const Rect& r, OutputTransform t, ScreenSize space) {
    const int x = r.left, y = r.top;
    const int w = r.right - r.left, h = r.bottom - r.top;
    const int width = space.width, height = space.height;
    int nx = x, ny = y;
    switch (t) {
        case OutputTransform::kNormal:
            break;
        case OutputTransform::k90:
            nx = height - y - h;
            ny = x;
            break;
        case OutputTransform::k180:
            nx = width - x - w;
            ny = height - y - h;
            break;
        case OutputTransform::k270:
            nx = y;
            ny = width - x - w;
            break;
        case OutputTransform::kFlipped:
            nx = width - x - w;
            break;
        case OutputTransform::kFlipped90:
            nx = y;
            ny = x;
            break;
        case OutputTransform::kFlipped180:
            ny = height - y - h;
            break;
        case OutputTransform::kFlipped270:
            nx = height - y - h;
            ny = width - x - w;
            break;
    }
    const int nw = Turned(t) ? h : w;
    const int nh = Turned(t) ? w : h;
    return {nx, ny, nx + nw, ny + nh};
}

}  // namespace transform_detail

// The part of the buffer that holds the screen rectangle `screen`.
constexpr Rect ScreenToBuffer(const Rect& screen, OutputTransform t, ScreenSize upright) {
    return transform_detail::Apply(screen, transform_detail::Inverse(t), upright);
}

// The screen rectangle that a part of the buffer shows: the inverse of ScreenToBuffer.
constexpr Rect BufferToScreen(const Rect& buffer, OutputTransform t, ScreenSize upright) {
    return transform_detail::Apply(buffer, t, Swapped(upright, Turned(t)));
}

// Where screen pixel `p` lies in the buffer (the 1 × 1 rectangle at p, mapped).
constexpr Point ScreenPixelInBuffer(Point p, OutputTransform t, ScreenSize upright) {
    const Rect r = ScreenToBuffer({p.x, p.y, p.x + 1, p.y + 1}, t, upright);
    return {r.left, r.top};
}

}  // namespace kemro
