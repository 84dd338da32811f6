// Box averaging: the nine panels' average colours over a fresh capture, their outlines
// drawn onto it, and the texts and colours the window shows for them.
//
// A read outside the capture counts as the invalid colour 0xFFFFFFFF, which adds 255 to
// each channel: a right-column box with BoxX2 = 20 reads column 320 and is pulled toward
// white. Outlines are drawn panel by panel, so panel i's outline is on the capture when
// panel i + 1 is read (with extents up to 49 boxes never touch, so this only matters for
// the exactness of odd inputs).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/capture.h"
#include "core/sampler.h"

namespace kemro {

struct PanelResult {
    int R = 0;
    int G = 0;
    int B = 0;
    friend bool operator==(const PanelResult&, const PanelResult&) = default;
};
using PanelResults = std::array<PanelResult, kPanelCount>;

// Panel i's box in capture coordinates, every edge included: columns left..right, rows
// top..bottom. Wide enough that no extent overflows it. Empty (no pixels) while an editor
// holds a typed negative extent.
struct Box {
    std::int64_t left = 0, top = 0, right = 0, bottom = 0;
    std::int64_t Width() const { return right - left + 1; }
    std::int64_t Height() const { return bottom - top + 1; }
    bool Empty() const { return Width() <= 0 || Height() <= 0; }
};
Box BoxOf(const SamplerState& s, int panel);

// The closed path along panel i's border pixels, clockwise from the top-left corner.
std::array<Point, 5> BoxOutline(const SamplerState& s, int panel);

// The smallest rectangle holding every pixel panel i's outline can draw, whatever its
// extents (a box an editor's negative extent turned inside out included); clipped to the
// capture, so it may be empty.
Rect OutlineBounds(const SamplerState& s, int panel);

// Averages every box (truncating division) and outlines it, panel 0 first. An empty box
// reports 0, 0, 0: black, rather than a division by zero.
PanelResults SampleBoxes(Capture& capture, const SamplerState& s);

// The nine averages SampleBoxes gives, read from the capture as it is, drawing nothing.
// Followed by DrawOutlines it gives what SampleBoxes gives, pixels and averages, wherever
// no box reaches another's outline: for every extent 0..20 (the window's editors' range).
PanelResults AverageBoxes(const Capture& capture, const SamplerState& s);

// The nine outlines SampleBoxes draws, without the averaging: puts them back on a clean
// copy of a capture that was averaged with the same boxes.
void DrawOutlines(Capture& capture, const SamplerState& s);

// What the nine outlines of a state cover on a capture, kept before they are drawn, so
// that they can be taken off again without a clean copy of the whole capture: the border
// pixels of each panel's OutlineBounds, where every pixel an outline draws lies.
class UnderOutlines {
public:
    // Keeps the pixels the outlines of `s` would cover on `capture`.
    void Save(const Capture& capture, const SamplerState& s);
    // Puts them back (on the capture they came from, with the outlines drawn since).
    void Restore(Capture& capture) const;

private:
    template <typename CaptureT, typename Word, typename Move>
    static void EachBorder(const std::array<Rect, kPanelCount>& bounds, CaptureT& capture,
                           Word* kept, Move move);
    std::array<Rect, kPanelCount> m_bounds{};
    std::vector<std::uint32_t> m_words;  // in EachBorder's order; never shrinks
};

inline constexpr std::string_view kRedPrefix = "赤 ";
inline constexpr std::string_view kGreenPrefix = "緑 ";
inline constexpr std::string_view kBluePrefix = "青 ";
// The readouts' prefixes by channel: 0 red (Lred), 1 green (Lgreen), 2 blue (Lblue).
inline constexpr std::array<std::string_view, 3> kReadoutPrefixes = {kRedPrefix, kGreenPrefix,
                                                                     kBluePrefix};

// prefix followed by v in upper-case hexadecimal, at least two digits.
std::string ReadoutText(std::string_view prefix, int v);

constexpr Color SwatchColor(int r, int g, int b) {
    return static_cast<Color>(r) + static_cast<Color>(g) * 256u + static_cast<Color>(b) * 65536u;
}

}  // namespace kemro
