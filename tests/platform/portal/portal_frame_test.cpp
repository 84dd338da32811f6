// The copy of the capture's rectangle out of a stream frame, in every pixel format the
// stream may negotiate, with the rows' padding and the edges of the frame.
#include "platform/portal/portal_frame.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace kemro {
namespace {

constexpr int kWidth = 7;
constexpr int kHeight = 5;
constexpr std::uint8_t kPad = 0x5A;  // the x or A byte, which must not reach the copy

std::uint32_t Red(int x, int) {
    return static_cast<std::uint32_t>(10 + 20 * x);
}
std::uint32_t Green(int, int y) {
    return static_cast<std::uint32_t>(100 + 30 * y);
}
std::uint32_t Blue(int x, int y) {
    return static_cast<std::uint32_t>((x * 7 + y * 13 + 1) & 0xFF);
}
std::uint32_t WordAt(int x, int y) {
    return 0xFF000000u | Red(x, y) << 16 | Green(x, y) << 8 | Blue(x, y);
}

struct FormatCase {
    const char* name;
    StreamFormat format;
    std::string order;  // the bytes of a pixel in memory: r, g, b and x for padding
};

void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << c.name;
}

// A frame with rows `stride` bytes apart whose pixel (x, y) is WordAt(x, y).
std::vector<std::uint8_t> MakeFrame(const FormatCase& c, int stride) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(stride) * kHeight, 0xEE);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            std::uint8_t* p = bytes.data() + y * stride + x * static_cast<int>(c.order.size());
            for (std::size_t i = 0; i < c.order.size(); ++i) {
                switch (c.order[i]) {
                    case 'r':
                        p[i] = static_cast<std::uint8_t>(Red(x, y));
                        break;
                    case 'g':
                        p[i] = static_cast<std::uint8_t>(Green(x, y));
                        break;
                    case 'b':
                        p[i] = static_cast<std::uint8_t>(Blue(x, y));
                        break;
                    default:
                        p[i] = kPad;
                        break;
                }
            }
        }
    }
    return bytes;
}

class FrameCopy : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FrameCopy, ConvertsEveryPixelAndBlackensWhatLiesOffTheFrame) {
    const FormatCase& c = GetParam();
    const int bpp = static_cast<int>(c.order.size());
    ASSERT_EQ(BytesPerPixel(c.format), bpp);
    const struct {
        const char* name;
        int stride;
        int left, top, width, height;
    } rows[] = {
        {"the whole frame, packed rows", kWidth * bpp, 0, 0, kWidth, kHeight},
        {"the whole frame, padded rows", kWidth * bpp + 13, 0, 0, kWidth, kHeight},
        {"inside", kWidth * bpp + 4, 2, 1, 3, 2},
        {"over the left and top edges", kWidth * bpp, -2, -3, 5, 5},
        {"over the right and bottom edges", kWidth * bpp + 1, 5, 3, 6, 4},
        {"around the whole frame", kWidth * bpp, -1, -1, kWidth + 2, kHeight + 2},
        {"off the frame", kWidth * bpp, kWidth, 0, 3, 3},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<std::uint8_t> bytes = MakeFrame(c, row.stride);
        const FrameView frame{bytes.data(), kWidth, kHeight, row.stride, c.format};
        const int outStride = row.width + 3;
        std::vector<std::uint32_t> out(static_cast<std::size_t>(outStride) * row.height,
                                       0x12345678);
        CopyFrameRect(frame, row.left, row.top, row.width, row.height, out.data(), outStride);
        for (int y = 0; y < row.height; ++y) {
            for (int x = 0; x < outStride; ++x) {
                SCOPED_TRACE("at " + std::to_string(x) + ", " + std::to_string(y));
                const int fx = row.left + x;
                const int fy = row.top + y;
                std::uint32_t want = 0x12345678;  // beyond the rectangle: left alone
                if (x < row.width) {
                    const bool on = fx >= 0 && fy >= 0 && fx < kWidth && fy < kHeight;
                    want = on ? WordAt(fx, fy) : 0xFF000000u;
                }
                ASSERT_EQ(out[static_cast<std::size_t>(y) * outStride + x], want);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, FrameCopy,
                         ::testing::Values(FormatCase{"BGRx", StreamFormat::kBGRx, "bgrx"},
                                           FormatCase{"BGRA", StreamFormat::kBGRA, "bgrx"},
                                           FormatCase{"RGBx", StreamFormat::kRGBx, "rgbx"},
                                           FormatCase{"RGBA", StreamFormat::kRGBA, "rgbx"},
                                           FormatCase{"xRGB", StreamFormat::kxRGB, "xrgb"},
                                           FormatCase{"ARGB", StreamFormat::kARGB, "xrgb"},
                                           FormatCase{"xBGR", StreamFormat::kxBGR, "xbgr"},
                                           FormatCase{"ABGR", StreamFormat::kABGR, "xbgr"},
                                           FormatCase{"RGB", StreamFormat::kRGB, "rgb"},
                                           FormatCase{"BGR", StreamFormat::kBGR, "bgr"}),
                         [](const ::testing::TestParamInfo<FormatCase>& row) {
                             return std::string(row.param.name);
                         });

// A monitor turned or flipped (SPA_META_VideoTransform): a 4 × 3 BGRx frame, its pixel
// (x, y) the word 0xFF00xxyy, copied as the screen shows it. Where the screen's corners lie
// in the frame is worked out by hand from wlroots' transforms, which the portal's share.
TEST(CopyFrameRect, ATurnedOrFlippedFrameIsCopiedUpright) {
    std::vector<std::uint8_t> bytes;
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
            bytes.insert(bytes.end(),
                         {static_cast<std::uint8_t>(y), static_cast<std::uint8_t>(x), 0, kPad});
        }
    }
    const auto word = [](Point p) {
        return 0xFF000000u | static_cast<std::uint32_t>(p.x) << 8 | static_cast<std::uint32_t>(p.y);
    };
    const struct {
        const char* name;
        OutputTransform transform;
        Point topLeft, topRight, bottomLeft;  // in the frame
    } rows[] = {
        {"normal", OutputTransform::kNormal, {0, 0}, {3, 0}, {0, 2}},
        {"90", OutputTransform::k90, {0, 2}, {0, 0}, {3, 2}},
        {"180", OutputTransform::k180, {3, 2}, {0, 2}, {3, 0}},
        {"270", OutputTransform::k270, {3, 0}, {3, 2}, {0, 0}},
        {"flipped", OutputTransform::kFlipped, {3, 0}, {0, 0}, {3, 2}},
        {"flipped-90", OutputTransform::kFlipped90, {0, 0}, {0, 2}, {3, 0}},
        {"flipped-180", OutputTransform::kFlipped180, {0, 2}, {3, 2}, {0, 0}},
        {"flipped-270", OutputTransform::kFlipped270, {3, 2}, {3, 0}, {0, 2}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const FrameView frame{bytes.data(), 4, 3, 16, StreamFormat::kBGRx, row.transform};
        const ScreenSize screen = UprightSize(frame);
        EXPECT_EQ(screen, Turned(row.transform) ? (ScreenSize{3, 4}) : (ScreenSize{4, 3}));
        // One pixel more on each side than the screen: black there.
        const int w = screen.width + 2, h = screen.height + 2;
        std::vector<std::uint32_t> out(static_cast<std::size_t>(w * h), 0);
        CopyFrameRect(frame, -1, -1, w, h, out.data(), w);
        const auto at = [&](int x, int y) {
            return out[static_cast<std::size_t>((y + 1) * w + x + 1)];
        };
        EXPECT_EQ(at(0, 0), word(row.topLeft));
        EXPECT_EQ(at(screen.width - 1, 0), word(row.topRight));
        EXPECT_EQ(at(0, screen.height - 1), word(row.bottomLeft));
        EXPECT_EQ(at(-1, 0), 0xFF000000u);
        EXPECT_EQ(at(screen.width, screen.height - 1), 0xFF000000u);
        EXPECT_EQ(at(0, screen.height), 0xFF000000u);
    }
}

}  // namespace
}  // namespace kemro
