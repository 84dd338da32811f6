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
// Pure arithmetic, without Wayland's headers, so that every transform can be tested
// without a compositor that shows it.
#pragma once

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
OutputTransform TransformFromWire(int value);

// 90 or 270, flipped or not: width and height trade places.
constexpr bool Turned(OutputTransform t) {
    return (static_cast<int>(t) & 1) != 0;
}

// The screen's size for a buffer (a mode) of this size, and the buffer's for a screen.
constexpr ScreenSize Swapped(ScreenSize s, bool swap) {
    return swap ? ScreenSize{s.height, s.width} : s;
}

// The part of the buffer that holds the screen rectangle `screen`.
Rect ScreenToBuffer(const Rect& screen, OutputTransform t, ScreenSize upright);
// The screen rectangle that a part of the buffer shows: the inverse of ScreenToBuffer.
Rect BufferToScreen(const Rect& buffer, OutputTransform t, ScreenSize upright);

// Where screen pixel `p` lies in the buffer (the 1 × 1 rectangle at p, mapped).
Point ScreenPixelInBuffer(Point p, OutputTransform t, ScreenSize upright);

}  // namespace kemro
