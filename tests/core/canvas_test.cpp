/*
 * Checks line, rectangle and pixel drawing by comparing the result with a picture written as text.
 * A test draws through a fresh view over words that Picture owns, then turns those words into
 * characters, so a wrong pixel shows up at its place in the failure message. Views share the one
 * buffer, which is why successive calls on one Picture add up.
 */
#include "core/canvas.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace kemro {
namespace {

// A small canvas whose pixels print as a picture: '#' pen, '.' background, 'o' brush.
class Picture {
public:
    // The product is taken in std::size_t, so large sizes do not overflow int. Filling with white
    // gives Text() its '.' background.
    Picture(int w, int h) : m_w(w), m_h(h), m_words(static_cast<std::size_t>(w) * h) {
        View().Fill(kWhite);
    }
    PixelView View() { return PixelView(m_words.data(), m_w, m_h, m_w); }
    std::string Text() {
        std::string out;
        for (int y = 0; y < m_h; ++y) {
            for (int x = 0; x < m_w; ++x) {
                const Color c = View().Pixel(x, y);
                // Any colour other than black and white prints as 'o', so a stray colour looks
                // like the brush.
                out += c == kBlack ? '#' : c == kWhite ? '.' : 'o';
            }
            out += '\n';
        }
        return out;
    }

private:
    int m_w, m_h;
    std::vector<std::uint32_t> m_words;
};

TEST(Polyline, SegmentsStopBeforeTheirEndPoint) {
    Picture p(6, 4);
    // The first segment paints x 1 to 3, the second starts at the corner (4,1) and paints down to
    // (4,2); (4,3), the end of the path, stays white.
    const std::array<Point, 3> pts = {{{1, 1}, {4, 1}, {4, 3}}};
    p.View().Polyline(pts, kBlack);
    EXPECT_EQ(p.Text(),
              "......\n"
              ".####.\n"
              "....#.\n"
              "......\n");
}

TEST(Polyline, ClosedPathCoversTheBorderOnce) {
    Picture p(5, 5);
    // Repeating (1,1) closes the path: four segments of two pixels give the eight border pixels,
    // with no corner left open.
    const std::array<Point, 5> box = {{{1, 1}, {3, 1}, {3, 3}, {1, 3}, {1, 1}}};
    p.View().Polyline(box, kBlack);
    EXPECT_EQ(p.Text(),
              ".....\n"
              ".###.\n"
              ".#.#.\n"
              ".###.\n"
              ".....\n");
}

TEST(Polyline, ZeroLengthDrawsNothingAndOutsideIsClipped) {
    Picture p(3, 3);
    const std::array<Point, 2> dot = {{{1, 1}, {1, 1}}};
    p.View().Polyline(dot, kBlack);
    const std::array<Point, 2> across = {{{-5, 2}, {10, 2}}};
    p.View().Polyline(across, kBlack);
    EXPECT_EQ(p.Text(),
              "...\n"
              "...\n"
              "###\n");
}

TEST(Rectangle, BorderInPenInsideInBrushRightAndBottomExclusive) {
    Picture p(6, 5);
    // Columns 1 to 4 and rows 1 to 3 are covered, which leaves (2,2) and (3,2) for the brush.
    p.View().Rectangle({1, 1, 5, 4}, kBlack, kRed);
    EXPECT_EQ(p.Text(),
              "......\n"
              ".####.\n"
              ".#oo#.\n"
              ".####.\n"
              "......\n");
}

TEST(Rectangle, OnePixelAndEmptyRectangles) {
    Picture p(3, 3);
    p.View().Rectangle({1, 1, 2, 2}, kBlack, kWhite);
    p.View().Rectangle({0, 0, 0, 3}, kBlack, kWhite);
    // Right and bottom lie before left and top here; such a rectangle counts as empty and is not
    // turned round.
    p.View().Rectangle({2, 2, 1, 1}, kBlack, kWhite);
    EXPECT_EQ(p.Text(),
              "...\n"
              ".#.\n"
              "...\n");
}

TEST(Rectangle, ClipsAtTheEdges) {
    Picture p(3, 3);
    // The left and top borders fall at -1, off the picture, so brush reaches the edge there while
    // the pen shows at column and row 2.
    p.View().Rectangle({-1, -1, 3, 3}, kBlack, kRed);
    EXPECT_EQ(p.Text(),
              "oo#\n"
              "oo#\n"
              "###\n");
}

TEST(Pixel, OutsideReadsInvalidAndWritesAreDropped) {
    Picture p(2, 2);
    p.View().SetPixel(-1, 0, kBlack);
    p.View().SetPixel(2, 1, kBlack);
    EXPECT_EQ(p.Text(), "..\n..\n");
    // Unchecked, x 2 in a row of 2 would read the first pixel of the next row and return white.
    EXPECT_EQ(p.View().Pixel(2, 0), kInvalidColor);
    EXPECT_EQ(p.View().Pixel(0, -1), kInvalidColor);
    EXPECT_EQ(FromWord(ToWord(0x123456)), 0x123456u);
    // Red and blue change places between a Color and a word, and the top byte becomes 0xFF;
    // FromWord drops that byte again.
    EXPECT_EQ(ToWord(0x123456), 0xFF563412u);
}

}  // namespace
}  // namespace kemro
