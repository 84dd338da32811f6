/*
 * Takes one colour sample by repeating clamp, copy and check until the centre is the same before
 * and after the copy. Each pass builds a new SamplerState from the request, so it clamps the
 * centre as asked for, not the last pass's result. The loop has no limit on passes: it ends with a
 * settled copy or an error.
 */
#include "app/sample.h"

#include "core/averaging.h"
#include "core/capture.h"

namespace kemro {
namespace {

SamplerState StateFor(const SampleRequest& request, ScreenSize screen) {
    SamplerState state;
    const Extents& e = request.extents;
    Initialise(state, e.left, e.right, e.up, e.down);
    Track(state, request.centre.x, request.centre.y, screen);
    return state;
}

}  // namespace

SampleOutcome SampleOnce(Desktop& desktop, const SampleRequest& request,
                         const std::function<void()>& wait) {
    // Declared outside the loop because kUnchanged averages what it already holds.
    Capture capture;
    for (;;) {
        SamplerState state = StateFor(request, desktop.ReadScreenSize());
        const Point centre{state.CenterX, state.CenterY};
        const CopyResult copy =
            desktop.CopyRect(centre.x - kHalfWidth, centre.y - kHalfHeight, capture);
        switch (copy.status) {
            case CopyStatus::kOk:
            case CopyStatus::kUnchanged: {
                // A picture can bring the screen's size with it: clamped to that, the centre
                // may lie elsewhere, and then that is the rectangle to copy.
                const SamplerState now = StateFor(request, desktop.ReadScreenSize());
                // Goes round without wait(), as a picture is already in.
                if (now.CenterX != centre.x || now.CenterY != centre.y) continue;
                return {AllColoursText(SampleBoxes(capture, state), request.form), {}, centre};
            }
            case CopyStatus::kPending:
            case CopyStatus::kNotReady:
                wait();
                continue;
            case CopyStatus::kFailed:
                return {{}, "kemro: screen copy failed: " + copy.why, centre};
            case CopyStatus::kRefused:
            case CopyStatus::kDisplayLost:
                return {{}, "kemro: " + copy.why, centre};
        }
    }
}

}  // namespace kemro
