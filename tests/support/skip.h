// How a test binary says that what it tests against cannot run here.
#pragma once

#include <cstdlib>
#include <string_view>

namespace kemro::test {

// The status a test program ends with when a compositor it needs (headless sway, headless
// GNOME) cannot run: 77, which ctest counts as skipped, unless KEMRO_REQUIRE_WAYLAND_TESTS
// is set to anything but 0 (as in CI, where both are installed and a skip would hide a
// fault): then 1.
inline int SkipStatus() {
    const char* required = std::getenv("KEMRO_REQUIRE_WAYLAND_TESTS");
    return required && *required && std::string_view(required) != "0" ? 1 : 77;
}

}  // namespace kemro::test
