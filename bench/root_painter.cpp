// Repaints a rectangle of the root window ten times a second, the same sequence of
// frames on every run: eight horizontal bands whose colours move on by one step a frame.
// The programs bench/peers.py compares read that rectangle, so their copy changes on
// every tick of a 100 ms interval. The bands are filled with PolyFillRectangle, which
// costs the server little and is no image request, so it never counts as a copy or a put.
//
//   root_painter [WIDTHxHEIGHT+X+Y] [HZ]     default 320x240+0+0 at 10 Hz
// Runs until killed; needs a TrueColor root of depth 24 or 32 (pixel = 0xRRGGBB).
#include <time.h>
#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kBands = 8;

std::uint32_t BandColour(std::uint32_t frame, int band) {
    std::uint32_t x = (frame + static_cast<std::uint32_t>(band) * 7u) * 2654435761u;
    x ^= x >> 15;
    return x & 0xFFFFFFu;
}

}  // namespace

int main(int argc, char** argv) {
    int width = 320, height = 240, left = 0, top = 0, hz = 10;
    if (argc > 1 && std::sscanf(argv[1], "%dx%d+%d+%d", &width, &height, &left, &top) != 4) {
        std::fprintf(stderr, "root_painter: geometry WIDTHxHEIGHT+X+Y expected\n");
        return 2;
    }
    if (argc > 2) hz = std::atoi(argv[2]);
    if (width <= 0 || height < kBands || hz <= 0) {
        std::fprintf(stderr, "root_painter: empty rectangle or rate\n");
        return 2;
    }

    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "root_painter: cannot open the display\n");
        return 1;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (screen->root_depth < 24) {
        std::fprintf(stderr, "root_painter: the root is not of depth 24 or 32\n");
        return 1;
    }
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, screen->root, 0, nullptr);

    const long period_ns = 1000000000L / hz;
    timespec next{};
    clock_gettime(CLOCK_MONOTONIC, &next);
    for (std::uint32_t frame = 0;; ++frame) {
        for (int band = 0; band < kBands; ++band) {
            const std::uint32_t colour = BandColour(frame, band);
            xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &colour);
            const int y0 = top + band * height / kBands;
            const int y1 = top + (band + 1) * height / kBands;
            const xcb_rectangle_t r{static_cast<std::int16_t>(left), static_cast<std::int16_t>(y0),
                                    static_cast<std::uint16_t>(width),
                                    static_cast<std::uint16_t>(y1 - y0)};
            xcb_poly_fill_rectangle(c, screen->root, gc, 1, &r);
        }
        // A round trip, so that a lost display ends the painter instead of filling a
        // buffer nobody reads.
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        if (xcb_connection_has_error(c)) return 1;
        next.tv_nsec += period_ns;
        while (next.tv_nsec >= 1000000000L) {
            next.tv_nsec -= 1000000000L;
            ++next.tv_sec;
        }
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
    }
}
