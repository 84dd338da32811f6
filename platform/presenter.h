// The presentation seam: what changes on the window every tick (the outlined copy, the
// nine swatches and the three readouts), shown by the desktop in windows of its own that
// it feeds directly, without the toolkit's repaint. The toolkit's widgets stay where they
// are, underneath, as the accessible objects with the same names and texts; what they
// would paint is what the presenter shows, pixel for pixel.
//
//  - Positions are device pixels from the top-left of the toolkit's window, whose native
//    id (an X window id on X11) is handed over in the layout. The presenter's windows are
//    children of it, so the toolkit's window clips them as it clips its own widgets (the
//    narrow window mode shows only their top-left corner).
//  - Pixels are words 0xFFRRGGBB, as in the capture.
//  - Every Show…() keeps what it was given (or a copy of it) so that the presenter can
//    repaint its windows from its last state whenever the window system asks it to, from
//    HandleEvents().
//  - The presenter never waits for the window system in a Show…(): nothing is repainted
//    by the toolkit, and nothing is synchronised, per tick.
#pragma once

#include <array>
#include <cstdint>

#include "core/canvas.h"
#include "core/sampler.h"

namespace kemro {

struct PresenterLayout {
    std::uint64_t window = 0;      // the toolkit's native window
    Rect copy;                     // the copy of the screen (Ireal)
    Rect swatches;                 // the 3 × 3 block of swatches (Pcolor1 … Pcolor9)
    std::array<Rect, 3> readouts;  // Lred, Lgreen, Lblue
    friend bool operator==(const PresenterLayout&, const PresenterLayout&) = default;
};

// A readout's faces, pre-rendered once: `count` pictures of the readout's size stacked one
// below the other. Each is cut at column `split`: any left part goes with any right part
// (the window checks this for every text when it renders them).
struct ReadoutFaces {
    PixelsView stack;  // width × (height × count)
    int faceHeight = 0;
    int count = 0;
    int split = 0;
};

class Presenter {
public:
    virtual ~Presenter() = default;

    // Creates the windows over the toolkit's window, or moves them there. False when
    // they cannot be shown there (the window is gone, or its pixels are not the
    // capture's): the toolkit then paints everything itself.
    virtual bool Place(const PresenterLayout& layout) = 0;
    // Before the first copy, the copy's place shows this word.
    virtual void SetCopyBackground(std::uint32_t word) = 0;
    // The faces of readout `channel` (0 red, 1 green, 2 blue); copied.
    virtual void SetReadoutFaces(int channel, const ReadoutFaces& faces) = 0;

    // Rows first..last of the copy changed (first > last: none did); `copy` stays valid
    // and is read again, for a repaint, until the next ShowCopy().
    virtual void ShowCopy(PixelsView copy, int first, int last) = 0;
    // The swatches' block as the toolkit would paint it; copied.
    virtual void ShowSwatches(PixelsView block) = 0;
    // Readout `channel` shows the left part of face `left` and the right part of `right`.
    virtual void ShowReadout(int channel, int left, int right) = 0;

    // Sends what the Show…() calls queued; once a tick, after them.
    virtual void Flush() = 0;

    // The descriptor to watch for the window system's events, and their handling: the
    // windows are repainted where they were exposed.
    virtual int EventDescriptor() const = 0;
    virtual void HandleEvents() = 0;
};

}  // namespace kemro
