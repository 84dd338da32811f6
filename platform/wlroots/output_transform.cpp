#include "platform/wlroots/output_transform.h"

namespace kemro {
namespace {

// The inverse: a quarter turn one way undoes one the other way; a flip (with or without
// a turn) undoes itself.
OutputTransform Inverse(OutputTransform t) {
    switch (t) {
        case OutputTransform::k90:
            return OutputTransform::k270;
        case OutputTransform::k270:
            return OutputTransform::k90;
        default:
            return t;
    }
}

// wlroots' wlr_box_transform: `r` in a space width × height, turned by `t` into a space
// that is height × width for the turned transforms.
Rect Apply(const Rect& r, OutputTransform t, ScreenSize space) {
    const int x = r.left, y = r.top;
    const int w = r.right - r.left, h = r.bottom - r.top;
    const int width = space.width, height = space.height;
    int nx = x, ny = y;
    switch (t) {
        case OutputTransform::kNormal:
            break;
        case OutputTransform::k90:
            nx = height - y - h;
            ny = x;
            break;
        case OutputTransform::k180:
            nx = width - x - w;
            ny = height - y - h;
            break;
        case OutputTransform::k270:
            nx = y;
            ny = width - x - w;
            break;
        case OutputTransform::kFlipped:
            nx = width - x - w;
            break;
        case OutputTransform::kFlipped90:
            nx = y;
            ny = x;
            break;
        case OutputTransform::kFlipped180:
            ny = height - y - h;
            break;
        case OutputTransform::kFlipped270:
            nx = height - y - h;
            ny = width - x - w;
            break;
    }
    const int nw = Turned(t) ? h : w;
    const int nh = Turned(t) ? w : h;
    return {nx, ny, nx + nw, ny + nh};
}

}  // namespace

OutputTransform TransformFromWire(int value) {
    return value >= 0 && value <= 7 ? static_cast<OutputTransform>(value)
                                    : OutputTransform::kNormal;
}

Rect ScreenToBuffer(const Rect& screen, OutputTransform t, ScreenSize upright) {
    return Apply(screen, Inverse(t), upright);
}

Rect BufferToScreen(const Rect& buffer, OutputTransform t, ScreenSize upright) {
    return Apply(buffer, t, Swapped(upright, Turned(t)));
}

Point ScreenPixelInBuffer(Point p, OutputTransform t, ScreenSize upright) {
    const Rect r = ScreenToBuffer({p.x, p.y, p.x + 1, p.y + 1}, t, upright);
    return {r.left, r.top};
}

}  // namespace kemro
