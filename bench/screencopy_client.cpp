// A bare wlroots screen-copy client, the floor wlr_bench sets kemro beside: it copies a
// 320 × 240 region of the first output into one shared-memory buffer, moving it by a pixel
// every copy as kemro's capture moves, reads one pixel of each copy and does nothing else.
// A copy is asked for no sooner than INTERVAL ms after the last was asked for, and never
// before the last is ready (one in flight, as kemro has). Prints, on exit after SECONDS:
//   copies N failed F seconds S cpu C      (C: the process's CPU seconds over S)
//   bench/screencopy_client SECONDS [INTERVAL_MS]     with WAYLAND_DISPLAY set
#include <poll.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "wlr-screencopy-unstable-v1-client-protocol.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;

struct Client {
    wl_shm* shm = nullptr;
    wl_output* output = nullptr;
    zwlr_screencopy_manager_v1* manager = nullptr;
    wl_buffer* buffer = nullptr;
    void* map = nullptr;
    std::uint32_t format = 0;
    int width = 0, height = 0, stride = 0;
    bool busy = false;  // a copy is in flight
    long copies = 0, failed = 0;
    std::uint32_t checksum = 0;
};

double Seconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
              std::uint32_t version) {
    auto* c = static_cast<Client*>(data);
    if (std::strcmp(interface, wl_shm_interface.name) == 0) {
        c->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    } else if (std::strcmp(interface, wl_output_interface.name) == 0 && !c->output) {
        c->output =
            static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, 1));
    } else if (std::strcmp(interface, zwlr_screencopy_manager_v1_interface.name) == 0 &&
               version >= 3) {
        c->manager = static_cast<zwlr_screencopy_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_screencopy_manager_v1_interface, 3));
    }
}
void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}
constexpr wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

// The buffer is made once, at the first offer; every later offer is the same size.
void OnBuffer(void* data, zwlr_screencopy_frame_v1*, std::uint32_t format, std::uint32_t width,
              std::uint32_t height, std::uint32_t stride) {
    auto* c = static_cast<Client*>(data);
    if (c->buffer) return;
    c->format = format;
    c->width = static_cast<int>(width);
    c->height = static_cast<int>(height);
    c->stride = static_cast<int>(stride);
    const int size = c->stride * c->height;
    const int fd = memfd_create("screencopy-client", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, size) != 0) std::exit(1);
    c->map =
        mmap(nullptr, static_cast<std::size_t>(size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (c->map == MAP_FAILED) std::exit(1);
    wl_shm_pool* pool = wl_shm_create_pool(c->shm, fd, size);
    c->buffer = wl_shm_pool_create_buffer(pool, 0, c->width, c->height, c->stride, format);
    wl_shm_pool_destroy(pool);
    close(fd);
}
void OnFlags(void*, zwlr_screencopy_frame_v1*, std::uint32_t) {}
void OnReady(void* data, zwlr_screencopy_frame_v1* frame, std::uint32_t, std::uint32_t,
             std::uint32_t) {
    auto* c = static_cast<Client*>(data);
    ++c->copies;
    c->checksum += static_cast<const std::uint32_t*>(c->map)[c->width / 2];
    c->busy = false;
    zwlr_screencopy_frame_v1_destroy(frame);
}
void OnFailed(void* data, zwlr_screencopy_frame_v1* frame) {
    auto* c = static_cast<Client*>(data);
    ++c->failed;
    c->busy = false;
    zwlr_screencopy_frame_v1_destroy(frame);
}
void OnDamage(void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t,
              std::uint32_t) {}
void OnDmabuf(void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t) {}
// Version 3 (which the client asks for) sends every offer first and then this.
void OnBufferDone(void* data, zwlr_screencopy_frame_v1* frame) {
    auto* c = static_cast<Client*>(data);
    if (c->buffer) zwlr_screencopy_frame_v1_copy(frame, c->buffer);
}
constexpr zwlr_screencopy_frame_v1_listener kFrameListener = {
    OnBuffer, OnFlags, OnReady, OnFailed, OnDamage, OnDmabuf, OnBufferDone};

void Ask(Client& c, int left) {
    zwlr_screencopy_frame_v1* frame = zwlr_screencopy_manager_v1_capture_output_region(
        c.manager, 0, c.output, left, 0, kWidth, kHeight);
    zwlr_screencopy_frame_v1_add_listener(frame, &kFrameListener, &c);
    c.busy = true;
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
    const double interval = (argc > 2 ? std::atof(argv[2]) : 1.0) / 1000.0;
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "screencopy_client: no Wayland display\n");
        return 1;
    }
    Client c;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistryListener, &c);
    wl_display_roundtrip(display);
    if (!c.shm || !c.output || !c.manager) {
        std::fprintf(stderr, "screencopy_client: no wl_shm, output or screen copy version 3\n");
        return 1;
    }
    const double cpu0 = Seconds(CLOCK_PROCESS_CPUTIME_ID);
    const double t0 = Seconds(CLOCK_MONOTONIC);
    double asked = t0 - interval;
    int left = 0;
    for (double now = t0; now - t0 < seconds; now = Seconds(CLOCK_MONOTONIC)) {
        if (!c.busy && now - asked >= interval) {
            left = left == 0 ? 1 : 0;
            Ask(c, left);
            asked = now;
        }
        if (wl_display_flush(display) < 0) return 1;
        // Wait for the compositor, or until the next copy is due.
        const double due = c.busy ? seconds : asked + interval - now;
        const double wait = due > 0 ? due : 0;
        const timespec timeout{
            static_cast<time_t>(wait),
            static_cast<long>((wait - static_cast<double>(static_cast<time_t>(wait))) * 1e9)};
        pollfd p{wl_display_get_fd(display), POLLIN, 0};
        while (wl_display_prepare_read(display) != 0) wl_display_dispatch_pending(display);
        if (ppoll(&p, 1, &timeout, nullptr) > 0) {
            if (wl_display_read_events(display) < 0) return 1;
        } else {
            wl_display_cancel_read(display);
        }
        if (wl_display_dispatch_pending(display) < 0) return 1;
    }
    const double wall = Seconds(CLOCK_MONOTONIC) - t0;
    std::printf("copies %ld failed %ld seconds %.3f cpu %.6f checksum %u\n", c.copies, c.failed,
                wall, Seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0, c.checksum);
    wl_display_disconnect(display);
    return c.copies > 0 ? 0 : 1;
}
