// A compositor of the tests' own, served from a thread of the test process, with next to
// nothing in it. Independent of the program's own Wayland code.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "tests/support/headless_sway.h"

namespace kemro::test {

// A Wayland compositor with next to nothing: wl_shm and one 640 × 480 wl_output, served
// from a thread of the test process; without a screen copy, for the answer of a program
// that finds no way to copy the screen, or with a screen copy of its own making, whose
// pixel format, row order, protocol version and failures the test chooses.
struct FakeScreencopy {
    std::uint32_t version = 3;  // the zwlr_screencopy_manager_v1 offered
    std::uint32_t format = 1;   // wl_shm format of the buffers it asks for
    int bytesPerPixel = 4;      // of that format
    bool yInvert = false;       // rows stored bottom row first, and flagged so
    bool fail = false;          // every copy answers failed
    Picture picture;            // 0x00RRGGBB at each pixel of the output
    std::function<void(std::uint32_t rgb, std::uint8_t* pixel)> encode;  // into the format
};

class BareCompositor {
public:
    static constexpr int kWidth = 640;
    static constexpr int kHeight = 480;

    // Listens on a socket of its own. Throws std::runtime_error on failure.
    explicit BareCompositor(std::optional<FakeScreencopy> screencopy = std::nullopt);
    ~BareCompositor();
    BareCompositor(const BareCompositor&) = delete;
    BareCompositor& operator=(const BareCompositor&) = delete;

    const std::string& WaylandDisplay() const { return m_path; }

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
    std::string m_path;
};

}  // namespace kemro::test
