// Where a readout's pre-rendered faces may be cut so that any left part goes with any
// right part: the readout "赤 5C" is the left part of "赤 55" beside the right part of
// "赤 CC", if no pixel left of the cut depends on the low digit and none right of it on
// the high one. Glyphs drawn with antialiasing may reach into their neighbour's columns;
// then there is no such cut, and the faces cannot be pieced together.
#pragma once

#include <cstdint>
#include <optional>

namespace kemro {

inline constexpr int kDigitValues = 16;
inline constexpr int kFaceValues = kDigitValues * kDigitValues;

// `faces` holds 256 faces of width × height words, stacked one below the other in the
// order of their value (high digit × 16 + low digit), rows `stride` words apart. The
// answer is a column 0..width such that every face equals, left of it, the face whose
// digits are both its high digit and, from it on, the face whose digits are both its low
// digit; the leftmost such column, or none.
std::optional<int> FaceSplit(const std::uint32_t* faces, int width, int height, int stride);

}  // namespace kemro
