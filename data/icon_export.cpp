// Writes the drawn icon as a PNG for the hicolor theme: kemro_icon_export SIZE FILE.
// Runs at build time without a display: painting a QImage needs no QGuiApplication.
#include <QImage>
#include <QString>
#include <cstdio>

#include "ui/icon.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SIZE FILE.png\n", argv[0]);
        return 2;
    }
    const int size = QString::fromLocal8Bit(argv[1]).toInt();
    const QImage icon = kemro::DrawIcon(size);
    if (icon.isNull()) {
        std::fprintf(stderr, "%s: no icon is drawn at size %s\n", argv[0], argv[1]);
        return 2;
    }
    if (!icon.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[2]);
        return 1;
    }
    return 0;
}
