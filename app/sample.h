// kemro --sample: one copy of the screen, the nine boxes averaged as the window averages
// them, and the nine lines Ctrl+Shift+C would copy.
//
// The centre is clamped as a drag clamps it, to the primary screen's size as the desktop
// knows it. The portal knows that size only once its first picture is in, so a centre the
// first picture shows clamped otherwise is copied again with the size it brought.
#pragma once

#include <functional>
#include <string>

#include "app/command_line.h"
#include "core/colour_text.h"
#include "core/sampler.h"
#include "platform/desktop.h"

namespace kemro {

struct SampleRequest {
    Point centre;  // screen coordinates, before the clamp
    Extents extents;
    ColourForm form = ColourForm::kHex;
};

struct SampleOutcome {
    std::string lines;  // the nine lines, each ending in "\n"; empty when it failed
    std::string error;  // one line, "kemro: ...", when it failed
    Point centre;       // the centre the copy was taken around, after the clamp
};

// Copies and averages once. While the desktop has no picture yet (kNotReady) it calls
// wait, which should let the desktop's answers arrive, and asks again; a copy that fails,
// is refused or finds the display gone is the outcome's error.
SampleOutcome SampleOnce(Desktop& desktop, const SampleRequest& request,
                         const std::function<void()>& wait);

}  // namespace kemro
