// Box averaging: the nine panels' average colours over a fresh capture, their outlines
// drawn onto it, and the texts and colours the window shows for them.
//
// A read outside the capture returns the invalid colour 0xFFFFFFFF, which adds 255 to
// each channel: a right-column box with BoxX2 = 20 reads column 320 and is pulled toward
// white. Outlines are drawn panel by panel, so panel i's outline is on the capture when
// panel i + 1 is read (with extents up to 49 boxes never touch, so this only matters for
// the exactness of odd inputs).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/canvas.h"
#include "core/sampler.h"

namespace kemro {

class CaptureSurface {
public:
    virtual ~CaptureSurface() = default;
    // The colour at (x, y) for 0 <= x < 320, 0 <= y < 240; 0xFFFFFFFF elsewhere.
    virtual Color ReadPixel(int x, int y) const = 0;
    // A solid black one-pixel path through the points (see canvas.h for the rule).
    virtual void DrawOutline(std::span<const Point> points) = 0;
};

// The 320 × 240 capture the screen copy fills: words 0xFFRRGGBB, rows 320 words apart,
// laid out for QImage::Format_RGB32.
class Capture final : public CaptureSurface {
public:
    static constexpr int kStride = kCaptureWidth;

    Capture() { m_words.fill(ToWord(kBlack)); }

    Color ReadPixel(int x, int y) const override {
        if (x < 0 || x >= kCaptureWidth || y < 0 || y >= kCaptureHeight) return kInvalidColor;
        return FromWord(Row(y)[x]);
    }
    void DrawOutline(std::span<const Point> points) override { View().Polyline(points, kBlack); }

    std::uint32_t* Words() { return m_words.data(); }
    const std::uint32_t* Words() const { return m_words.data(); }
    std::uint32_t* Row(int y) { return m_words.data() + static_cast<std::size_t>(y) * kStride; }
    const std::uint32_t* Row(int y) const {
        return m_words.data() + static_cast<std::size_t>(y) * kStride;
    }
    PixelView View() { return PixelView(m_words.data(), kCaptureWidth, kCaptureHeight, kStride); }

private:
    alignas(64) std::array<std::uint32_t, kCaptureWidth * kCaptureHeight> m_words;
};

struct PanelResult {
    int R = 0;
    int G = 0;
    int B = 0;
    friend bool operator==(const PanelResult&, const PanelResult&) = default;
};
using PanelResults = std::array<PanelResult, kPanelCount>;

// The closed path along panel i's border pixels, clockwise from the top-left corner.
std::array<Point, 5> BoxOutline(const SamplerState& s, int panel);

// Averages every box (truncating division) and outlines it, panel 0 first. A box whose
// width or height is zero or negative (only while an editor holds a typed negative
// extent) holds no pixels and reports 0, 0, 0: black, rather than a division by zero.
// The surface overload reads pixel by pixel through ReadPixel; the Capture overload reads
// the buffer a row at a time and gives the same results.
PanelResults SampleBoxes(CaptureSurface& surface, const SamplerState& s);
PanelResults SampleBoxes(Capture& capture, const SamplerState& s);

inline constexpr std::string_view kRedPrefix = "赤 ";
inline constexpr std::string_view kGreenPrefix = "緑 ";
inline constexpr std::string_view kBluePrefix = "青 ";

// prefix followed by v in upper-case hexadecimal, at least two digits.
std::string ReadoutText(std::string_view prefix, int v);

constexpr Color SwatchColor(int r, int g, int b) {
    return static_cast<Color>(r) + static_cast<Color>(g) * 256u + static_cast<Color>(b) * 65536u;
}

}  // namespace kemro
