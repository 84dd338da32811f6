// One of the window's captures in a segment the X server attaches on the desktop's
// connection (X11Desktop::NewCapture()), shared by the desktop and its presenter:
//
//  - The desktop has the server copy the screen straight into it, where the copy is the
//    capture's full width and the root's words are the capture's but for their unused top
//    byte (depth 24, 32 bits, LSB first), and the presenter shows the copies where that
//    byte is not shown (a window of depth 24): no conversion and no copy of the picture a
//    tick on this side; the window's two captures take turns as the one copied into and
//    the one shown. Elsewhere the desktop converts into it as into any capture.
//  - The presenter puts the copy from it with requests on the same connection, so the
//    server has read a tick's picture, outlines and all, before it writes the next one
//    over it.
//  - The capture lives as long as anyone holds it; the desktop's connection pointer is
//    cleared when the desktop goes, and nothing is sent on it after that.
#pragma once

#include <new>

#include "core/capture.h"
#include "platform/x11/shm_segment.h"

namespace kemro {

// How many of a desktop's captures are shared: the one the window shows and the one its
// copies land in.
inline constexpr int kSharedCaptures = 2;

struct SharedCapture {
    SharedCapture() = default;
    SharedCapture(const SharedCapture&) = delete;
    SharedCapture& operator=(const SharedCapture&) = delete;
    ~SharedCapture() {
        if (capture) capture->~Capture();
    }

    // Makes the capture in `s`, which must hold sizeof(Capture) bytes, mapped for writing.
    void Place(ShmSegment s, xcb_connection_t* connection) {
        segment = std::move(s);
        c = connection;
        capture = new (segment.Data()) Capture;
    }

    ShmSegment segment;             // attached on c
    xcb_connection_t* c = nullptr;  // the desktop's; null once it is gone
    Capture* capture = nullptr;
    // Set while a presenter shows the copy in a window whose pixels ignore the top byte:
    // then the server's words may go into the capture as they are.
    bool topByteUnseen = false;
};

}  // namespace kemro
