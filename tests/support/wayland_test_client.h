// A client of a Wayland compositor's for tests (sway's, or any with the wlroots virtual
// pointer and screen copy): it moves and presses a virtual pointer and reads the output
// back, in device pixels. Independent of the program's own Wayland code.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kemro::test {

// A client of the compositor's for tests: a virtual pointer on its first output, and
// copies of that output.
class WaylandTestClient {
public:
    // Connects to the socket at `display`. Throws std::runtime_error if it cannot, or if
    // the compositor lacks the virtual pointer or the screen copy.
    explicit WaylandTestClient(const std::string& display);
    ~WaylandTestClient();
    WaylandTestClient(const WaylandTestClient&) = delete;
    WaylandTestClient& operator=(const WaylandTestClient&) = delete;

    // Whether the compositor offers a global of that interface
    // ("ext_image_copy_capture_manager_v1").
    bool Offers(const std::string& interface) const;

    // The first output's size in device pixels.
    int Width() const;
    int Height() const;

    // Moves the pointer to (x, y) of the output, device pixels; the compositor has the
    // motion when this returns.
    void MoveTo(int x, int y);
    // Moves it to (x, y) of the compositor's whole layout, all outputs together, in the
    // layout's logical pixels: to reach an output beside the first. The layout is
    // width × height logical pixels from (0, 0).
    void MoveToInLayout(int x, int y, int width, int height);
    // Linux button codes: 0x110 left, 0x111 right.
    static constexpr std::uint32_t kLeft = 0x110;
    static constexpr std::uint32_t kRight = 0x111;
    void Press(std::uint32_t button = kLeft);
    void Release(std::uint32_t button = kLeft);

    // The whole output as the compositor shows it, row-major 0x00RRGGBB, one per device
    // pixel. Throws std::runtime_error if the copy fails.
    std::vector<std::uint32_t> ReadScreen();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace kemro::test
