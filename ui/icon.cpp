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

struct Area {
    QRect rect;
    Ink ink;
};

// Everything that differs between the two sizes. Rectangles are QRect(x, y, w, h);
// later areas paint over earlier ones.
struct IconLayout {
    int size;
    QRect back;                 // the larger window, frame included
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
        .back = QRect(4, 0, 28, 25),
        .backTitle = 3,
        .picture = {{QRect(5, 4, 26, 20), kAqua},    // sky
                    {QRect(24, 5, 5, 4), kYellow},   // sun
                    {QRect(5, 12, 26, 12), kLime},   // field
                    {QRect(5, 10, 9, 6), kFuchsia},  // hill on the left
                    {QRect(5, 18, 26, 6), kGreen},   // meadow
                    {QRect(21, 16, 10, 8), kBlue}},  // pond
        .grid = QPoint(12, 5),
        .square = 5,
        .step = 6,
        .front = QRect(0, 18, 12, 14),
        .frontTitle = 2,
        .swatches = QPoint(2, 21),
        .swatch = 2,
        .swatchStep = 3,
        .swatchInks = {kAqua, kAqua, kYellow, kFuchsia, kLime, kBlue, kGreen, kGreen, kBlue},
    };
}

IconLayout Layout16() {
    return {
        .size = 16,
        .back = QRect(2, 0, 14, 14),
        .backTitle = 1,
        .picture = {{QRect(3, 2, 12, 11), kAqua},
                    {QRect(11, 2, 4, 3), kYellow},
                    {QRect(3, 7, 12, 6), kLime},
                    {QRect(3, 6, 4, 4), kFuchsia},
                    {QRect(3, 10, 12, 3), kGreen},
                    {QRect(10, 9, 5, 4), kBlue}},
        .grid = QPoint(4, 2),
        .square = 3,
        .step = 4,
        .front = QRect(0, 8, 8, 8),
        .frontTitle = 1,
        .swatches = QPoint(1, 10),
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

// A window: black frame, navy title bar, silver client area.
void Window(QImage& image, const QRect& frame, int titleRows) {
    Fill(image, frame, kSilver);
    Frame(image, frame, kBlack);
    Fill(image, QRect(frame.left() + 1, frame.top() + 1, frame.width() - 2, titleRows), kNavy);
}

QImage Draw(const IconLayout& layout) {
    QImage image(layout.size, layout.size, QImage::Format_Indexed8);
    QList<QRgb> table(kIconPalette.begin(), kIconPalette.end());
    table.append(qRgba(0, 0, 0, 0));
    image.setColorTable(table);
    image.fill(kIconTransparent);

    Window(image, layout.back, layout.backTitle);
    for (const Area& area : layout.picture) Fill(image, area.rect, area.ink);
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            const QPoint corner = layout.grid + QPoint(col, row) * layout.step;
            Frame(image, QRect(corner, QSize(layout.square, layout.square)), kBlack);
        }
    }
    const int middle = layout.step + layout.square / 2;
    Fill(image, QRect(layout.grid + QPoint(middle, middle), QSize(1, 1)), kRed);

    Window(image, layout.front, layout.frontTitle);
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
