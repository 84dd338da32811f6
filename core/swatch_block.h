// The swatches' block painted without the toolkit, from a template the window takes from
// the toolkit's own painting once: each pixel is either fixed (a frame's light or dark
// line, whatever the colours) or owned by one panel, whose colour it shows darkened by
// the caption's black ink over it. A pixel `keep` of 255 is the colour itself, 0 black;
// between, each channel v becomes Darken(v, keep), which is how the toolkit's raster
// engine blends opaque black ink of coverage 255 - keep (the window checks this against
// the toolkit's own pixels before it relies on it).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/capture.h"

namespace kemro {

inline constexpr int kSwatchCount = 9;

// The raster engine's byte multiplication of v by keep / 255, for v and keep in 0..255:
// (t + t / 256 + 128) / 256 for t = v × keep. It is v × keep / 255 rounded to the
// nearest, but for 24 of the 65536 pairs, where it is one less; 255 keeps v, and 0 is 0.
constexpr std::uint32_t Darken(std::uint32_t v, std::uint32_t keep) {
    const std::uint32_t t = v * keep;
    return (t + (t >> 8) + 0x80u) >> 8;
}

class SwatchBlock {
public:
    SwatchBlock(int width, int height);

    int Width() const { return m_width; }
    int Height() const { return m_height; }

    void SetFixed(int x, int y, std::uint32_t word);
    void SetOwned(int x, int y, int panel, std::uint8_t keep);

    // The block for the panels' colours (0x00BBGGRR), as words 0xFFRRGGBB, rows `stride`
    // words apart.
    void Paint(const std::array<Color, kSwatchCount>& colours, std::uint32_t* out,
               int stride) const;
    // The same over a block Paint() painted at `out` with the same stride, and nothing
    // changed since but the panels' pixels: only those are painted, the fixed words stay.
    void PaintOwned(const std::array<Color, kSwatchCount>& colours, std::uint32_t* out,
                    int stride) const;

private:
    struct Pixel {
        std::int8_t panel = -1;  // -1: fixed, its word in m_fixed
        std::uint8_t keep = 255;
    };
    // A row's pixels in runs: a panel's colour as it is (most of the block), fixed words,
    // or one panel's inked pixels. Made again on the first Paint() after a Set…().
    struct Run {
        int x = 0, y = 0;
        int start = 0;  // index of the first pixel, row by row
        int length = 0;
        std::int8_t panel = -1;  // -1: fixed words
        bool inked = false;
    };
    void MakeRuns() const;
    void AddOwnedRun(const Run& run) const;
    void PaintRuns(const std::vector<Run>& runs, const std::array<Color, kSwatchCount>& colours,
                   std::uint32_t* out, int stride) const;

    int m_width;
    int m_height;
    std::vector<Pixel> m_pixels;
    std::vector<std::uint32_t> m_fixed;  // the fixed words, in place; 0 elsewhere
    mutable std::vector<Run> m_fixedRuns;
    mutable std::vector<Run> m_ownedRuns;
    mutable bool m_runsStale = true;
};

}  // namespace kemro
