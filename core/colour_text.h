// The averages as text for the clipboard and for `kemro --sample`, in one of nine forms.
//
// Every form is made from the 8-bit averages SampleBoxes gives (0..255 a channel; a number
// outside that range is clamped to it first), so the same average gives the same text in
// the readouts, on the clipboard and on standard output. For #3A7FC4:
//
//   hex         #3A7FC4                  (the default; the readouts' digits)
//   hex-lower   #3a7fc4
//   hex-bare    3A7FC4
//   rgb         rgb(58 127 196)          (CSS Color 4's space-separated form)
//   rgb-commas  rgb(58, 127, 196)        (CSS's legacy comma form)
//   hsl         hsl(210 54% 50%)         (degrees and percentages, whole numbers)
//   oklch       oklch(0.585 0.127 251)
//   float       0.227 0.498 0.769        (each channel / 255, three decimals)
//   decimal     58 127 196
//
// Whole numbers and decimals round half up (0.5 becomes 1), as CSS's round() does. A hue
// that rounds to 360 is 0. hsl gives a grey (no chroma) the hue 0; oklch gives it the hue
// "none", CSS's missing component, as CSS Color 4 does for a chroma of 0.000004 or less.
// oklch goes from sRGB through linear light, XYZ (D65) and LMS with the matrices of CSS
// Color 4's sample code: L 0..1 and C with the fewest decimals (the same number for both,
// five at most), then the hue with the fewest (two at most), that parse back to the same
// 8-bit colour, each channel within half a step, never by clipping; no trailing zeros,
// so black is oklch(0 0 none) and white oklch(1 0 none). Five and two always come back.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "core/averaging.h"

namespace kemro {

enum class ColourForm {
    kHex,
    kHexLower,
    kHexBare,
    kRgb,
    kRgbCommas,
    kHsl,
    kOklch,
    kFloat,
    kDecimal
};

// Every form, in the order the swatch menu lists them.
inline constexpr std::array<ColourForm, 9> kColourForms = {
    ColourForm::kHex,   ColourForm::kHexLower,  ColourForm::kHexBare,
    ColourForm::kRgb,   ColourForm::kRgbCommas, ColourForm::kHsl,
    ColourForm::kOklch, ColourForm::kFloat,     ColourForm::kDecimal};

// The name --format takes for a form ("hex", "rgb-commas" ...), and the form of a name;
// nullopt for a name that is none of them (names are lower case, matched exactly).
std::string_view FormName(ColourForm form);
std::optional<ColourForm> FormNamed(std::string_view name);

// One panel's average in the form.
std::string ColourText(const PanelResult& average, ColourForm form = ColourForm::kHex);

// All nine panels in panel order, one line each, "N COLOUR" with N the panel 0..8; every
// line ends in "\n".
std::string AllColoursText(const PanelResults& results, ColourForm form = ColourForm::kHex);

}  // namespace kemro
