// The sampler state: where on the screen the capture is taken, whether it follows the
// mouse, and the nine panels with their sample points and box extents.
//
// Coordinates are pixels with y growing downward:
//  - screen coordinates (the capture centre, the cursor) start at the top-left of the
//    primary monitor;
//  - capture coordinates (sample points, boxes) run 0..319 × 0..239;
//  - preview coordinates run 0..41 × 0..41 on the box preview.
// Screen pixel (CenterX, CenterY) is capture pixel (160, 120).
//
// A panel's box covers columns PointX - BoxX1 .. PointX + BoxX2 and rows
// PointY - BoxY1 .. PointY + BoxY2, both ends included.
//
// Functions taking a panel index accept any int: an index outside 0..8 is answered
// without touching the panel table (see each function).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kemro {

inline constexpr int kCaptureWidth = 320;
inline constexpr int kCaptureHeight = 240;
inline constexpr int kHalfWidth = 160;
inline constexpr int kHalfHeight = 120;
inline constexpr int kPanelCount = 9;
inline constexpr int kExtentMin = 0;
inline constexpr int kExtentMax = 20;
inline constexpr int kInitialExtent = 10;
inline constexpr int kPreviewSize = 42;
inline constexpr int kPreviewCentre = 21;
inline constexpr int kInitialPanel = 4;

// Sample points in reading order of the 3 × 3 grid: the left column lies 20 pixels from
// column 0, the right column 19 from column 319 (so BoxX2 = 20 reaches column 320, one
// pixel outside the capture); likewise 20 from row 0 and 19 from row 239.
inline constexpr std::array<int, kPanelCount> kPointX = {20, 160, 300, 20, 160, 300, 20, 160, 300};
inline constexpr std::array<int, kPanelCount> kPointY = {20, 20, 20, 120, 120, 120, 220, 220, 220};

// UTF-8.
inline constexpr std::array<std::string_view, kPanelCount> PanelNames = {
    "左上", "上", "右上", "左", "真中", "右", "左下", "下", "右下"};
inline constexpr std::string_view kCaptionPrefix = "せっかくだから俺は";
inline constexpr std::string_view kCaptionSuffix = "のパネルを選ぶぜぃ！   [Ver 0.13]";

constexpr bool IsPanel(int panel) {
    return panel >= 0 && panel < kPanelCount;
}

struct SamplerState {
    std::int32_t CenterX = kHalfWidth;
    std::int32_t CenterY = kHalfHeight;
    bool Dragging = false;
    std::array<std::int32_t, kPanelCount> PointX = kPointX;
    std::array<std::int32_t, kPanelCount> PointY = kPointY;
    std::array<std::int32_t, kPanelCount> BoxX1{};
    std::array<std::int32_t, kPanelCount> BoxX2{};
    std::array<std::int32_t, kPanelCount> BoxY1{};
    std::array<std::int32_t, kPanelCount> BoxY2{};
};

struct Point {
    int x = 0;
    int y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct ScreenSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const ScreenSize&, const ScreenSize&) = default;
};

// Half-open rectangle: covers left..right-1 × top..bottom-1.
struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

// Every box gets the same extents; sample points from the table; centre (160, 120);
// tracking off. The clamp is not applied.
void Initialise(SamplerState& s, int x1, int x2, int y1, int y2);

// Keeps the 320 × 240 capture on the screen: the lower bounds first, then the upper
// bounds, so on a screen smaller than the capture the upper bound wins.
void ClampCenter(SamplerState& s, ScreenSize screen);

// Moves the centre to the cursor, then clamps.
void Track(SamplerState& s, int cursorX, int cursorY, ScreenSize screen);

// Adds (dx, dy) to the centre, then clamps.
void Nudge(SamplerState& s, int dx, int dy, ScreenSize screen);

// Stores the extents of one panel; an index outside 0..8 stores nothing.
void StoreBox(SamplerState& s, int panel, int x1, int x2, int y1, int y2);

// The window caption naming the panel. An index outside 0..8 has no name: the caption
// then carries the plain prefix and suffix.
std::string CaptionFor(int panel);

// The panel's box laid around the preview centre (21, 21), right and bottom exclusive.
// An index outside 0..8 gives the empty rectangle at the centre.
Rect PreviewRect(const SamplerState& s, int panel);

}  // namespace kemro
