#include "core/face_split.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kemro {
namespace {

// 256 faces, one column for each letter of `columns`: 'c' the same in every face, 'h'
// drawn by the high digit, 'l' by the low digit, 'b' by both (a glyph reaching into its
// neighbour's column). Rows differ too, and the padding past the width changes with
// every face, as a stride wider than the face leaves it.
std::vector<std::uint32_t> Faces(const std::string& columns, int height, int stride) {
    const int width = static_cast<int>(columns.size());
    std::vector<std::uint32_t> words(static_cast<std::size_t>(kFaceValues) * height * stride);
    for (int value = 0; value < kFaceValues; ++value) {
        const auto high = static_cast<std::uint32_t>(value / kDigitValues);
        const auto low = static_cast<std::uint32_t>(value % kDigitValues);
        for (int y = 0; y < height; ++y) {
            std::uint32_t* row =
                words.data() + (static_cast<std::size_t>(value) * height + y) * stride;
            const auto shade = static_cast<std::uint32_t>(y) << 16;
            for (int x = 0; x < stride; ++x) {
                std::uint32_t p = 0xDEAD0000u + static_cast<std::uint32_t>(value * 31 + x);
                if (x < width) {
                    switch (columns[static_cast<std::size_t>(x)]) {
                        case 'c':
                            p = 7;
                            break;
                        case 'h':
                            p = 10 + high;
                            break;
                        case 'l':
                            p = 100 + low;
                            break;
                        default:
                            p = 1000 + static_cast<std::uint32_t>(value);
                            break;
                    }
                    p |= shade;
                }
                row[x] = p;
            }
        }
    }
    return words;
}

struct Row {
    const char* name;
    std::string columns;
    std::optional<int> split;
};

TEST(FaceSplit, CutsWhereEveryLeftPartGoesWithEveryRightPart) {
    const Row rows[] = {
        {"high digit then low digit", "hhll", 2},
        {"a prefix, the digits, a constant margin", "cchhllc", 4},
        {"a constant column between the digits is taken right", "hhcll", 2},
        {"nothing changes: cut at the start", "cccc", 0},
        {"only the low digit changes", "ccll", 0},
        {"only the high digit changes", "cchh", 4},
        {"a column drawn by both digits: no cut", "hhbll", std::nullopt},
        {"low digit left of the high one: no cut", "llhh", std::nullopt},
        {"high digit on both sides of the low one: no cut", "hlh", std::nullopt},
        {"a face of no columns", "", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (const int height : {1, 3}) {
            const int width = static_cast<int>(row.columns.size());
            const int stride = width + 2;
            const std::vector<std::uint32_t> faces = Faces(row.columns, height, stride);
            EXPECT_EQ(FaceSplit(faces.data(), width, height, stride), row.split);
        }
    }
}

// One pixel of one face of the 256, low in the last row of a left column, is enough.
TEST(FaceSplit, OnePixelOfOneFaceThatBreaksTheCutIsSeen) {
    constexpr int kHeight = 3;
    constexpr int kStride = 4;
    for (const int value : {0x00, 0x5C, 0xFF}) {
        SCOPED_TRACE(value);
        std::vector<std::uint32_t> faces = Faces("hhll", kHeight, kStride);
        faces[(static_cast<std::size_t>(value) * kHeight + kHeight - 1) * kStride + 1] ^= 0x40;
        EXPECT_EQ(FaceSplit(faces.data(), 4, kHeight, kStride), std::nullopt);
    }
}

}  // namespace
}  // namespace kemro
