#include "ui/icon.h"

#include <QPixmap>
#include <QRect>
#include <initializer_list>
#include <vector>

namespace kemro {
namespace {

// Indices into kIconPalette.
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

struct Area {
    QRect rect;
    Ink ink;
};

// Everything that differs between the two sizes. Rectangles are QRect(x, y, w, h);
// later areas paint over earlier ones.
struct IconLayout {
    int size;
    QRect back;  // the larger window, frame included
    Edge backEdge;
    int backTitle;              // rows of its title bar
    std::vector<Area> picture;  // the coloured areas of its picture, icon coordinates
    QPoint grid;                // top-left pixel of the top-left outline
    int square;                 // outline side, odd so the centre has a middle pixel
    int step;                   // distance between neighbouring outlines
    QRect front;                // the small window, frame included
    int frontTitle;
    QPoint swatches;  // top-left pixel of the top-left swatch
    int swatch;       // swatch side
    int swatchStep;
    std::array<Ink, 9> swatchInks;  // reading order, like the panels they stand for
};

IconLayout Layout32() {
    return {
        .size = 32,
        .back = QRect(4, 0, 28, 26),
        .backEdge = Edge::kFramed,
        .backTitle = 2,
        .picture = {{QRect(5, 3, 26, 22), kAqua},    // sky
                    {QRect(24, 3, 7, 7), kYellow},   // sun
                    {QRect(5, 12, 26, 13), kLime},   // field
                    {QRect(5, 9, 12, 8), kFuchsia},  // hill
                    {QRect(5, 19, 26, 6), kGreen},   // meadow
                    {QRect(22, 16, 9, 9), kBlue}},   // pond
        .grid = QPoint(11, 4),
        .square = 5,
        .step = 7,
        .front = QRect(0, 18, 10, 14),
        .frontTitle = 2,
        .swatches = QPoint(1, 22),
        .swatch = 2,
        .swatchStep = 3,
        .swatchInks = {kAqua, kAqua, kYellow, kFuchsia, kLime, kBlue, kGreen, kGreen, kBlue},
    };
}

// Too small for a frame around the larger window: its outlines would merge with it. The
// small window hides the left column of outlines below the top row.
IconLayout Layout16() {
    return {
        .size = 16,
        .back = QRect(3, 0, 13, 15),
        .backEdge = Edge::kFrameless,
        .backTitle = 1,
        .picture = {{QRect(3, 1, 13, 14), kAqua},
                    {QRect(12, 1, 4, 4), kYellow},
                    {QRect(3, 7, 13, 8), kLime},
                    {QRect(3, 5, 6, 5), kFuchsia},
                    {QRect(3, 11, 13, 4), kGreen},
                    {QRect(11, 10, 5, 5), kBlue}},
        .grid = QPoint(4, 2),
        .square = 3,
        .step = 4,
        .front = QRect(0, 7, 8, 9),
        .frontTitle = 1,
        .swatches = QPoint(1, 9),
        .swatch = 2,
        .swatchStep = 2,
        .swatchInks = {kAqua, kAqua, kYellow, kFuchsia, kLime, kBlue, kGreen, kGreen, kBlue},
    };
}

void Fill(QImage& image, const QRect& rect, int ink) {
    const QRect clipped = rect & image.rect();
    for (int y = clipped.top(); y <= clipped.bottom(); ++y) {
        uchar* row = image.scanLine(y);
        for (int x = clipped.left(); x <= clipped.right(); ++x) row[x] = static_cast<uchar>(ink);
    }
}

// The one-pixel border just inside rect.
void Frame(QImage& image, const QRect& rect, int ink) {
    Fill(image, QRect(rect.left(), rect.top(), rect.width(), 1), ink);
    Fill(image, QRect(rect.left(), rect.bottom(), rect.width(), 1), ink);
    Fill(image, QRect(rect.left(), rect.top(), 1, rect.height()), ink);
    Fill(image, QRect(rect.right(), rect.top(), 1, rect.height()), ink);
}

// A window: navy title bar and silver client area, framed or not.
void Window(QImage& image, const QRect& rect, int titleRows, Edge edge) {
    Fill(image, rect, kSilver);
    QRect inner = rect;
    if (edge == Edge::kFramed) {
        Frame(image, rect, kBlack);
        inner.adjust(1, 1, -1, -1);
    }
    Fill(image, QRect(inner.left(), inner.top(), inner.width(), titleRows), kNavy);
}

QImage Draw(const IconLayout& layout) {
    QImage image(layout.size, layout.size, QImage::Format_Indexed8);
    QList<QRgb> table(kIconPalette.begin(), kIconPalette.end());
    table.append(qRgba(0, 0, 0, 0));
    image.setColorTable(table);
    image.fill(kIconTransparent);

    Window(image, layout.back, layout.backTitle, layout.backEdge);
    for (const Area& area : layout.picture) Fill(image, area.rect, area.ink);
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            const QPoint corner = layout.grid + QPoint(col, row) * layout.step;
            Frame(image, QRect(corner, QSize(layout.square, layout.square)), kBlack);
        }
    }
    const int middle = layout.step + layout.square / 2;
    Fill(image, QRect(layout.grid + QPoint(middle, middle), QSize(1, 1)), kRed);

    Window(image, layout.front, layout.frontTitle, Edge::kFramed);
    for (int i = 0; i < 9; ++i) {
        const QPoint corner = layout.swatches + QPoint(i % 3, i / 3) * layout.swatchStep;
        Fill(image, QRect(corner, QSize(layout.swatch, layout.swatch)), layout.swatchInks[i]);
    }
    return image;
}

}  // namespace

QImage DrawIcon(int size) {
    switch (size) {
        case 16:
            return Draw(Layout16());
        case 32:
            return Draw(Layout32());
        default:
            return {};
    }
}

QIcon KemroIcon() {
    QIcon icon;
    for (int size : {16, 32}) icon.addPixmap(QPixmap::fromImage(DrawIcon(size)));
    return icon;
}

}  // namespace kemro
