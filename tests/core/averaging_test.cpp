#include "core/averaging.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "core/canvas.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kemro {
namespace {

SamplerState WithExtents(int x1, int x2, int y1, int y2) {
    SamplerState s;
    Initialise(s, x1, x2, y1, y2);
    return s;
}

PixelView View(Capture& c) {
    return PixelView(c.Words(), kCaptureWidth, kCaptureHeight, Capture::kStride);
}

void FillCapture(Capture& c, Color colour) {
    View(c).Fill(colour);
}

// A capture where no two neighbouring pixels agree, so a box read one pixel off its
// place, or a channel taken from the wrong byte, changes the result.
void FillNoise(Capture& c, std::uint32_t seed) {
    std::uint32_t x = seed;
    for (int i = 0; i < kCaptureWidth * kCaptureHeight; ++i) {
        x = x * 1664525u + 1013904223u;
        c.Words()[i] = ToWord((x >> 8) & 0xFFFFFF);
    }
}

// The averaging as the program's design states it, pixel by pixel: every pixel of the
// box read on its own (a read off the capture is the invalid colour), then the outline
// drawn. The oracle for the buffer path.
PanelResults SampleBoxesPixelByPixel(Capture& c, const SamplerState& s) {
    PanelResults results;
    for (int i = 0; i < kPanelCount; ++i) {
        const int px = s.PointX[i], py = s.PointY[i];
        const int x1 = s.BoxX1[i], x2 = s.BoxX2[i], y1 = s.BoxY1[i], y2 = s.BoxY2[i];
        std::int64_t r = 0, g = 0, b = 0;
        for (int dx = -x1; dx <= x2; ++dx) {
            for (int dy = -y1; dy <= y2; ++dy) {
                const Color p = c.Pixel(px + dx, py + dy);
                r += RedOf(p);
                g += GreenOf(p);
                b += BlueOf(p);
            }
        }
        const std::int64_t w = x1 + x2 + 1, h = y1 + y2 + 1;
        if (w > 0 && h > 0) {
            results[i] = {static_cast<int>(r / (w * h)), static_cast<int>(g / (w * h)),
                          static_cast<int>(b / (w * h))};
        }
        View(c).Polyline(BoxOutline(s, i), kBlack);
    }
    return results;
}

TEST(SampleBoxes, UniformCaptureGivesItsColourEverywhere) {
    Capture c;
    FillCapture(c, SwatchColor(0x99, 0x66, 0x33));
    const SamplerState s = WithExtents(10, 10, 10, 10);
    const PanelResults results = SampleBoxes(c, s);
    for (int i = 0; i < kPanelCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(results[i], (PanelResult{0x99, 0x66, 0x33}));
        EXPECT_EQ(SwatchColor(results[i].R, results[i].G, results[i].B), 0x336699u);
    }
    EXPECT_EQ(ReadoutText(kRedPrefix, results[4].R), "赤 99");
    EXPECT_EQ(ReadoutText(kGreenPrefix, results[4].G), "緑 66");
    EXPECT_EQ(ReadoutText(kBluePrefix, results[4].B), "青 33");
}

TEST(SampleBoxes, DivisionTruncates) {
    Capture c;
    FillCapture(c, kBlack);
    View(c).SetPixel(21, 20, SwatchColor(255, 1, 0));  // panel 0 reads (20,20) and (21,20)
    const PanelResults results = SampleBoxes(c, WithExtents(0, 1, 0, 0));
    EXPECT_EQ(results[0], (PanelResult{127, 0, 0}));
    EXPECT_EQ(ReadoutText(kRedPrefix, results[0].R), "赤 7F");
}

TEST(SampleBoxes, ZeroExtentsReadTheSamplePointAndDrawNothing) {
    Capture c;
    FillNoise(c, 7);
    const Capture before = c;
    const SamplerState s = WithExtents(0, 0, 0, 0);
    const PanelResults results = SampleBoxes(c, s);
    for (int i = 0; i < kPanelCount; ++i) {
        SCOPED_TRACE(i);
        const Color p = before.Pixel(s.PointX[i], s.PointY[i]);
        EXPECT_EQ(results[i],
                  (PanelResult{static_cast<int>(p & 0xFF), static_cast<int>((p >> 8) & 0xFF),
                               static_cast<int>((p >> 16) & 0xFF)}));
    }
    EXPECT_EQ(std::vector<std::uint32_t>(c.Words(), c.Words() + 320 * 240),
              std::vector<std::uint32_t>(before.Words(), before.Words() + 320 * 240));
}

TEST(SampleBoxes, NarrowBoxOutlinesOneVerticalLine) {
    Capture c;
    FillCapture(c, kWhite);
    SamplerState s = WithExtents(0, 0, 0, 0);
    StoreBox(s, 4, 0, 0, 3, 5);
    SampleBoxes(c, s);
    for (int y = 110; y < 130; ++y) {
        for (int x = 155; x < 165; ++x) {
            const bool onLine = x == 160 && y >= 117 && y <= 125;
            EXPECT_EQ(c.Pixel(x, y), onLine ? kBlack : kWhite) << x << "," << y;
        }
    }
}

TEST(SampleBoxes, OutlineLiesOnTheBoxBorderAndSparesItsOwnAverage) {
    Capture c;
    FillCapture(c, kWhite);
    const SamplerState s = WithExtents(2, 3, 4, 1);
    const PanelResults first = SampleBoxes(c, s);
    // Panel 4's box is columns 158..163, rows 116..121: its border is black now, the
    // inside and the outside are still white.
    for (int y = 114; y < 124; ++y) {
        for (int x = 156; x < 166; ++x) {
            const bool inBox = x >= 158 && x <= 163 && y >= 116 && y <= 121;
            const bool border = inBox && (x == 158 || x == 163 || y == 116 || y == 121);
            EXPECT_EQ(c.Pixel(x, y), border ? kBlack : kWhite) << x << "," << y;
        }
    }
    EXPECT_EQ(first[4], (PanelResult{255, 255, 255}));
    // Reading the outlined capture again sees the outlines: they are real pixels.
    const PanelResults second = SampleBoxes(c, s);
    EXPECT_LT(second[4].R, 255);
}

TEST(SampleBoxes, ReadsPastTheRightAndBottomEdgesAsWhite) {
    Capture c;
    FillCapture(c, kBlack);
    SamplerState s = WithExtents(0, 0, 0, 0);
    StoreBox(s, 2, 0, 20, 0, 0);   // columns 300..320: 21 pixels, one outside
    StoreBox(s, 7, 0, 0, 0, 20);   // rows 220..240: 21 pixels, one outside
    StoreBox(s, 8, 0, 20, 0, 20);  // 21 × 21, 41 outside
    const PanelResults r = SampleBoxes(c, s);
    EXPECT_EQ(r[2], (PanelResult{255 / 21, 255 / 21, 255 / 21}));
    EXPECT_EQ(r[7], (PanelResult{255 / 21, 255 / 21, 255 / 21}));
    EXPECT_EQ(r[8], (PanelResult{41 * 255 / 441, 41 * 255 / 441, 41 * 255 / 441}));
    // The outline's part on column 320 and row 240 is clipped; the rest is drawn.
    EXPECT_EQ(c.Pixel(319, 20), kBlack);
    EXPECT_EQ(c.Pixel(320, 20), kInvalidColor);
}

TEST(SampleBoxes, ChannelsComeFromTheRightBytes) {
    Capture c;
    FillCapture(c, SwatchColor(0x12, 0x34, 0x56));
    const PanelResults r = SampleBoxes(c, WithExtents(10, 10, 10, 10));
    EXPECT_EQ(r[0], (PanelResult{0x12, 0x34, 0x56}));
    // In memory the capture holds B, G, R, X.
    const auto* bytes = reinterpret_cast<const unsigned char*>(c.Words());
    EXPECT_EQ(bytes[0], 0x56);
    EXPECT_EQ(bytes[1], 0x34);
    EXPECT_EQ(bytes[2], 0x12);
}

TEST(SampleBoxes, EmptyBoxReportsBlackWithoutDividing) {
    Capture c;
    FillCapture(c, kWhite);
    SamplerState s = WithExtents(10, 10, 10, 10);
    StoreBox(s, 1, -5, 0, 10, 10);   // width -4
    StoreBox(s, 3, 0, 0, -1, 0);     // height 0
    StoreBox(s, 5, -3, -3, -3, -3);  // width and height -5: area 25, but no pixels
    Capture viaOracle = c;
    for (const PanelResults& r : {SampleBoxes(c, s), SampleBoxesPixelByPixel(viaOracle, s)}) {
        EXPECT_EQ(r[1], (PanelResult{0, 0, 0}));
        EXPECT_EQ(r[3], (PanelResult{0, 0, 0}));
        EXPECT_EQ(r[5], (PanelResult{0, 0, 0}));
        EXPECT_EQ(r[4], (PanelResult{255, 255, 255}));
    }
}

// The buffer path must agree with the pixel-by-pixel reading for every extent the
// editors can hold, including the typed -1 and values past 20, on every panel; and it
// must leave the same outlines behind.
TEST(SampleBoxes, BufferPathEqualsPixelByPixelReading) {
    Capture base;
    FillNoise(base, 12345);
    struct Pair {
        int a, b;
    };
    const Pair others[] = {{-1, -1}, {0, 0}, {25, 25}, {3, 20}, {-1, 25}};
    for (int a = -1; a <= 25; ++a) {
        for (int b = -1; b <= 25; ++b) {
            for (const Pair& o : others) {
                for (const bool alongX : {true, false}) {
                    SamplerState s;
                    Initialise(s, 0, 0, 0, 0);
                    for (int i = 0; i < kPanelCount; ++i) {
                        // Each panel gets the extents in another order, so every panel
                        // sees every extent on every side.
                        const int e[4] = {alongX ? a : o.a, alongX ? b : o.b, alongX ? o.a : a,
                                          alongX ? o.b : b};
                        StoreBox(s, i, e[i % 4], e[(i + 1) % 4], e[(i + 2) % 4], e[(i + 3) % 4]);
                    }
                    Capture fast = base;
                    Capture slow = base;
                    const PanelResults want = SampleBoxesPixelByPixel(slow, s);
                    const PanelResults got = SampleBoxes(fast, s);
                    ASSERT_EQ(got, want) << "a=" << a << " b=" << b << " other=" << o.a << ","
                                         << o.b << " alongX=" << alongX;
                    ASSERT_TRUE(std::equal(fast.Words(), fast.Words() + 320 * 240, slow.Words()))
                        << "outlines differ at a=" << a << " b=" << b;
                }
            }
        }
    }
}

// The window averages every box first and then outlines them all. For every extent the
// window can use (its editors are read clamped to 0..20) no box reaches another's
// outline, so that gives the averages and pixels of averaging and outlining panel by
// panel; boxes that do reach one (extents of 70) show that the order matters there.
TEST(AverageBoxes, ThenOutliningGivesWhatSamplingPanelByPanelGives) {
    Capture base;
    FillNoise(base, 4242);
    const auto split = [&](const SamplerState& s, Capture& c) {
        const PanelResults results = AverageBoxes(c, s);
        DrawOutlines(c, s);
        return results;
    };
    struct Pair {
        int a, b;
    };
    const Pair others[] = {{0, 0}, {20, 20}, {3, 20}, {20, 0}};
    for (int a = 0; a <= 20; ++a) {
        for (int b = 0; b <= 20; ++b) {
            for (const Pair& o : others) {
                SamplerState s;
                Initialise(s, 0, 0, 0, 0);
                for (int i = 0; i < kPanelCount; ++i) {
                    const int e[4] = {a, b, o.a, o.b};
                    StoreBox(s, i, e[i % 4], e[(i + 1) % 4], e[(i + 2) % 4], e[(i + 3) % 4]);
                }
                Capture oracle = base;
                Capture stepwise = base;
                const PanelResults want = SampleBoxesPixelByPixel(oracle, s);
                ASSERT_EQ(split(s, stepwise), want)
                    << "a=" << a << " b=" << b << " other=" << o.a << "," << o.b;
                ASSERT_TRUE(oracle == stepwise) << "outlines differ at a=" << a << " b=" << b;
            }
        }
    }
    const SamplerState touching = WithExtents(70, 70, 70, 70);
    Capture oracle = base;
    Capture stepwise = base;
    EXPECT_NE(split(touching, stepwise), SampleBoxesPixelByPixel(oracle, touching));
}

// Every pixel an outline draws lies in its bounds, for extents the editors can hold and the
// typed ones past them, on every panel, at the capture's edges too.
TEST(OutlineBounds, HoldEveryPixelTheOutlineDraws) {
    for (const int a : {-3, -1, 0, 1, 10, 20, 25}) {
        for (const int b : {-2, 0, 7, 20, 30}) {
            SamplerState s;
            Initialise(s, a, b, b, a);
            for (int i = 0; i < kPanelCount; ++i) {
                SCOPED_TRACE("a=" + std::to_string(a) + " b=" + std::to_string(b) +
                             " panel=" + std::to_string(i));
                Capture c;
                FillCapture(c, kWhite);
                View(c).Polyline(BoxOutline(s, i), kBlack);
                const Rect r = OutlineBounds(s, i);
                int outside = 0, inside = 0;
                for (int y = 0; y < kCaptureHeight; ++y) {
                    for (int x = 0; x < kCaptureWidth; ++x) {
                        if (c.Pixel(x, y) != kBlack) continue;
                        const bool in = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
                        (in ? inside : outside) += 1;
                    }
                }
                EXPECT_EQ(outside, 0);
                if (a + b != 0) {
                    EXPECT_GT(inside, 0);
                }
            }
        }
    }
    SamplerState s;
    Initialise(s, 10, 10, 10, 10);
    EXPECT_EQ(OutlineBounds(s, 4), (Rect{150, 110, 171, 131}));
    EXPECT_EQ(OutlineBounds(s, 9), (Rect{}));
}

// The window puts the outlines back with DrawOutlines where a copy changed nothing: any
// pixel it draws differently from SampleBoxes would show as a changed outline.
TEST(DrawOutlines, DrawsWhatSampleBoxesDraws) {
    struct Row {
        const char* name;
        int x1, x2, y1, y2;
    };
    const Row rows[] = {
        {"initial", 10, 10, 10, 10}, {"none", 0, 0, 0, 0},       {"largest", 20, 20, 20, 20},
        {"lopsided", 0, 20, 3, 17},  {"negative", -3, 5, 7, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const SamplerState s = WithExtents(row.x1, row.x2, row.y1, row.y2);
        Capture sampled;
        FillNoise(sampled, 7);
        Capture drawn = sampled;
        SampleBoxes(sampled, s);
        DrawOutlines(drawn, s);
        int differing = 0;
        for (std::size_t i = 0; i < Capture::kWords; ++i) {
            differing += sampled.Words()[i] != drawn.Words()[i];
        }
        EXPECT_EQ(differing, 0);
    }
}

// Red and blue are summed side by side in 16-bit lanes, widened before they can overflow:
// wide and tall boxes of the brightest pixels and of noise, on the capture and off it,
// must still give the exact averages, read here pixel by pixel.
TEST(AverageBoxes, WideBoxesOfBrightPixelsAreExact) {
    struct Row {
        const char* name;
        int x1, x2, y1, y2;
        bool white;
    };
    const Row rows[] = {
        {"white, 301 wide", 150, 150, 2, 2, true},
        {"white, the whole width and more", 400, 400, 30, 30, true},
        {"noise, 301 wide", 150, 150, 3, 1, false},
        {"noise, 257 wide", 128, 128, 0, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Capture c;
        if (row.white) {
            FillCapture(c, kWhite);
        } else {
            FillNoise(c, 99);
        }
        const SamplerState s = WithExtents(row.x1, row.x2, row.y1, row.y2);
        const PanelResults got = AverageBoxes(c, s);
        for (const int panel : {0, 4, 8}) {
            const Box box = BoxOf(s, panel);
            std::int64_t r = 0, g = 0, b = 0;
            for (std::int64_t y = box.top; y <= box.bottom; ++y) {
                for (std::int64_t x = box.left; x <= box.right; ++x) {
                    const Color p = c.Pixel(static_cast<int>(x), static_cast<int>(y));
                    r += p == kInvalidColor ? 255 : RedOf(p);
                    g += p == kInvalidColor ? 255 : GreenOf(p);
                    b += p == kInvalidColor ? 255 : BlueOf(p);
                }
            }
            const std::int64_t area = box.Width() * box.Height();
            EXPECT_EQ(got[panel].R, r / area) << "panel " << panel;
            EXPECT_EQ(got[panel].G, g / area) << "panel " << panel;
            EXPECT_EQ(got[panel].B, b / area) << "panel " << panel;
        }
    }
}

// The window keeps what the outlines cover in place of a clean copy: putting it back must
// give the capture as it was before any outline, for every shape of box, a box that
// sticks out of the capture and a box turned inside out included, and after outlines of
// another state were drawn over them in between.
TEST(UnderOutlines, PutsBackWhatTheOutlinesCovered) {
    struct Row {
        const char* name;
        int x1, x2, y1, y2;
        std::optional<Point> point0;  // panel 0 moved, to reach the capture's edges
    };
    const Row rows[] = {
        {"initial", 10, 10, 10, 10, {}},
        {"none", 0, 0, 0, 0, {}},
        {"largest", 20, 20, 20, 20, {}},
        {"lopsided", 0, 20, 3, 17, {}},
        {"negative", -3, 5, 7, -1, {}},
        {"at the top-left", 20, 20, 20, 20, Point{0, 0}},
        {"outside the left", 5, 5, 5, 5, Point{-3, 100}},
        {"bottom-right", 20, 3, 1, 20, Point{319, 239}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SamplerState s = WithExtents(row.x1, row.x2, row.y1, row.y2);
        if (row.point0) {
            s.PointX[0] = row.point0->x;
            s.PointY[0] = row.point0->y;
        }
        Capture clean;
        FillNoise(clean, 11);
        Capture c = clean;
        UnderOutlines under;
        under.Restore(c);  // nothing kept yet: nothing changes
        ASSERT_TRUE(c == clean);
        under.Save(c, s);
        DrawOutlines(c, s);
        // Boxes of one pixel have no outline to draw.
        if (row.x1 || row.x2 || row.y1 || row.y2) {
            ASSERT_FALSE(c == clean);
        }
        under.Restore(c);
        EXPECT_TRUE(c == clean);
        // Other outlines drawn over them, and taken off in the order they were put on.
        under.Save(c, s);
        DrawOutlines(c, s);
        UnderOutlines over;
        const SamplerState t = WithExtents(20, 0, 20, 0);
        over.Save(c, t);
        DrawOutlines(c, t);
        over.Restore(c);
        under.Restore(c);
        EXPECT_TRUE(c == clean);
    }
}

TEST(BoxOutline, GoesClockwiseFromTheTopLeft) {
    SamplerState s = WithExtents(0, 0, 0, 0);
    StoreBox(s, 0, 1, 2, 3, 4);
    const auto p = BoxOutline(s, 0);
    const std::array<Point, 5> want = {{{19, 17}, {22, 17}, {22, 24}, {19, 24}, {19, 17}}};
    EXPECT_EQ(p, want);
}

TEST(ReadoutText, TwoUpperCaseHexDigits) {
    EXPECT_EQ(ReadoutText(kRedPrefix, 0), "赤 00");
    EXPECT_EQ(ReadoutText(kGreenPrefix, 171), "緑 AB");
    EXPECT_EQ(ReadoutText(kBluePrefix, 255), "青 FF");
    EXPECT_EQ(ReadoutText(kBluePrefix, 10), "青 0A");
}

TEST(SwatchColor, PacksRedLow) {
    EXPECT_EQ(SwatchColor(0x12, 0x34, 0x56), 0x563412u);
    EXPECT_EQ(SwatchColor(255, 255, 255), 0xFFFFFFu);
}

}  // namespace
}  // namespace kemro
