// How the window meets the toolkit: device pixels and the window's fixed fonts.
//
// The layout is in device pixels at 96 dots per inch and the capture is shown one screen
// pixel to one image pixel, whatever scale factor the desktop asks for. Qt scales both
// unless told otherwise before the application object exists, so PrepareToolkit()
// must run first.
#pragma once

#include <QFont>
#include <QString>

namespace kemro {

// Before QApplication: no high-DPI scaling, fonts at 96 dpi.
void PrepareToolkit();

// After QApplication: map the window's Japanese font families (the MS Gothic pair
// below) to the IPA fonts that Debian packages, and make the application's default font
// one of them, so that no other font is loaded.
void InstallFontSubstitutions();

inline const QString kGothic = QStringLiteral("ＭＳ ゴシック");     // fixed pitch
inline const QString kPGothic = QStringLiteral("ＭＳ Ｐゴシック");  // proportional

// A regular font of the family with the given character height in pixels.
QFont DesignFont(const QString& family, int pixelHeight);

}  // namespace kemro
