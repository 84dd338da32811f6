// The drawn icon (core/icon_art.h) as a Windows .ico file: both sizes, 16 colours, 4 bits a
// pixel with a 1-bit transparency mask, the form every Windows version shows.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/icon_art.h"

namespace kemro {

// The .ico file's bytes, one image for each art given, in that order.
std::vector<std::uint8_t> IcoFile(std::span<const IconArt> images);

}  // namespace kemro
