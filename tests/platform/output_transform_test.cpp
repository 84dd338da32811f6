// The eight output transforms on a 4 × 3 mode: where the screen's corners lie in the
// buffer (worked out by hand from wlroots' wlr_box_transform and the inverse it applies),
// and, over every rectangle of the screen, that rectangles and pixels map alike and back.
#include "platform/output_transform.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

namespace kemro {
namespace {

constexpr ScreenSize kMode{4, 3};

struct Row {
    const char* name;
    OutputTransform transform;
    // In the buffer: the screen's top-left, top-right and bottom-left pixels.
    Point topLeft, topRight, bottomLeft;
};

// A monitor on its side (90) shows the buffer's left column, bottom to top, as the screen's
// top row; the flips mirror the buffer left to right before turning it.
constexpr Row kRows[] = {
    {"normal", OutputTransform::kNormal, {0, 0}, {3, 0}, {0, 2}},
    {"90", OutputTransform::k90, {0, 2}, {0, 0}, {3, 2}},
    {"180", OutputTransform::k180, {3, 2}, {0, 2}, {3, 0}},
    {"270", OutputTransform::k270, {3, 0}, {3, 2}, {0, 0}},
    {"flipped", OutputTransform::kFlipped, {3, 0}, {0, 0}, {3, 2}},
    {"flipped-90", OutputTransform::kFlipped90, {0, 0}, {0, 2}, {3, 0}},
    {"flipped-180", OutputTransform::kFlipped180, {0, 2}, {3, 2}, {0, 0}},
    {"flipped-270", OutputTransform::kFlipped270, {3, 2}, {3, 0}, {0, 2}},
};

class EachTransform : public ::testing::TestWithParam<Row> {
protected:
    OutputTransform t() const { return GetParam().transform; }
    ScreenSize upright() const { return Swapped(kMode, Turned(t())); }
};

TEST_P(EachTransform, TheScreensCornersLieWhereTheMonitorShowsThem) {
    const ScreenSize s = upright();
    EXPECT_EQ(ScreenPixelInBuffer({0, 0}, t(), s), GetParam().topLeft);
    EXPECT_EQ(ScreenPixelInBuffer({s.width - 1, 0}, t(), s), GetParam().topRight);
    EXPECT_EQ(ScreenPixelInBuffer({0, s.height - 1}, t(), s), GetParam().bottomLeft);
}

TEST_P(EachTransform, EveryScreenPixelHasABufferPixelOfItsOwn) {
    const ScreenSize s = upright();
    std::set<std::pair<int, int>> seen;
    for (int y = 0; y < s.height; ++y) {
        for (int x = 0; x < s.width; ++x) {
            const Point b = ScreenPixelInBuffer({x, y}, t(), s);
            EXPECT_TRUE(b.x >= 0 && b.x < kMode.width && b.y >= 0 && b.y < kMode.height)
                << x << "," << y << " -> " << b.x << "," << b.y;
            seen.insert({b.x, b.y});
        }
    }
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kMode.width * kMode.height));
}

// The copy asks for a rectangle and reads its pixels from the buffer the compositor sends
// for it: the rectangle's buffer part must hold exactly its pixels, and map back to it.
TEST_P(EachTransform, ARectangleMapsAsItsPixelsDoAndBack) {
    const ScreenSize s = upright();
    for (int top = 0; top < s.height; ++top) {
        for (int bottom = top + 1; bottom <= s.height; ++bottom) {
            for (int left = 0; left < s.width; ++left) {
                for (int right = left + 1; right <= s.width; ++right) {
                    const Rect screen{left, top, right, bottom};
                    const Rect buffer = ScreenToBuffer(screen, t(), s);
                    SCOPED_TRACE(testing::Message()
                                 << left << "," << top << " " << right << "," << bottom);
                    EXPECT_EQ(BufferToScreen(buffer, t(), s), screen);
                    Rect bounds{kMode.width, kMode.height, 0, 0};
                    for (int y = top; y < bottom; ++y) {
                        for (int x = left; x < right; ++x) {
                            const Point b = ScreenPixelInBuffer({x, y}, t(), s);
                            bounds = {std::min(bounds.left, b.x), std::min(bounds.top, b.y),
                                      std::max(bounds.right, b.x + 1),
                                      std::max(bounds.bottom, b.y + 1)};
                        }
                    }
                    EXPECT_EQ(buffer, bounds);
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(OutputTransform, EachTransform, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& row) {
                             std::string name = row.param.name;
                             for (char& c : name) c = c == '-' ? '_' : c;
                             return name;
                         });

TEST(OutputTransform, ValuesOutOfTheEnumAreNormal) {
    EXPECT_EQ(TransformFromWire(5), OutputTransform::kFlipped90);
    EXPECT_EQ(TransformFromWire(7), OutputTransform::kFlipped270);
    EXPECT_EQ(TransformFromWire(8), OutputTransform::kNormal);
    EXPECT_EQ(TransformFromWire(-1), OutputTransform::kNormal);
}

}  // namespace
}  // namespace kemro
