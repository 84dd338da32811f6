#include "core/icon_art.h"

#include <algorithm>

namespace kemro {
namespace {

// Indices into kIconColours.
enum Ink : int {
    kBlack = 0,
    kMaroon = 1,
    kGreen = 2,
    kOlive = 3,
    kNavy = 4,
    kPurple = 5,
    kTeal = 6,
    kSilver = 7,
    kGrey = 8,
    kRed = 9,
    kLime = 10,
    kYellow = 11,
    kBlue = 12,
    kFuchsia = 13,
    kAqua = 14,
    kWhite = 15,
};

// Whether a window has a black one-pixel frame around its title bar and client area.
enum class Edge { kFramed, kFrameless };

// x, y, width, height, as the drawing below reads best.
struct Box {
    int x = 0, y = 0, w = 0, h = 0;
};
struct Spot {
    int x = 0, y = 0;
};

// The picture's areas and the swatches, in the same colours at both sizes.
constexpr std::array<Ink, 6> kPictureInks = {kAqua,     // sky
                                             kYellow,   // sun
                                             kLime,     // field
                                             kFuchsia,  // hill
                                             kGreen,    // meadow
                                             kBlue};    // pond
// The swatches in reading order, like the panels they stand for.
constexpr std::array<Ink, 9> kSwatchInks = {kAqua, kAqua,  kYellow, kFuchsia, kLime,
                                            kBlue, kGreen, kGreen,  kBlue};

// Everything that differs between the two sizes. Rectangles are Box{x, y, w, h};
// later areas paint over earlier ones.
struct IconLayout {
    int size;
    Box back;  // the larger window, frame included
    Edge backEdge;
    int backTitle;               // rows of its title bar
    std::array<Box, 6> picture;  // its picture's areas (kPictureInks), icon coordinates
    Spot grid;                   // top-left pixel of the top-left outline
    int square;                  // outline side, odd so the centre has a middle pixel
    int step;                    // distance between neighbouring outlines
    Box front;                   // the small window, frame included
    int frontTitle;
    Spot swatches;  // top-left pixel of the top-left swatch
    int swatch;     // swatch side
    int swatchStep;
};

IconLayout Layout32() {
    return {
        .size = 32,
        .back = Box{4, 0, 28, 26},
        .backEdge = Edge::kFramed,
        .backTitle = 2,
        .picture = {Box{5, 3, 26, 22}, Box{24, 3, 7, 7}, Box{5, 12, 26, 13}, Box{5, 9, 12, 8},
                    Box{5, 19, 26, 6}, Box{22, 16, 9, 9}},
        .grid = Spot{11, 4},
        .square = 5,
        .step = 7,
        .front = Box{0, 18, 10, 14},
        .frontTitle = 2,
        .swatches = Spot{1, 22},
        .swatch = 2,
        .swatchStep = 3,
    };
}

// Too small for a frame around the larger window: its outlines would merge with it. The
// small window hides the left column of outlines below the top row.
IconLayout Layout16() {
    return {
        .size = 16,
        .back = Box{3, 0, 13, 15},
        .backEdge = Edge::kFrameless,
        .backTitle = 1,
        .picture = {Box{3, 1, 13, 14}, Box{12, 1, 4, 4}, Box{3, 7, 13, 8}, Box{3, 5, 6, 5},
                    Box{3, 11, 13, 4}, Box{11, 10, 5, 5}},
        .grid = Spot{4, 2},
        .square = 3,
        .step = 4,
        .front = Box{0, 7, 8, 9},
        .frontTitle = 1,
        .swatches = Spot{1, 9},
        .swatch = 2,
        .swatchStep = 2,
    };
}

void Fill(IconArt& art, const Box& r, int ink) {
    for (int y = std::max(r.y, 0); y < std::min(r.y + r.h, art.size); ++y) {
        for (int x = std::max(r.x, 0); x < std::min(r.x + r.w, art.size); ++x) {
            art.indices[static_cast<std::size_t>(y * art.size + x)] =
                static_cast<std::uint8_t>(ink);
        }
    }
}

// The one-pixel border just inside r.
void Frame(IconArt& art, const Box& r, int ink) {
    Fill(art, {r.x, r.y, r.w, 1}, ink);
    Fill(art, {r.x, r.y + r.h - 1, r.w, 1}, ink);
    Fill(art, {r.x, r.y, 1, r.h}, ink);
    Fill(art, {r.x + r.w - 1, r.y, 1, r.h}, ink);
}

// A window: navy title bar and silver client area, framed or not.
void Window(IconArt& art, const Box& r, int titleRows, Edge edge) {
    Fill(art, r, kSilver);
    Box inner = r;
    if (edge == Edge::kFramed) {
        Frame(art, r, kBlack);
        inner = {r.x + 1, r.y + 1, r.w - 2, r.h - 2};
    }
    Fill(art, {inner.x, inner.y, inner.w, titleRows}, kNavy);
}

IconArt Draw(const IconLayout& layout) {
    IconArt art{layout.size,
                std::vector<std::uint8_t>(static_cast<std::size_t>(layout.size * layout.size),
                                          static_cast<std::uint8_t>(kIconTransparent))};
    Window(art, layout.back, layout.backTitle, layout.backEdge);
    for (std::size_t i = 0; i < layout.picture.size(); ++i)
        Fill(art, layout.picture[i], kPictureInks[i]);
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            const Spot corner{layout.grid.x + col * layout.step, layout.grid.y + row * layout.step};
            Frame(art, {corner.x, corner.y, layout.square, layout.square}, kBlack);
        }
    }
    const int middle = layout.step + layout.square / 2;
    Fill(art, {layout.grid.x + middle, layout.grid.y + middle, 1, 1}, kRed);

    Window(art, layout.front, layout.frontTitle, Edge::kFramed);
    for (int i = 0; i < 9; ++i) {
        const Spot corner{layout.swatches.x + (i % 3) * layout.swatchStep,
                          layout.swatches.y + (i / 3) * layout.swatchStep};
        Fill(art, {corner.x, corner.y, layout.swatch, layout.swatch}, kSwatchInks[i]);
    }
    return art;
}

}  // namespace

std::optional<IconArt> DrawIconArt(int size) {
    switch (size) {
        case 16:
            return Draw(Layout16());
        case 32:
            return Draw(Layout32());
        default:
            return std::nullopt;
    }
}

}  // namespace kemro
