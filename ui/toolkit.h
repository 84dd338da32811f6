// How the window meets the toolkit: its pixels and the window's fixed fonts.
//
// The layout is in pixels at 96 dots per inch. Where Qt can be kept from scaling (X11),
// one layout pixel is one device pixel and the capture is shown one screen pixel to one
// image pixel. Where the desktop scales the window itself (Wayland at scale 2), the layout
// and the capture scale with it: each captured pixel then shows as a block of whole device
// pixels (2 × 2 at scale 2; see ui/image_view.h). Qt scales by the screen's dots per inch
// unless told otherwise before the application object exists, so PrepareToolkit() must
// run first.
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
