// Fills the capture from an image of part of the screen: each backend's one way of turning
// what its window system hands over into the 320 × 240 capture, with black wherever the
// image does not reach (off the screen, or off the part the window system copied).
//
//  - `area` is the part of the screen the image holds, in screen device pixels, half-open
//    (right and bottom are not in it); `pixels` points at its top-left pixel, `stride`
//    bytes from one row to the next. A negative stride walks a bottom-up image.
//  - The capture's pixel (x, y) is the screen's (left + x, top + y).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "core/capture.h"
#include "core/sampler.h"
#include "platform/output_transform.h"
#include "platform/pixel_converter.h"

namespace kemro {

struct ScreenImage {
    const std::uint8_t* pixels = nullptr;
    std::ptrdiff_t stride = 0;
    Rect area;  // screen device pixels, half-open
};

inline constexpr std::uint32_t kBlackWord = ToWord(kBlack);

inline void FillBlack(Capture& into) {
    std::fill_n(into.Words(), Capture::kWords, kBlackWord);
}

inline void FillCapture(const ScreenImage& image, const PixelConverter& converter, int left,
                        int top, Capture& into) {
    // The image's part of the capture, in capture coordinates.
    const int x0 = std::clamp(image.area.left - left, 0, kCaptureWidth);
    const int x1 = std::clamp(image.area.right - left, 0, kCaptureWidth);
    const int y0 = std::clamp(image.area.top - top, 0, kCaptureHeight);
    const int y1 = std::clamp(image.area.bottom - top, 0, kCaptureHeight);
    if (x0 >= x1 || y0 >= y1 || !image.pixels) {
        FillBlack(into);
        return;
    }
    const auto bytes = static_cast<std::ptrdiff_t>(converter.BytesPerPixel());
    for (int y = 0; y < kCaptureHeight; ++y) {
        std::uint32_t* out = into.Row(y);
        if (y < y0 || y >= y1) {
            std::fill_n(out, kCaptureWidth, kBlackWord);
            continue;
        }
        const std::uint8_t* in = image.pixels + (top + y - image.area.top) * image.stride +
                                 (left + x0 - image.area.left) * bytes;
        std::fill_n(out, x0, kBlackWord);
        converter.Row(in, x1 - x0, out + x0);
        std::fill_n(out + x1, kCaptureWidth - x1, kBlackWord);
    }
}

// The same from a turned or flipped output's buffer (see output_transform.h): the screen
// pixels in `area` each from wordAt(the buffer pixel that shows it), the rest black.
// `upright` is the screen's size as the user sees it.
template <typename WordAt>
void FillTurnedCapture(Rect area, OutputTransform transform, ScreenSize upright, int left, int top,
                       Capture& into, WordAt wordAt) {
    for (int y = 0; y < kCaptureHeight; ++y) {
        std::uint32_t* out = into.Row(y);
        const int sy = top + y;
        if (sy < area.top || sy >= area.bottom) {
            std::fill_n(out, kCaptureWidth, kBlackWord);
            continue;
        }
        for (int x = 0; x < kCaptureWidth; ++x) {
            const int sx = left + x;
            out[x] = sx < area.left || sx >= area.right
                         ? kBlackWord
                         : wordAt(ScreenPixelInBuffer({sx, sy}, transform, upright));
        }
    }
}

}  // namespace kemro
