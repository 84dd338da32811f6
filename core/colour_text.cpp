/*
 * Formats panel averages as hexadecimal colour lines, with AllColoursText calling ColourText once
 * per panel.
 */
#include "core/colour_text.h"

#include <algorithm>
#include <cstdio>

namespace kemro {

std::string ColourText(const PanelResult& average) {
    const auto channel = [](int v) { return static_cast<unsigned>(std::clamp(v, 0, 255)); };
    // Seven characters and the terminating NUL; without the clamp a larger channel would be cut
    // short here.
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", channel(average.R), channel(average.G),
                  channel(average.B));
    return text;
}

std::string AllColoursText(const PanelResults& results) {
    std::string text;
    for (int i = 0; i < kPanelCount; ++i) {
        text += std::to_string(i) + ' ' + ColourText(results[static_cast<std::size_t>(i)]) + '\n';
    }
    return text;
}

}  // namespace kemro
