// The wl_shm formats a compositor may copy the screen in, each as bytes in memory worked out
// by hand from the fourcc's channel order, and the formats that cannot be read.
#include "platform/wlroots/shm_formats.h"

#include <gtest/gtest.h>

#include <vector>

namespace kemro {
namespace {

TEST(ShmFormats, EveryReadableFormatGivesTheSameColour) {
    // Red 0x33, green 0x66, blue 0x99 in each format, as it lies in memory; a fourcc names
    // the channels from the top bit of a little-endian word.
    const struct {
        const char* name;
        std::uint32_t format;
        std::vector<std::uint8_t> pixel;
        std::uint32_t want;
    } rows[] = {
        {"XRGB8888", kShmXrgb8888, {0x99, 0x66, 0x33, 0x00}, 0xFF336699},
        {"ARGB8888, alpha ignored", kShmArgb8888, {0x99, 0x66, 0x33, 0x80}, 0xFF336699},
        {"XBGR8888", Fourcc('X', 'B', '2', '4'), {0x33, 0x66, 0x99, 0x00}, 0xFF336699},
        {"ABGR8888", Fourcc('A', 'B', '2', '4'), {0x33, 0x66, 0x99, 0xFF}, 0xFF336699},
        {"RGBX8888", Fourcc('R', 'X', '2', '4'), {0x00, 0x99, 0x66, 0x33}, 0xFF336699},
        {"BGRA8888", Fourcc('B', 'A', '2', '4'), {0xFF, 0x33, 0x66, 0x99}, 0xFF336699},
        {"RGB888", Fourcc('R', 'G', '2', '4'), {0x99, 0x66, 0x33}, 0xFF336699},
        {"BGR888", Fourcc('B', 'G', '2', '4'), {0x33, 0x66, 0x99}, 0xFF336699},
        // Each channel shifted up by 2 into its 10 bits: the top 8 come back.
        {"XRGB2101010", Fourcc('X', 'R', '3', '0'), {0x64, 0x62, 0xC6, 0x0C}, 0xFF336699},
        {"XBGR2101010", Fourcc('X', 'B', '3', '0'), {0xCC, 0x60, 0x46, 0x26}, 0xFF336699},
        // 5-6-5 keeps the top bits (6, 25, 19), widened by repeating them: 0x31, 0x65, 0x9C.
        {"RGB565", Fourcc('R', 'G', '1', '6'), {0x33, 0x33}, 0xFF31659C},
        {"BGR565", Fourcc('B', 'G', '1', '6'), {0x26, 0x9B}, 0xFF31659C},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto layout = ShmFormatLayout(row.format);
        ASSERT_TRUE(layout.has_value());
        ASSERT_EQ(static_cast<std::size_t>(layout->bytes), row.pixel.size());
        // Three pixels in a row, so that a converter reading the wrong stride shows.
        std::vector<std::uint8_t> bytes;
        for (int i = 0; i < 3; ++i) bytes.insert(bytes.end(), row.pixel.begin(), row.pixel.end());
        std::uint32_t out[3] = {};
        LittleEndianConverter(*layout).Row(bytes.data(), 3, out);
        for (const std::uint32_t word : out) EXPECT_EQ(word, row.want);
    }
}

TEST(ShmFormats, FormatsWithoutRgbChannelsAreRefusedByName) {
    const struct {
        const char* name;
        std::uint32_t format;
        std::string shown;
    } rows[] = {
        {"packed YUV", Fourcc('Y', 'U', 'Y', 'V'), "YUYV"},
        {"8-bit palette", Fourcc('C', '8', ' ', ' '), "C8  "},
        {"half floats", Fourcc('X', 'B', '4', 'H'), "XB4H"},
        {"no fourcc at all", 7, "format 7"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ShmFormatLayout(row.format), std::nullopt);
        EXPECT_EQ(ShmFormatName(row.format), row.shown);
    }
    EXPECT_EQ(ShmFormatName(kShmXrgb8888), "XRGB8888");
    EXPECT_EQ(ShmFormatName(Fourcc('A', 'B', '2', '4')), "AB24");
}

}  // namespace
}  // namespace kemro
