// The capture: the 320 × 240 copy of the screen that the desktop fills, the averaging
// reads and the window shows, and the colour value the program reads from it.
//
// Two colour encodings meet here; mixing them up swaps red and blue:
//  - Color, the program's colour value: 0x00BBGGRR, red in the low byte. 0xFFFFFFFF is
//    the invalid colour a read outside the capture returns.
//  - a buffer word: 0xFFRRGGBB, so in memory the bytes are B, G, R, X, the order an
//    X server's 24- and 32-bit screen images use. The top byte is kept at 0xFF because
//    QImage::Format_RGB32 expects it; reads ignore it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/sampler.h"

namespace kemro {

using Color = std::uint32_t;

inline constexpr Color kInvalidColor = 0xFFFFFFFF;
inline constexpr Color kBlack = 0x000000;
inline constexpr Color kWhite = 0xFFFFFF;
inline constexpr Color kRed = 0x0000FF;

constexpr int RedOf(Color c) {
    return static_cast<int>(c & 0xFFu);
}
constexpr int GreenOf(Color c) {
    return static_cast<int>((c >> 8) & 0xFFu);
}
constexpr int BlueOf(Color c) {
    return static_cast<int>((c >> 16) & 0xFFu);
}

constexpr std::uint32_t ToWord(Color c) {
    return 0xFF000000u | ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}
constexpr Color FromWord(std::uint32_t w) {
    return ((w >> 16) & 0xFFu) | (w & 0xFF00u) | ((w & 0xFFu) << 16);
}

// Words 0xFFRRGGBB, rows kStride words apart.
class Capture {
public:
    static constexpr int kStride = kCaptureWidth;
    static constexpr std::size_t kWords = std::size_t{kCaptureWidth} * kCaptureHeight;

    Capture() { m_words.fill(ToWord(kBlack)); }

    // The colour at (x, y) for 0 <= x < 320, 0 <= y < 240; the invalid colour elsewhere.
    Color Pixel(int x, int y) const {
        if (x < 0 || x >= kCaptureWidth || y < 0 || y >= kCaptureHeight) return kInvalidColor;
        return FromWord(Row(y)[x]);
    }

    std::uint32_t* Words() { return m_words.data(); }
    const std::uint32_t* Words() const { return m_words.data(); }
    std::uint32_t* Row(int y) { return m_words.data() + static_cast<std::size_t>(y) * kStride; }
    const std::uint32_t* Row(int y) const {
        return m_words.data() + static_cast<std::size_t>(y) * kStride;
    }

    friend bool operator==(const Capture&, const Capture&) = default;

private:
    alignas(64) std::array<std::uint32_t, kWords> m_words;
};

}  // namespace kemro
