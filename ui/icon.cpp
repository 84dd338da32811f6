#include "ui/icon.h"

#include <QPixmap>
#include <initializer_list>

namespace kemro {

QImage DrawIcon(int size) {
    const std::optional<IconArt> art = DrawIconArt(size);
    if (!art) return {};
    QImage image(size, size, QImage::Format_Indexed8);
    QList<QRgb> table(kIconPalette.begin(), kIconPalette.end());
    table.append(qRgba(0, 0, 0, 0));
    image.setColorTable(table);
    for (int y = 0; y < size; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < size; ++x) row[x] = static_cast<uchar>(art->At(x, y));
    }
    return image;
}

QIcon KemroIcon() {
    QIcon icon;
    for (int size : {16, 32}) icon.addPixmap(QPixmap::fromImage(DrawIcon(size)));
    return icon;
}

}  // namespace kemro
