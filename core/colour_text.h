// The averages as text for the clipboard.
//
// A colour is "#RRGGBB": red, green and blue in upper-case hexadecimal, two digits each,
// the numbers the readouts show. The channels are SampleBoxes' averages, 0..255; a
// number outside that range is clamped to it, so the text is always seven characters.
#pragma once

#include <string>

#include "core/averaging.h"

namespace kemro {

// "#RRGGBB" for one panel's average.
std::string ColourText(const PanelResult& average);

// All nine panels in panel order, one line each, "N #RRGGBB" with N the panel 0..8;
// every line ends in "\n".
std::string AllColoursText(const PanelResults& results);

}  // namespace kemro
