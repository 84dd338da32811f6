// Pixel layouts an X server may hand out, with the expected capture words worked out by
// hand: both byte orders, 2, 3 and 4 bytes a pixel, channels of 5, 6, 8 and 10 bits.
#include "platform/pixel_converter.h"

#include <gtest/gtest.h>

#include <vector>

namespace kemro {
namespace {

struct Layout {
    const char* name;
    int bytes;
    bool lsbFirst;
    std::uint32_t red, green, blue;
    std::vector<std::uint8_t> pixel;  // one pixel as it lies in memory
    std::uint32_t want;               // 0xFFRRGGBB
};

TEST(PixelConverter, EveryLayoutGivesFullRangeChannels) {
    const Layout rows[] = {
        {"8-8-8 in 32 bits, LSB first",
         4,
         true,
         0xFF0000,
         0xFF00,
         0xFF,
         {0x33, 0x66, 0x99, 0x00},
         0xFF996633},
        {"8-8-8 in 32 bits, MSB first",
         4,
         false,
         0xFF0000,
         0xFF00,
         0xFF,
         {0x00, 0x99, 0x66, 0x33},
         0xFF996633},
        {"8-8-8 in 32 bits, blue high",
         4,
         true,
         0xFF,
         0xFF00,
         0xFF0000,
         {0x99, 0x66, 0x33, 0x00},
         0xFF996633},
        {"8-8-8 in 24 bits, LSB first",
         3,
         true,
         0xFF0000,
         0xFF00,
         0xFF,
         {0x33, 0x66, 0x99},
         0xFF996633},
        {"8-8-8 in 24 bits, MSB first",
         3,
         false,
         0xFF0000,
         0xFF00,
         0xFF,
         {0x99, 0x66, 0x33},
         0xFF996633},
        // r 16 of 31 -> 0x84, g 32 of 63 -> 0x82, b 1 of 31 -> 0x08
        {"5-6-5, LSB first", 2, true, 0xF800, 0x07E0, 0x001F, {0x01, 0x84}, 0xFF848208},
        {"5-6-5, MSB first", 2, false, 0xF800, 0x07E0, 0x001F, {0x84, 0x01}, 0xFF848208},
        {"5-6-5 at full", 2, true, 0xF800, 0x07E0, 0x001F, {0xFF, 0xFF}, 0xFFFFFFFF},
        // r 31 -> 0xFF, g 16 of 31 -> 0x84, b 0
        {"5-5-5, LSB first", 2, true, 0x7C00, 0x03E0, 0x001F, {0x00, 0x7E}, 0xFFFF8400},
        // r 1023 -> 0xFF, g 0x200 -> 0x80, b 0xFF -> 0x3F
        {"10-10-10, LSB first",
         4,
         true,
         0x3FF00000,
         0xFFC00,
         0x3FF,
         {0xFF, 0x00, 0xF8, 0x3F},
         0xFFFF803F},
        {"10-10-10, MSB first",
         4,
         false,
         0x3FF00000,
         0xFFC00,
         0x3FF,
         {0x3F, 0xF8, 0x00, 0xFF},
         0xFFFF803F},
    };
    for (const Layout& row : rows) {
        SCOPED_TRACE(row.name);
        const PixelConverter convert(row.bytes, row.lsbFirst, row.red, row.green, row.blue);
        // The pixel and black in turn, long enough for every vectorised step and its tail.
        constexpr int kCount = 37;
        std::vector<std::uint8_t> src;
        for (int i = 0; i < kCount; ++i) {
            for (int b = 0; b < row.bytes; ++b) src.push_back(i % 2 == 0 ? row.pixel[b] : 0);
        }
        std::vector<std::uint32_t> out(kCount, 0);
        convert.Row(src.data(), kCount, out.data());
        for (int i = 0; i < kCount; ++i) {
            EXPECT_EQ(out[i], i % 2 == 0 ? row.want : 0xFF000000u) << "pixel " << i;
        }
    }
}

TEST(ScaleTo8, RepeatsNarrowBitsAndKeepsTheTopOfWideOnes) {
    EXPECT_EQ(ScaleTo8(31, 5), 255u);
    EXPECT_EQ(ScaleTo8(0, 5), 0u);
    EXPECT_EQ(ScaleTo8(63, 6), 255u);
    EXPECT_EQ(ScaleTo8(1, 1), 255u);
    EXPECT_EQ(ScaleTo8(0xAB, 8), 0xABu);
    EXPECT_EQ(ScaleTo8(1023, 10), 255u);
    EXPECT_EQ(ScaleTo8(3, 10), 0u);
}

}  // namespace
}  // namespace kemro
