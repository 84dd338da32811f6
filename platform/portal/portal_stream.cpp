/*
 * Takes a monitor's screen-sharing stream from PipeWire and keeps one fixed-size rectangle of the
 * newest frame ready for a reader on another thread. Open() connects over the given descriptor and
 * starts PipeWire's thread loop, whose callbacks negotiate the format, drain the buffers and note
 * failures. One buffer stays held between frames, so that Read() can cut another rectangle out of
 * a still screen; when the stream takes that buffer away, its pixels move to `saved`. Callbacks
 * and reader share their state under one mutex, while calls into a running PipeWire loop need the
 * loop's own lock. Read() does not wait for a frame, and a loss is final.
 */
#include "platform/portal/portal_stream.h"

#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>
#include <spa/utils/result.h>

#include <dlfcn.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "core/sampler.h"
#include "platform/debug_line.h"
#include "platform/portal/portal_frame.h"
#include "platform/portal/stream_formats.h"

namespace kemro {
namespace {

// libpipewire, opened when the first stream opens, so that a run on X11 or wlroots maps
// none of it. It is opened by its soname, as the loader finds a library a program links:
// in the system's library directories (or LD_LIBRARY_PATH, as for any library), never
// beside the program or in the working directory. It stays open for the rest of the run.
constexpr const char* kPipeWireLibrary = "libpipewire-0.3.so.0";

// The entry points used here, typed from the headers by decltype, so that a call through the table
// is checked like a direct one without linking the library. A new call needs a field here and a
// Load() line in PipeWireLoaded(); a field without one stays null and crashes at its first use.
struct PipeWire {
    decltype(&::pw_context_connect_fd) context_connect_fd = nullptr;
    decltype(&::pw_context_destroy) context_destroy = nullptr;
    decltype(&::pw_context_new) context_new = nullptr;
    decltype(&::pw_core_disconnect) core_disconnect = nullptr;
    decltype(&::pw_init) init = nullptr;
    decltype(&::pw_properties_new) properties_new = nullptr;
    decltype(&::pw_proxy_destroy) proxy_destroy = nullptr;
    decltype(&::pw_stream_add_listener) stream_add_listener = nullptr;
    decltype(&::pw_stream_connect) stream_connect = nullptr;
    decltype(&::pw_stream_dequeue_buffer) stream_dequeue_buffer = nullptr;
    decltype(&::pw_stream_destroy) stream_destroy = nullptr;
    decltype(&::pw_stream_disconnect) stream_disconnect = nullptr;
    decltype(&::pw_stream_new) stream_new = nullptr;
    decltype(&::pw_stream_queue_buffer) stream_queue_buffer = nullptr;
    decltype(&::pw_stream_update_params) stream_update_params = nullptr;
    decltype(&::pw_thread_loop_destroy) thread_loop_destroy = nullptr;
    decltype(&::pw_thread_loop_get_loop) thread_loop_get_loop = nullptr;
    decltype(&::pw_thread_loop_lock) thread_loop_lock = nullptr;
    decltype(&::pw_thread_loop_new) thread_loop_new = nullptr;
    decltype(&::pw_thread_loop_start) thread_loop_start = nullptr;
    decltype(&::pw_thread_loop_stop) thread_loop_stop = nullptr;
    decltype(&::pw_thread_loop_unlock) thread_loop_unlock = nullptr;
};

// Either `functions` is set or `error` says why it is null. Open() tests `functions`; Pw()
// dereferences it without a test.
struct LoadedPipeWire {
    std::unique_ptr<PipeWire> functions;
    std::string error;
};

// The static is filled once, and threads that arrive together wait for the one attempt. A failure
// is kept as well: later calls give the same error and do not try to load again.
const LoadedPipeWire& PipeWireLoaded() {
    static const LoadedPipeWire loaded = [] {
        LoadedPipeWire result;
        // RTLD_NOW resolves the functions the library itself needs here, so an incomplete
        // installation ends in this error and not in the middle of a stream. RTLD_LOCAL keeps its
        // symbols out of the lookup for libraries loaded later.
        void* library = dlopen(kPipeWireLibrary, RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            // dlerror() clears its message as it hands it out, so it is called once and the answer
            // kept. It may be null, which must not be appended to a string.
            const char* why = dlerror();
            result.error =
                std::string("cannot load the PipeWire library: ") + (why ? why : kPipeWireLibrary);
            return result;
        }
        auto t = std::make_unique<PipeWire>();
        std::string missing;
        const auto Load = [&](const char* name, auto& into) {
            void* symbol = dlsym(library, name);
            // Only the first missing name is reported, but a single one refuses the whole table
            // below, so a half-filled table never gets out.
            if (!symbol && missing.empty()) missing = name;
            // POSIX makes a function's address from dlsym a valid function pointer.
            into = reinterpret_cast<std::remove_reference_t<decltype(into)>>(symbol);
        };
        Load("pw_context_connect_fd", t->context_connect_fd);
        Load("pw_context_destroy", t->context_destroy);
        Load("pw_context_new", t->context_new);
        Load("pw_core_disconnect", t->core_disconnect);
        Load("pw_init", t->init);
        Load("pw_properties_new", t->properties_new);
        Load("pw_proxy_destroy", t->proxy_destroy);
        Load("pw_stream_add_listener", t->stream_add_listener);
        Load("pw_stream_connect", t->stream_connect);
        Load("pw_stream_dequeue_buffer", t->stream_dequeue_buffer);
        Load("pw_stream_destroy", t->stream_destroy);
        Load("pw_stream_disconnect", t->stream_disconnect);
        Load("pw_stream_new", t->stream_new);
        Load("pw_stream_queue_buffer", t->stream_queue_buffer);
        Load("pw_stream_update_params", t->stream_update_params);
        Load("pw_thread_loop_destroy", t->thread_loop_destroy);
        Load("pw_thread_loop_get_loop", t->thread_loop_get_loop);
        Load("pw_thread_loop_lock", t->thread_loop_lock);
        Load("pw_thread_loop_new", t->thread_loop_new);
        Load("pw_thread_loop_start", t->thread_loop_start);
        Load("pw_thread_loop_stop", t->thread_loop_stop);
        Load("pw_thread_loop_unlock", t->thread_loop_unlock);
        if (!missing.empty()) {
            result.error =
                std::string("the PipeWire library ") + kPipeWireLibrary + " has no " + missing;
            return result;
        }
        result.functions = std::move(t);
        return result;
    }();
    return loaded;
}

// Only once PipeWireLoaded() has given the functions: every stream is opened after that.
const PipeWire& Pw() {
    return *PipeWireLoaded().functions;
}

// Room for the pointer's picture in the cursor metadata. The compositor's meta size has to
// fit in this range or it sends no cursor metadata at all (mutter 43 wants up to 384 × 384
// here; 256 × 256 was too small).
constexpr int kCursorBitmapMax = 1024;
constexpr int kCursorBitmapDefault = 64;
// Bytes of a cursor meta with a picture of side × side pixels, 4 bytes each, behind its two
// headers. A side of 64 needs 64 · 64 · 4 = 16384 bytes for the pixels, a side of 1024 needs
// 4194304. The cast comes first, so the product is not computed in int.
constexpr std::uint32_t CursorMetaSize(int side) {
    return static_cast<std::uint32_t>(sizeof(spa_meta_cursor) + sizeof(spa_meta_bitmap) +
                                      static_cast<std::size_t>(side) * side * 4);
}

// Read() subtracts a frame's pts from this, which gives an age only where the compositor stamps
// its frames by the same clock.
std::int64_t MonotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

// Builds the format offer inside the builder's buffer. The pod returned points into that buffer,
// so the buffer has to live until stream_connect() has returned.
const spa_pod* EnumFormat(spa_pod_builder* b, int maxFramerate) {
    spa_pod_frame f{};
    spa_pod_builder_push_object(b, &f, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat);
    spa_pod_builder_add(b, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
                        SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), 0);

    // An enum choice lists its default first and the alternatives after it, so the front format is
    // written twice. front() needs the list not to be empty.
    spa_pod_frame choice{};
    spa_pod_builder_prop(b, SPA_FORMAT_VIDEO_format, 0);
    spa_pod_builder_push_choice(b, &choice, SPA_CHOICE_Enum, 0);
    spa_pod_builder_id(b, OfferedFormats().front().spa);  // the default
    for (const SpaFormat& format : OfferedFormats()) spa_pod_builder_id(b, format.spa);
    spa_pod_builder_pop(b, &choice);

    // The size is a mere preference: whatever lies between 1 × 1 and 16384 × 16384 is accepted. A
    // framerate of 0/1 stands for a variable rate, and the cap goes into maxFramerate, where it is
    // both default and upper end: 60 gives the range 0/1 to 60/1. A cap below 1 is raised to 1,
    // since -1 cast to unsigned would become 4294967295.
    const spa_rectangle sizeDefault{1920, 1080};
    const spa_rectangle sizeMin{1, 1};
    const spa_rectangle sizeMax{16384, 16384};
    const spa_fraction variable{0, 1};
    const spa_fraction rateMax{static_cast<std::uint32_t>(std::max(maxFramerate, 1)), 1};
    const spa_fraction rateMin{0, 1};
    spa_pod_builder_add(
        b, SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&sizeDefault, &sizeMin, &sizeMax),
        SPA_FORMAT_VIDEO_framerate, SPA_POD_Fraction(&variable), SPA_FORMAT_VIDEO_maxFramerate,
        SPA_POD_CHOICE_RANGE_Fraction(&rateMax, &rateMin, &rateMax), 0);
    return static_cast<const spa_pod*>(spa_pod_builder_pop(b, &f));
}

// Asks for one kind of metadata on the buffers, with a fixed size; the cursor's size is a range
// and has its own function below.
const spa_pod* MetaParam(spa_pod_builder* b, spa_meta_type type, std::uint32_t size) {
    return static_cast<const spa_pod*>(spa_pod_builder_add_object(
        b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type, SPA_POD_Id(type),
        SPA_PARAM_META_size, SPA_POD_Int(size)));
}

// Offers from 1 × 1 to 1024 × 1024 pixels of cursor picture, 64 × 64 preferred. The room matters
// for the negotiation alone: ReadCursor() takes the position and leaves the picture unread.
const spa_pod* CursorMetaParam(spa_pod_builder* b) {
    return static_cast<const spa_pod*>(spa_pod_builder_add_object(
        b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
        SPA_POD_Id(SPA_META_Cursor), SPA_PARAM_META_size,
        SPA_POD_CHOICE_RANGE_Int(CursorMetaSize(kCursorBitmapDefault), CursorMetaSize(1),
                                 CursorMetaSize(kCursorBitmapMax))));
}

const spa_pod* BuffersParam(spa_pod_builder* b) {
    // One buffer stays with us between frames; the compositor needs two more to render
    // into while we read.
    constexpr int kDataTypes = (1 << SPA_DATA_MemFd) | (1 << SPA_DATA_MemPtr);
    // Four buffers by default, never fewer than three: the held one and the compositor's two.
    // dataType is a set of bits, one for each kind of memory; DmaBuf is not among them, as the
    // pixels are read here by plain memory access.
    return static_cast<const spa_pod*>(spa_pod_builder_add_object(
        b, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
        SPA_POD_CHOICE_RANGE_Int(4, 3, 16), SPA_PARAM_BUFFERS_dataType,
        SPA_POD_CHOICE_FLAGS_Int(kDataTypes)));
}

// pw_core_add_listener is a macro with a C cast inside.
void AddCoreListener(pw_core* core, spa_hook* hook, const pw_core_events* events, void* data) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wold-style-cast"
    pw_core_add_listener(core, hook, events, data);
#pragma GCC diagnostic pop
}

// pw_core_get_registry and pw_registry_add_listener are macros with C casts inside.
pw_registry* GetRegistry(pw_core* core) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wold-style-cast"
    return pw_core_get_registry(core, PW_VERSION_REGISTRY, 0);
#pragma GCC diagnostic pop
}

void AddRegistryListener(pw_registry* registry, spa_hook* hook, const pw_registry_events* events,
                         void* data) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wold-style-cast"
    pw_registry_add_listener(registry, hook, events, data);
#pragma GCC diagnostic pop
}

// A view of a buffer's pixels, not a copy: it holds only until the buffer is queued back or
// removed. ptsNs stays -1 when the buffer has no header metadata.
struct Frame {
    FrameView view;
    std::int64_t ptsNs = -1;
};

}  // namespace

// One stream's PipeWire objects and the state its callbacks fill. The callbacks run with the loop
// locked, and several then take `mutex`, so the order is loop lock first, mutex second: code that
// holds the mutex must not ask for the loop lock, or the two threads can block each other.
struct PortalStream::Impl {
    pw_thread_loop* loop = nullptr;
    pw_context* context = nullptr;
    pw_core* core = nullptr;
    pw_stream* stream = nullptr;
    pw_registry* registry = nullptr;
    // PipeWire links these hooks into its own listener lists and keeps the Impl's address with
    // them, so an Impl must not move once Open() has added them. It lives on the heap for that.
    spa_hook coreListener{};
    spa_hook streamListener{};
    spa_hook registryListener{};
    std::uint32_t node = 0;
    bool wantCursor = true;
    bool streamStarted = false;  // reached paused or streaming once (loop thread only)
    bool reconnecting = false;   // the stream is ended on purpose, to connect it again
    bool saidBuffers = false;    // KEMRO_DEBUG told of this negotiation's buffers

    // Everything below is shared between the loop's thread and the reader.
    mutable std::mutex mutex;
    // Empty while the stream is alive. It is not cleared again, not even by a reconnect.
    std::string lost;
    bool negotiated = false;
    // Set by the first buffer with room for a cursor and left set through later negotiations.
    bool cursorMeta = false;
    // Nullopt before the negotiation, or when the format agreed on is none that StreamFormatOf()
    // knows; FrameOf() then refuses each buffer.
    std::optional<StreamFormat> format;
    StreamSize size;
    int maxRateNum = 0;
    int maxRateDen = 1;
    std::optional<CursorSample> cursor;
    // Counts the samples read, not the movements: it rises even if the pointer stayed where it
    // was. 0 means that none has come.
    std::uint64_t cursorSerial = 0;

    pw_buffer* held = nullptr;  // the newest frame's buffer, kept until the next
    Frame heldFrame;            // its pixels, in `held` or in `saved`
    // The newest frame's pixels once its buffer is gone (the stream renegotiated, which
    // on a still screen brings no new frame).
    std::vector<std::uint8_t> saved;
    // The rectangle at pictureLeft, pictureTop, cut from heldFrame. Process() cuts it ahead of
    // time, at the place the last Read() asked for.
    Capture picture;
    std::optional<Capture> delivered;  // what the last kNew wrote
    bool havePicture = false;
    int pictureLeft = 0;
    int pictureTop = 0;
    std::int64_t picturePts = -1;
    std::uint64_t pictureSerial = 0;  // counts frames with pixels
    std::uint64_t readSerial = 0;     // the one the last Read delivered
    int readLeft = 0;
    int readTop = 0;
    int wantLeft = 0;  // the rectangle the next frame is copied for
    int wantTop = 0;
    StreamFigures figures;

    // The first reason wins, because one failure can bring several events (the node is removed,
    // then the stream ends) and the later ones say less about the cause. It takes the mutex
    // itself, so a caller must not hold it.
    void Lose(std::string why) {
        std::lock_guard lock(mutex);
        if (lost.empty()) lost = std::move(why);
    }

    // With the mutex held and heldFrame.view.data set. The place is recorded with the pixels, so
    // that Read() can tell whether the picture is the one it wants.
    void CopyPicture() {
        CopyFrameRect(heldFrame.view, wantLeft, wantTop, picture);
        pictureLeft = wantLeft;
        pictureTop = wantTop;
    }

    // A buffer's frame, or nullopt if it holds no usable pixels.
    std::optional<Frame> FrameOf(pw_buffer* b) const {
        // With the mutex held, since `format` and `size` belong to the shared state. Only the
        // first plane is looked at.
        spa_buffer* sb = b->buffer;
        if (!format || sb->n_datas < 1) return std::nullopt;
        if (const auto* header = static_cast<const spa_meta_header*>(
                spa_buffer_find_meta_data(sb, SPA_META_Header, sizeof(spa_meta_header)));
            header && (header->flags & SPA_META_HEADER_FLAG_CORRUPTED)) {
            return std::nullopt;
        }
        const spa_data& d = sb->datas[0];
        // A chunk of size 0 is an ordinary case: the buffer brings metadata, such as a pointer
        // move, and no pixels. Process() counts it as pointerOnly.
        if (!d.data || !d.chunk || d.chunk->size == 0 ||
            (d.chunk->flags & SPA_CHUNK_FLAG_CORRUPTED)) {
            return std::nullopt;
        }
        Frame frame;
        frame.view.format = *format;
        frame.view.width = size.width;
        frame.view.height = size.height;
        const int minStride = size.width * BytesPerPixel(*format);
        // Without a positive stride the rows are taken as packed: 1920 pixels of 4 bytes make
        // 7680.
        frame.view.stride = d.chunk->stride > 0 ? d.chunk->stride : minStride;
        // The producer's numbers are checked against the buffer before any pixel is read,
        // and against the chunk: bytes past its size are no part of this frame (an older
        // frame's, or none yet).
        const std::uint64_t rows =
            std::uint64_t(frame.view.stride) * (size.height - 1) + std::uint64_t(minStride);
        // `rows` runs from the first pixel to the last, so the last row counts without its
        // padding, which a producer may leave out. For 1920 × 1080 at 4 bytes and a stride of 8192
        // it is 8192 · 1079 + 7680 = 8846848 bytes. That must fit in the chunk and, with the
        // offset added, in maxsize. The sums are made in 64 bits, so that large numbers from the
        // producer cannot wrap and pass.
        if (frame.view.stride < minStride || rows > d.chunk->size ||
            std::uint64_t{d.chunk->offset} + rows > d.maxsize) {
            return std::nullopt;
        }
        frame.view.data = static_cast<const std::uint8_t*>(d.data) + d.chunk->offset;

        if (const auto* crop = static_cast<const spa_meta_region*>(
                spa_buffer_find_meta_data(sb, SPA_META_VideoCrop, sizeof(spa_meta_region)));
            crop && spa_meta_region_is_valid(crop)) {
            // The crop moves `data` to its first pixel and keeps the buffer's stride: at 4 bytes a
            // pixel and a stride of 8192, a crop at 8, 2 moves it by 2 · 8192 + 8 · 4 = 16416
            // bytes. A crop that reaches outside the frame is ignored, not clipped, and the whole
            // frame is used. Here too the sums are in 64 bits.
            const spa_region& r = crop->region;
            if (r.position.x >= 0 && r.position.y >= 0 &&
                std::int64_t{r.position.x} + r.size.width <= size.width &&
                std::int64_t{r.position.y} + r.size.height <= size.height) {
                frame.view.data += std::int64_t{r.position.y} * frame.view.stride +
                                   std::int64_t{r.position.x} * BytesPerPixel(*format);
                frame.view.width = static_cast<int>(r.size.width);
                frame.view.height = static_cast<int>(r.size.height);
            }
        }
        if (const auto* header = static_cast<const spa_meta_header*>(
                spa_buffer_find_meta_data(sb, SPA_META_Header, sizeof(spa_meta_header)))) {
            frame.ptsNs = header->pts;
        }
        // A monitor turned or flipped: the frame is its buffer, the transform how the
        // screen shows it.
        if (const auto* transform =
                static_cast<const spa_meta_videotransform*>(spa_buffer_find_meta_data(
                    sb, SPA_META_VideoTransform, sizeof(spa_meta_videotransform)))) {
            frame.view.transform = TransformFromWire(transform->transform);
        }
        return frame;
    }

    // With the mutex held. A buffer with no valid cursor leaves the last sample in place, so
    // Pointer() goes on giving the last known position with its old time and serial.
    void ReadCursor(pw_buffer* b, std::chrono::steady_clock::time_point now) {
        const auto* c = static_cast<const spa_meta_cursor*>(
            spa_buffer_find_meta_data(b->buffer, SPA_META_Cursor, sizeof(spa_meta_cursor)));
        if (!c || !spa_meta_cursor_is_valid(c)) return;
        if (cursorSerial == 0) DebugLine("portal: the first cursor metadata came");
        cursor = CursorSample{c->position.x, c->position.y, now, ++cursorSerial};
    }

    // Drains all waiting buffers, so that the reader gets the newest frame and not a backlog. The
    // cursor is read from each of them, because buffers without pixels carry moves too. Every
    // buffer taken out must go back once, or the compositor runs out of buffers to render into.
    void Process() {
        const auto now = std::chrono::steady_clock::now();
        pw_buffer* newest = nullptr;
        std::optional<Frame> newestFrame;
        std::lock_guard lock(mutex);
        // Say H is held and A (a frame), B (pointer only) and C (a frame) wait. A becomes newest;
        // B is counted and goes back; C sends A back and takes its place. After the loop H goes
        // back and C is held. figures.frames rises by one: A is not counted.
        while (pw_buffer* b = Pw().stream_dequeue_buffer(stream)) {
            ReadCursor(b, now);
            std::optional<Frame> frame = FrameOf(b);
            if (!frame) {
                ++figures.pointerOnly;
                Pw().stream_queue_buffer(stream, b);
                continue;
            }
            if (newest) Pw().stream_queue_buffer(stream, newest);
            newest = b;
            newestFrame = frame;
        }
        // Only pointer moves came. The held frame stays and pictureSerial does not rise, so a
        // Read() at the same place still answers kUnchanged.
        if (!newest) return;
        // Given back only now that a newer frame replaces it: until then Read() may need its
        // pixels for a rectangle that moved.
        if (held) Pw().stream_queue_buffer(stream, held);
        held = newest;
        // heldFrame may still point into this memory until the next line replaces the view; the
        // mutex keeps the reader out in between.
        saved = {};
        heldFrame = *newestFrame;
        // Cut for the place of the latest Read(), or 0, 0 before the first. If the reader has
        // moved by its next call, Read() cuts again from heldFrame.
        CopyPicture();
        havePicture = true;
        picturePts = heldFrame.ptsNs;
        ++pictureSerial;
        ++figures.frames;
    }

    void ParamChanged(std::uint32_t id, const spa_pod* param) {
        // A null param clears the format. The old values are kept, so Size() still answers and the
        // last frame stays readable while the stream reconnects.
        if (id != SPA_PARAM_Format || !param) return;
        saidBuffers = false;
        spa_video_info_raw info{};
        std::uint32_t mediaType = 0;
        std::uint32_t mediaSubtype = 0;
        if (spa_format_parse(param, &mediaType, &mediaSubtype) < 0 ||
            mediaType != SPA_MEDIA_TYPE_video || mediaSubtype != SPA_MEDIA_SUBTYPE_raw ||
            spa_format_video_raw_parse(param, &info) < 0) {
            return;
        }
        {
            // AddBuffer() and RemoveBuffer() take this mutex as well, so it covers the shared
            // fields only and is released before the call into PipeWire below.
            std::lock_guard lock(mutex);
            format = StreamFormatOf(info.format);
            size = {static_cast<int>(info.size.width), static_cast<int>(info.size.height)};
            maxRateNum = static_cast<int>(info.max_framerate.num);
            // A denominator of 0 becomes 1, so that the cap given out by Figures() can be divided.
            // The numerator may be 0.
            maxRateDen = static_cast<int>(std::max<std::uint32_t>(info.max_framerate.denom, 1));
            negotiated = format.has_value() && size.width > 0 && size.height > 0;
        }
        if (DebugWanted()) {
            DebugLine("portal: stream format " + SpaFormatName(info.format) + ", " +
                      std::to_string(info.size.width) + " x " + std::to_string(info.size.height) +
                      ", at most " + std::to_string(info.max_framerate.num) + "/" +
                      std::to_string(info.max_framerate.denom) + " frames a second");
        }
        // All the pods share these 1024 bytes and `params` points into them, so the buffer must
        // outlive stream_update_params(), and further params have to fit in it too.
        std::array<std::uint8_t, 1024> buffer{};
        spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer.data(), buffer.size());
        const spa_pod* params[] = {
            BuffersParam(&b),
            MetaParam(&b, SPA_META_Header, sizeof(spa_meta_header)),
            MetaParam(&b, SPA_META_VideoCrop, sizeof(spa_meta_region)),
            MetaParam(&b, SPA_META_VideoTransform, sizeof(spa_meta_videotransform)),
            wantCursor ? CursorMetaParam(&b) : nullptr,
        };
        // The cursor's entry comes last so that the count can leave it out: with no cursor wanted,
        // 4 is passed and the null is not read.
        Pw().stream_update_params(stream, params, wantCursor ? 5 : 4);
    }

    // Having asked for cursor metadata proves nothing; a buffer that has room for it shows that
    // the compositor agreed. HasCursorMetadata() is therefore false until buffers come.
    void AddBuffer(pw_buffer* b) {
        const bool withCursor = spa_buffer_find_meta(b->buffer, SPA_META_Cursor) != nullptr;
        if (withCursor) {
            std::lock_guard lock(mutex);
            cursorMeta = true;
        }
        // Said for the first buffer of each negotiation: the others are alike.
        if (DebugWanted() && !saidBuffers) {
            saidBuffers = true;
            const std::uint32_t type = b->buffer->n_datas > 0 ? b->buffer->datas[0].type : 0;
            DebugLine(
                std::string("portal: buffers in ") +
                (type == SPA_DATA_MemFd    ? "MemFd"
                 : type == SPA_DATA_MemPtr ? "MemPtr"
                 : type == SPA_DATA_DmaBuf ? "DmaBuf"
                                           : "memory of type " + std::to_string(type)) +
                (withCursor ? ", with room for cursor metadata" : ", without cursor metadata"));
        }
    }

    // The buffer's memory is not to be touched after this returns, and the newest frame may lie in
    // it, so its pixels are copied out first. For the other buffers there is nothing to do, since
    // Process() keeps no pointer to them.
    void RemoveBuffer(pw_buffer* b) {
        std::lock_guard lock(mutex);
        if (held != b) return;
        held = nullptr;
        FrameView& v = heldFrame.view;
        // The copy is packed and already cropped: a view of 1920 pixels at 4 bytes with a stride
        // of 8192 is saved with a stride of 7680.
        const std::size_t row = static_cast<std::size_t>(v.width) * BytesPerPixel(v.format);
        saved.resize(row * v.height);
        for (int y = 0; y < v.height; ++y) {
            std::memcpy(saved.data() + row * y, v.data + static_cast<std::ptrdiff_t>(y) * v.stride,
                        row);
        }
        // With the view turned to the copy, CopyPicture() works as before; format, size and
        // transform stay. `held` is null by now, so Process() has no buffer to give back when the
        // next frame comes.
        v.data = saved.data();
        v.stride = static_cast<int>(row);
    }

    void StateChanged(pw_stream_state state, const char* error) {
        switch (state) {
            case PW_STREAM_STATE_ERROR:
                Lose(std::string("the screen-sharing stream failed: ") +
                     (error ? error : "no reason given"));
                return;
            case PW_STREAM_STATE_UNCONNECTED:
                // A stream is also unconnected before it first starts and while SetMaxFramerate()
                // reconnects it; neither is a loss.
                if (streamStarted && !reconnecting) Lose("the screen-sharing stream ended");
                return;
            case PW_STREAM_STATE_CONNECTING:
                return;
            case PW_STREAM_STATE_PAUSED:
            case PW_STREAM_STATE_STREAMING:
                streamStarted = true;
                return;
        }
    }

    // With the loop locked.
    int Connect(int maxFramerate) {
        std::array<std::uint8_t, 1024> buffer{};
        spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer.data(), buffer.size());
        const spa_pod* params[] = {EnumFormat(&b, maxFramerate)};
        // AUTOCONNECT has the stream linked to the node. MAP_BUFFERS has PipeWire map the memory,
        // without which FrameOf() could find no data pointer in a MemFd buffer. DONT_RECONNECT
        // keeps the stream from being moved to another source when its own goes away. A negative
        // result is an immediate failure; later ones arrive in StateChanged().
        return Pw().stream_connect(
            stream, PW_DIRECTION_INPUT, node,
            static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS |
                                         PW_STREAM_FLAG_DONT_RECONNECT),
            params, std::size(params));
    }

    // The compositor's node leaves the registry when the compositor ends. The stream alone
    // does not always say so: with WirePlumber 0.5 it stays paused, unlinked, for good.
    void GlobalRemoved(std::uint32_t id) {
        if (id == node) Lose("the screen-sharing stream's source is gone (the compositor ended)");
    }

    void CoreError(std::uint32_t id, int res, const char* message) {
        // Errors about other objects are passed over here; the stream reports its own through
        // StateChanged().
        if (id != PW_ID_CORE) return;
        Lose(std::string("lost the connection to PipeWire: ") +
             (message ? message : spa_strerror(res)));
    }

    // Lambdas without captures convert to the plain function pointers PipeWire calls, and `data`
    // is the Impl given when the listener was added. Events left null are not delivered. The table
    // holds nothing of a single stream, so all streams share one.
    static pw_stream_events StreamEvents() {
        pw_stream_events e{};
        e.version = PW_VERSION_STREAM_EVENTS;
        e.state_changed = [](void* data, pw_stream_state, pw_stream_state state,
                             const char* error) {
            static_cast<Impl*>(data)->StateChanged(state, error);
        };
        e.param_changed = [](void* data, std::uint32_t id, const spa_pod* param) {
            static_cast<Impl*>(data)->ParamChanged(id, param);
        };
        e.add_buffer = [](void* data, pw_buffer* b) { static_cast<Impl*>(data)->AddBuffer(b); };
        e.remove_buffer = [](void* data, pw_buffer* b) {
            static_cast<Impl*>(data)->RemoveBuffer(b);
        };
        e.process = [](void* data) { static_cast<Impl*>(data)->Process(); };
        return e;
    }

    static pw_registry_events RegistryEvents() {
        pw_registry_events e{};
        e.version = PW_VERSION_REGISTRY_EVENTS;
        e.global_remove = [](void* data, std::uint32_t id) {
            static_cast<Impl*>(data)->GlobalRemoved(id);
        };
        return e;
    }

    static pw_core_events CoreEvents() {
        pw_core_events e{};
        e.version = PW_VERSION_CORE_EVENTS;
        e.error = [](void* data, std::uint32_t id, int, int res, const char* message) {
            static_cast<Impl*>(data)->CoreError(id, res, message);
        };
        return e;
    }

    // Also runs for a half-built Impl, when Open() gives up early, hence the tests. Stopping the
    // loop joins its thread, so no callback runs there while the objects go. Then each goes before
    // what it rests on: stream and registry, core, context, loop. stream_destroy() can still call
    // back on this thread, which works because the members live until this body ends.
    ~Impl() {
        if (loop) Pw().thread_loop_stop(loop);
        if (stream) Pw().stream_destroy(stream);
        if (registry) Pw().proxy_destroy(reinterpret_cast<pw_proxy*>(registry));
        if (core) Pw().core_disconnect(core);
        if (context) Pw().context_destroy(context);
        if (loop) Pw().thread_loop_destroy(loop);
    }
};

PortalStream::PortalStream(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

PortalStream::~PortalStream() = default;

// Takes over `fd` whatever the outcome: it is closed here until the connection is made, and by
// PipeWire after that. On failure `*error` is set, null is returned and ~Impl() undoes what was
// built. Success means only that the stream was asked for; format and frames come later, and until
// then Read() gives kNoFrame.
std::unique_ptr<PortalStream> PortalStream::Open(int fd, std::uint32_t node, int maxFramerate,
                                                 Cursor cursor, std::string* error) {
    if (!PipeWireLoaded().functions) {
        close(fd);
        *error = PipeWireLoaded().error;
        return nullptr;
    }
    // pw_init() has to come before the other PipeWire calls, and through the table it can run only
    // after the library has loaded.
    static const bool initialised = [] {
        Pw().init(nullptr, nullptr);
        return true;
    }();
    (void)initialised;
    // Static because PipeWire keeps pointers to these tables for as long as the listeners are in
    // place.
    static const pw_stream_events kStreamEvents = Impl::StreamEvents();
    static const pw_core_events kCoreEvents = Impl::CoreEvents();
    static const pw_registry_events kRegistryEvents = Impl::RegistryEvents();

    auto impl = std::make_unique<Impl>();
    impl->loop = Pw().thread_loop_new("kemro-stream", nullptr);
    if (!impl->loop) {
        close(fd);
        *error = "cannot start PipeWire's thread";
        return nullptr;
    }
    impl->context = Pw().context_new(Pw().thread_loop_get_loop(impl->loop), nullptr, 0);
    if (!impl->context) {
        close(fd);
        *error = "cannot set up PipeWire";
        return nullptr;
    }
    if (Pw().thread_loop_start(impl->loop) != 0) {
        close(fd);
        *error = "cannot start PipeWire's thread";
        return nullptr;
    }
    // Held until the stream is connected, so that no callback sees an Impl with its node, stream
    // or wantCursor not yet set.
    Pw().thread_loop_lock(impl->loop);
    impl->core = Pw().context_connect_fd(impl->context, fd, nullptr, 0);
    if (!impl->core) {
        // PipeWire takes the descriptor only when the connection is made.
        close(fd);
        // Has to come before the return destroys `impl`: stopping the loop waits for its thread,
        // and that thread needs this lock to finish. The early returns below unlock for the same
        // reason.
        Pw().thread_loop_unlock(impl->loop);
        *error = "cannot connect to the screen-sharing portal's PipeWire";
        return nullptr;
    }
    AddCoreListener(impl->core, &impl->coreListener, &kCoreEvents, impl.get());
    impl->node = node;
    impl->registry = GetRegistry(impl->core);
    // A missing registry is not an error: the stream works without it, and only the removal of its
    // node goes unnoticed.
    if (impl->registry) {
        AddRegistryListener(impl->registry, &impl->registryListener, &kRegistryEvents, impl.get());
    }
    impl->stream =
        Pw().stream_new(impl->core, "kemro",
                        Pw().properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY,
                                            "Capture", PW_KEY_MEDIA_ROLE, "Screen", nullptr));
    // `fd` is not closed from here on, as it belongs to the core, which ~Impl() disconnects.
    if (!impl->stream) {
        Pw().thread_loop_unlock(impl->loop);
        *error = "cannot create a PipeWire stream";
        return nullptr;
    }
    Pw().stream_add_listener(impl->stream, &impl->streamListener, &kStreamEvents, impl.get());

    impl->wantCursor = cursor == Cursor::kMetadata;
    const int rc = impl->Connect(maxFramerate);
    Pw().thread_loop_unlock(impl->loop);
    if (rc < 0) {
        *error = std::string("cannot connect to the screen-sharing stream: ") + spa_strerror(rc);
        return nullptr;
    }
    return std::unique_ptr<PortalStream>(new PortalStream(std::move(impl)));
}

// Writes to `out` only when it returns kNew. outStride counts pixels, not bytes. The serials and
// `delivered` describe a single reader: with two, each would take the other's news for its own and
// miss frames.
FrameRead PortalStream::Read(int left, int top, std::uint32_t* out, int outStride) {
    Impl& s = *m_impl;
    std::lock_guard lock(s.mutex);
    if (!s.lost.empty()) return FrameRead::kLost;
    // Noted even when there is no frame yet, so that the first one is cut for the right place.
    s.wantLeft = left;
    s.wantTop = top;
    if (!s.havePicture) return FrameRead::kNoFrame;
    // Say frame 7 was read at 100, 50. Reading there again gives kUnchanged. Reading at 110, 50
    // cuts frame 7 anew and gives kNew, even if the pixels are alike. If frame 8 then comes with
    // the same pixels in that rectangle, the answer is kUnchanged and readSerial becomes 8.
    if (s.pictureLeft != left || s.pictureTop != top) {
        // The rectangle moved since the newest frame came: copy it again from that frame.
        if (!s.heldFrame.view.data) return FrameRead::kNoFrame;
        s.CopyPicture();
    } else if (s.pictureSerial == s.readSerial && s.readLeft == left && s.readTop == top) {
        return FrameRead::kUnchanged;
    } else if (s.readLeft == left && s.readTop == top && s.delivered == s.picture) {
        // A frame whose rectangle holds what it held: the window showing this very copy
        // repaints, the compositor sends a frame for that, and so on at the frame rate
        // unless an identical copy is answered as one.
        s.readSerial = s.pictureSerial;
        ++s.figures.identical;
        return FrameRead::kUnchanged;
    }
    s.delivered = s.picture;
    for (int y = 0; y < kCaptureHeight; ++y) {
        std::memcpy(out + static_cast<std::ptrdiff_t>(y) * outStride, s.picture.Row(y),
                    kCaptureWidth * sizeof(std::uint32_t));
    }
    // Measured once for a frame, at its first delivery. A second read of it after a move would
    // measure how long the screen has been still. Frames without a timestamp leave the last figure
    // alone.
    if (s.readSerial != s.pictureSerial && s.picturePts >= 0) {
        s.figures.lastReadAgeNs = MonotonicNs() - s.picturePts;
    }
    s.readSerial = s.pictureSerial;
    s.readLeft = left;
    s.readTop = top;
    return FrameRead::kNew;
}

// Nullopt until the first valid cursor metadata; after that the last position, however old, with
// its own time and serial.
std::optional<CursorSample> PortalStream::Pointer() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->cursor;
}

bool PortalStream::HasCursorMetadata() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->cursorMeta;
}

std::optional<StreamSize> PortalStream::Size() const {
    std::lock_guard lock(m_impl->mutex);
    if (!m_impl->negotiated) return std::nullopt;
    // The screen's size: a turned monitor's frames are its buffer, on their side.
    if (Turned(m_impl->heldFrame.view.transform)) {
        // A 1920 × 1080 buffer of a monitor turned by a quarter is reported as 1080 × 1920. The
        // transform arrives with the frames and not with the format, so a turn shows here only
        // once a frame has brought it.
        return StreamSize{m_impl->size.height, m_impl->size.width};
    }
    return m_impl->size;
}

std::string PortalStream::LostReason() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->lost;
}

// mutter 43 takes a renegotiated format but then sends no frame when the screen changes,
// so a new cap means a new connection to the node: the compositor starts it afresh, with
// a first frame. The newest frame's pixels are kept meanwhile.
void PortalStream::SetMaxFramerate(int perSecond) {
    Impl& s = *m_impl;
    Pw().thread_loop_lock(s.loop);
    // The disconnect can report the unconnected state before it returns, and without this flag
    // StateChanged() would take that for the end of the stream. It also removes the buffers, which
    // is when RemoveBuffer() saves the newest frame. Those callbacks take the mutex, so it must
    // not be held here.
    s.reconnecting = true;
    Pw().stream_disconnect(s.stream);
    s.reconnecting = false;
    const int rc = s.Connect(perSecond);
    Pw().thread_loop_unlock(s.loop);
    // The old connection is gone by now, so a failure leaves no stream to fall back on, and later
    // reads give kLost.
    if (rc < 0) {
        s.Lose(std::string("cannot connect to the screen-sharing stream again: ") +
               spa_strerror(rc));
    }
}

// The counters and the cap are read under one lock, so they fit together. The cap is the one
// negotiated, which may differ from the one asked for; before the negotiation it is 0/1.
StreamFigures PortalStream::Figures() const {
    std::lock_guard lock(m_impl->mutex);
    StreamFigures f = m_impl->figures;
    f.maxFramerateNum = m_impl->maxRateNum;
    f.maxFramerateDen = m_impl->maxRateDen;
    return f;
}

}  // namespace kemro
