// The wl_shm pixel formats a Wayland compositor may copy the screen in, as capture-word
// converters. Pure arithmetic, apart from Wayland's headers, so that tests can check every
// layout without a compositor.
//
// wl_shm names its formats by DRM fourcc codes, except the two every compositor must
// support, ARGB8888 (0) and XRGB8888 (1). A fourcc names the channels from the most
// significant bit of a little-endian word: XRGB8888 lies in memory as B, G, R, X. Alpha is
// ignored (a screen is opaque); the capture's top byte is always 0xFF.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/pixel_converter.h"

namespace kemro {

constexpr std::uint32_t Fourcc(char a, char b, char c, char d) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(a)) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(d)) << 24;
}

inline constexpr std::uint32_t kShmArgb8888 = 0;
inline constexpr std::uint32_t kShmXrgb8888 = 1;

// The layout of a wl_shm format, or nullopt for one kemro cannot read (YUV, 8-bit
// palettes, 64-bit floats and the rest).
constexpr std::optional<ChannelLayout> ShmFormatLayout(std::uint32_t format) {
    struct Entry {
        std::uint32_t format;
        ChannelLayout layout;
    };
    constexpr Entry kEntries[] = {
        {kShmArgb8888, {4, 0xFF0000u, 0xFF00u, 0xFFu}},
        {kShmXrgb8888, {4, 0xFF0000u, 0xFF00u, 0xFFu}},
        {Fourcc('A', 'B', '2', '4'), {4, 0xFFu, 0xFF00u, 0xFF0000u}},
        {Fourcc('X', 'B', '2', '4'), {4, 0xFFu, 0xFF00u, 0xFF0000u}},
        {Fourcc('R', 'A', '2', '4'), {4, 0xFF000000u, 0xFF0000u, 0xFF00u}},
        {Fourcc('R', 'X', '2', '4'), {4, 0xFF000000u, 0xFF0000u, 0xFF00u}},
        {Fourcc('B', 'A', '2', '4'), {4, 0xFF00u, 0xFF0000u, 0xFF000000u}},
        {Fourcc('B', 'X', '2', '4'), {4, 0xFF00u, 0xFF0000u, 0xFF000000u}},
        {Fourcc('A', 'R', '3', '0'), {4, 0x3FF00000u, 0xFFC00u, 0x3FFu}},
        {Fourcc('X', 'R', '3', '0'), {4, 0x3FF00000u, 0xFFC00u, 0x3FFu}},
        {Fourcc('A', 'B', '3', '0'), {4, 0x3FFu, 0xFFC00u, 0x3FF00000u}},
        {Fourcc('X', 'B', '3', '0'), {4, 0x3FFu, 0xFFC00u, 0x3FF00000u}},
        {Fourcc('R', 'G', '2', '4'), {3, 0xFF0000u, 0xFF00u, 0xFFu}},
        {Fourcc('B', 'G', '2', '4'), {3, 0xFFu, 0xFF00u, 0xFF0000u}},
        {Fourcc('R', 'G', '1', '6'), {2, 0xF800u, 0x07E0u, 0x001Fu}},
        {Fourcc('B', 'G', '1', '6'), {2, 0x001Fu, 0x07E0u, 0xF800u}},
    };
    for (const Entry& e : kEntries) {
        if (e.format == format) return e.layout;
    }
    return std::nullopt;
}

// "XRGB8888", "AB24" (the fourcc's letters), or the number when they are not printable.
inline std::string ShmFormatName(std::uint32_t format) {
    if (format == kShmArgb8888) return "ARGB8888";
    if (format == kShmXrgb8888) return "XRGB8888";
    std::string name;
    for (int i = 0; i < 4; ++i) {
        const auto c = static_cast<char>((format >> (8 * i)) & 0xFFu);
        if (c < ' ' || c > '~') return "format " + std::to_string(format);
        name += c;
    }
    return name;
}

}  // namespace kemro
