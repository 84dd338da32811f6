// A compositor of the tests' own, served from a thread of the test process, with next to
// nothing in it. Independent of the program's own Wayland code.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/headless_sway.h"

namespace kemro::test {

// A Wayland compositor with next to nothing: wl_shm and one wl_output with a 640 × 480
// mode, served from a thread of the test process; without a screen copy, for the answer
// of a program that finds no way to copy the screen, or with a wlroots screen copy of its
// own making, whose pixel format, row order, protocol version and failures the test
// chooses, or with ext-image-copy-capture (below), or both.
struct FakeScreencopy {
    std::uint32_t version = 3;  // the zwlr_screencopy_manager_v1 offered
    std::uint32_t format = 1;   // wl_shm format of the buffers it asks for
    int bytesPerPixel = 4;      // of that format
    bool yInvert = false;       // rows stored bottom row first, and flagged so
    bool fail = false;          // every copy answers failed
    Picture picture;            // 0x00RRGGBB at each pixel of the output
    std::function<void(std::uint32_t rgb, std::uint8_t* pixel)> encode;  // into the format
};

// ext-image-copy-capture-v1 with the output capture source, done as the protocol says:
// the session tells its buffer constraints (the formats offered, the mode's size), a frame
// copies the output whole in the buffer's orientation of the output's transform, only the
// damage since the last frame and what the client damaged in its buffer (so a client that
// tracks its buffers' damage wrong gets stale pixels), and tells that damage; after the
// session's first frame, a frame waits until the screen changes.
struct FakeImageCopy {
    // wl_shm formats offered, in this order. Buffers are filled as XRGB8888 (or
    // ARGB8888); other formats are offered but refused as buffer_constraints.
    std::vector<std::uint32_t> formats = {1};
    int transform = 0;  // wl_output's, 0 … 7
    int scale = 1;      // wl_output's
    Picture picture;    // 0x00RRGGBB at each pixel of the screen, upright
};

class BareCompositor {
public:
    static constexpr int kWidth = 640;
    static constexpr int kHeight = 480;

    // Listens on a socket of its own. Throws std::runtime_error on failure.
    explicit BareCompositor(std::optional<FakeScreencopy> screencopy = std::nullopt,
                            std::optional<FakeImageCopy> imageCopy = std::nullopt);
    ~BareCompositor();
    BareCompositor(const BareCompositor&) = delete;
    BareCompositor& operator=(const BareCompositor&) = delete;

    const std::string& WaylandDisplay() const { return m_path; }

    // The screen as the user sees it: the mode, turned by the image copy's transform.
    int ScreenWidth() const;
    int ScreenHeight() const;
    // On the compositor's thread, returning when done: paints the screen rectangle
    // (upright pixels, half-open) in one colour, damaging it, as a window that redraws;
    // with the same colour as before it is damage without a change.
    void Paint(int left, int top, int right, int bottom, std::uint32_t rgb);
    // Stops every ext-image-copy-capture session, as a compositor does when the output
    // goes or the user revokes the copy.
    void StopSessions();
    // How many image-copy frames were copied, and sessions made.
    int FramesCopied() const;
    int SessionsMade() const;

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
    std::string m_path;
};

}  // namespace kemro::test
