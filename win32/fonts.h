// The window's fonts: the Japanese desktop's Gothic pair at fixed character heights in
// pixels (the layout is at 96 dots per inch and is not scaled).
//
// Windows names a font by its Japanese face name on a Japanese system locale and by its
// English one elsewhere; where neither is installed (Wine, or Windows without the
// Japanese fonts) a Japanese font of the same height stands in. Each candidate is asked
// for and kept only if GDI gives that face (GetTextFace), since GDI otherwise quietly
// hands out some other font.
#pragma once

#include <windows.h>

#include <string>

namespace kemro::win32 {

enum class Face { kGothic, kPGothic };  // "ＭＳ ゴシック" (fixed pitch), "ＭＳ Ｐゴシック"

struct Font {
    HFONT handle = nullptr;
    std::wstring face;  // the face GDI gave
};

// A regular font of the face with the given character height in pixels; the caller
// deletes it (DeleteObject). Never null: the last resort is whatever GDI gives for a
// Japanese font of that pitch.
Font MakeFont(Face face, int pixelHeight);

}  // namespace kemro::win32
