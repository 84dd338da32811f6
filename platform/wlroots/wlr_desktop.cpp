#include "platform/wlroots/wlr_desktop.h"

#include "platform/capture_fill.h"
#include "platform/debug_line.h"
#include "platform/env.h"
#include "platform/output_transform.h"
#include "platform/window_pointer_tracker.h"
#include "platform/wlroots/shm_buffer.h"
#include "platform/wlroots/shm_formats.h"
#include "platform/wlroots/sway_ipc.h"

#include <wayland-client.h>

#include "ext-image-capture-source-v1-client-protocol.h"
#include "ext-image-copy-capture-v1-client-protocol.h"
#include "wlr-screencopy-unstable-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace kemro {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kOutputVersion = 4;
constexpr std::uint32_t kScreencopyVersion = 3;
constexpr std::uint32_t kXdgOutputVersion = 3;
constexpr std::uint32_t kExtCopyVersion = 1;
constexpr std::uint32_t kExtSourceVersion = 1;
constexpr int kMaxBufferSide = 16384;
constexpr std::size_t kMaxBufferBytes = std::size_t{256} << 20;
// How long the IPC thread waits for each answer of sway's, and how long a drag's start
// waits for the window's place before it goes from the last one known.
constexpr std::chrono::milliseconds kIpcTimeout{1000};
constexpr std::chrono::milliseconds kWaitForPlace{100};
// How long after opening, and how often, the ticks look for the window in sway's tree to
// put it on whole pixels.
constexpr std::chrono::seconds kLookForWindow{20};
constexpr std::chrono::milliseconds kLookEvery{200};
// A copy the compositor has not answered in this long is given up and asked for again
// (an output that stopped drawing may never answer it).
constexpr std::chrono::seconds kCopyGivenUp{1};
// After the compositor stopped an ext-image-copy-capture session, a new one is asked for no
// sooner than this.
constexpr std::chrono::seconds kRestartAfter{1};
// Damage kept as separate rectangles up to this many, then as one around them all.
constexpr std::size_t kMaxDamageRects = 16;

struct DisplayDisconnect {
    void operator()(wl_display* d) const { wl_display_disconnect(d); }
};
using DisplayPtr = std::unique_ptr<wl_display, DisplayDisconnect>;

// One rectangle asked for: where the capture lies on the screen, the part of it on the
// output (device pixels) and the logical region that covers that part.
struct Region {
    int left = 0, top = 0;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int lx = 0, ly = 0, lw = 0, lh = 0;
    double rx = 1, ry = 1;  // device pixels per logical pixel
    // The output as it was when asked: which one, its upright size in device pixels and its
    // transform.
    std::uint32_t output = 0;
    ScreenSize screen;
    OutputTransform transform = OutputTransform::kNormal;
    bool Empty() const { return x1 <= x0 || y1 <= y0; }
    friend bool operator==(const Region&, const Region&) = default;

    // The capture's rectangle at (left, top), the part of it on a screen of `size`.
    static Region At(int left, int top, ScreenSize size) {
        Region r;
        r.left = left;
        r.top = top;
        r.x0 = std::clamp(left, 0, size.width);
        r.x1 = std::clamp(left + kCaptureWidth, 0, size.width);
        r.y0 = std::clamp(top, 0, size.height);
        r.y1 = std::clamp(top + kCaptureHeight, 0, size.height);
        return r;
    }
};

// What a buffer holds once a copy into it is ready.
struct Picture {
    Region region;
    std::uint32_t flags = 0;
};

// The parts of a buffer that changed, in its own pixels.
class Damage {
public:
    void Add(const Rect& r) {
        if (r.right <= r.left || r.bottom <= r.top) return;
        if (m_rects.size() >= kMaxDamageRects) {
            const Rect all = Bounds();
            m_rects.assign(1, all);
        }
        m_rects.push_back(r);
    }
    void Add(const Damage& other) {
        for (const Rect& r : other.m_rects) Add(r);
    }
    void Clear() { m_rects.clear(); }
    bool Meets(const Rect& r) const {
        return std::any_of(m_rects.begin(), m_rects.end(), [&r](const Rect& d) {
            return d.left < r.right && r.left < d.right && d.top < r.bottom && r.top < d.bottom;
        });
    }
    const std::vector<Rect>& Rects() const { return m_rects; }

private:
    Rect Bounds() const {
        Rect all = m_rects.front();
        for (const Rect& r : m_rects) {
            all = {std::min(all.left, r.left), std::min(all.top, r.top),
                   std::max(all.right, r.right), std::max(all.bottom, r.bottom)};
        }
        return all;
    }
    std::vector<Rect> m_rects;
};

// A rectangle told on the wire, kept within what an int holds.
Rect WireRect(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
    const auto clamp = [](std::int64_t v) {
        return static_cast<int>(std::clamp<std::int64_t>(v, 0, kMaxBufferSide));
    };
    return {clamp(x), clamp(y), clamp(std::int64_t{x} + width), clamp(std::int64_t{y} + height)};
}

}  // namespace

struct WlrDesktop::Impl {
    struct Output {
        Impl* owner = nullptr;
        std::uint32_t name = 0;  // the global's
        wl_output* proxy = nullptr;
        zxdg_output_v1* xdg = nullptr;
        int modeWidth = 0, modeHeight = 0;
        int refreshMilliHz = 0;  // 0: not told
        OutputTransform transform = OutputTransform::kNormal;
        int scale = 1;
        bool haveLogical = false;
        int logicalX = 0, logicalY = 0, logicalWidth = 0, logicalHeight = 0;
        std::string outputName;

        ~Output() {
            if (xdg) zxdg_output_v1_destroy(xdg);
            if (proxy) {
                if (wl_output_get_version(proxy) >= WL_OUTPUT_RELEASE_SINCE_VERSION) {
                    wl_output_release(proxy);
                } else {
                    wl_output_destroy(proxy);
                }
            }
        }
        ScreenSize DeviceSize() const {
            return Swapped({modeWidth, modeHeight}, Turned(transform));
        }
        int LogicalWidth() const {
            return haveLogical && logicalWidth > 0 ? logicalWidth
                                                   : DeviceSize().width / std::max(scale, 1);
        }
        int LogicalHeight() const {
            return haveLogical && logicalHeight > 0 ? logicalHeight
                                                    : DeviceSize().height / std::max(scale, 1);
        }
    };

    // A capture request from the moment it is sent until its answer.
    struct Copy {
        enum class State { kOffered, kCopying, kReady, kFailed };
        Impl* owner = nullptr;
        zwlr_screencopy_frame_v1* frame = nullptr;
        Region region;
        std::uint64_t generation = 0;  // the outputs' as it was when asked
        Clock::time_point started;
        State state = State::kOffered;
        bool haveOffer = false;
        std::uint32_t format = 0;
        int width = 0, height = 0, stride = 0;
        std::string refusedFormats;  // the formats offered that kemro cannot read
        std::uint32_t flags = 0;
        int slot = -1;
        std::string why;

        ~Copy() {
            if (frame) zwlr_screencopy_frame_v1_destroy(frame);
        }
        bool Pending() const { return state == State::kOffered || state == State::kCopying; }
        void Finish(State s) {
            state = s;
            if (frame) zwlr_screencopy_frame_v1_destroy(frame);
            frame = nullptr;
        }
    };

    // An ext-image-copy-capture session of the primary output: the compositor copies the
    // whole output, into one of two buffers while the other holds the latest frame, and
    // tells what changed since the frame before.
    struct ExtSession {
        enum class FrameState { kNone, kCapturing, kReady, kFailed };
        Impl* owner = nullptr;
        std::uint32_t output = 0;  // the wl_output global it copies
        std::string outputName;
        ext_image_capture_source_v1* source = nullptr;
        ext_image_copy_capture_session_v1* session = nullptr;

        // The buffer constraints as they are being told, and the last whole set.
        int toldWidth = 0, toldHeight = 0;
        std::vector<std::uint32_t> toldFormats;
        bool haveConstraints = false;
        int width = 0, height = 0;
        std::optional<std::uint32_t> format;  // the first kemro reads, if any
        std::string refusedFormats;
        bool stopped = false;

        // The frame in flight.
        ext_image_copy_capture_frame_v1* frame = nullptr;
        FrameState state = FrameState::kNone;
        int slot = -1;
        std::optional<OutputTransform> frameTransform;
        Damage frameDamage;
        std::uint32_t failure = 0;

        std::array<ShmBuffer, 2> buffers;
        // What changed since each buffer was last filled, for the compositor to copy again,
        // and whether it must be copied whole (a new buffer, or one a failed copy wrote).
        std::array<Damage, 2> stale;
        std::array<bool, 2> whole{true, true};
        int current = -1;  // the buffer with the latest frame
        OutputTransform currentTransform = OutputTransform::kNormal;

        ~ExtSession() {
            DestroyFrame();
            if (session) ext_image_copy_capture_session_v1_destroy(session);
            if (source) ext_image_capture_source_v1_destroy(source);
        }
        void DestroyFrame() {
            if (frame) ext_image_copy_capture_frame_v1_destroy(frame);
            frame = nullptr;
        }
        // The screen the latest frame shows, upright, in device pixels.
        ScreenSize Screen() const {
            const ShmBuffer& b = buffers[static_cast<std::size_t>(current)];
            return Swapped({b.Width(), b.Height()}, Turned(currentTransform));
        }
    };

    ~Impl() {
        ext.reset();
        if (extManager) ext_image_copy_capture_manager_v1_destroy(extManager);
        if (extSources) ext_output_image_capture_source_manager_v1_destroy(extSources);
        copy.reset();
        for (ShmBuffer& b : buffers) b.Release();
        outputs.clear();
        if (xdgManager) zxdg_output_manager_v1_destroy(xdgManager);
        if (manager) zwlr_screencopy_manager_v1_destroy(manager);
        if (shm) wl_shm_destroy(shm);
        if (registry) wl_registry_destroy(registry);
        if (display) wl_display_flush(display.get());
    }

    std::string Init(const WlrOptions& options, OpenFailure& failure);

    // Reads what the compositor sent, waiting until the deadline at most, and runs the
    // handlers; a deadline in the past reads only what has arrived.
    void Pump(Clock::time_point deadline);
    template <typename Done>
    bool PumpUntil(Done done, Clock::time_point deadline) {
        while (!lost && !done()) {
            if (Clock::now() >= deadline) return false;
            Pump(deadline);
        }
        return !lost && done();
    }
    bool Roundtrip(Clock::time_point deadline);
    void MarkLost();

    Output* Primary();
    std::optional<Region> Plan(int left, int top);
    void Start(const Region& region);
    void OfferDone();
    void SayOffer(const Copy& c);
    int FreeSlot() const;
    CopyResult Deliver(int slot, const Region& want, Capture& into);
    void Convert(const ShmBuffer& b, const Picture& p, Capture& into);
    CopyResult Keep();

    void ExtCreate(const Output& o);
    void ExtConstraintsDone();
    void ExtAbsorb(std::string& failedWhy);
    bool ExtStart(std::string& failedWhy);
    CopyResult ExtCopy(int left, int top, Capture& into);
    std::string OutputLine();

    void AddOutput(std::uint32_t name, std::uint32_t version);
    void TakeSwayAnswers();
    void PutOnWholePixelsOnceShown();
    void ListenXdg(Output& o);

    std::string displayName;
    DisplayPtr display;
    wl_display* d = nullptr;
    wl_registry* registry = nullptr;
    wl_shm* shm = nullptr;
    zwlr_screencopy_manager_v1* manager = nullptr;
    std::uint32_t managerName = 0;
    zxdg_output_manager_v1* xdgManager = nullptr;
    ext_image_copy_capture_manager_v1* extManager = nullptr;
    ext_output_image_capture_source_manager_v1* extSources = nullptr;
    std::vector<std::unique_ptr<Output>> outputs;
    // Counts the outputs' changes, added and removed outputs included.
    std::uint64_t generation = 0;
    // A turned buffer as words in its own orientation, to be read turned back.
    std::vector<std::uint32_t> turnedWords;
    // The converter for the copies' format, made again only when the format changes:
    // filling its tables costs about a quarter of converting a copy.
    std::optional<std::uint32_t> converterFormat;
    PixelConverter converter;

    // sway's IPC, on a thread of its own; null without a socket.
    std::unique_ptr<SwayIpcWorker> sway;
    std::chrono::microseconds copyWait{};

    std::unique_ptr<Copy> copy;        // the one in flight, or the last one answered
    std::array<ShmBuffer, 3> buffers;  // the copy's target, the picture shown, a spare
    std::array<Picture, 3> pictures;
    int shownSlot = -1;  // the buffer whose picture was shown last
    int spareSlot = -1;  // a finished copy not shown yet
    ScreenSize lastSize{1, 1};
    std::string primaryName;
    std::string saidOffer;  // the buffer offer KEMRO_DEBUG last told of

    // ext-image-copy-capture, where it is used: the session, what the capture shows (the
    // rectangle at that top-left, from a frame of that screen and transform) and what
    // changed in the frames since, and the line of a session the compositor stopped.
    WlrProtocol protocol = WlrProtocol::kWlrScreencopy;
    std::unique_ptr<ExtSession> ext;
    bool extShown = false;
    Point extShownAt;
    ScreenSize extShownScreen;
    OutputTransform extShownTransform = OutputTransform::kNormal;
    Damage extChangedSinceShown;
    std::string extStoppedWhy;
    Clock::time_point extStoppedAt{};

    // The pointer, from the window's own events, and the window's origin from sway's tree.
    WindowPointerTracker pointer;
    // Whether the window was put on whole pixels since it appeared, and when to look for it
    // next until then.
    bool putRight = false;
    Clock::time_point nextLook{};
    Clock::time_point stopLooking{};
    // The window's top-left as sway last told it, device pixels, and the request a drag
    // that started waits for.
    std::optional<Point> lastOrigin;
    std::optional<std::uint64_t> awaited;
    Clock::time_point awaitedSince{};

    bool lost = false;
    std::string lostWhy;
    WlrCopyCounts counts;
    WlrSwayCounts swayCounts;
};

namespace {

using Impl = WlrDesktop::Impl;

// The listeners. Each gets its Impl, Output or Copy as data.

void OnShmFormat(void*, wl_shm*, std::uint32_t) {}
constexpr wl_shm_listener kShmListener = {OnShmFormat};

void OnGeometry(void* data, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                std::int32_t, const char*, const char*, std::int32_t transform) {
    static_cast<Impl::Output*>(data)->transform = TransformFromWire(transform);
}
void OnMode(void* data, wl_output*, std::uint32_t flags, std::int32_t width, std::int32_t height,
            std::int32_t refresh) {
    if ((flags & WL_OUTPUT_MODE_CURRENT) == 0 || width <= 0 || height <= 0) return;
    auto* o = static_cast<Impl::Output*>(data);
    o->modeWidth = width;
    o->modeHeight = height;
    o->refreshMilliHz = std::max(refresh, 0);
}
// Each change of an output (mode, scale, transform, place) ends with a done event.
void OnOutputDone(void* data, wl_output*) {
    ++static_cast<Impl::Output*>(data)->owner->generation;
}
void OnScale(void* data, wl_output*, std::int32_t factor) {
    static_cast<Impl::Output*>(data)->scale = std::max(factor, 1);
}
void OnOutputName(void* data, wl_output*, const char* name) {
    static_cast<Impl::Output*>(data)->outputName = name ? name : "";
}
void OnOutputDescription(void*, wl_output*, const char*) {}
constexpr wl_output_listener kOutputListener = {OnGeometry, OnMode,       OnOutputDone,
                                                OnScale,    OnOutputName, OnOutputDescription};

void OnLogicalPosition(void* data, zxdg_output_v1*, std::int32_t x, std::int32_t y) {
    auto* o = static_cast<Impl::Output*>(data);
    o->logicalX = x;
    o->logicalY = y;
    o->haveLogical = true;
}
void OnLogicalSize(void* data, zxdg_output_v1*, std::int32_t width, std::int32_t height) {
    auto* o = static_cast<Impl::Output*>(data);
    o->logicalWidth = width;
    o->logicalHeight = height;
}
void OnXdgDone(void* data, zxdg_output_v1*) {
    ++static_cast<Impl::Output*>(data)->owner->generation;
}
void OnXdgName(void* data, zxdg_output_v1*, const char* name) {
    auto* o = static_cast<Impl::Output*>(data);
    if (o->outputName.empty() && name) o->outputName = name;
}
void OnXdgDescription(void*, zxdg_output_v1*, const char*) {}
constexpr zxdg_output_v1_listener kXdgListener = {OnLogicalPosition, OnLogicalSize, OnXdgDone,
                                                  OnXdgName, OnXdgDescription};

void OnBuffer(void* data, zwlr_screencopy_frame_v1* frame, std::uint32_t format,
              std::uint32_t width, std::uint32_t height, std::uint32_t stride) {
    auto* c = static_cast<Impl::Copy*>(data);
    const auto layout = ShmFormatLayout(format);
    if (!layout) {
        if (!c->refusedFormats.empty()) c->refusedFormats += ", ";
        c->refusedFormats += ShmFormatName(format);
    } else if (!c->haveOffer && width > 0 && height > 0 && width <= kMaxBufferSide &&
               height <= kMaxBufferSide &&
               stride >= width * static_cast<std::uint32_t>(layout->bytes) &&
               std::size_t{stride} * height <= kMaxBufferBytes) {
        c->haveOffer = true;
        c->format = format;
        c->width = static_cast<int>(width);
        c->height = static_cast<int>(height);
        c->stride = static_cast<int>(stride);
    }
    // Before version 3 the one buffer event is all there is.
    if (zwlr_screencopy_frame_v1_get_version(frame) <
        ZWLR_SCREENCOPY_FRAME_V1_BUFFER_DONE_SINCE_VERSION)
        c->owner->OfferDone();
}
void OnFlags(void* data, zwlr_screencopy_frame_v1*, std::uint32_t flags) {
    static_cast<Impl::Copy*>(data)->flags = flags;
}
void OnReady(void* data, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t) {
    auto* c = static_cast<Impl::Copy*>(data);
    ++c->owner->counts.ready;
    c->Finish(Impl::Copy::State::kReady);
}
void OnFailed(void* data, zwlr_screencopy_frame_v1*) {
    auto* c = static_cast<Impl::Copy*>(data);
    ++c->owner->counts.failed;
    c->why = "the compositor could not copy the screen this time";
    c->Finish(Impl::Copy::State::kFailed);
}
void OnDamage(void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t,
              std::uint32_t) {}
void OnDmabuf(void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t) {}
void OnBufferDone(void* data, zwlr_screencopy_frame_v1*) {
    static_cast<Impl::Copy*>(data)->owner->OfferDone();
}
constexpr zwlr_screencopy_frame_v1_listener kFrameListener = {
    OnBuffer, OnFlags, OnReady, OnFailed, OnDamage, OnDmabuf, OnBufferDone};

using ExtSession = Impl::ExtSession;

void OnExtBufferSize(void* data, ext_image_copy_capture_session_v1*, std::uint32_t width,
                     std::uint32_t height) {
    auto* s = static_cast<ExtSession*>(data);
    s->toldWidth = static_cast<int>(std::min<std::uint32_t>(width, kMaxBufferSide + 1));
    s->toldHeight = static_cast<int>(std::min<std::uint32_t>(height, kMaxBufferSide + 1));
}
void OnExtShmFormat(void* data, ext_image_copy_capture_session_v1*, std::uint32_t format) {
    static_cast<ExtSession*>(data)->toldFormats.push_back(format);
}
void OnExtDmabufDevice(void*, ext_image_copy_capture_session_v1*, wl_array*) {}
void OnExtDmabufFormat(void*, ext_image_copy_capture_session_v1*, std::uint32_t, wl_array*) {}
void OnExtDone(void* data, ext_image_copy_capture_session_v1*) {
    static_cast<ExtSession*>(data)->owner->ExtConstraintsDone();
}
void OnExtStopped(void* data, ext_image_copy_capture_session_v1*) {
    static_cast<ExtSession*>(data)->stopped = true;
}
constexpr ext_image_copy_capture_session_v1_listener kExtSessionListener = {
    OnExtBufferSize, OnExtShmFormat, OnExtDmabufDevice, OnExtDmabufFormat, OnExtDone, OnExtStopped};

void OnExtTransform(void* data, ext_image_copy_capture_frame_v1*, std::uint32_t transform) {
    static_cast<ExtSession*>(data)->frameTransform = TransformFromWire(transform);
}
void OnExtDamage(void* data, ext_image_copy_capture_frame_v1*, std::int32_t x, std::int32_t y,
                 std::int32_t width, std::int32_t height) {
    static_cast<ExtSession*>(data)->frameDamage.Add(WireRect(x, y, width, height));
}
void OnExtPresentationTime(void*, ext_image_copy_capture_frame_v1*, std::uint32_t, std::uint32_t,
                           std::uint32_t) {}
void OnExtReady(void* data, ext_image_copy_capture_frame_v1*) {
    auto* s = static_cast<ExtSession*>(data);
    ++s->owner->counts.ready;
    s->state = ExtSession::FrameState::kReady;
    s->DestroyFrame();
}
void OnExtFailed(void* data, ext_image_copy_capture_frame_v1*, std::uint32_t reason) {
    auto* s = static_cast<ExtSession*>(data);
    ++s->owner->counts.failed;
    s->state = ExtSession::FrameState::kFailed;
    s->failure = reason;
    s->DestroyFrame();
}
constexpr ext_image_copy_capture_frame_v1_listener kExtFrameListener = {
    OnExtTransform, OnExtDamage, OnExtPresentationTime, OnExtReady, OnExtFailed};

void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
              std::uint32_t version) {
    auto* impl = static_cast<Impl*>(data);
    const std::string_view iface = interface;
    if (iface == wl_output_interface.name) {
        impl->AddOutput(name, version);
    } else if (iface == wl_shm_interface.name && !impl->shm) {
        impl->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
        wl_shm_add_listener(impl->shm, &kShmListener, impl);
    } else if (iface == zwlr_screencopy_manager_v1_interface.name && !impl->manager) {
        impl->manager = static_cast<zwlr_screencopy_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_screencopy_manager_v1_interface,
                             std::min(version, kScreencopyVersion)));
        impl->managerName = name;
    } else if (iface == ext_image_copy_capture_manager_v1_interface.name && !impl->extManager) {
        impl->extManager = static_cast<ext_image_copy_capture_manager_v1*>(
            wl_registry_bind(registry, name, &ext_image_copy_capture_manager_v1_interface,
                             std::min(version, kExtCopyVersion)));
    } else if (iface == ext_output_image_capture_source_manager_v1_interface.name &&
               !impl->extSources) {
        impl->extSources = static_cast<ext_output_image_capture_source_manager_v1*>(
            wl_registry_bind(registry, name, &ext_output_image_capture_source_manager_v1_interface,
                             std::min(version, kExtSourceVersion)));
    } else if (iface == zxdg_output_manager_v1_interface.name && !impl->xdgManager) {
        impl->xdgManager = static_cast<zxdg_output_manager_v1*>(
            wl_registry_bind(registry, name, &zxdg_output_manager_v1_interface,
                             std::min(version, kXdgOutputVersion)));
        for (auto& o : impl->outputs) impl->ListenXdg(*o);
    }
}
void OnGlobalRemove(void* data, wl_registry*, std::uint32_t name) {
    auto* impl = static_cast<Impl*>(data);
    if (std::erase_if(impl->outputs, [name](const auto& o) { return o->name == name; }) > 0) {
        ++impl->generation;
    }
}
constexpr wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

void OnSyncDone(void* data, wl_callback*, std::uint32_t) {
    *static_cast<bool*>(data) = true;
}
constexpr wl_callback_listener kSyncListener = {OnSyncDone};

}  // namespace

void WlrDesktop::Impl::AddOutput(std::uint32_t name, std::uint32_t version) {
    auto o = std::make_unique<Output>();
    o->owner = this;
    o->name = name;
    o->proxy = static_cast<wl_output*>(
        wl_registry_bind(registry, name, &wl_output_interface, std::min(version, kOutputVersion)));
    wl_output_add_listener(o->proxy, &kOutputListener, o.get());
    ListenXdg(*o);
    outputs.push_back(std::move(o));
    ++generation;
}

void WlrDesktop::Impl::ListenXdg(Output& o) {
    if (!xdgManager || o.xdg) return;
    o.xdg = zxdg_output_manager_v1_get_xdg_output(xdgManager, o.proxy);
    zxdg_output_v1_add_listener(o.xdg, &kXdgListener, &o);
}

void WlrDesktop::Impl::MarkLost() {
    if (lost) return;
    lost = true;
    const int error = wl_display_get_error(d);
    if (error == EPROTO) {
        const wl_interface* iface = nullptr;
        std::uint32_t id = 0;
        const std::uint32_t code = wl_display_get_protocol_error(d, &iface, &id);
        lostWhy = "the Wayland compositor " + displayName +
                  " ended the connection (protocol error " + std::to_string(code) + " on " +
                  (iface ? iface->name : "an unknown object") + ")";
    } else {
        lostWhy = "lost the Wayland compositor " + displayName + ": " +
                  (error ? std::strerror(error) : "the connection closed");
    }
}

void WlrDesktop::Impl::Pump(Clock::time_point deadline) {
    if (lost) return;
    while (wl_display_prepare_read(d) != 0) {
        if (wl_display_dispatch_pending(d) < 0) {
            MarkLost();
            return;
        }
    }
    if (wl_display_flush(d) < 0 && errno != EAGAIN) {
        wl_display_cancel_read(d);
        MarkLost();
        return;
    }
    const auto left = std::max(deadline - Clock::now(), Clock::duration::zero());
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    const timespec timeout{static_cast<time_t>(ns / 1'000'000'000),
                           static_cast<long>(ns % 1'000'000'000)};
    pollfd p{wl_display_get_fd(d), POLLIN, 0};
    const int n = ppoll(&p, 1, &timeout, nullptr);
    if (n > 0) {
        // Also for POLLHUP and POLLERR: the read then fails and says why.
        if (wl_display_read_events(d) < 0) {
            MarkLost();
            return;
        }
    } else {
        wl_display_cancel_read(d);
        if (n < 0 && errno != EINTR) {
            MarkLost();
            return;
        }
    }
    if (wl_display_dispatch_pending(d) < 0) MarkLost();
}

bool WlrDesktop::Impl::Roundtrip(Clock::time_point deadline) {
    bool done = false;
    wl_callback* callback = wl_display_sync(d);
    wl_callback_add_listener(callback, &kSyncListener, &done);
    const bool answered = PumpUntil([&done] { return done; }, deadline);
    wl_callback_destroy(callback);
    return answered;
}

std::string WlrDesktop::Impl::Init(const WlrOptions& options, OpenFailure& failure) {
    const Clock::time_point deadline = Clock::now() + options.openTimeout;
    registry = wl_display_get_registry(d);
    wl_registry_add_listener(registry, &kRegistryListener, this);
    // The first round trip lists the globals, the second brings what the outputs say.
    if (!Roundtrip(deadline) || !Roundtrip(deadline)) {
        failure = OpenFailure::kNoDisplay;
        return lost ? lostWhy : "the compositor at " + displayName + " does not answer";
    }
    const bool offersExt = extManager && extSources && options.useExtImageCopyCapture;
    if (!offersExt && !manager) {
        failure = OpenFailure::kNoCapture;
        return "the compositor at " + displayName +
               " offers no screen copy (ext_image_copy_capture_manager_v1 nor the wlroots "
               "zwlr_screencopy_manager_v1)";
    }
    if (!shm) {
        failure = OpenFailure::kNoCapture;
        return "the compositor at " + displayName + " offers no shared-memory buffers (wl_shm)";
    }
    const Output* primary = Primary();
    if (!primary || primary->modeWidth <= 0) {
        failure = OpenFailure::kNoOutput;
        return "the compositor at " + displayName + " has no output to copy";
    }
    // ext-image-copy-capture where it is offered and its buffers are ones kemro reads; the
    // wlroots screen copy otherwise.
    if (offersExt) {
        ExtCreate(*primary);
        PumpUntil([this] { return ext->haveConstraints || ext->stopped; }, deadline);
        if (lost) {
            failure = OpenFailure::kNoDisplay;
            return lostWhy;
        }
        std::string whyNot;
        if (ext->stopped) {
            whyNot = "its session stopped at once";
        } else if (!ext->haveConstraints) {
            whyNot = "it tells no buffer constraints";
        } else if (!ext->format) {
            whyNot = ext->refusedFormats.empty()
                         ? "it copies into no shared-memory buffer"
                         : "it copies only in pixel formats kemro cannot read (" +
                               ext->refusedFormats + ")";
        } else if (ext->width <= 0 || ext->height <= 0) {
            whyNot = "its buffer size is out of range";
        }
        if (whyNot.empty()) {
            protocol = WlrProtocol::kExtImageCopyCapture;
        } else {
            ext.reset();
            if (!manager) {
                failure = OpenFailure::kNoCapture;
                return "the compositor at " + displayName + " offers ext-image-copy-capture, but " +
                       whyNot;
            }
            DebugLine("wlroots: ext-image-copy-capture offered, but " + whyNot +
                      "; copies by zwlr_screencopy_manager_v1");
        }
    }
    lastSize = primary->DeviceSize();
    primaryName = primary->outputName;
    const std::string swaySocket =
        options.swaySocket.empty() ? Env("SWAYSOCK") : options.swaySocket;
    if (!swaySocket.empty()) {
        sway = std::make_unique<SwayIpcWorker>(
            swaySocket, options.windowPid > 0 ? options.windowPid : getpid(), kIpcTimeout);
    }
    copyWait = options.copyWait;
    stopLooking = Clock::now() + kLookForWindow;
    return {};
}

WlrDesktop::Impl::Output* WlrDesktop::Impl::Primary() {
    Output* first = nullptr;
    for (auto& o : outputs) {
        if (o->modeWidth <= 0) continue;
        if (!first) first = o.get();
        if (o->haveLogical && o->logicalX == 0 && o->logicalY == 0) return o.get();
    }
    return first;
}

std::optional<Region> WlrDesktop::Impl::Plan(int left, int top) {
    const Output* o = Primary();
    if (!o) return std::nullopt;
    const ScreenSize size = o->DeviceSize();
    Region r = Region::At(left, top, size);
    const int logicalWidth = std::max(o->LogicalWidth(), 1);
    const int logicalHeight = std::max(o->LogicalHeight(), 1);
    r.rx = static_cast<double>(size.width) / logicalWidth;
    r.ry = static_cast<double>(size.height) / logicalHeight;
    // The logical pixels that cover the device rectangle: at a fractional scale one more
    // than the rectangle needs, which the conversion leaves out.
    r.lx = static_cast<int>(std::floor(r.x0 / r.rx));
    r.ly = static_cast<int>(std::floor(r.y0 / r.ry));
    r.lw = std::min(static_cast<int>(std::ceil(r.x1 / r.rx)), logicalWidth) - r.lx;
    r.lh = std::min(static_cast<int>(std::ceil(r.y1 / r.ry)), logicalHeight) - r.ly;
    if (o->transform == OutputTransform::k90 || o->transform == OutputTransform::k270) {
        // wlroots 0.15 (sway 1.7) turns a region on these two outputs the wrong way round,
        // which places it where the rectangle turned about the screen's centre would be;
        // later ones turn it right. A region that is its own half turn about the centre
        // lies in the same place either way: the copy asks for that, and reads the
        // rectangle out of it.
        const int right = std::max(r.lx + r.lw, logicalWidth - r.lx);
        const int bottom = std::max(r.ly + r.lh, logicalHeight - r.ly);
        r.lx = std::min(r.lx, logicalWidth - (r.lx + r.lw));
        r.ly = std::min(r.ly, logicalHeight - (r.ly + r.lh));
        r.lw = right - r.lx;
        r.lh = bottom - r.ly;
    }
    r.output = o->name;
    r.screen = size;
    r.transform = o->transform;
    return r;
}

void WlrDesktop::Impl::Start(const Region& region) {
    Output* o = Primary();
    copy = std::make_unique<Copy>();
    copy->owner = this;
    copy->region = region;
    copy->generation = generation;
    copy->started = Clock::now();
    copy->frame = zwlr_screencopy_manager_v1_capture_output_region(manager, 0, o->proxy, region.lx,
                                                                   region.ly, region.lw, region.lh);
    zwlr_screencopy_frame_v1_add_listener(copy->frame, &kFrameListener, copy.get());
    ++counts.asked;
    if (wl_display_flush(d) < 0 && errno != EAGAIN) MarkLost();
}

int WlrDesktop::Impl::FreeSlot() const {
    for (int i = 0; i < static_cast<int>(buffers.size()); ++i) {
        if (i != shownSlot && i != spareSlot) return i;
    }
    return -1;
}

// For KEMRO_DEBUG, once for each offer that differs from the one before.
void WlrDesktop::Impl::SayOffer(const Copy& c) {
    if (!DebugWanted()) return;
    std::string offer = "wlroots: copies by zwlr_screencopy_manager_v1 in " +
                        ShmFormatName(c.format) + ", " + std::to_string(c.width) + " x " +
                        std::to_string(c.height) + " (stride " + std::to_string(c.stride) +
                        "), wl_shm buffers" + OutputLine() +
                        "; no cursor metadata (the copy leaves the pointer out)";
    if (offer == saidOffer) return;
    saidOffer = offer;
    DebugLine(offer);
}

// "; output NAME W x H at R Hz, scale S", for KEMRO_DEBUG's lines.
std::string WlrDesktop::Impl::OutputLine() {
    const Output* o = Primary();
    if (!o) return {};
    return "; output " + (o->outputName.empty() ? std::string("?") : o->outputName) + " " +
           std::to_string(o->modeWidth) + " x " + std::to_string(o->modeHeight) + " at " +
           std::to_string(o->refreshMilliHz / 1000) + "." +
           std::to_string(o->refreshMilliHz % 1000 / 100) + " Hz, scale " +
           std::to_string(o->scale);
}

void WlrDesktop::Impl::OfferDone() {
    Copy& c = *copy;
    if (c.state != Copy::State::kOffered) return;
    if (!c.haveOffer) {
        c.why = c.refusedFormats.empty()
                    ? "the compositor offers the screen copy in no shared-memory buffer"
                    : "the compositor offers the screen copy only in pixel formats kemro cannot "
                      "read (" +
                          c.refusedFormats + ")";
        ++counts.failed;
        c.Finish(Copy::State::kFailed);
        return;
    }
    SayOffer(c);
    const int slot = FreeSlot();
    ShmBuffer& b = buffers[static_cast<std::size_t>(slot)];
    if (!b.Fits(c.format, c.width, c.height, c.stride) &&
        !b.Allocate(shm, c.format, c.width, c.height, c.stride)) {
        c.why =
            std::string("cannot make a shared-memory buffer for the copy: ") + std::strerror(errno);
        ++counts.failed;
        c.Finish(Copy::State::kFailed);
        return;
    }
    c.slot = slot;
    c.state = Copy::State::kCopying;
    zwlr_screencopy_frame_v1_copy(c.frame, b.Buffer());
}

void WlrDesktop::Impl::Convert(const ShmBuffer& b, const Picture& p, Capture& into) {
    const Region& r = p.region;
    const auto layout = ShmFormatLayout(b.Format());
    if (converterFormat != b.Format()) {
        converter = LittleEndianConverter(*layout);
        converterFormat = b.Format();
    }
    // The buffer holds the screen pixels from where the logical region starts (at a
    // fractional scale it may reach a pixel past the part of the output asked for),
    // turned into the output's orientation.
    const bool turned = Turned(r.transform);
    const int col0 = static_cast<int>(std::lround(r.lx * r.rx));
    const int row0 = static_cast<int>(std::lround(r.ly * r.ry));
    const Rect covered{col0, row0, col0 + (turned ? b.Height() : b.Width()),
                       row0 + (turned ? b.Width() : b.Height())};
    const Rect area{std::max(r.x0, covered.left), std::max(r.y0, covered.top),
                    std::min(r.x1, covered.right), std::min(r.y1, covered.bottom)};
    if (area.right <= area.left || area.bottom <= area.top) {
        FillBlack(into);
        return;
    }
    const bool inverted = (p.flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT) != 0;
    const std::uint8_t* base = b.Pixels();
    const auto line = [&](int y) {  // row y of the buffer, top to bottom
        return base + std::ptrdiff_t{inverted ? b.Height() - 1 - y : y} * b.Stride();
    };
    if (r.transform == OutputTransform::kNormal) {
        const std::ptrdiff_t stride = inverted ? -std::ptrdiff_t{b.Stride()} : b.Stride();
        const ScreenImage image{
            line(area.top - covered.top) + std::ptrdiff_t{area.left - covered.left} * layout->bytes,
            stride, area};
        FillCapture(image, converter, r.left, r.top, into);
        return;
    }
    // Turned or flipped: the buffer's part under the area as words, then each capture
    // pixel from where the output's transform put it.
    const Rect inBuffer = ScreenToBuffer(covered, r.transform, r.screen);
    const Rect part = ScreenToBuffer(area, r.transform, r.screen);
    const int partLeft = part.left - inBuffer.left, partTop = part.top - inBuffer.top;
    const int partWidth = part.right - part.left, partHeight = part.bottom - part.top;
    if (partLeft < 0 || partTop < 0 || partLeft + partWidth > b.Width() ||
        partTop + partHeight > b.Height()) {
        FillBlack(into);  // not the buffer asked for; never seen
        return;
    }
    const auto width = static_cast<std::size_t>(partWidth);
    turnedWords.resize(width * static_cast<std::size_t>(partHeight));
    for (int y = 0; y < partHeight; ++y) {
        converter.Row(line(partTop + y) + std::ptrdiff_t{partLeft} * layout->bytes, partWidth,
                      turnedWords.data() + static_cast<std::size_t>(y) * width);
    }
    FillTurnedCapture(area, r.transform, r.screen, r.left, r.top, into, [&](Point at) {
        return turnedWords[static_cast<std::size_t>(at.y - part.top) * width +
                           static_cast<std::size_t>(at.x - part.left)];
    });
}

CopyResult WlrDesktop::Impl::Deliver(int slot, const Region& want, Capture& into) {
    const auto s = static_cast<std::size_t>(slot);
    const Region& got = pictures[s].region;
    if (shownSlot >= 0 && shownSlot != slot) {
        const ShmBuffer& shown = buffers[static_cast<std::size_t>(shownSlot)];
        const ShmBuffer& fresh = buffers[s];
        const Picture& before = pictures[static_cast<std::size_t>(shownSlot)];
        if (before.region == got && before.flags == pictures[s].flags &&
            shown.Fits(fresh.Format(), fresh.Width(), fresh.Height(), fresh.Stride()) &&
            std::memcmp(shown.Pixels(), fresh.Pixels(), fresh.Size()) == 0) {
            shownSlot = slot;
            // The copy before, delivered while the fresh one is on its way, may be of the
            // rectangle before: the capture then holds no picture of this one yet.
            if (!(got == want)) {
                ++counts.pending;
                return {CopyStatus::kPending, {}, {}};
            }
            ++counts.unchanged;
            return {CopyStatus::kUnchanged, {}, {want.left, want.top}};
        }
    }
    Convert(buffers[s], pictures[s], into);
    shownSlot = slot;
    ++counts.delivered;
    return {CopyStatus::kOk, {}, {got.left, got.top}};
}

CopyResult WlrDesktop::Impl::Keep() {
    // A copy is on its way and nothing new came: the capture keeps what it holds, if
    // anything was ever delivered into it.
    if (counts.delivered == 0) {
        ++counts.notReady;
        return {CopyStatus::kNotReady, {}, {}};
    }
    ++counts.pending;
    return {CopyStatus::kPending, {}, {}};
}

// --- ext-image-copy-capture ---

void WlrDesktop::Impl::ExtCreate(const Output& o) {
    ext = std::make_unique<ExtSession>();
    ext->owner = this;
    ext->output = o.name;
    ext->outputName = o.outputName;
    ext->source = ext_output_image_capture_source_manager_v1_create_source(extSources, o.proxy);
    // Options 0: the pointer is left out of the copy, as the wlroots screen copy is asked.
    ext->session = ext_image_copy_capture_manager_v1_create_session(extManager, ext->source, 0);
    ext_image_copy_capture_session_v1_add_listener(ext->session, &kExtSessionListener, ext.get());
    if (wl_display_flush(d) < 0 && errno != EAGAIN) MarkLost();
}

// A whole set of buffer constraints: the size, and the format kemro reads best of those
// offered (the two every compositor has first).
void WlrDesktop::Impl::ExtConstraintsDone() {
    ExtSession& s = *ext;
    std::vector<std::uint32_t> formats = std::exchange(s.toldFormats, {});
    s.refusedFormats.clear();
    s.format.reset();
    for (const std::uint32_t f : formats) {
        if (!ShmFormatLayout(f)) {
            if (!s.refusedFormats.empty()) s.refusedFormats += ", ";
            s.refusedFormats += ShmFormatName(f);
        }
    }
    for (const std::uint32_t preferred : {kShmXrgb8888, kShmArgb8888}) {
        if (std::find(formats.begin(), formats.end(), preferred) != formats.end()) {
            s.format = preferred;
            break;
        }
    }
    if (!s.format) {
        const auto readable = std::find_if(formats.begin(), formats.end(),
                                           [](std::uint32_t f) { return ShmFormatLayout(f); });
        if (readable != formats.end()) s.format = *readable;
    }
    const bool sizeOk = s.toldWidth > 0 && s.toldHeight > 0 && s.toldWidth <= kMaxBufferSide &&
                        s.toldHeight <= kMaxBufferSide;
    s.width = sizeOk ? s.toldWidth : 0;
    s.height = sizeOk ? s.toldHeight : 0;
    if (s.format && sizeOk &&
        std::size_t{static_cast<unsigned>(s.width)} * static_cast<unsigned>(s.height) *
                static_cast<unsigned>(ShmFormatLayout(*s.format)->bytes) >
            kMaxBufferBytes) {
        s.width = s.height = 0;
    }
    s.haveConstraints = true;
    if (s.format && s.width > 0) {
        const int stride = s.width * ShmFormatLayout(*s.format)->bytes;
        const std::string offer =
            "wlroots: copies by ext-image-copy-capture-v1 the whole output in " +
            ShmFormatName(*s.format) + ", " + std::to_string(s.width) + " x " +
            std::to_string(s.height) + " (stride " + std::to_string(stride) + "), wl_shm buffers" +
            OutputLine() +
            "; a frame when the screen changes, its damage telling what did; no cursor metadata "
            "(the copy leaves the pointer out)";
        if (DebugWanted() && offer != saidOffer) {
            saidOffer = offer;
            DebugLine(offer);
        }
    }
}

// Takes in the frame that finished, if one did: a ready one becomes the latest frame, and
// what it changed is owed to the other buffer and to the picture shown.
void WlrDesktop::Impl::ExtAbsorb(std::string& failedWhy) {
    ExtSession& s = *ext;
    using State = ExtSession::FrameState;
    if (s.state != State::kReady && s.state != State::kFailed) return;
    const auto slot = static_cast<std::size_t>(s.slot);
    if (s.state == State::kReady) {
        s.stale[1 - slot].Add(s.frameDamage);
        s.stale[slot].Clear();
        s.whole[slot] = false;
        s.current = s.slot;
        const Output* o = Primary();
        s.currentTransform = s.frameTransform.value_or(o ? o->transform : OutputTransform::kNormal);
        extChangedSinceShown.Add(s.frameDamage);
    } else {
        // What a failed copy left in the buffer is not known.
        s.whole[slot] = true;
        if (s.failure == EXT_IMAGE_COPY_CAPTURE_FRAME_V1_FAILURE_REASON_UNKNOWN) {
            failedWhy = "the compositor could not copy the screen this time";
        }
        // buffer_constraints: the new constraints came before it, and the next frame's
        // buffer is made to them. stopped: the session's own event says so.
    }
    s.state = State::kNone;
    s.slot = -1;
    s.frameDamage.Clear();
    s.frameTransform.reset();
}

// Asks for the next frame, into the buffer that does not hold the latest one.
bool WlrDesktop::Impl::ExtStart(std::string& failedWhy) {
    ExtSession& s = *ext;
    const int slot = s.current == 0 ? 1 : 0;
    const auto i = static_cast<std::size_t>(slot);
    ShmBuffer& b = s.buffers[i];
    const int stride = s.width * ShmFormatLayout(*s.format)->bytes;
    if (!b.Fits(*s.format, s.width, s.height, stride)) {
        if (!b.Allocate(shm, *s.format, s.width, s.height, stride)) {
            failedWhy = std::string("cannot make a shared-memory buffer for the copy: ") +
                        std::strerror(errno);
            ++counts.failed;
            return false;
        }
        s.whole[i] = true;
    }
    s.frame = ext_image_copy_capture_session_v1_create_frame(s.session);
    ext_image_copy_capture_frame_v1_add_listener(s.frame, &kExtFrameListener, &s);
    ext_image_copy_capture_frame_v1_attach_buffer(s.frame, b.Buffer());
    if (s.whole[i]) {
        ext_image_copy_capture_frame_v1_damage_buffer(s.frame, 0, 0, s.width, s.height);
    } else {
        for (const Rect& r : s.stale[i].Rects()) {
            const Rect in{std::min(r.left, s.width), std::min(r.top, s.height),
                          std::min(r.right, s.width), std::min(r.bottom, s.height)};
            if (in.right <= in.left || in.bottom <= in.top) continue;
            ext_image_copy_capture_frame_v1_damage_buffer(s.frame, in.left, in.top,
                                                          in.right - in.left, in.bottom - in.top);
        }
    }
    ext_image_copy_capture_frame_v1_capture(s.frame);
    s.state = ExtSession::FrameState::kCapturing;
    s.slot = slot;
    ++counts.asked;
    if (wl_display_flush(d) < 0 && errno != EAGAIN) MarkLost();
    return true;
}

// One frame of the whole output is in flight at a time; each tick crops the rectangle out
// of the latest one, by the same transform-aware path as the wlroots screen copy's. The
// compositor answers a frame only once the screen changed (after the session's first), so
// a still screen costs no copy at all.
CopyResult WlrDesktop::Impl::ExtCopy(int left, int top, Capture& into) {
    const Output* o = Primary();
    if (!o) return {CopyStatus::kFailed, "the compositor " + displayName + " has no output"};
    const ScreenSize screen = o->DeviceSize();
    if (left >= screen.width || top >= screen.height || left + kCaptureWidth <= 0 ||
        top + kCaptureHeight <= 0) {
        // Nothing of the rectangle is on the output (only ever for a centre off the screen).
        FillBlack(into);
        extShown = false;
        ++counts.delivered;
        return {CopyStatus::kOk, {}, {left, top}};
    }
    const Clock::time_point now = Clock::now();
    // A session of an output that is no longer the primary one, or one the compositor
    // stopped (the output gone, the copy revoked): a new one, after a pause for a stop.
    if (ext && (ext->stopped || ext->output != o->name)) {
        const bool stopped = ext->stopped;
        if (stopped) {
            extStoppedWhy =
                "the compositor stopped the screen copy (ext-image-copy-capture)" +
                (ext->outputName.empty() ? std::string() : " of output " + ext->outputName) +
                "; asking again in a second";
            extStoppedAt = now;
        }
        ext.reset();
        extShown = false;
        extChangedSinceShown.Clear();
        if (stopped) return {CopyStatus::kFailed, extStoppedWhy};
    }
    if (!ext) {
        if (!extStoppedWhy.empty() && now - extStoppedAt < kRestartAfter) {
            return {CopyStatus::kFailed, extStoppedWhy};
        }
        ExtCreate(*o);
    }
    if (!ext->haveConstraints) {
        PumpUntil([this] { return ext->haveConstraints || ext->stopped; }, now + copyWait);
        if (lost) return {CopyStatus::kDisplayLost, lostWhy};
        if (!ext->haveConstraints || ext->stopped) {
            ++counts.notReady;
            return {CopyStatus::kNotReady, {}};
        }
    }
    if (!ext->format || ext->width <= 0) {
        return {CopyStatus::kFailed,
                ext->refusedFormats.empty()
                    ? "the compositor offers the screen copy in no shared-memory buffer kemro "
                      "can make"
                    : "the compositor offers the screen copy only in pixel formats kemro cannot "
                      "read (" +
                          ext->refusedFormats + ")"};
    }

    std::string failedWhy;
    ExtAbsorb(failedWhy);
    if (ext->state == ExtSession::FrameState::kNone && !ext->stopped && ExtStart(failedWhy) &&
        ext->current < 0) {
        // The session's first frame comes at once, within the wait. Once there is a frame,
        // a tick never waits: the rectangle is cut from the latest one, and the next comes
        // when the screen changes, by the output's next refresh at the soonest.
        PumpUntil([this] { return ext->state != ExtSession::FrameState::kCapturing; },
                  Clock::now() + copyWait);
        if (lost) return {CopyStatus::kDisplayLost, lostWhy};
        ExtAbsorb(failedWhy);
    }
    if (!failedWhy.empty()) return {CopyStatus::kFailed, failedWhy};
    if (ext->current < 0 || ext->Screen() != screen) {
        // No frame yet, or only one of the output before its mode changed.
        ++counts.notReady;
        return {CopyStatus::kNotReady, {}};
    }

    Region r = Region::At(left, top, screen);
    r.lw = screen.width;
    r.lh = screen.height;
    r.output = ext->output;
    r.screen = screen;
    r.transform = ext->currentTransform;
    const Rect inBuffer = ScreenToBuffer({r.x0, r.y0, r.x1, r.y1}, r.transform, screen);
    if (extShown && extShownAt == Point{left, top} && extShownScreen == screen &&
        extShownTransform == r.transform && !extChangedSinceShown.Meets(inBuffer)) {
        // No frame since the one shown changed any of the rectangle. This is also the
        // answer while the next frame is on its way and nothing new has come: the
        // compositor sends a frame only once the screen changes, with its damage, so until
        // then the latest frame is the screen as it is, and the rectangle is known still.
        ++counts.unchanged;
        return {CopyStatus::kUnchanged, {}, {left, top}};
    }
    Convert(ext->buffers[static_cast<std::size_t>(ext->current)], Picture{r, 0}, into);
    extShown = true;
    extShownAt = {left, top};
    extShownScreen = screen;
    extShownTransform = r.transform;
    extChangedSinceShown.Clear();
    ++counts.delivered;
    return {CopyStatus::kOk, {}, {left, top}};
}

Opened<WlrDesktop> WlrDesktop::Open(const WlrOptions& options) {
    std::string name = options.display.empty() ? Env("WAYLAND_DISPLAY") : options.display;
    if (name.empty()) name = "wayland-0";
    DisplayPtr display(wl_display_connect(name.c_str()));
    if (!display) {
        return Opened<WlrDesktop>::Failed(
            OpenFailure::kNoDisplay, "cannot connect to the Wayland compositor \"" + name +
                                         "\": " + (errno ? std::strerror(errno) : "no answer"));
    }
    auto impl = std::make_unique<Impl>();
    impl->displayName = name;
    impl->d = display.get();
    impl->display = std::move(display);
    OpenFailure failure = OpenFailure::kNone;
    std::string why = impl->Init(options, failure);
    if (!why.empty()) return Opened<WlrDesktop>::Failed(failure, std::move(why));
    return Opened<WlrDesktop>::Of(std::unique_ptr<WlrDesktop>(new WlrDesktop(std::move(impl))));
}

WlrDesktop::WlrDesktop(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

WlrDesktop::~WlrDesktop() = default;

CopyResult WlrDesktop::CopyRect(int left, int top, Capture& into) {
    Impl& d = *m_impl;
    if (d.lost) return {CopyStatus::kDisplayLost, d.lostWhy};
    d.Pump(Clock::now());
    if (d.lost) return {CopyStatus::kDisplayLost, d.lostWhy};
    if (d.protocol == WlrProtocol::kExtImageCopyCapture) return d.ExtCopy(left, top, into);
    const std::optional<Region> want = d.Plan(left, top);
    if (!want) return {CopyStatus::kFailed, "the compositor " + d.displayName + " has no output"};
    if (want->Empty()) {
        // Nothing of the rectangle is on the output (only ever for a centre off the screen).
        FillBlack(into);
        d.shownSlot = -1;
        ++d.counts.delivered;
        return {CopyStatus::kOk, {}, {left, top}};
    }

    using State = Impl::Copy::State;
    // A copy asked for before the output changed (scale, transform, mode, layout) may show
    // the screen as it was, or in the old orientation: it is dropped unseen.
    if (d.copy && d.copy->generation != d.generation) d.copy.reset();
    if (d.copy && d.copy->Pending()) {
        if (Clock::now() - d.copy->started < kCopyGivenUp) return d.Keep();
        d.copy.reset();
    }
    // The copy before, finished since the last tick, is held in case the fresh one is slow.
    std::string failedWhy;
    if (d.copy && d.copy->state == State::kReady) {
        d.spareSlot = d.copy->slot;
        d.pictures[static_cast<std::size_t>(d.spareSlot)] = {d.copy->region, d.copy->flags};
    } else if (d.copy && d.copy->state == State::kFailed) {
        failedWhy = d.copy->why;
    }
    d.Start(*want);
    d.PumpUntil([&d] { return !d.copy->Pending(); }, Clock::now() + d.copyWait);
    if (d.lost) return {CopyStatus::kDisplayLost, d.lostWhy};

    const int spare = std::exchange(d.spareSlot, -1);
    if (d.copy->state == State::kReady) {
        const int slot = d.copy->slot;
        d.pictures[static_cast<std::size_t>(slot)] = {d.copy->region, d.copy->flags};
        d.copy.reset();
        return d.Deliver(slot, *want, into);
    }
    if (spare >= 0) {
        // The fresh copy stays in flight into the third buffer; the one before is shown.
        if (!d.copy->Pending()) d.copy.reset();
        return d.Deliver(spare, *want, into);
    }
    if (d.copy->state == State::kFailed) {
        CopyResult failed{CopyStatus::kFailed, d.copy->why};
        d.copy.reset();
        return failed;
    }
    if (!failedWhy.empty()) return {CopyStatus::kFailed, failedWhy};
    return d.Keep();
}

DesktopCapabilities WlrDesktop::Capabilities() const {
    // An equal (or, through ext-image-copy-capture, undamaged) picture is told as
    // unchanged. The wlroots screen copy keeps one copy in flight past the call; through
    // ext-image-copy-capture every rectangle is cut at once from the latest frame.
    return {.stillScreenIsUnchanged = true,
            .mayLagOneCopy = m_impl->protocol != WlrProtocol::kExtImageCopyCapture};
}

ScreenSize WlrDesktop::ReadScreenSize() {
    Impl& d = *m_impl;
    if (d.lost) return d.lastSize;
    d.Pump(Clock::now());
    if (const Impl::Output* o = d.Primary(); o && !d.lost) {
        d.lastSize = o->DeviceSize();
        d.primaryName = o->outputName;
    }
    return d.lastSize;
}

void WlrDesktop::WindowPointer(const WindowPointerEvent& event) {
    Impl& d = *m_impl;
    if (d.pointer.Event(event) != PointerChange::kDragStarted) return;
    // Until sway answers, the drag goes from where the window was last seen.
    if (d.lastOrigin) d.pointer.SetOrigin(*d.lastOrigin);
    if (!d.sway || d.lost) return;
    // The window may have moved since: sway's tree says where it is now, and during a
    // press sway keeps measuring from where the window was at the press, so the put on
    // whole pixels helps the presses after this one.
    d.awaited = d.sway->Ask();
    d.awaitedSince = Clock::now();
    ++d.swayCounts.treesAsked;
}

// What sway answered since the last look: the window's place becomes the drag's origin
// (device pixels from the primary output's top-left).
void WlrDesktop::Impl::TakeSwayAnswers() {
    if (!sway) return;
    for (const SwayIpcWorker::Answer& answer : sway->TakeAnswers()) {
        if (answer.serial == awaited) awaited.reset();
        if (answer.moveAnswered) ++swayCounts.commandsAnswered;
        const Output* o = Primary();
        if (!answer.window || !o) continue;
        ++swayCounts.treesAnswered;
        putRight = true;
        const Rect& window = answer.window->content;
        const double rx =
            static_cast<double>(o->DeviceSize().width) / std::max(o->LogicalWidth(), 1);
        const double ry =
            static_cast<double>(o->DeviceSize().height) / std::max(o->LogicalHeight(), 1);
        const int outputX = o->haveLogical ? o->logicalX : 0;
        const int outputY = o->haveLogical ? o->logicalY : 0;
        lastOrigin = Point{static_cast<int>(std::lround((window.left - outputX) * rx)),
                           static_cast<int>(std::lround((window.top - outputY) * ry))};
        pointer.SetOrigin(*lastOrigin);
    }
}

// sway centres a floating window at half a pixel: it draws it from the whole pixel left of
// and above that, where the tree says it is, but measures the pointer from the half. Put
// where it is drawn (a move of less than a pixel, never seen), the window measures the
// pointer from the tree's whole pixels; the worker asks for that with every look (sway
// refuses the move for a tiled window, which is on whole pixels of the layout anyway).
// Before the first press sway's tree is looked at until the window is found there: sway
// measures a drag from where the window was at its press.
void WlrDesktop::Impl::PutOnWholePixelsOnceShown() {
    if (putRight || !sway) return;
    const Clock::time_point now = Clock::now();
    if (now < nextLook || now > stopLooking || sway->Busy()) return;
    nextLook = now + kLookEvery;
    sway->Ask();
    ++swayCounts.treesAsked;
}

std::optional<PointerState> WlrDesktop::PollPointer() {
    Impl& d = *m_impl;
    if (d.lost) return std::nullopt;
    d.TakeSwayAnswers();
    d.PutOnWholePixelsOnceShown();
    // A drag that just started waits a moment for sway's answer, which a working sway
    // gives in a few milliseconds; the press stays latched meanwhile. Past that, the last
    // place known.
    if (d.awaited && Clock::now() - d.awaitedSince < kWaitForPlace) return std::nullopt;
    d.awaited.reset();
    return d.pointer.Poll();
}

const std::string& WlrDesktop::OutputName() const {
    return m_impl->primaryName;
}

std::optional<Point> WlrDesktop::WindowOrigin() const {
    return m_impl->pointer.Origin();
}

bool WlrDesktop::WindowOnWholePixels() const {
    return m_impl->putRight;
}

const WlrCopyCounts& WlrDesktop::Counts() const {
    return m_impl->counts;
}

const WlrSwayCounts& WlrDesktop::SwayCounts() const {
    return m_impl->swayCounts;
}

WlrProtocol WlrDesktop::Protocol() const {
    return m_impl->protocol;
}

}  // namespace kemro
