/*
 * Exercises the state behind the nine panels: its starting values, the capture centre that follows
 * the cursor or moves by single pixels, the sample box of a panel, and the caption and preview
 * rectangle derived from them. The tests work on a plain SamplerState, which the functions change
 * in place or read. Initialise comes first, because the other calls build on its centre and
 * extents. Moves of the centre take the screen size and end inside its bounds, while a panel index
 * outside the table is tolerated throughout.
 */
#include "core/sampler.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace kemro {
namespace {

SamplerState Initialised(int x1 = kInitialExtent, int x2 = kInitialExtent, int y1 = kInitialExtent,
                         int y2 = kInitialExtent) {
    SamplerState s;
    Initialise(s, x1, x2, y1, y2);
    return s;
}

TEST(Initialise, SetsEveryPanelAndTheCentre) {
    SamplerState s;
    // Centre and drag flag start with wrong values, so the checks below prove that Initialise
    // overwrites them rather than relying on defaults.
    s.CenterX = 900;
    s.CenterY = -3;
    s.Dragging = true;
    Initialise(s, 1, 2, 3, 4);
    EXPECT_EQ(s.CenterX, 160);
    EXPECT_EQ(s.CenterY, 120);
    EXPECT_FALSE(s.Dragging);
    for (int i = 0; i < kPanelCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(s.BoxX1[i], 1);
        EXPECT_EQ(s.BoxX2[i], 2);
        EXPECT_EQ(s.BoxY1[i], 3);
        EXPECT_EQ(s.BoxY2[i], 4);
        // Panels count row by row in a 3 by 3 grid: panel 5 has column 2 and row 1, so its point
        // is (300, 120).
        EXPECT_EQ(s.PointX[i], 20 + 140 * (i % 3));
        EXPECT_EQ(s.PointY[i], 20 + 100 * (i / 3));
    }
}

TEST(Initialise, InitialExtentsGiveBoxesOf21By21) {
    const SamplerState s = Initialised();
    for (int i = 0; i < kPanelCount; ++i) {
        // The extents count pixels on either side of the point, and the point itself adds one: 10
        // + 10 + 1 = 21.
        EXPECT_EQ(s.BoxX1[i] + s.BoxX2[i] + 1, 21);
        EXPECT_EQ(s.BoxY1[i] + s.BoxY2[i] + 1, 21);
    }
}

struct ClampRow {
    const char* name;
    ScreenSize screen;
    int x, y;
    int wantX, wantY;
};

TEST(ClampCenter, KeepsTheCaptureOnTheScreen) {
    // The centre keeps 160 pixels from the left and right edges and 120 from top and bottom, so
    // 1024 by 768 allows x 160 to 864 and y 120 to 648. On a screen smaller than the capture the
    // bounds cross and the upper one wins: 300 - 160 = 140 and 200 - 120 = 80, wherever the centre
    // was. The extreme ints would overflow a clamp that first subtracted the half size from the
    // centre.
    const ClampRow rows[] = {
        {"left and bottom edge", {1024, 768}, 5, 700, 160, 648},
        {"right and top edge", {1024, 768}, 1000, 10, 864, 120},
        {"inside stays", {1024, 768}, 500, 400, 500, 400},
        {"exactly at the lower bounds", {1024, 768}, 160, 120, 160, 120},
        {"exactly at the upper bounds", {1024, 768}, 864, 648, 864, 648},
        {"small screen, far negative", {300, 200}, -5000, -5000, 140, 80},
        {"small screen, far positive", {300, 200}, 5000, 5000, 140, 80},
        {"small screen, inside", {300, 200}, 150, 100, 140, 80},
        {"screen exactly the capture", {320, 240}, 0, 999, 160, 120},
        {"extreme ints", {1920, 1080}, INT_MIN, INT_MAX, 160, 960},
    };
    for (const ClampRow& row : rows) {
        SCOPED_TRACE(row.name);
        SamplerState s = Initialised();
        s.CenterX = row.x;
        s.CenterY = row.y;
        ClampCenter(s, row.screen);
        EXPECT_EQ(s.CenterX, row.wantX);
        EXPECT_EQ(s.CenterY, row.wantY);
    }
}

TEST(Track, MovesToTheCursorThenClamps) {
    SamplerState s = Initialised();
    Track(s, 700, 500, {1024, 768});
    EXPECT_EQ(s.CenterX, 700);
    EXPECT_EQ(s.CenterY, 500);
    // The cursor can reach the screen's corner, but the centre stops at 1024 - 160 = 864 and at
    // 120.
    Track(s, 1023, 0, {1024, 768});
    EXPECT_EQ(s.CenterX, 864);
    EXPECT_EQ(s.CenterY, 120);
}

TEST(Nudge, MovesOnePixelAndStopsAtTheBounds) {
    const ScreenSize screen{1024, 768};
    SamplerState s = Initialised();
    // Initialise leaves the centre at (160, 120), exactly the lower bounds, so the first two
    // nudges have no room to move it.
    Nudge(s, -1, 0, screen);
    EXPECT_EQ(s.CenterX, 160);
    Nudge(s, 0, -1, screen);
    EXPECT_EQ(s.CenterY, 120);
    Nudge(s, +1, 0, screen);
    Nudge(s, 0, +1, screen);
    EXPECT_EQ(s.CenterX, 161);
    EXPECT_EQ(s.CenterY, 121);
    s.CenterX = 864;
    s.CenterY = 648;
    Nudge(s, +1, 0, screen);
    Nudge(s, 0, +1, screen);
    EXPECT_EQ(s.CenterX, 864);
    EXPECT_EQ(s.CenterY, 648);
}

TEST(StoreBox, StoresOnlyTheGivenPanel) {
    SamplerState s = Initialised();
    StoreBox(s, 2, 1, 2, 3, 4);
    EXPECT_EQ(s.BoxX1[2], 1);
    EXPECT_EQ(s.BoxX2[2], 2);
    EXPECT_EQ(s.BoxY1[2], 3);
    EXPECT_EQ(s.BoxY2[2], 4);
    // The other panels must still hold the initial extent of 10.
    for (int i : {0, 1, 3, 4, 5, 6, 7, 8}) EXPECT_EQ(s.BoxX1[i], 10);
}

TEST(StoreBox, IgnoresPanelsOutsideTheTable) {
    const SamplerState before = Initialised();
    SamplerState s = before;
    // 9 is the first index past the table; the extreme values catch index arithmetic that would
    // wrap.
    for (int panel : {-1, 9, INT_MIN, INT_MAX}) StoreBox(s, panel, 0, 0, 0, 0);
    EXPECT_EQ(s.BoxX1, before.BoxX1);
    EXPECT_EQ(s.BoxX2, before.BoxX2);
    EXPECT_EQ(s.BoxY1, before.BoxY1);
    EXPECT_EQ(s.BoxY2, before.BoxY2);
}

TEST(CaptionFor, NamesThePanelBetweenPrefixAndSuffix) {
    // Panel names follow the same row by row order as the points: 4 is the centre, 0 the upper
    // left, 2 the upper right and 7 the bottom.
    EXPECT_EQ(CaptionFor(4), "せっかくだから俺は真中のパネルを選ぶぜぃ！   [Ver 0.13]");
    EXPECT_EQ(CaptionFor(0), "せっかくだから俺は左上のパネルを選ぶぜぃ！   [Ver 0.13]");
    EXPECT_EQ(CaptionFor(7), "せっかくだから俺は下のパネルを選ぶぜぃ！   [Ver 0.13]");
    EXPECT_EQ(CaptionFor(2), "せっかくだから俺は右上のパネルを選ぶぜぃ！   [Ver 0.13]");
}

TEST(CaptionFor, AnIndexOutsideTheTableHasNoName) {
    // Prefix and suffix meet with nothing between them, so a bad index still yields a complete
    // caption.
    const std::string bare = "せっかくだから俺はのパネルを選ぶぜぃ！   [Ver 0.13]";
    EXPECT_EQ(CaptionFor(9), bare);
    EXPECT_EQ(CaptionFor(-1), bare);
}

TEST(PreviewRect, LaysTheBoxAroundTheCentre) {
    SamplerState s = Initialised();
    // The preview's centre is pixel (21, 21). Left and top subtract the first extents; right and
    // bottom add the second ones plus one, because they are exclusive: 21 - 10 = 11 and 21 + 10 +
    // 1 = 32.
    EXPECT_EQ(PreviewRect(s, 4), (Rect{11, 11, 32, 32}));
    StoreBox(s, 4, 0, 0, 0, 0);
    EXPECT_EQ(PreviewRect(s, 4), (Rect{21, 21, 22, 22}));
    StoreBox(s, 4, 20, 20, 20, 20);
    EXPECT_EQ(PreviewRect(s, 4), (Rect{1, 1, 42, 42}));
    StoreBox(s, 0, 1, 2, 3, 4);
    // Four different extents show that none is mixed up: 21 - 1, 21 - 3, 21 + 2 + 1, 21 + 4 + 1.
    EXPECT_EQ(PreviewRect(s, 0), (Rect{20, 18, 24, 26}));
    // An unknown panel gives an empty rectangle, unlike zero extents, which still cover one pixel.
    EXPECT_EQ(PreviewRect(s, 9), (Rect{21, 21, 21, 21}));
}

}  // namespace
}  // namespace kemro
