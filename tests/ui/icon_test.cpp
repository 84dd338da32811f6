// The drawn icon: its sizes, its palette, and the parts of the design a user recognises it
// by (the nine outlines in a 3 × 3 grid and the red dot in the centre one), found by
// looking at the pixels rather than at the drawing code's coordinates.
#include "ui/icon.h"

#include <gtest/gtest.h>

#include "data/ico_file.h"

#include <QBuffer>
#include <QByteArray>
#include <QGuiApplication>
#include <QImageReader>
#include <QPoint>
#include <algorithm>
#include <set>
#include <utility>
#include <vector>

namespace kemro {
namespace {

constexpr QRgb kOpaqueBlack = 0xFF000000;
constexpr QRgb kOpaqueRed = 0xFFFF0000;

bool IsBlack(const QImage& image, int x, int y) {
    return image.valid(x, y) && image.pixel(x, y) == kOpaqueBlack;
}

// Whether the square of the given side at (x, y) has a black border and an interior that
// is not all black: an outline, not a filled block or a piece of a thicker line.
bool IsOutline(const QImage& image, int x, int y, int side) {
    for (int i = 0; i < side; ++i) {
        if (!IsBlack(image, x + i, y) || !IsBlack(image, x + i, y + side - 1) ||
            !IsBlack(image, x, y + i) || !IsBlack(image, x + side - 1, y + i))
            return false;
    }
    for (int dy = 1; dy < side - 1; ++dy)
        for (int dx = 1; dx < side - 1; ++dx)
            if (!IsBlack(image, x + dx, y + dy)) return true;
    return false;
}

std::vector<QPoint> RedPixels(const QImage& image) {
    std::vector<QPoint> red;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == kOpaqueRed) red.emplace_back(x, y);
    return red;
}

// The side of the outline centred on p, or 0 when there is none.
int OutlineSideAround(const QImage& image, QPoint p) {
    for (int d = 1; d < image.width() / 2; ++d)
        if (IsOutline(image, p.x() - d, p.y() - d, 2 * d + 1)) return 2 * d + 1;
    return 0;
}

TEST(DrawIconTest, DrawsOnlyTheTwoDesignedSizes) {
    for (int size : {16, 32}) {
        SCOPED_TRACE(size);
        const QImage icon = DrawIcon(size);
        EXPECT_EQ(icon.size(), QSize(size, size));
    }
    for (int size : {0, -16, 15, 24, 48, 64}) {
        SCOPED_TRACE(size);
        EXPECT_TRUE(DrawIcon(size).isNull());
    }
}

TEST(DrawIconTest, UsesOnlyTheSixteenColoursAndTransparency) {
    const std::set<QRgb> palette(kIconPalette.begin(), kIconPalette.end());
    for (int size : {16, 32}) {
        SCOPED_TRACE(size);
        const QImage icon = DrawIcon(size);
        int transparent = 0;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                const QRgb c = icon.pixel(x, y);
                if (qAlpha(c) == 0) {
                    ++transparent;
                    continue;
                }
                EXPECT_EQ(qAlpha(c), 255) << "at " << x << ", " << y;
                EXPECT_TRUE(palette.contains(c)) << std::hex << c << " at " << x << ", " << y;
            }
        }
        // Around the two windows the desktop shows through.
        EXPECT_GT(transparent, 0);
        EXPECT_EQ(qAlpha(icon.pixel(size - 1, size - 1)), 0);
    }
}

TEST(DrawIconTest, RedDotSitsAloneInTheCentreOutline) {
    for (int size : {16, 32}) {
        SCOPED_TRACE(size);
        const QImage icon = DrawIcon(size);
        const std::vector<QPoint> red = RedPixels(icon);
        ASSERT_EQ(red.size(), 1u);
        EXPECT_EQ(OutlineSideAround(icon, red[0]), size == 32 ? 5 : 3);
    }
}

// Every outline of the centre one's size, as top-left corners.
std::vector<QPoint> Outlines(const QImage& image, int side) {
    std::vector<QPoint> found;
    for (int y = 0; y + side <= image.height(); ++y)
        for (int x = 0; x + side <= image.width(); ++x)
            if (IsOutline(image, x, y, side)) found.emplace_back(x, y);
    return found;
}

TEST(DrawIconTest, NineOutlinesFormAThreeByThreeGridAroundTheDot) {
    const QImage icon = DrawIcon(32);
    const QPoint dot = RedPixels(icon).at(0);
    const int side = OutlineSideAround(icon, dot);
    ASSERT_GT(side, 0);
    const QPoint centre = dot - QPoint(side / 2, side / 2);

    const std::vector<QPoint> found = Outlines(icon, side);
    ASSERT_EQ(found.size(), 9u);
    // The grid's step is the distance to the nearest outline right of the centre one.
    const auto right = std::find_if(found.begin(), found.end(), [&](QPoint p) {
        return p.y() == centre.y() && p.x() > centre.x();
    });
    ASSERT_NE(right, found.end());
    const int step = right->x() - centre.x();
    EXPECT_GT(step, side);  // outlines do not touch
    for (int row = -1; row <= 1; ++row) {
        for (int col = -1; col <= 1; ++col) {
            const QPoint expected = centre + QPoint(col, row) * step;
            EXPECT_NE(std::find(found.begin(), found.end(), expected), found.end())
                << "no outline at " << expected.x() << ", " << expected.y();
        }
    }
}

TEST(DrawIconTest, SixteenPixelIconKeepsTheTopRowAndCentreOutlines) {
    // At 16 pixels the small window in front hides part of the grid's left column.
    const QImage icon = DrawIcon(16);
    const QPoint dot = RedPixels(icon).at(0);
    const int side = OutlineSideAround(icon, dot);
    ASSERT_EQ(side, 3);
    const QPoint centre = dot - QPoint(1, 1);
    const int step = side + 1;
    for (QPoint offset : {QPoint(-1, -1), QPoint(0, -1), QPoint(1, -1), QPoint(0, 0), QPoint(1, 0),
                          QPoint(0, 1), QPoint(1, 1)}) {
        const QPoint corner = centre + offset * step;
        EXPECT_TRUE(IsOutline(icon, corner.x(), corner.y(), side))
            << "no outline at " << corner.x() << ", " << corner.y();
    }
}

TEST(KemroIconTest, HoldsBothDrawnSizes) {
    static int argc = 1;
    static char name[] = "icon_test";
    static char* argv[] = {name, nullptr};
    const QGuiApplication app(argc, argv);

    const QIcon icon = KemroIcon();
    const QList<QSize> sizes = icon.availableSizes();
    EXPECT_TRUE(sizes.contains(QSize(16, 16)));
    EXPECT_TRUE(sizes.contains(QSize(32, 32)));
    EXPECT_EQ(icon.pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32),
              DrawIcon(32).convertToFormat(QImage::Format_ARGB32));
}

// The Windows build's .ico, read back by Qt's own ICO reader: both sizes, each pixel the
// drawn icon's, transparent where it is.
TEST(IcoFileTest, ReadsBackAsTheDrawnIcon) {
    std::vector<IconArt> art;
    for (const int size : {32, 16}) art.push_back(*DrawIconArt(size));
    const std::vector<std::uint8_t> bytes = IcoFile(art);
    QByteArray data(reinterpret_cast<const char*>(bytes.data()),
                    static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    QImageReader reader(&buffer, "ico");
    ASSERT_TRUE(reader.canRead()) << reader.errorString().toStdString();
    ASSERT_EQ(reader.imageCount(), 2);
    for (const auto& [index, size] : {std::pair{0, 32}, std::pair{1, 16}}) {
        SCOPED_TRACE(size);
        ASSERT_TRUE(reader.jumpToImage(index));
        const QImage read = reader.read().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(read.size(), QSize(size, size)) << reader.errorString().toStdString();
        const QImage drawn = DrawIcon(size).convertToFormat(QImage::Format_ARGB32);
        int differing = 0;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                const QRgb want = drawn.pixel(x, y), got = read.pixel(x, y);
                const bool same = qAlpha(want) == 0 ? qAlpha(got) == 0 : got == want;
                if (!same && ++differing <= 3) {
                    ADD_FAILURE() << "at " << x << ", " << y << ": " << std::hex << got << ", not "
                                  << want;
                }
            }
        }
        EXPECT_EQ(differing, 0);
    }
}

}  // namespace
}  // namespace kemro
