// The one fill every backend uses: a part of the screen as an image, anywhere against the
// capture, top-down and bottom-up, 4 and 2 bytes a pixel. Each pixel of the capture must
// be the screen's pixel under it where the image holds one, and black everywhere else.
#include "platform/capture_fill.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/support/pattern.h"

namespace kemro {
namespace {

using test::PatternWord;

// The image of `area` as a window system hands it over: rows of `bytes`-byte pixels,
// `pad` spare bytes at each row's end, in memory top-down or bottom-up.
struct Image {
    std::vector<std::uint8_t> bytes;
    ScreenImage view;
};

Image MakeImage(Rect area, int bytesPerPixel, int pad, bool bottomUp) {
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    const std::ptrdiff_t stride = std::ptrdiff_t{width} * bytesPerPixel + pad;
    Image image;
    image.bytes.assign(static_cast<std::size_t>(stride * height), 0xEE);
    for (int y = 0; y < height; ++y) {
        const int line = bottomUp ? height - 1 - y : y;
        std::uint8_t* row = image.bytes.data() + line * stride;
        for (int x = 0; x < width; ++x) {
            const std::uint32_t word = PatternWord(area.left + x, area.top + y);
            if (bytesPerPixel == 4) {
                std::memcpy(row + 4 * x, &word, 4);
            } else {  // 5-6-5, from the pattern's top bits
                const auto r = (word >> 19) & 0x1Fu, g = (word >> 10) & 0x3Fu,
                           b = (word >> 3) & 0x1Fu;
                const auto p = static_cast<std::uint16_t>(r << 11 | g << 5 | b);
                std::memcpy(row + 2 * x, &p, 2);
            }
        }
    }
    const std::uint8_t* first = image.bytes.data() + (bottomUp ? (height - 1) * stride : 0);
    image.view = {first, bottomUp ? -stride : stride, area};
    return image;
}

std::uint32_t Expected565(std::uint32_t word) {
    const PixelConverter c(2, true, 0xF800u, 0x07E0u, 0x001Fu);
    const auto r = (word >> 19) & 0x1Fu, g = (word >> 10) & 0x3Fu, b = (word >> 3) & 0x1Fu;
    const auto p = static_cast<std::uint16_t>(r << 11 | g << 5 | b);
    std::uint8_t raw[2];
    std::memcpy(raw, &p, 2);
    std::uint32_t out = 0;
    c.Row(raw, 1, &out);
    return out;
}

TEST(CaptureFill, ThePixelsUnderTheCaptureWhereTheImageHasThemAndBlackElsewhere) {
    struct Row {
        const char* name;
        Rect area;  // the image's part of the screen
        int left, top;
        int bytes, pad;
        bool bottomUp;
    };
    const Row rows[] = {
        {"the image is the capture's rectangle", {100, 50, 420, 290}, 100, 50, 4, 0, false},
        {"the image is larger than the capture", {0, 0, 1000, 700}, 100, 50, 4, 8, false},
        {"off the screen's top-left corner", {0, 0, 200, 150}, -120, -90, 4, 0, false},
        {"off the screen's bottom-right corner", {0, 0, 1920, 1080}, 1800, 1000, 4, 4, false},
        {"a strip in the middle", {150, 0, 151, 1080}, 0, 0, 4, 0, false},
        {"bottom-up", {10, 20, 330, 260}, 0, 0, 4, 12, true},
        {"bottom-up, partly off", {0, 0, 100, 100}, -50, -30, 4, 0, true},
        {"two bytes a pixel", {5, 7, 200, 120}, 0, 0, 2, 2, false},
        {"two bytes a pixel, bottom-up, off the right", {0, 0, 300, 300}, 200, 100, 2, 0, true},
        {"the image beside the capture", {400, 0, 800, 240}, 0, 0, 4, 0, false},
        {"the image below the capture", {0, 240, 320, 480}, 0, 0, 4, 0, false},
        {"an empty image", {50, 50, 50, 90}, 0, 0, 4, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Image image = MakeImage(row.area, row.bytes, row.pad, row.bottomUp);
        const PixelConverter converter = row.bytes == 4
                                             ? PixelConverter(4, true, 0xFF0000u, 0xFF00u, 0xFFu)
                                             : PixelConverter(2, true, 0xF800u, 0x07E0u, 0x001Fu);
        Capture capture;
        std::fill_n(capture.Words(), Capture::kWords, 0x12345678u);  // no stale word survives
        FillCapture(image.view, converter, row.left, row.top, capture);
        int wrong = 0;
        for (int y = 0; y < kCaptureHeight; ++y) {
            for (int x = 0; x < kCaptureWidth; ++x) {
                const int sx = row.left + x, sy = row.top + y;
                const bool inside = sx >= row.area.left && sx < row.area.right &&
                                    sy >= row.area.top && sy < row.area.bottom;
                const std::uint32_t want = !inside          ? kBlackWord
                                           : row.bytes == 4 ? PatternWord(sx, sy)
                                                            : Expected565(PatternWord(sx, sy));
                if (capture.Row(y)[x] != want && wrong++ < 3) {
                    ADD_FAILURE() << "at (" << x << ", " << y << "): " << std::hex
                                  << capture.Row(y)[x] << " instead of " << want;
                }
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

}  // namespace
}  // namespace kemro
