// The desktop seam: the four things the sampler asks of the window system, and nothing
// else. The window reaches the screen and the mouse only through this interface.
//
//  - Screen coordinates start at the top-left of the primary monitor, in device pixels
//    (never the toolkit's logical pixels, which a scale factor shrinks).
//  - LeftButtonDown() is true if the left button is down now, or if it was pressed at
//    any time since the previous call: a short click between two polls is seen once,
//    by the next poll.
//  - CopyRect() fills the whole capture with the 320 × 240 screen rectangle whose
//    top-left is (left, top). Pixels of the rectangle that lie off the screen come back
//    black.
//  - A lost display (the X server went away) is sticky: every later call answers at
//    once with a neutral value, CopyRect() with kDisplayLost, and DisplayLost() is true.
#pragma once

#include <string>

#include "core/averaging.h"
#include "core/canvas.h"
#include "core/sampler.h"

namespace kemro {

enum class CopyStatus {
    kOk,
    kFailed,       // this copy failed; the next one may work
    kDisplayLost,  // the display is gone for good
};

class Desktop {
public:
    virtual ~Desktop() = default;

    virtual ScreenSize PrimaryScreenSize() = 0;
    virtual Point CursorPos() = 0;
    virtual bool LeftButtonDown() = 0;
    virtual CopyStatus CopyRect(int left, int top, Capture& into) = 0;

    virtual bool DisplayLost() const = 0;
    // One line saying what went wrong last (a failed copy, the display lost); empty when
    // nothing has.
    virtual std::string ErrorText() const = 0;
};

}  // namespace kemro
