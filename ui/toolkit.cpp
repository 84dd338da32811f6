#include "ui/toolkit.h"

#include <QGuiApplication>
#include <QtGlobal>

namespace kemro {

void PrepareToolkit() {
    // Measured with Qt 6.4: turning off high-DPI scaling alone still scales point-sized
    // fonts by Xft.dpi; fonts in pixels and a font DPI of 96 keep a ratio of 1.
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    qputenv("QT_FONT_DPI", "96");
    qunsetenv("QT_SCALE_FACTOR");
    qunsetenv("QT_SCREEN_SCALE_FACTORS");
    qunsetenv("QT_AUTO_SCREEN_SCALE_FACTOR");
}

void InstallFontSubstitutions() {
    QFont::insertSubstitution(kGothic, QStringLiteral("IPAGothic"));
    QFont::insertSubstitution(kPGothic, QStringLiteral("IPAPGothic"));
    // Every control sets a design font, but Qt loads the application's default font all
    // the same (for the style's metrics and the first layouts): fontconfig's sans-serif,
    // a font the window never draws with. Made a design font, it is one already loaded.
    QGuiApplication::setFont(DesignFont(kPGothic, 12));
}

QFont DesignFont(const QString& family, int pixelHeight) {
    QFont font(family);
    font.setPixelSize(pixelHeight);
    font.setStyleHint(family == kGothic ? QFont::Monospace : QFont::SansSerif);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    return font;
}

}  // namespace kemro
