#include "core/swatch_block.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace kemro {
namespace {

// What the template relies on: a keep of 255 leaves a channel as it is, 0 makes it
// black, and white is darkened to the keep itself (so that the keep can be read off the
// toolkit's painting of a white swatch). Elsewhere the rounding is to the nearest but
// for the 24 pairs where the raster engine's shortcut falls one short.
TEST(Darken, KeepsEndsExactAndRoundsAsTheRasterEngine) {
    int fallShort = 0;
    for (std::uint32_t v = 0; v < 256; ++v) {
        ASSERT_EQ(Darken(v, 255), v);
        ASSERT_EQ(Darken(v, 0), 0u);
        ASSERT_EQ(Darken(255, v), v);
        for (std::uint32_t keep = 0; keep < 256; ++keep) {
            const std::uint32_t nearest = (v * keep + 127) / 255;
            const std::uint32_t got = Darken(v, keep);
            ASSERT_TRUE(got == nearest || got + 1 == nearest) << "v " << v << ", keep " << keep;
            fallShort += got != nearest ? 1 : 0;
        }
    }
    EXPECT_EQ(fallShort, 24);
    EXPECT_EQ(Darken(152, 229), 136u);  // 136.50…, one short
}

// Two panels side by side with a fixed column between them and a row of caption ink.
TEST(SwatchBlock, PaintsEachPixelFromItsPanelItsInkOrItsFixedWord) {
    SwatchBlock block(3, 2);
    block.SetOwned(0, 0, 0, 255);
    block.SetFixed(1, 0, 0xFF123456u);
    block.SetOwned(2, 0, 8, 255);
    block.SetOwned(0, 1, 0, 0);
    block.SetFixed(1, 1, 0xFFABCDEFu);
    block.SetOwned(2, 1, 8, 128);
    std::array<Color, kSwatchCount> colours{};
    colours.fill(0x777777);
    colours[0] = 0x0000FF;  // red
    colours[8] = 0xC08040;  // 0x00BBGGRR: red 40, green 80, blue C0
    constexpr int kStride = 5;
    std::vector<std::uint32_t> out(2 * kStride, 0xDEADBEEFu);
    block.Paint(colours, out.data(), kStride);

    struct Row {
        const char* name;
        int x, y;
        std::uint32_t want;
    };
    const Row rows[] = {
        {"a panel's pixel without ink is its colour as a word", 0, 0, 0xFFFF0000u},
        {"a fixed pixel keeps its word", 1, 0, 0xFF123456u},
        {"red and blue are not swapped", 2, 0, 0xFF4080C0u},
        {"full ink is black", 0, 1, 0xFF000000u},
        {"another fixed pixel", 1, 1, 0xFFABCDEFu},
        {"half ink darkens each channel on its own", 2, 1,
         0xFF000000u | Darken(0x40, 128) << 16 | Darken(0x80, 128) << 8 | Darken(0xC0, 128)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(out[static_cast<std::size_t>(row.y * kStride + row.x)], row.want);
    }
    // Past the width, the stride's padding is not written.
    EXPECT_EQ(out[3], 0xDEADBEEFu);
    EXPECT_EQ(out[kStride + 4], 0xDEADBEEFu);
}

// A run of one panel's colour must end where another panel, a fixed word or ink starts,
// and a change after a paint must show in the next one.
TEST(SwatchBlock, RunsEndWherePixelsDifferAndFollowChanges) {
    SwatchBlock block(6, 1);
    for (int x = 0; x < 6; ++x) block.SetOwned(x, 0, x < 3 ? 1 : 2, 255);
    std::array<Color, kSwatchCount> colours{};
    colours[1] = 0x000010;
    colours[2] = 0x000020;
    std::array<std::uint32_t, 6> out{};
    block.Paint(colours, out.data(), 6);
    EXPECT_EQ(out, (std::array<std::uint32_t, 6>{0xFF100000u, 0xFF100000u, 0xFF100000u, 0xFF200000u,
                                                 0xFF200000u, 0xFF200000u}));
    block.SetFixed(1, 0, 0xFF000001u);
    block.SetOwned(4, 0, 2, 0);
    block.Paint(colours, out.data(), 6);
    EXPECT_EQ(out, (std::array<std::uint32_t, 6>{0xFF100000u, 0xFF000001u, 0xFF100000u, 0xFF200000u,
                                                 0xFF000000u, 0xFF200000u}));
}

// Over a block painted before, only the panels' pixels are painted again, inked ones
// included, and the result is what a whole paint with the new colours gives.
TEST(SwatchBlock, PaintsOwnedPixelsOverAnEarlierPaint) {
    SwatchBlock block(5, 2);
    for (int x = 0; x < 5; ++x) {
        block.SetOwned(x, 0, x < 2 ? 0 : 1, x == 1 ? 90 : 255);
        block.SetOwned(x, 1, 1, x >= 2 && x <= 3 ? static_cast<std::uint8_t>(40 * x) : 255);
    }
    block.SetFixed(2, 0, 0xFF010203u);
    std::array<Color, kSwatchCount> before{};
    before[0] = 0x102030;
    before[1] = 0xA0B0C0;
    std::array<Color, kSwatchCount> after = before;
    after[0] = 0xFFFFFF;
    after[1] = 0x405060;
    constexpr int kStride = 7;
    std::vector<std::uint32_t> whole(2 * kStride, 0xDEADBEEFu);
    block.Paint(after, whole.data(), kStride);
    std::vector<std::uint32_t> over(2 * kStride, 0xDEADBEEFu);
    block.Paint(before, over.data(), kStride);
    over[2] = 0xFFEEEEEEu;  // a fixed word: PaintOwned leaves it
    block.PaintOwned(after, over.data(), kStride);
    EXPECT_EQ(over[2], 0xFFEEEEEEu);
    over[2] = whole[2];
    EXPECT_EQ(over, whole);
}

TEST(SwatchBlock, IgnoresPixelsAndPanelsOutsideIt) {
    SwatchBlock block(1, 1);
    block.SetOwned(0, 0, 3, 255);
    block.SetOwned(1, 0, 3, 0);
    block.SetOwned(0, -1, 3, 0);
    block.SetOwned(0, 0, kSwatchCount, 0);
    block.SetFixed(0, 1, 0);
    std::array<Color, kSwatchCount> colours{};
    colours[3] = 0x00FF00;
    std::uint32_t out = 0;
    block.Paint(colours, &out, 1);
    EXPECT_EQ(out, 0xFF00FF00u);
}

// Runs of every length from 1 to 40 (plain, inked with every keep, fixed), one panel's
// plain and inked runs side by side, in rows whose starts are not four pixels apart: each
// pixel is what its own definition gives.
TEST(SwatchBlock, LongRunsPaintAsPixelByPixel) {
    constexpr int kWidth = 823, kHeight = 3, kStride = kWidth + 3;
    SwatchBlock block(kWidth, kHeight);
    std::vector<std::uint32_t> want(static_cast<std::size_t>(kHeight) * kStride, 0xDEADBEEFu);
    std::array<Color, kSwatchCount> colours{};
    for (int i = 0; i < kSwatchCount; ++i) colours[i] = 0x9D4F21u * (i + 1) & 0xFFFFFFu;
    std::uint32_t noise = 7;
    for (int y = 0; y < kHeight; ++y) {
        int x = 0;
        for (int run = 0, length = 1; x < kWidth; ++run, length = length % 40 + 1) {
            const int kind = (run + y) % 5;  // plain, inked, plain, inked, fixed
            const int panel = (run / 5 + y) % kSwatchCount;
            for (int k = 0; k < length && x < kWidth; ++k, ++x) {
                noise = noise * 1664525u + 1013904223u;
                const std::uint32_t keep = kind % 2 == 1 ? noise >> 24 : 255;
                std::uint32_t& w = want[static_cast<std::size_t>(y * kStride + x)];
                if (kind == 4) {
                    w = 0xFF000000u | (noise >> 8);
                    block.SetFixed(x, y, w);
                    continue;
                }
                block.SetOwned(x, y, panel, static_cast<std::uint8_t>(keep));
                const Color c = colours[panel];
                w = 0xFF000000u | Darken(RedOf(c), keep) << 16 | Darken(GreenOf(c), keep) << 8 |
                    Darken(BlueOf(c), keep);
            }
        }
    }
    std::vector<std::uint32_t> out(want.size(), 0xDEADBEEFu);
    block.Paint(colours, out.data(), kStride);
    int wrong = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (out[i] != want[i] && wrong++ < 5)
            ADD_FAILURE() << "pixel " << i % kStride << "," << i / kStride;
    }
    EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace kemro
