// Drawing a picture of whole pixels at each scale the window meets: every source pixel a
// block of whole device pixels, none lost, none blended; and the device pixel under a
// pointer position.
#include "core/pixel_blocks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kemro {
namespace {

struct Scale {
    const char* name;
    int device;             // device pixels for 320 source pixels
    int smallest, largest;  // block widths
};

// 1, 1.25, 1.5, 1.75, 2 and 3 device pixels a logical pixel, on the capture's 320 columns.
constexpr Scale kScales[] = {
    {"1", 320, 1, 1},    {"1.25", 400, 1, 2}, {"1.5", 480, 1, 2},
    {"1.75", 560, 1, 2}, {"2", 640, 2, 2},    {"3", 960, 3, 3},
};

TEST(PixelBlocks, EverySourcePixelIsOneBlockOfWholeDevicePixels) {
    for (const Scale& scale : kScales) {
        SCOPED_TRACE(scale.name);
        std::vector<int> width(320, 0);
        int previous = 0;
        for (int d = 0; d < scale.device; ++d) {
            const int s = SourcePixelOf(d, scale.device, 320);
            ASSERT_TRUE(s == previous || s == previous + 1) << "device pixel " << d;
            previous = s;
            ++width[static_cast<std::size_t>(s)];
        }
        EXPECT_EQ(previous, 319);
        for (int s = 0; s < 320; ++s) {
            SCOPED_TRACE(s);
            const int w = width[static_cast<std::size_t>(s)];
            EXPECT_GE(w, scale.smallest);
            EXPECT_LE(w, scale.largest);
            // The block starts where FirstDevicePixelOf says, and ends where the next does.
            const int first = FirstDevicePixelOf(s, scale.device, 320);
            EXPECT_EQ(SourcePixelOf(first, scale.device, 320), s);
            EXPECT_EQ(FirstDevicePixelOf(s + 1, scale.device, 320) - first, w);
        }
        EXPECT_EQ(FirstDevicePixelOf(320, scale.device, 320), scale.device);
    }
}

// A picture of letters, 'a' at its top-left, drawn into a device picture of dots.
std::string Drawn(int srcWidth, int srcHeight, int dstWidth, int dstHeight, int firstRow,
                  int lastRow) {
    std::vector<std::uint32_t> src;
    for (int i = 0; i < srcWidth * srcHeight; ++i)
        src.push_back(static_cast<std::uint32_t>('a' + i));
    std::vector<std::uint32_t> dst(static_cast<std::size_t>(dstWidth * dstHeight), '.');
    DrawBlocks(src.data(), srcWidth, srcHeight, srcWidth, dst.data(), dstWidth, dstHeight, dstWidth,
               firstRow, lastRow);
    std::string text;
    for (int y = 0; y < dstHeight; ++y) {
        for (int x = 0; x < dstWidth; ++x)
            text += static_cast<char>(dst[static_cast<std::size_t>(y * dstWidth + x)]);
        text += '\n';
    }
    return text;
}

TEST(PixelBlocks, DrawsTheRowsAskedForAndNoOthers) {
    const struct {
        const char* name;
        int dstWidth, dstHeight, firstRow, lastRow;
        const char* want;
    } rows[] = {
        {"scale 1, every row", 3, 2, 0, 1, "abc\ndef\n"},
        {"scale 2, every row", 6, 4, 0, 1, "aabbcc\naabbcc\nddeeff\nddeeff\n"},
        {"scale 2, the second row alone", 6, 4, 1, 1, "......\n......\nddeeff\nddeeff\n"},
        {"scale 1.5", 5, 3, 0, 1, "aabbc\naabbc\nddeef\n"},
        {"scale 1.5, the first row alone", 5, 3, 0, 0, "aabbc\naabbc\n.....\n"},
        {"rows beyond the picture are left out", 6, 4, 1, 7, "......\n......\nddeeff\nddeeff\n"},
        {"no rows", 6, 4, 1, 0, "......\n......\n......\n......\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Drawn(3, 2, row.dstWidth, row.dstHeight, row.firstRow, row.lastRow), row.want);
    }
}

TEST(PixelBlocks, ThePixelUnderAPositionIsTheOneItFallsIn) {
    const struct {
        double logical, ratio;
        int want;
    } rows[] = {
        {10.0, 1, 10},
        {10.75, 1, 10},
        {10.5, 2, 21},
        {10.25, 2, 20},
        {-0.5, 1, -1},
        {-0.25, 2, -1},
        {-1.0, 2, -2},
        {0.0, 1.5, 0},
        // Device pixel 100 at 1.5 is logical 66.67, which fixed point gives as 17066/256
        // (66.664) or 17067/256: both are pixel 100, not 99.
        {17066.0 / 256, 1.5, 99 + 1},
        {17067.0 / 256, 1.5, 100},
        {17064.0 / 256, 1.5, 99},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.logical << " at " << row.ratio);
        EXPECT_EQ(DevicePixelUnder(row.logical, row.ratio), row.want);
    }
}

}  // namespace
}  // namespace kemro
