// How the window draws a picture of whole pixels at a scale factor, and which device pixel
// a pointer position is over.
//
// A picture of `source` pixels drawn over `device` device pixels shows each source pixel as
// a block of whole device pixels, never blended with its neighbours: device pixel d shows
// source pixel floor(d × source / device). At a whole scale (device = k × source) every block
// is k × k; at 1.5 the blocks are 1 and 2 pixels wide in turn, so every source pixel, and
// every one-pixel line, stays visible and sharp.
//
// All ranges are half-open.
#pragma once

#include <cstdint>

namespace kemro {

// The source pixel device pixel d shows (0 <= d < device).
constexpr int SourcePixelOf(int d, int device, int source) {
    return static_cast<int>(std::int64_t{d} * source / device);
}

// The first device pixel that shows source pixel s (0 <= s <= source; s = source gives
// device, the end of the last block).
constexpr int FirstDevicePixelOf(int s, int device, int source) {
    return static_cast<int>((std::int64_t{s} * device + source - 1) / source);
}

// Source rows firstRow..lastRow (both included) of `src`, drawn into the device rows that
// show them in `dst`, a picture of dstWidth × dstHeight device pixels. Strides are in words.
void DrawBlocks(const std::uint32_t* src, int srcWidth, int srcHeight, int srcStride,
                std::uint32_t* dst, int dstWidth, int dstHeight, int dstStride, int firstRow,
                int lastRow);

// The device pixel under a position given in logical pixels, `ratio` device pixels each:
// the one it falls in, not the nearest edge. Positions come as Wayland's fixed-point
// numbers, 1/256 of a logical pixel, which libwayland truncates: a position within one such
// step left of a pixel's edge counts as on the edge.
int DevicePixelUnder(double logical, double ratio);

}  // namespace kemro
