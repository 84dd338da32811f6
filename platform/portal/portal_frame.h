// Copies the capture's rectangle out of a frame of the screen-sharing stream, converting
// the stream's pixel format to capture words 0xFFRRGGBB.
//
// Formats are named as PipeWire names them: by the order of the bytes in memory, so BGRx
// is the bytes B, G, R, x (the little-endian word 0xxxRRGGBB). The alpha or padding byte
// is ignored: the capture is opaque. Pure arithmetic on bytes, apart from PipeWire, so
// that it can be tested on every format, not only the one a compositor happens to send.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "platform/output_transform.h"

namespace kemro {

enum class StreamFormat {
    kBGRx,
    kBGRA,
    kRGBx,
    kRGBA,
    kxRGB,
    kARGB,
    kxBGR,
    kABGR,
    kRGB,  // 3 bytes a pixel
    kBGR,
};

constexpr int BytesPerPixel(StreamFormat f) {
    return f == StreamFormat::kRGB || f == StreamFormat::kBGR ? 3 : 4;
}

// A frame as the stream's buffer holds it; stride in bytes. The screen is the frame turned
// by `transform` (SPA_META_VideoTransform, where the compositor sends it): width × height
// is the buffer's, the screen's is swapped for the turned transforms.
struct FrameView {
    const std::uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
    StreamFormat format = StreamFormat::kBGRx;
    OutputTransform transform = OutputTransform::kNormal;
};

// The screen's size the frame shows.
constexpr ScreenSize UprightSize(const FrameView& frame) {
    return Swapped({frame.width, frame.height}, Turned(frame.transform));
}

namespace frame_detail {

constexpr std::uint32_t Word(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

// One row of `count` pixels into words. The byte-wise forms are what the compiler turns
// into shuffles; they hold on either host byte order.
inline void ConvertRow(const std::uint8_t* in, StreamFormat format, int count, std::uint32_t* out) {
    const auto n = static_cast<std::size_t>(count);
    switch (format) {
        case StreamFormat::kBGRx:
        case StreamFormat::kBGRA:
            for (std::size_t i = 0; i < n; ++i) {
                const std::uint8_t* p = in + 4 * i;
                out[i] = Word(p[2], p[1], p[0]);
            }
            return;
        case StreamFormat::kRGBx:
        case StreamFormat::kRGBA:
            for (std::size_t i = 0; i < n; ++i) {
                const std::uint8_t* p = in + 4 * i;
                out[i] = Word(p[0], p[1], p[2]);
            }
            return;
        case StreamFormat::kxRGB:
        case StreamFormat::kARGB:
            for (std::size_t i = 0; i < n; ++i) {
                const std::uint8_t* p = in + 4 * i;
                out[i] = Word(p[1], p[2], p[3]);
            }
            return;
        case StreamFormat::kxBGR:
        case StreamFormat::kABGR:
            for (std::size_t i = 0; i < n; ++i) {
                const std::uint8_t* p = in + 4 * i;
                out[i] = Word(p[3], p[2], p[1]);
            }
            return;
        case StreamFormat::kRGB:
            for (std::size_t i = 0; i < n; ++i) {
                const std::uint8_t* p = in + 3 * i;
                out[i] = Word(p[0], p[1], p[2]);
            }
            return;
        case StreamFormat::kBGR:
            for (std::size_t i = 0; i < n; ++i) {
                const std::uint8_t* p = in + 3 * i;
                out[i] = Word(p[2], p[1], p[0]);
            }
            return;
    }
}

}  // namespace frame_detail

// Fills `width` × `height` words at `out` (rows `outStride` words apart) with the screen's
// rectangle whose top-left is (left, top), upright; what lies off the frame is black.
inline void CopyFrameRect(const FrameView& frame, int left, int top, int width, int height,
                          std::uint32_t* out, int outStride) {
    constexpr std::uint32_t kBlackWord = 0xFF000000u;
    if (frame.transform != OutputTransform::kNormal) {
        // Turned or flipped: each pixel from where the transform put it.
        const ScreenSize screen = UprightSize(frame);
        const int bpp = BytesPerPixel(frame.format);
        for (int y = 0; y < height; ++y) {
            std::uint32_t* row = out + static_cast<std::ptrdiff_t>(y) * outStride;
            for (int x = 0; x < width; ++x) {
                const int sx = left + x, sy = top + y;
                if (sx < 0 || sy < 0 || sx >= screen.width || sy >= screen.height) {
                    row[x] = kBlackWord;
                    continue;
                }
                const Point at = ScreenPixelInBuffer({sx, sy}, frame.transform, screen);
                frame_detail::ConvertRow(frame.data +
                                             static_cast<std::ptrdiff_t>(at.y) * frame.stride +
                                             std::ptrdiff_t{at.x} * bpp,
                                         frame.format, 1, row + x);
            }
        }
        return;
    }
    const int x0 = std::clamp(left, 0, frame.width);
    const int x1 = std::clamp(left + width, 0, frame.width);
    const int bpp = BytesPerPixel(frame.format);
    for (int y = 0; y < height; ++y) {
        std::uint32_t* row = out + static_cast<std::ptrdiff_t>(y) * outStride;
        const int sy = top + y;
        if (sy < 0 || sy >= frame.height || x0 >= x1) {
            std::fill(row, row + width, kBlackWord);
            continue;
        }
        std::fill(row, row + (x0 - left), kBlackWord);
        const std::uint8_t* in =
            frame.data + static_cast<std::ptrdiff_t>(sy) * frame.stride + std::ptrdiff_t{x0} * bpp;
        frame_detail::ConvertRow(in, frame.format, x1 - x0, row + (x0 - left));
        std::fill(row + (x1 - left), row + width, kBlackWord);
    }
}

}  // namespace kemro
