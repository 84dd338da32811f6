// The server side of libwayland: only here in the tests, for a compositor that lacks the
// screen copy, or has one of the test's own making.
#include <wayland-server.h>

#include "ext-image-capture-source-v1-server-protocol.h"
#include "ext-image-copy-capture-v1-server-protocol.h"
#include "tests/support/bare_compositor.h"
#include "wlr-screencopy-unstable-v1-server-protocol.h"

#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

namespace kemro::test {

namespace {

// A half-open rectangle in one space's pixels.
struct Box {
    // The right and bottom edges lie outside the box, so its width is right - left. The default
    // box is empty.
    int left = 0, top = 0, right = 0, bottom = 0;
    // Edges that have crossed count as empty too. Paint() relies on it: an area from -10 to -5 is
    // clamped to left 0 and right -5.
    bool Empty() const { return right <= left || bottom <= top; }
    bool Has(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

// Named ahead because a frame and its session point at each other; whichever is destroyed first
// clears the other's pointer.
struct ImageSession;

struct ImageFrame {
    // Null once the session is destroyed; a capture is then answered as stopped.
    ImageSession* session = nullptr;
    wl_resource* resource = nullptr;
    wl_resource* buffer = nullptr;
    // Parts of the buffer the client wants filled besides the session's damage. They widen the
    // copy, but neither start one nor get reported back.
    std::vector<Box> clientDamage;
    bool captured = false;
    bool waiting = false;  // captured, until the screen changes
};

struct ImageSession {
    BareCompositor::Impl* owner = nullptr;
    wl_resource* resource = nullptr;
    // At most one at a time, null when there is none; CreateFrame() refuses a second.
    ImageFrame* frame = nullptr;
    std::vector<Box> damage;  // in the buffer, since the last ready; all of it at first
    // Never cleared again: later captures on this session fail.
    bool stopped = false;
};

}  // namespace

// Once the thread runs, the display, the sessions and the screen's pixels belong to it. The test's
// thread changes them only through RunThere(). It reads the two counters directly, as they are
// atomic, and the screen's size, as that is fixed before the thread starts.
struct BareCompositor::Impl {
    std::string dir;
    wl_display* display = nullptr;
    int stop = -1;
    wl_event_source* stopSource = nullptr;
    std::optional<FakeScreencopy> screencopy;
    std::optional<FakeImageCopy> imageCopy;
    std::thread thread;

    // The image copy's screen (upright, as painted) and its sessions.
    int screenWidth = BareCompositor::kWidth, screenHeight = BareCompositor::kHeight;
    // Row by row, screenWidth words to a row. Capture() sets the top byte as it copies, so what is
    // stored there does not matter.
    std::vector<std::uint32_t> screen;
    // Not owned: each session is deleted with its resource, which also takes it off this list.
    std::vector<ImageSession*> sessions;
    std::atomic<int> framesCopied{0};
    std::atomic<int> sessionsMade{0};

    // Work for the compositor's thread, from the test's.
    std::mutex workMutex;
    std::vector<std::function<void()>> work;
    int wake = -1;
    wl_event_source* wakeSource = nullptr;

    // Runs the job on the compositor's thread and returns when it is done. The queued work refers
    // to job and done on this stack, which holds only because of the wait at the end. Calling it
    // from the compositor's own thread would wait for ever, since that thread would be the one to
    // run the job.
    void RunThere(std::function<void()> job) {
        std::promise<void> done;
        std::future<void> finished = done.get_future();
        {
            std::lock_guard<std::mutex> lock(workMutex);
            work.push_back([&job, &done] {
                job();
                done.set_value();
            });
        }
        // Adds one to the event counter, which makes it readable and brings the loop to Wake().
        // The lock is released by now, so Wake() can take the list at once.
        const std::uint64_t one = 1;
        if (write(wake, &one, sizeof one) < 0)
            throw std::runtime_error("cannot wake the compositor");
        finished.wait();
    }

    // Where the screen pixel (x, y) lies in the output's buffer: the screen flipped left to
    // right for the flipped transforms, then turned a quarter counter-clockwise for each of
    // 90, 180 and 270 (wl_output's transforms, as wlroots lays an output's buffer out).
    void ScreenToBuffer(int& x, int& y) const {
        // The low two bits count the quarter turns and the bit of value 4 is the flip. On a screen
        // 3 wide and 2 high with transform 1, (2, 0) goes to (0, 0) and (0, 0) goes to (0, 2): the
        // top right corner becomes the top left.
        const int t = imageCopy ? imageCopy->transform : 0;
        int w = screenWidth, h = screenHeight;
        if (t & 4) x = w - 1 - x;
        for (int turn = 0; turn < (t & 3); ++turn) {
            const int nx = y, ny = w - 1 - x;
            x = nx;
            y = ny;
            // The next turn works on the picture already turned, whose width and height have
            // changed places.
            std::swap(w, h);
        }
    }
    Box ScreenBoxToBuffer(const Box& b) const {
        // Maps the corner pixels inside the box, not its open edges, since a flip or a turn can
        // swap which corner is first. On a screen 10 wide with transform 4, columns 2 to 5 hold
        // the pixels 2, 3 and 4; the outer two land on 7 and 5, which gives 5 to 8.
        int x0 = b.left, y0 = b.top, x1 = b.right - 1, y1 = b.bottom - 1;
        ScreenToBuffer(x0, y0);
        ScreenToBuffer(x1, y1);
        return {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1) + 1, std::max(y0, y1) + 1};
    }

    void Capture(ImageFrame& frame);
    void Stop(ImageSession& session);

    // Each handle is tested because construction can stop before it is made. The thread is joined
    // first, so that nothing else uses the display while it is taken down.
    ~Impl() {
        if (thread.joinable()) {
            const std::uint64_t one = 1;
            if (write(stop, &one, sizeof one) < 0) {
                // The thread is then stuck; nothing better to do than wait.
            }
            thread.join();
        }
        // The sources belong to the display's event loop, which goes with the display, so they are
        // removed while it still exists.
        if (stopSource) wl_event_source_remove(stopSource);
        if (wakeSource) wl_event_source_remove(wakeSource);
        if (wake >= 0) close(wake);
        if (display) {
            // Destroys the clients' resources, whose destroy functions free the frames and
            // sessions and still use the sessions list.
            wl_display_destroy_clients(display);
            wl_display_destroy(display);
        }
        if (stop >= 0) close(stop);
        // With an error code the removal reports a failure instead of throwing, which a destructor
        // must not do.
        std::error_code ec;
        if (!dir.empty()) std::filesystem::remove_all(dir, ec);
    }
};

namespace {

using Impl = BareCompositor::Impl;

void ReleaseOutput(wl_client*, wl_resource* resource) {
    wl_resource_destroy(resource);
}
const struct wl_output_interface kOutputRequests = {ReleaseOutput};

void BindOutput(wl_client* client, void* data, std::uint32_t version, std::uint32_t id) {
    const auto* impl = static_cast<const Impl*>(data);
    // Without an image copy the output is upright and at scale 1.
    const int transform = impl->imageCopy ? impl->imageCopy->transform : 0;
    const int scale = impl->imageCopy ? impl->imageCopy->scale : 1;
    wl_resource* output = wl_resource_create(client, &wl_output_interface,
                                             static_cast<int>(std::min(version, 3u)), id);
    if (!output) {
        wl_client_post_no_memory(client);
        return;
    }
    wl_resource_set_implementation(output, &kOutputRequests, nullptr, nullptr);
    wl_output_send_geometry(output, 0, 0, 170, 127, WL_OUTPUT_SUBPIXEL_UNKNOWN, "kemro", "bare",
                            transform);
    // The mode is the buffer's size, before the transform. For a quarter turn the screen as
    // painted is kHeight wide and kWidth high, which the client works out from the transform sent
    // above.
    wl_output_send_mode(output, WL_OUTPUT_MODE_CURRENT | WL_OUTPUT_MODE_PREFERRED,
                        BareCompositor::kWidth, BareCompositor::kHeight, 60000);
    // Scale and done came with version 2 of wl_output, and a client bound to version 1 does not
    // know them. Done closes the group of events, so it is last.
    if (version >= 2) {
        wl_output_send_scale(output, scale);
        wl_output_send_done(output);
    }
}

// One frame: the region it copies, clamped to the output.
struct Frame {
    // Points at the settings held in the Impl.
    const FakeScreencopy* setup = nullptr;
    int x = 0, y = 0, width = 0, height = 0;
    bool copied = false;
};

// Serves the plain destroy requests here. Data attached to a resource is freed by the resource's
// own destroy function, so that it also goes when the client disconnects.
void DestroyResource(wl_client*, wl_resource* resource) {
    wl_resource_destroy(resource);
}

// Answers both copy requests. The one with damage does not wait for a change here: it is copied at
// once like the other.
void Copy(wl_client*, wl_resource* resource, wl_resource* bufferResource) {
    auto* frame = static_cast<Frame*>(wl_resource_get_user_data(resource));
    const FakeScreencopy& setup = *frame->setup;
    wl_shm_buffer* buffer = wl_shm_buffer_get(bufferResource);
    const int stride = frame->width * setup.bytesPerPixel;
    if (frame->copied) {
        wl_resource_post_error(resource, ZWLR_SCREENCOPY_FRAME_V1_ERROR_ALREADY_USED,
                               "the frame was copied before");
        return;
    }
    // A buffer that is not shared memory comes back as null. The rest must match exactly what
    // CaptureRegion() announced, because the loops below write by the frame's size and stride
    // without further checks.
    if (!buffer || wl_shm_buffer_get_width(buffer) != frame->width ||
        wl_shm_buffer_get_height(buffer) != frame->height ||
        wl_shm_buffer_get_stride(buffer) != stride ||
        wl_shm_buffer_get_format(buffer) != setup.format) {
        wl_resource_post_error(resource, ZWLR_SCREENCOPY_FRAME_V1_ERROR_INVALID_BUFFER,
                               "the buffer is not the one asked for");
        return;
    }
    // Set before the outcome is known, so a frame that is made to fail is used up as well.
    frame->copied = true;
    if (setup.fail) {
        zwlr_screencopy_frame_v1_send_failed(resource);
        return;
    }
    // Writing to the client's memory goes between begin and end, which lets libwayland handle a
    // pool that the client has shrunk meanwhile.
    wl_shm_buffer_begin_access(buffer);
    auto* data = static_cast<std::uint8_t*>(wl_shm_buffer_get_data(buffer));
    for (int row = 0; row < frame->height; ++row) {
        // Inverted frames are stored bottom row first: of 4 rows, row 0 goes to 3 and row 3 to 0.
        // The flag sent after the copy tells the client to turn them back.
        const int stored = setup.yInvert ? frame->height - 1 - row : row;
        std::uint8_t* out = data + static_cast<std::size_t>(stored) * stride;
        for (int col = 0; col < frame->width; ++col) {
            setup.encode(setup.picture(frame->x + col, frame->y + row),
                         out + static_cast<std::size_t>(col) * setup.bytesPerPixel);
        }
    }
    wl_shm_buffer_end_access(buffer);
    zwlr_screencopy_frame_v1_send_flags(
        resource, setup.yInvert ? ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT : 0);
    zwlr_screencopy_frame_v1_send_ready(resource, 0, 0, 0);
}

// The order is the protocol's: copy, destroy, copy with damage.
const struct zwlr_screencopy_frame_v1_interface kFrameRequests = {Copy, DestroyResource, Copy};

void CaptureRegion(wl_client* client, wl_resource* manager, std::uint32_t id, std::int32_t,
                   wl_resource*, std::int32_t x, std::int32_t y, std::int32_t width,
                   std::int32_t height) {
    const auto* setup = static_cast<const FakeScreencopy*>(wl_resource_get_user_data(manager));
    wl_resource* resource = wl_resource_create(client, &zwlr_screencopy_frame_v1_interface,
                                               wl_resource_get_version(manager), id);
    if (!resource) {
        wl_client_post_no_memory(client);
        return;
    }
    auto* frame = new Frame{setup};
    // Both edges are clamped and the size is taken from the results: x -10 with width 30 gives x 0
    // and width 20. A region wholly outside the output ends with a width or height of 0.
    frame->x = std::clamp(x, 0, BareCompositor::kWidth);
    frame->y = std::clamp(y, 0, BareCompositor::kHeight);
    frame->width = std::clamp(x + width, 0, BareCompositor::kWidth) - frame->x;
    frame->height = std::clamp(y + height, 0, BareCompositor::kHeight) - frame->y;
    // Runs however the resource ends, by request or with its client, so the frame is freed once.
    wl_resource_set_implementation(resource, &kFrameRequests, frame, [](wl_resource* r) {
        delete static_cast<Frame*>(wl_resource_get_user_data(r));
    });
    zwlr_screencopy_frame_v1_send_buffer(
        resource, setup->format, static_cast<std::uint32_t>(frame->width),
        static_cast<std::uint32_t>(frame->height),
        static_cast<std::uint32_t>(frame->width * setup->bytesPerPixel));
    // Only clients of a version that knows the event may be sent it.
    if (wl_resource_get_version(resource) >= ZWLR_SCREENCOPY_FRAME_V1_BUFFER_DONE_SINCE_VERSION) {
        zwlr_screencopy_frame_v1_send_buffer_done(resource);
    }
}

void CaptureOutput(wl_client* client, wl_resource* manager, std::uint32_t id,
                   std::int32_t overlayCursor, wl_resource* output) {
    // The whole output is the region from corner to corner. The cursor flag and the output are
    // passed on but have no effect, as there is one output and no cursor.
    CaptureRegion(client, manager, id, overlayCursor, output, 0, 0, BareCompositor::kWidth,
                  BareCompositor::kHeight);
}

const struct zwlr_screencopy_manager_v1_interface kManagerRequests = {CaptureOutput, CaptureRegion,
                                                                      DestroyResource};

void BindScreencopy(wl_client* client, void* data, std::uint32_t version, std::uint32_t id) {
    auto* setup = static_cast<FakeScreencopy*>(data);
    // The settings name the version, so a test can have a compositor with an older protocol.
    wl_resource* manager =
        wl_resource_create(client, &zwlr_screencopy_manager_v1_interface,
                           static_cast<int>(std::min(version, setup->version)), id);
    if (!manager) {
        wl_client_post_no_memory(client);
        return;
    }
    wl_resource_set_implementation(manager, &kManagerRequests, setup, nullptr);
}

// --- ext-image-copy-capture ---

void DestroyImageFrame(wl_resource* resource) {
    auto* frame = static_cast<ImageFrame*>(wl_resource_get_user_data(resource));
    // Lets the session make its next frame.
    if (frame->session) frame->session->frame = nullptr;
    delete frame;
}

void AttachBuffer(wl_client*, wl_resource* resource, wl_resource* buffer) {
    auto* frame = static_cast<ImageFrame*>(wl_resource_get_user_data(resource));
    if (frame->captured) {
        wl_resource_post_error(resource, EXT_IMAGE_COPY_CAPTURE_FRAME_V1_ERROR_ALREADY_CAPTURED,
                               "attach_buffer after capture");
        return;
    }
    // Attaching again before the capture replaces the buffer. Whether it fits is not judged until
    // Capture().
    frame->buffer = buffer;
}

void DamageBuffer(wl_client*, wl_resource* resource, std::int32_t x, std::int32_t y,
                  std::int32_t width, std::int32_t height) {
    auto* frame = static_cast<ImageFrame*>(wl_resource_get_user_data(resource));
    if (frame->captured) {
        wl_resource_post_error(resource, EXT_IMAGE_COPY_CAPTURE_FRAME_V1_ERROR_ALREADY_CAPTURED,
                               "damage_buffer after capture");
        return;
    }
    if (x < 0 || y < 0 || width <= 0 || height <= 0) {
        wl_resource_post_error(resource,
                               EXT_IMAGE_COPY_CAPTURE_FRAME_V1_ERROR_INVALID_BUFFER_DAMAGE,
                               "invalid buffer damage");
        return;
    }
    // Turned into edges, in the buffer's pixels. The box may reach past the buffer, since
    // Capture() only tests pixels of the screen against it.
    frame->clientDamage.push_back({x, y, x + width, y + height});
}

void CaptureFrame(wl_client*, wl_resource* resource) {
    auto* frame = static_cast<ImageFrame*>(wl_resource_get_user_data(resource));
    if (frame->captured) {
        wl_resource_post_error(resource, EXT_IMAGE_COPY_CAPTURE_FRAME_V1_ERROR_ALREADY_CAPTURED,
                               "capture sent twice");
        return;
    }
    if (!frame->buffer) {
        wl_resource_post_error(resource, EXT_IMAGE_COPY_CAPTURE_FRAME_V1_ERROR_NO_BUFFER,
                               "capture without a buffer");
        return;
    }
    // Comes before the check for a stopped session, so a capture that fails still uses up the
    // frame.
    frame->captured = true;
    if (!frame->session || frame->session->stopped) {
        ext_image_copy_capture_frame_v1_send_failed(
            resource, EXT_IMAGE_COPY_CAPTURE_FRAME_V1_FAILURE_REASON_STOPPED);
        return;
    }
    frame->session->owner->Capture(*frame);
}

const struct ext_image_copy_capture_frame_v1_interface kImageFrameRequests = {
    DestroyResource, AttachBuffer, DamageBuffer, CaptureFrame};

void DestroyImageSession(wl_resource* resource) {
    auto* session = static_cast<ImageSession*>(wl_resource_get_user_data(resource));
    // The frame may outlive its session; without a session its capture is answered as stopped.
    if (session->frame) session->frame->session = nullptr;
    std::erase(session->owner->sessions, session);
    delete session;
}

void CreateFrame(wl_client* client, wl_resource* resource, std::uint32_t id) {
    auto* session = static_cast<ImageSession*>(wl_resource_get_user_data(resource));
    if (session->frame) {
        wl_resource_post_error(resource, EXT_IMAGE_COPY_CAPTURE_SESSION_V1_ERROR_DUPLICATE_FRAME,
                               "a frame exists");
        return;
    }
    wl_resource* frameResource = wl_resource_create(
        client, &ext_image_copy_capture_frame_v1_interface, wl_resource_get_version(resource), id);
    if (!frameResource) {
        wl_client_post_no_memory(client);
        return;
    }
    auto* frame = new ImageFrame;
    frame->session = session;
    frame->resource = frameResource;
    session->frame = frame;
    // From here on the resource owns the frame, and DestroyImageFrame() deletes it.
    wl_resource_set_implementation(frameResource, &kImageFrameRequests, frame, DestroyImageFrame);
}

const struct ext_image_copy_capture_session_v1_interface kImageSessionRequests = {CreateFrame,
                                                                                  DestroyResource};

void CreateSession(wl_client* client, wl_resource* manager, std::uint32_t id, wl_resource*,
                   std::uint32_t options) {
    auto* impl = static_cast<Impl*>(wl_resource_get_user_data(manager));
    // Any bit but the one for painting cursors is an error. That one is accepted and changes
    // nothing, as no cursor is drawn.
    if (options & ~std::uint32_t{EXT_IMAGE_COPY_CAPTURE_MANAGER_V1_OPTIONS_PAINT_CURSORS}) {
        wl_resource_post_error(manager, EXT_IMAGE_COPY_CAPTURE_MANAGER_V1_ERROR_INVALID_OPTION,
                               "unknown option");
        return;
    }
    wl_resource* resource = wl_resource_create(client, &ext_image_copy_capture_session_v1_interface,
                                               wl_resource_get_version(manager), id);
    if (!resource) {
        wl_client_post_no_memory(client);
        return;
    }
    auto* session = new ImageSession;
    session->owner = impl;
    session->resource = resource;
    // All of the buffer counts as changed at first, so the first capture is copied at once instead
    // of waiting for Paint().
    session->damage.push_back({0, 0, BareCompositor::kWidth, BareCompositor::kHeight});
    impl->sessions.push_back(session);
    ++impl->sessionsMade;
    wl_resource_set_implementation(resource, &kImageSessionRequests, session, DestroyImageSession);
    // The formats and the size are what a buffer has to meet, and done tells the client that the
    // set is complete. Capture() checks buffers against the same values.
    for (const std::uint32_t format : impl->imageCopy->formats) {
        ext_image_copy_capture_session_v1_send_shm_format(resource, format);
    }
    ext_image_copy_capture_session_v1_send_buffer_size(resource, BareCompositor::kWidth,
                                                       BareCompositor::kHeight);
    ext_image_copy_capture_session_v1_send_done(resource);
}

void CreateCursorSession(wl_client*, wl_resource* manager, std::uint32_t, wl_resource*,
                         wl_resource*) {
    // A protocol error, which ends the client's connection.
    wl_resource_post_error(manager, EXT_IMAGE_COPY_CAPTURE_MANAGER_V1_ERROR_INVALID_OPTION,
                           "the bare compositor has no cursor sessions");
}

const struct ext_image_copy_capture_manager_v1_interface kImageCopyRequests = {
    CreateSession, CreateCursorSession, DestroyResource};

void BindImageCopy(wl_client* client, void* data, std::uint32_t version, std::uint32_t id) {
    wl_resource* manager = wl_resource_create(client, &ext_image_copy_capture_manager_v1_interface,
                                              static_cast<int>(std::min(version, 1u)), id);
    if (!manager) {
        wl_client_post_no_memory(client);
        return;
    }
    wl_resource_set_implementation(manager, &kImageCopyRequests, data, nullptr);
}

const struct ext_image_capture_source_v1_interface kSourceRequests = {DestroyResource};

void CreateSource(wl_client* client, wl_resource* manager, std::uint32_t id, wl_resource*) {
    wl_resource* source = wl_resource_create(client, &ext_image_capture_source_v1_interface,
                                             wl_resource_get_version(manager), id);
    if (!source) {
        wl_client_post_no_memory(client);
        return;
    }
    // The source carries no data: there is a single output, and CreateSession() does not look at
    // the source it is given.
    wl_resource_set_implementation(source, &kSourceRequests, nullptr, nullptr);
}

const struct ext_output_image_capture_source_manager_v1_interface kSourceManagerRequests = {
    CreateSource, DestroyResource};

void BindSources(wl_client* client, void*, std::uint32_t version, std::uint32_t id) {
    wl_resource* manager =
        wl_resource_create(client, &ext_output_image_capture_source_manager_v1_interface,
                           static_cast<int>(std::min(version, 1u)), id);
    if (!manager) {
        wl_client_post_no_memory(client);
        return;
    }
    wl_resource_set_implementation(manager, &kSourceManagerRequests, nullptr, nullptr);
}

// Reading sets the counter back to zero, without which the loop would call this again and again.
// One read covers several wake-ups, so the whole list is taken each time.
int Wake(int fd, std::uint32_t, void* data) {
    std::uint64_t count = 0;
    if (read(fd, &count, sizeof count) < 0) {
        // The work is taken anyway.
    }
    auto* impl = static_cast<Impl*>(data);
    std::vector<std::function<void()>> jobs;
    {
        // The lock covers only the swap. The jobs run without it, and work added meanwhile brings
        // its own wake-up.
        std::lock_guard<std::mutex> lock(impl->workMutex);
        jobs.swap(impl->work);
    }
    for (auto& job : jobs) job();
    // Sends the events the jobs have queued. RunThere() may already have returned by then, as each
    // job reports its end before this.
    wl_display_flush_clients(impl->display);
    return 0;
}

int Stop(int fd, std::uint32_t, void* data) {
    std::uint64_t count = 0;
    if (read(fd, &count, sizeof count) < 0) {
        // Stopping anyway.
    }
    // Called from within the loop, which then ends instead of waiting for another event, and the
    // thread can be joined.
    wl_display_terminate(static_cast<wl_display*>(data));
    return 0;
}

}  // namespace

// Copies the frame now if the screen changed since the session's last frame (or it is
// its first); otherwise it waits for Paint().
void BareCompositor::Impl::Capture(ImageFrame& frame) {
    ImageSession& session = *frame.session;
    wl_shm_buffer* buffer = wl_shm_buffer_get(frame.buffer);
    const std::uint32_t format = buffer ? wl_shm_buffer_get_format(buffer) : 0;
    const auto& offered = imageCopy->formats;
    // Formats 0 and 1 are wl_shm's ARGB8888 and XRGB8888, the two this copy can write as 4-byte
    // words. Others are refused here even when they were offered. The damage is kept, so the next
    // frame with a fitting buffer still gets it.
    if (!buffer || wl_shm_buffer_get_width(buffer) != kWidth ||
        wl_shm_buffer_get_height(buffer) != kHeight ||
        wl_shm_buffer_get_stride(buffer) != kWidth * 4 || format > 1 ||
        std::find(offered.begin(), offered.end(), format) == offered.end()) {
        ext_image_copy_capture_frame_v1_send_failed(
            frame.resource, EXT_IMAGE_COPY_CAPTURE_FRAME_V1_FAILURE_REASON_BUFFER_CONSTRAINTS);
        return;
    }
    // Only a change of the screen counts: a frame with damage from the client alone waits too.
    if (session.damage.empty()) {
        frame.waiting = true;
        return;
    }
    frame.waiting = false;
    // What the compositor copies: the session's damage and the client's.
    std::vector<Box> copied = session.damage;
    copied.insert(copied.end(), frame.clientDamage.begin(), frame.clientDamage.end());
    wl_shm_buffer_begin_access(buffer);
    auto* data = static_cast<std::uint8_t*>(wl_shm_buffer_get_data(buffer));
    // Walks the upright screen and works out where each pixel lies in the buffer, so one loop does
    // for all the transforms.
    for (int y = 0; y < screenHeight; ++y) {
        for (int x = 0; x < screenWidth; ++x) {
            int bx = x, by = y;
            ScreenToBuffer(bx, by);
            // Pixels outside the copied boxes are skipped and keep what the buffer held before. A
            // client that reuses an old buffer has to name its outdated parts, or they stay as
            // they were.
            if (std::none_of(copied.begin(), copied.end(),
                             [bx, by](const Box& b) { return b.Has(bx, by); })) {
                continue;
            }
            const std::uint32_t word =
                screen[static_cast<std::size_t>(y) * static_cast<std::size_t>(screenWidth) +
                       static_cast<std::size_t>(x)] |
                0xFF000000u;
            std::memcpy(
                data + static_cast<std::size_t>(by) * kWidth * 4 + static_cast<std::size_t>(bx) * 4,
                &word, 4);
        }
    }
    wl_shm_buffer_end_access(buffer);
    ext_image_copy_capture_frame_v1_send_transform(
        frame.resource, static_cast<std::uint32_t>(imageCopy->transform));
    // Reports what changed on the screen since the last frame, without the parts the client asked
    // for itself.
    for (const Box& b : session.damage) {
        ext_image_copy_capture_frame_v1_send_damage(frame.resource, b.left, b.top, b.right - b.left,
                                                    b.bottom - b.top);
    }
    ext_image_copy_capture_frame_v1_send_presentation_time(frame.resource, 0, 0, 0);
    // Ready comes after the events that describe the frame, as it ends the frame. The damage is
    // cleared only now that it has been delivered.
    ext_image_copy_capture_frame_v1_send_ready(frame.resource);
    session.damage.clear();
    ++framesCopied;
}

void BareCompositor::Impl::Stop(ImageSession& session) {
    // A second call does nothing, so the client is told once.
    if (session.stopped) return;
    session.stopped = true;
    if (session.frame && session.frame->captured) {
        ext_image_copy_capture_frame_v1_send_failed(
            session.frame->resource, EXT_IMAGE_COPY_CAPTURE_FRAME_V1_FAILURE_REASON_STOPPED);
        session.frame->waiting = false;
    }
    ext_image_copy_capture_session_v1_send_stopped(session.resource);
}

int BareCompositor::ScreenWidth() const {
    return m_impl->screenWidth;
}

int BareCompositor::ScreenHeight() const {
    return m_impl->screenHeight;
}

// Takes screen coordinates, upright, and cuts them to the screen. It returns after the waiting
// frames have been copied, so FramesCopied() already counts them.
void BareCompositor::Paint(int left, int top, int right, int bottom, std::uint32_t rgb) {
    Impl& d = *m_impl;
    d.RunThere([&] {
        const Box box{std::max(left, 0), std::max(top, 0), std::min(right, d.screenWidth),
                      std::min(bottom, d.screenHeight)};
        if (box.Empty()) return;
        for (int y = box.top; y < box.bottom; ++y) {
            std::fill_n(
                d.screen.begin() + static_cast<std::ptrdiff_t>(y) * d.screenWidth + box.left,
                box.right - box.left, rgb);
        }
        // Sessions keep their damage in buffer pixels, so the box is converted once for all of
        // them.
        const Box inBuffer = d.ScreenBoxToBuffer(box);
        for (ImageSession* session : std::vector<ImageSession*>(d.sessions)) {
            session->damage.push_back(inBuffer);
            // A waiting frame is answered by this very change. Without one the damage adds up
            // until the next capture.
            if (session->frame && session->frame->waiting) d.Capture(*session->frame);
        }
    });
}

void BareCompositor::StopSessions() {
    Impl& d = *m_impl;
    d.RunThere([&d] {
        for (ImageSession* session : std::vector<ImageSession*>(d.sessions)) d.Stop(*session);
    });
}

int BareCompositor::FramesCopied() const {
    return m_impl->framesCopied;
}

int BareCompositor::SessionsMade() const {
    return m_impl->sessionsMade;
}

// Sets up everything on the caller's thread and starts the compositor's thread last, so no locking
// is needed here. The settings are moved into the Impl first, because the globals are given
// pointers into it.
BareCompositor::BareCompositor(std::optional<FakeScreencopy> screencopy,
                               std::optional<FakeImageCopy> imageCopy)
    : m_impl(new Impl) {
    Impl& d = *m_impl;
    d.screencopy = std::move(screencopy);
    d.imageCopy = std::move(imageCopy);
    if (d.imageCopy) {
        // Odd transforms contain a quarter turn or three, so the screen has the buffer's width and
        // height the other way round.
        const bool turned = (d.imageCopy->transform & 1) != 0;
        d.screenWidth = turned ? kHeight : kWidth;
        d.screenHeight = turned ? kWidth : kHeight;
        d.screen.resize(static_cast<std::size_t>(d.screenWidth) *
                        static_cast<std::size_t>(d.screenHeight));
        for (int y = 0; y < d.screenHeight; ++y) {
            for (int x = 0; x < d.screenWidth; ++x) {
                d.screen[static_cast<std::size_t>(y) * static_cast<std::size_t>(d.screenWidth) +
                         static_cast<std::size_t>(x)] = d.imageCopy->picture(x, y) & 0xFFFFFFu;
            }
        }
    }
    std::string dir = "/tmp/kemro-bare-XXXXXX";
    // mkdtemp() replaces the X's in place. The name reaches the Impl only after it succeeds, so
    // the destructor removes just a folder that was made.
    if (!mkdtemp(dir.data())) throw std::runtime_error("mkdtemp failed");
    d.dir = dir;
    m_path = dir + "/wayland-bare";

    d.display = wl_display_create();
    if (!d.display || wl_display_init_shm(d.display) != 0 ||
        !wl_global_create(d.display, &wl_output_interface, 3, &d, BindOutput)) {
        throw std::runtime_error("cannot make the bare compositor");
    }
    if (d.screencopy) {
        wl_display_add_shm_format(d.display, d.screencopy->format);
        if (!wl_global_create(d.display, &zwlr_screencopy_manager_v1_interface,
                              static_cast<int>(d.screencopy->version), &*d.screencopy,
                              BindScreencopy)) {
            throw std::runtime_error("cannot make the bare compositor's screen copy");
        }
    }
    if (d.imageCopy) {
        for (const std::uint32_t format : d.imageCopy->formats) {
            // Formats 0 and 1 are already announced by wl_display_init_shm(); only others need
            // adding.
            if (format > 1) wl_display_add_shm_format(d.display, format);
        }
        if (!wl_global_create(d.display, &ext_image_copy_capture_manager_v1_interface, 1, &d,
                              BindImageCopy) ||
            !wl_global_create(d.display, &ext_output_image_capture_source_manager_v1_interface, 1,
                              nullptr, BindSources)) {
            throw std::runtime_error("cannot make the bare compositor's image copy");
        }
    }
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address starts as zeros, so the path stays terminated. It has 35 characters, well within
    // sun_path.
    std::memcpy(address.sun_path, m_path.data(), m_path.size());
    if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd, 16) != 0 || wl_display_add_socket_fd(d.display, fd) != 0) {
        // The display takes over the socket only when adding it succeeds; up to then it is closed
        // here.
        if (fd >= 0) close(fd);
        throw std::runtime_error("the bare compositor cannot listen on " + m_path);
    }
    d.stop = eventfd(0, EFD_CLOEXEC);
    if (d.stop >= 0) {
        d.stopSource = wl_event_loop_add_fd(wl_display_get_event_loop(d.display), d.stop,
                                            WL_EVENT_READABLE, Stop, d.display);
    }
    if (!d.stopSource) throw std::runtime_error("the bare compositor cannot make its stop switch");
    d.wake = eventfd(0, EFD_CLOEXEC);
    if (d.wake >= 0) {
        d.wakeSource = wl_event_loop_add_fd(wl_display_get_event_loop(d.display), d.wake,
                                            WL_EVENT_READABLE, Wake, &d);
    }
    if (!d.wakeSource) throw std::runtime_error("the bare compositor cannot make its work switch");
    // The loop runs until Stop() ends it. The thread gets only the display; its handlers reach the
    // rest through the pointers they were registered with.
    d.thread = std::thread([display = d.display] { wl_display_run(display); });
}

BareCompositor::~BareCompositor() = default;

}  // namespace kemro::test
