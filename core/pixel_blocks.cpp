/*
 * Scales a range of source rows into a device-pixel picture by repeating whole pixels, and turns a
 * logical pointer position into a device pixel.
 */
#include "core/pixel_blocks.h"

#include <algorithm>
#include <cmath>

namespace kemro {

void DrawBlocks(const std::uint32_t* src, int srcWidth, int srcHeight, int srcStride,
                std::uint32_t* dst, int dstWidth, int dstHeight, int dstStride, int firstRow,
                int lastRow) {
    if (srcWidth <= 0 || srcHeight <= 0 || dstWidth <= 0 || dstHeight <= 0) return;
    firstRow = std::max(firstRow, 0);
    lastRow = std::min(lastRow, srcHeight - 1);
    if (lastRow < firstRow) return;
    const int top = FirstDevicePixelOf(firstRow, dstHeight, srcHeight);
    const int bottom = FirstDevicePixelOf(lastRow + 1, dstHeight, srcHeight);
    // -1 matches no source row, so the first device row is built from src and never copied from
    // the line above it.
    int drawnFrom = -1;  // the source row the last device row drawn showed
    for (int y = top; y < bottom; ++y) {
        std::uint32_t* out = dst + static_cast<std::ptrdiff_t>(y) * dstStride;
        const int sy = SourcePixelOf(y, dstHeight, srcHeight);
        if (sy == drawnFrom) {
            // The same source row as the line above: a copy of it.
            std::copy_n(out - dstStride, dstWidth, out);
            continue;
        }
        const std::uint32_t* in = src + static_cast<std::ptrdiff_t>(sy) * srcStride;
        for (int x = 0; x < dstWidth; ++x) out[x] = in[SourcePixelOf(x, dstWidth, srcWidth)];
        drawnFrom = sy;
    }
}

int DevicePixelUnder(double logical, double ratio) {
    // At ratio 1.5 a position of 4/3 arrives as 341/256; times 1.5 that is 1.998, and the added
    // 1.5/256 lifts it past 2, so floor gives 2.
    return static_cast<int>(std::floor(logical * ratio + ratio / 256.0));
}

}  // namespace kemro
