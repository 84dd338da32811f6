// The screen-sharing portal's PipeWire stream of one monitor, consumed on a thread of its
// own (a pw_thread_loop).
//
//  - Formats: the 8-bit RGB layouts of 32 and 24 bits, then the 10-bit ones of 32
//    (stream_formats.h), in shared memory (MemFd or MemPtr buffers); no DMA-BUF, whose
//    modifiers are not offered. The stream's frame rate
//    is capped by maxFramerate, which SetMaxFramerate() renegotiates: a compositor without
//    a GPU pays tens of milliseconds of CPU a frame, so it should send no more frames than
//    the caller reads.
//  - Frames: compositors send a frame when the screen changes, and buffers with no
//    pixels (or marked corrupted) when only the pointer moved. A frame whose rectangle
//    holds the same pixels as the last one read reads as unchanged. For each frame with pixels
//    the stream's thread copies the 320 × 240 rectangle last asked for (clamped to the
//    frame, black beyond) into the latest picture, and keeps that frame's buffer (giving
//    the previous one back), so that a rectangle that moved on a still screen can be
//    copied again from it; only one buffer is ever kept.
//  - Pointer: with cursor metadata negotiated, every buffer may carry the pointer's
//    position in stream pixels, which for a monitor stream are screen coordinates.
//  - Loss: the stream's error, its end, or the loss of the PipeWire connection is sticky;
//    Read() then answers kLost and LostReason() says why in one line.
//
// All members may be called from one other thread (the window's).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/portal/portal_pointer.h"

namespace kemro {

struct StreamSize {
    int width = 0;
    int height = 0;
};

enum class FrameRead {
    kNoFrame,    // no picture of the screen yet
    kUnchanged,  // the same picture as the previous read of the same rectangle
    kNew,        // a new picture, written to the output
    kLost,       // the stream is gone
};

struct StreamFigures {
    std::uint64_t frames = 0;         // buffers with pixels
    std::uint64_t pointerOnly = 0;    // buffers without pixels
    std::uint64_t identical = 0;      // frames whose rectangle held what it held
    std::int64_t lastReadAgeNs = -1;  // frame timestamp to the read that delivered it
    int maxFramerateNum = 0;          // as negotiated
    int maxFramerateDen = 1;
};

class PortalStream {
public:
    enum class Cursor { kMetadata, kNone };

    // Connects to PipeWire over `fd` (taken over, as OpenPipeWireRemote hands it out) and
    // to the stream's node. Null and a one-line `error` on failure.
    static std::unique_ptr<PortalStream> Open(int fd, std::uint32_t node, int maxFramerate,
                                              Cursor cursor, std::string* error);
    ~PortalStream();
    PortalStream(const PortalStream&) = delete;
    PortalStream& operator=(const PortalStream&) = delete;

    // The 320 × 240 rectangle at (left, top) into `out` (rows `outStride` words apart),
    // and the rectangle the stream copies from the next frames.
    FrameRead Read(int left, int top, std::uint32_t* out, int outStride);

    // The newest pointer position from the stream's metadata, if any came.
    std::optional<CursorSample> Pointer() const;
    // Whether the stream carries cursor metadata at all (known once it is negotiated).
    bool HasCursorMetadata() const;
    // The frame size as negotiated; nullopt until then.
    std::optional<StreamSize> Size() const;
    // Empty while the stream lives.
    std::string LostReason() const;

    // Frames per second at most, renegotiated on the running stream.
    void SetMaxFramerate(int perSecond);
    StreamFigures Figures() const;

private:
    struct Impl;
    explicit PortalStream(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

}  // namespace kemro
