// How far the window's copy is from the screen it copies: the captured pixels of Ireal's
// picture that are not what the screen shows there, the outlines drawn over it apart.
#pragma once

#include <QImage>
#include <cstdint>
#include <functional>

#include "core/averaging.h"
#include "core/sampler.h"

namespace kemro::test {

// Whether capture pixel (x, y) lies on one of the outlines the window draws over the copy.
inline bool OnOutline(const SamplerState& s, int x, int y) {
    for (int i = 0; i < kPanelCount; ++i) {
        const Rect r = OutlineBounds(s, i);
        const bool inside = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
        if (inside && (x == r.left || x == r.right - 1 || y == r.top || y == r.bottom - 1))
            return true;
    }
    return false;
}

// The count of such pixels in `copy`, taken around the centre of `s`; `shown` is the
// screen, 0x00RRGGBB at each screen pixel.
inline int WrongInCopy(const QImage& copy, const SamplerState& s,
                       const std::function<std::uint32_t(int, int)>& shown) {
    const int left = s.CenterX - kHalfWidth, top = s.CenterY - kHalfHeight;
    int wrong = 0;
    for (int y = 0; y < kCaptureHeight; ++y) {
        for (int x = 0; x < kCaptureWidth; ++x) {
            if ((copy.pixel(x, y) & 0xFFFFFF) != shown(left + x, top + y) && !OnOutline(s, x, y))
                ++wrong;
        }
    }
    return wrong;
}

}  // namespace kemro::test
