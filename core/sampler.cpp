/*
 * Changes the sampler state and derives the caption and preview box from it. Track and Nudge both
 * end in ClampCenter, so a moved centre is bounded before they return. Initialise and StoreBox
 * store extents as given, without a range check.
 */
#include "core/sampler.h"

namespace kemro {

void Initialise(SamplerState& s, int x1, int x2, int y1, int y2) {
    for (int i = 0; i < kPanelCount; ++i) {
        s.BoxX1[i] = x1;
        s.BoxX2[i] = x2;
        s.BoxY1[i] = y1;
        s.BoxY2[i] = y2;
    }
    s.PointX = kPointX;
    s.PointY = kPointY;
    s.CenterX = kHalfWidth;
    s.CenterY = kHalfHeight;
    s.Dragging = false;
}

void ClampCenter(SamplerState& s, ScreenSize screen) {
    if (s.CenterX < kHalfWidth) s.CenterX = kHalfWidth;
    if (s.CenterY < kHalfHeight) s.CenterY = kHalfHeight;
    // A width of 1920 allows centres 160..1760, the last copying columns 1600..1919. At width 300
    // this line ends with 140, below the lower bound.
    if (screen.width - kHalfWidth < s.CenterX) s.CenterX = screen.width - kHalfWidth;
    if (screen.height - kHalfHeight < s.CenterY) s.CenterY = screen.height - kHalfHeight;
}

void Track(SamplerState& s, int cursorX, int cursorY, ScreenSize screen) {
    s.CenterX = cursorX;
    s.CenterY = cursorY;
    ClampCenter(s, screen);
}

void Nudge(SamplerState& s, int dx, int dy, ScreenSize screen) {
    s.CenterX += dx;
    s.CenterY += dy;
    ClampCenter(s, screen);
}

void StoreBox(SamplerState& s, int panel, int x1, int x2, int y1, int y2) {
    if (!IsPanel(panel)) return;
    s.BoxX1[panel] = x1;
    s.BoxX2[panel] = x2;
    s.BoxY1[panel] = y1;
    s.BoxY2[panel] = y2;
}

std::string CaptionFor(int panel) {
    std::string caption(kCaptionPrefix);
    if (IsPanel(panel)) caption += PanelNames[panel];
    caption += kCaptionSuffix;
    return caption;
}

Rect PreviewRect(const SamplerState& s, int panel) {
    if (!IsPanel(panel)) return {kPreviewCentre, kPreviewCentre, kPreviewCentre, kPreviewCentre};
    // The added 1 makes the far edges exclusive: extents of 10 give 11..32, which is 21 pixels,
    // and extents of 20 give 1..42.
    return {kPreviewCentre - s.BoxX1[panel], kPreviewCentre - s.BoxY1[panel],
            kPreviewCentre + 1 + s.BoxX2[panel], kPreviewCentre + 1 + s.BoxY2[panel]};
}

}  // namespace kemro
