// The copy of the capture's rectangle out of a stream frame, for every SPA format the
// stream offers: each row lays its pixels out as PipeWire's documentation describes the
// format (bytes in memory for the 8-bit ones, the fields of a little-endian word from its
// top bit for the 10-bit ones), then checks the capture words, the rows' padding and the
// frame's edges.
#include "platform/portal/portal_frame.h"

#include <gtest/gtest.h>
#include <spa/param/video/raw.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/portal/stream_formats.h"

namespace kemro {
namespace {

constexpr int kWidth = 7;
constexpr int kHeight = 5;

// Each channel as 10 bits, with low bits that an 8-bit format has no room for.
std::uint32_t Red10(int x, int) {
    return static_cast<std::uint32_t>(41 + 139 * x) & 0x3FFu;
}
std::uint32_t Green10(int, int y) {
    return static_cast<std::uint32_t>(1023 - 201 * y) & 0x3FFu;
}
std::uint32_t Blue10(int x, int y) {
    return static_cast<std::uint32_t>(x * 29 + y * 53 + 3) & 0x3FFu;
}
// What the capture holds for the frame's pixel (x, y): each channel's top 8 bits.
std::uint32_t WordAt(int x, int y) {
    return 0xFF000000u | (Red10(x, y) >> 2) << 16 | (Green10(x, y) >> 2) << 8 | (Blue10(x, y) >> 2);
}

struct FormatCase {
    std::uint32_t spa;
    // Either the bytes of a pixel in memory ("bgrx": r, g, b, and x or a for padding), or
    // as SPA documents a packed format, "x:R:G:B 2:10:10:10" (from the top bit of a
    // little-endian word).
    const char* layout;
};

void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << SpaFormatName(c.spa);
}

bool Packed(const FormatCase& c) {
    return std::string(c.layout).find(':') != std::string::npos;
}

int Bytes(const FormatCase& c) {
    return Packed(c) ? 4 : static_cast<int>(std::string(c.layout).size());
}

std::uint32_t Channel10(char name, int x, int y) {
    switch (name) {
        case 'r':
        case 'R':
            return Red10(x, y);
        case 'g':
        case 'G':
            return Green10(x, y);
        case 'b':
        case 'B':
            return Blue10(x, y);
        default:
            return 0x3FFu;  // padding or alpha, all ones, which must not reach the copy
    }
}

// The packed word of pixel (x, y) from a layout such as "x:R:G:B 2:10:10:10".
std::uint32_t PackedWord(const std::string& layout, int x, int y) {
    std::istringstream in(layout);
    std::string names, widths;
    in >> names >> widths;
    std::vector<char> channels;
    for (char ch : names) {
        if (ch != ':') channels.push_back(ch);
    }
    std::vector<int> bits;
    std::istringstream w(widths);
    for (std::string part; std::getline(w, part, ':');) bits.push_back(std::stoi(part));
    std::uint32_t word = 0;
    int top = 32;
    for (std::size_t i = 0; i < channels.size(); ++i) {
        top -= bits[i];
        const std::uint32_t v = Channel10(channels[i], x, y) >> (10 - bits[i]);
        word |= v << top;
    }
    return word;
}

// A frame with rows `stride` bytes apart whose pixel (x, y) reads as WordAt(x, y).
std::vector<std::uint8_t> MakeFrame(const FormatCase& c, int stride) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(stride) * kHeight, 0xEE);
    const std::string layout = c.layout;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            std::uint8_t* p = bytes.data() + y * stride + x * Bytes(c);
            if (Packed(c)) {
                const std::uint32_t word = PackedWord(layout, x, y);
                for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(word >> (8 * i));
                continue;
            }
            for (std::size_t i = 0; i < layout.size(); ++i) {
                p[i] = static_cast<std::uint8_t>(Channel10(layout[i], x, y) >> 2);
            }
        }
    }
    return bytes;
}

const FormatCase kCases[] = {
    {SPA_VIDEO_FORMAT_BGRx, "bgrx"},
    {SPA_VIDEO_FORMAT_BGRA, "bgra"},
    {SPA_VIDEO_FORMAT_RGBx, "rgbx"},
    {SPA_VIDEO_FORMAT_RGBA, "rgba"},
    {SPA_VIDEO_FORMAT_xRGB, "xrgb"},
    {SPA_VIDEO_FORMAT_ARGB, "argb"},
    {SPA_VIDEO_FORMAT_xBGR, "xbgr"},
    {SPA_VIDEO_FORMAT_ABGR, "abgr"},
    {SPA_VIDEO_FORMAT_RGB, "rgb"},
    {SPA_VIDEO_FORMAT_BGR, "bgr"},
    {SPA_VIDEO_FORMAT_xRGB_210LE, "x:R:G:B 2:10:10:10"},
    {SPA_VIDEO_FORMAT_ARGB_210LE, "A:R:G:B 2:10:10:10"},
    {SPA_VIDEO_FORMAT_xBGR_210LE, "x:B:G:R 2:10:10:10"},
    {SPA_VIDEO_FORMAT_ABGR_210LE, "A:B:G:R 2:10:10:10"},
    {SPA_VIDEO_FORMAT_RGBx_102LE, "R:G:B:x 10:10:10:2"},
    {SPA_VIDEO_FORMAT_RGBA_102LE, "R:G:B:A 10:10:10:2"},
    {SPA_VIDEO_FORMAT_BGRx_102LE, "B:G:R:x 10:10:10:2"},
    {SPA_VIDEO_FORMAT_BGRA_102LE, "B:G:R:A 10:10:10:2"},
};

class FrameCopy : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FrameCopy, ConvertsEveryPixelAndBlackensWhatLiesOffTheFrame) {
    const FormatCase& c = GetParam();
    const std::optional<StreamFormat> format = StreamFormatOf(c.spa);
    ASSERT_TRUE(format.has_value()) << "the stream offers a format it cannot read";
    const int bpp = Bytes(c);
    ASSERT_EQ(BytesPerPixel(*format), bpp);
    // The capture's pixel (cx, cy) is the frame's (left + cx, top + cy).
    const struct {
        const char* name;
        int stride;
        int left, top;
    } rows[] = {
        {"the whole frame at the capture's corner, packed rows", kWidth * bpp, 0, 0},
        {"the whole frame at the capture's corner, padded rows", kWidth * bpp + 13, 0, 0},
        {"the whole frame inside the capture", kWidth * bpp + 4, -150, -100},
        {"over the frame's left and top edges", kWidth * bpp, 2, 3},
        {"the frame over the capture's right and bottom edges", kWidth * bpp + 1,
         -(kCaptureWidth - 4), -(kCaptureHeight - 2)},
        {"off the frame", kWidth * bpp, kWidth, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<std::uint8_t> bytes = MakeFrame(c, row.stride);
        const FrameView frame{bytes.data(), kWidth, kHeight, row.stride, *format};
        auto out = std::make_unique<Capture>();
        std::fill_n(out->Words(), Capture::kWords, 0x12345678u);
        CopyFrameRect(frame, row.left, row.top, *out);
        int wrong = 0;
        for (int y = 0; y < kCaptureHeight && wrong < 3; ++y) {
            for (int x = 0; x < kCaptureWidth && wrong < 3; ++x) {
                const int fx = row.left + x;
                const int fy = row.top + y;
                const bool on = fx >= 0 && fy >= 0 && fx < kWidth && fy < kHeight;
                const std::uint32_t want = on ? WordAt(fx, fy) : 0xFF000000u;
                const std::uint32_t got = out->Row(y)[x];
                if (got != want) {
                    ++wrong;
                    ADD_FAILURE() << "at " << x << ", " << y << ": got " << std::hex << got
                                  << ", want " << want;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, FrameCopy, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FormatCase>& row) {
                             return SpaFormatName(row.param.spa);
                         });

TEST(StreamFormats, EveryOfferedFormatHasARowAndTheEightBitOnesComeFirst) {
    bool tenBitSeen = false;
    for (const SpaFormat& offered : OfferedFormats()) {
        SCOPED_TRACE(offered.name);
        EXPECT_EQ(SpaFormatName(offered.spa), offered.name);
        const auto row = std::find_if(std::begin(kCases), std::end(kCases),
                                      [&](const FormatCase& c) { return c.spa == offered.spa; });
        ASSERT_NE(row, std::end(kCases)) << "an offered format no row checks";
        const bool tenBit = Packed(*row);
        EXPECT_FALSE(tenBitSeen && !tenBit) << "an 8-bit format offered after a 10-bit one";
        tenBitSeen = tenBitSeen || tenBit;
    }
    EXPECT_EQ(OfferedFormats().front().spa, std::uint32_t{SPA_VIDEO_FORMAT_BGRx})
        << "the default is what mutter sends";
    EXPECT_EQ(OfferedFormats().size(), std::size(kCases));
}

TEST(StreamFormats, FormatsItCannotReadAreRefusedAndNamedByNumber) {
    const std::uint32_t rows[] = {SPA_VIDEO_FORMAT_UNKNOWN, SPA_VIDEO_FORMAT_I420,
                                  SPA_VIDEO_FORMAT_RGB16, SPA_VIDEO_FORMAT_GRAY8,
                                  SPA_VIDEO_FORMAT_RGBA_F16};
    for (const std::uint32_t spa : rows) {
        SCOPED_TRACE(spa);
        EXPECT_EQ(StreamFormatOf(spa), std::nullopt);
        EXPECT_EQ(SpaFormatName(spa), "format " + std::to_string(spa) + " (unreadable)");
    }
}

// A monitor turned or flipped (SPA_META_VideoTransform): a 4 × 3 BGRx frame, its pixel
// (x, y) the word 0xFF00xxyy, copied as the screen shows it. Where the screen's corners lie
// in the frame is worked out by hand from wlroots' transforms, which the portal's share.
TEST(CopyFrameRect, ATurnedOrFlippedFrameIsCopiedUpright) {
    std::vector<std::uint8_t> bytes;
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
            bytes.insert(bytes.end(),
                         {static_cast<std::uint8_t>(y), static_cast<std::uint8_t>(x), 0, 0xEE});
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
        // From one pixel left of and above the screen: black there and past its far edges.
        Capture capture;
        std::fill_n(capture.Words(), Capture::kWords, 0u);
        CopyFrameRect(frame, -1, -1, capture);
        const auto at = [&](int x, int y) { return capture.Row(y + 1)[x + 1]; };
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
