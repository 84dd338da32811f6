// Copies the capture's rectangle out of a frame of the screen-sharing stream, converting
// the stream's pixel format to capture words 0xFFRRGGBB through the converter every
// backend uses.
//
// Formats are named as PipeWire names them, in two ways that are easy to mix up:
//  - the 8-bit ones by the order of the bytes in memory, so BGRx is the bytes B, G, R, x
//    (the little-endian word 0xxxRRGGBB), RGB the three bytes R, G, B;
//  - the 10-bit ones by the channels of a little-endian 32-bit word from its most
//    significant bit: xRGB_210LE is x:R:G:B 2:10:10:10 (red in bits 29..20), RGBx_102LE
//    is R:G:B:x 10:10:10:2 (red in bits 31..22). Their top 8 bits are kept.
// The alpha or padding bits are ignored: the capture is opaque. Pure arithmetic on bytes,
// apart from PipeWire, so that it can be tested on every format, not only the one a
// compositor happens to send; the SPA format ids are mapped in stream_formats.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/capture.h"
#include "platform/capture_fill.h"
#include "platform/output_transform.h"
#include "platform/pixel_converter.h"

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
    kxRGB210LE,
    kARGB210LE,
    kxBGR210LE,
    kABGR210LE,
    kRGBx102LE,
    kRGBA102LE,
    kBGRx102LE,
    kBGRA102LE,
};
inline constexpr std::size_t kStreamFormats = 18;
static_assert(static_cast<std::size_t>(StreamFormat::kBGRA102LE) + 1 == kStreamFormats);

constexpr ChannelLayout StreamFormatLayout(StreamFormat f) {
    switch (f) {
        case StreamFormat::kBGRx:
        case StreamFormat::kBGRA:
            return {4, 0xFF0000u, 0xFF00u, 0xFFu};
        case StreamFormat::kRGBx:
        case StreamFormat::kRGBA:
            return {4, 0xFFu, 0xFF00u, 0xFF0000u};
        case StreamFormat::kxRGB:
        case StreamFormat::kARGB:
            return {4, 0xFF00u, 0xFF0000u, 0xFF000000u};
        case StreamFormat::kxBGR:
        case StreamFormat::kABGR:
            return {4, 0xFF000000u, 0xFF0000u, 0xFF00u};
        case StreamFormat::kRGB:
            return {3, 0xFFu, 0xFF00u, 0xFF0000u};
        case StreamFormat::kBGR:
            return {3, 0xFF0000u, 0xFF00u, 0xFFu};
        case StreamFormat::kxRGB210LE:
        case StreamFormat::kARGB210LE:
            return {4, 0x3FF00000u, 0xFFC00u, 0x3FFu};
        case StreamFormat::kxBGR210LE:
        case StreamFormat::kABGR210LE:
            return {4, 0x3FFu, 0xFFC00u, 0x3FF00000u};
        case StreamFormat::kRGBx102LE:
        case StreamFormat::kRGBA102LE:
            return {4, 0xFFC00000u, 0x3FF000u, 0xFFCu};
        case StreamFormat::kBGRx102LE:
        case StreamFormat::kBGRA102LE:
            return {4, 0xFFCu, 0x3FF000u, 0xFFC00000u};
    }
    return {};
}

constexpr int BytesPerPixel(StreamFormat f) {
    return StreamFormatLayout(f).bytes;
}

// The converter of a format, made once for the run: its tables are a few kilobytes, too
// many to build for each frame.
inline const PixelConverter& StreamConverter(StreamFormat f) {
    static const std::array<PixelConverter, kStreamFormats> kConverters = [] {
        std::array<PixelConverter, kStreamFormats> converters;
        for (std::size_t i = 0; i < kStreamFormats; ++i) {
            converters[i] = LittleEndianConverter(StreamFormatLayout(static_cast<StreamFormat>(i)));
        }
        return converters;
    }();
    return kConverters[static_cast<std::size_t>(f)];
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

// Fills the capture with the screen's 320 × 240 rectangle whose top-left is (left, top),
// upright; what lies off the frame is black.
inline void CopyFrameRect(const FrameView& frame, int left, int top, Capture& into) {
    const PixelConverter& converter = StreamConverter(frame.format);
    if (frame.transform == OutputTransform::kNormal) {
        const ScreenImage image{frame.data, frame.stride, Rect{0, 0, frame.width, frame.height}};
        FillCapture(image, converter, left, top, into);
        return;
    }
    // Turned or flipped: each pixel from where the transform put it.
    const ScreenSize screen = UprightSize(frame);
    const std::ptrdiff_t bytes = converter.BytesPerPixel();
    FillTurnedCapture(Rect{0, 0, screen.width, screen.height}, frame.transform, screen, left, top,
                      into, [&](Point at) {
                          std::uint32_t word = kBlackWord;
                          converter.Row(
                              frame.data + std::ptrdiff_t{at.y} * frame.stride + at.x * bytes, 1,
                              &word);
                          return word;
                      });
}

}  // namespace kemro
