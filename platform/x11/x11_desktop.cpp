#include "platform/x11/x11_desktop.h"

#include "platform/x11/xcb_owners.h"

#include "platform/capture_fill.h"
#include "platform/pixel_converter.h"
#include "platform/x11/shared_capture.h"
#include "platform/x11/shm_segment.h"
#include "platform/x11/x11_presenter.h"

#include <xcb/randr.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <signal.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kemro {
namespace {

// Room for the whole capture at up to 32 bits a pixel.
constexpr std::size_t kShmBytes = std::size_t{kCaptureWidth} * kCaptureHeight * 4;
static_assert(sizeof(Capture) <= kShmBytes);

template <typename R>
struct Answer {
    XcbPtr<R> reply;
    XcbPtr<xcb_generic_error_t> error;
};

// Waits for a request's reply; a null reply comes with an X error, or else the
// connection broke.
template <typename R, typename Cookie>
Answer<R> Wait(xcb_connection_t* c, R* (*replyFn)(xcb_connection_t*, Cookie, xcb_generic_error_t**),
               Cookie cookie) {
    xcb_generic_error_t* e = nullptr;
    R* r = replyFn(c, cookie, &e);
    return {XcbPtr<R>(r), XcbPtr<xcb_generic_error_t>(e)};
}

// libxcb writes with plain writev, so a server that died makes the next write raise
// SIGPIPE, whose default action ends the process. The signal is ignored once, for the whole
// process, when a display opens (a handler someone else installed is left alone); a broken
// connection is then seen as xcb_connection_has_error(). Blocking it around each call
// instead would cost two signal-mask syscalls per X call.
void IgnoreSigpipe() {
    struct sigaction old {};
    if (sigaction(SIGPIPE, nullptr, &old) == 0 && old.sa_handler == SIG_DFL) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGPIPE, &ignore, nullptr);
    }
}

std::string XErrorText(const xcb_generic_error_t& e) {
    static constexpr std::array<const char*, 18> kNames = {
        "",          "BadRequest", "BadValue",    "BadWindow",   "BadPixmap", "BadAtom",
        "BadCursor", "BadFont",    "BadMatch",    "BadDrawable", "BadAccess", "BadAlloc",
        "BadColor",  "BadGC",      "BadIDChoice", "BadName",     "BadLength", "BadImplementation"};
    std::string text = "X error " + std::to_string(e.error_code);
    if (e.error_code > 0 && e.error_code < kNames.size()) {
        text += " (";
        text += kNames[e.error_code];
        text += ")";
    }
    return text;
}

std::string ConnectionErrorText(int code) {
    switch (code) {
        case XCB_CONN_ERROR:
            return "the X server closed the connection or went away";
        case XCB_CONN_CLOSED_EXT_NOTSUPPORTED:
            return "an extension it needs is missing";
        case XCB_CONN_CLOSED_MEM_INSUFFICIENT:
            return "out of memory";
        case XCB_CONN_CLOSED_REQ_LEN_EXCEED:
            return "a request was too long";
        case XCB_CONN_CLOSED_PARSE_ERR:
            return "the display name is malformed";
        case XCB_CONN_CLOSED_INVALID_SCREEN:
            return "the display has no such screen";
        case XCB_CONN_CLOSED_FDPASSING_FAILED:
            return "passing a file descriptor failed";
        default:
            return "connection error " + std::to_string(code);
    }
}

}  // namespace

// Where a capture's rectangle lies on the root window.
struct Placement {
    int rootLeft = 0, rootTop = 0;     // the capture's top-left, root coordinates
    int x0 = 0, y0 = 0, w = 0, h = 0;  // the part on the root
    bool Empty() const { return w <= 0 || h <= 0; }
    friend bool operator==(const Placement&, const Placement&) = default;
};

// A copy request sent and not yet answered.
struct PendingCopy {
    Placement where;
    bool viaShm = false;
    // Into the shared capture's rows where they are (kept alive until the answer is
    // read), not into the scratch segment.
    std::shared_ptr<SharedCapture> intoShared;
    unsigned int sequence = 0;
};

enum class Fetched { kOk, kBadMatch, kFailed };

struct X11Desktop::Impl {
    ~Impl() {
        DiscardPrefetch();
        // A capture handed out may outlive the desktop: its memory stays, the server's
        // side goes with the connection.
        for (const std::weak_ptr<SharedCapture>& each : shared) {
            if (const std::shared_ptr<SharedCapture> s = each.lock()) {
                s->segment.ForgetServerSide();
                s->c = nullptr;
            }
        }
        ReleaseShm();
        conn.reset();
    }

    // Set-up, in order.
    std::string ReadRootFormat(int screenNumber);
    std::string QueryExtensions();
    void SelectEvents();
    void SetUpShm(X11CopyMode mode, bool serverTakesFds);
    bool TrialCopy();
    void ReleaseShm();

    // Handles the events that have arrived, then re-reads what they made stale. `read`
    // false: only those already read from the connection (as they are up to a reply just
    // waited for), with no read to find that nothing more has come.
    void Sync(bool read = true);
    void DrainEvents(bool read);
    void RefreshGeometry();
    std::optional<Rect> CrtcRect();
    void RefreshPointerMapping();
    ScreenSize Size() const;

    // The copy: the rectangle on the root, the request and its answer, the capture filled.
    Placement Place(int left, int top) const;
    PendingCopy SendCopy(const Placement& where, const Capture* into);
    std::shared_ptr<SharedCapture> Shared(const Capture* into, const Placement& where) const;
    Fetched FetchCopy(const PendingCopy& pending, Capture& into, std::string& why);
    void DiscardPrefetch();
    CopyResult Copy(int left, int top, Capture& into);

    // After an empty reply: either the display is gone or the request failed.
    std::string FailureText(const std::string& what, const xcb_generic_error_t* e);
    void MarkLost();

    std::string displayName;
    bool nativePresenter = true;
    std::string pixelFormat;  // for a reader, see PixelFormat()
    ConnectionPtr conn;
    xcb_connection_t* c = nullptr;
    xcb_window_t root = 0;

    PixelConverter converter;
    int bitsPerPixel = 32;
    int scanlinePad = 32;

    const xcb_query_extension_reply_t* randrExt = nullptr;
    const xcb_query_extension_reply_t* xiExt = nullptr;
    bool shmPresent = false;
    bool shmFds = false;  // MIT-SHM 1.2: segments passed as file descriptors
    bool hasRandr = false;
    bool hasCrtcs = false;     // RandR 1.3: primary output, current resources
    bool hasMonitors = false;  // RandR 1.5
    std::uint8_t randrFirstEvent = 0;
    bool hasXi = false;
    std::uint8_t xiOpcode = 0;

    bool geometryDirty = true;
    ScreenSize rootSize;
    Rect primary;  // root coordinates
    ScreenSize lastGoodSize{kCaptureWidth, kCaptureHeight};

    bool mappingDirty = true;
    std::uint16_t leftMask = XCB_BUTTON_MASK_1;
    bool pressedSincePoll = false;
    // The events up to this tick's pointer reply are handled: the copy that follows it
    // reads none of its own.
    bool drainedAtPoll = false;

    X11CopyMethod method = X11CopyMethod::kGetImage;
    ShmSegment scratch;  // what every copy but one straight into a shared capture fills
    const std::uint8_t* shm = nullptr;
    // The captures handed out by NewCapture() in segments of their own, the capture the
    // last copy went into and the one the window said the next goes into (only compared,
    // never read through).
    std::array<std::weak_ptr<SharedCapture>, kSharedCaptures> shared;
    const Capture* lastInto = nullptr;
    const Capture* expectedInto = nullptr;

    // The previous copy's rectangle and where the window expects the next one (screen
    // coordinates), and the copy sent with the pointer poll: when the tick asks for that
    // rectangle, its answer is there.
    std::optional<Point> lastCopyOrigin;
    std::optional<Point> expectedCopy;
    std::optional<PendingCopy> prefetch;

    bool lost = false;
    std::string lostText;
};

std::string X11Desktop::Impl::ReadRootFormat(int screenNumber) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i) xcb_screen_next(&screens);
    if (screens.rem <= 0) return "it has no screen " + std::to_string(screenNumber);
    const xcb_screen_t& screen = *screens.data;
    root = screen.root;
    rootSize = {screen.width_in_pixels, screen.height_in_pixels};
    primary = {0, 0, rootSize.width, rootSize.height};

    const xcb_visualtype_t* visual = nullptr;
    for (auto depths = xcb_screen_allowed_depths_iterator(&screen); depths.rem && !visual;
         xcb_depth_next(&depths)) {
        if (depths.data->depth != screen.root_depth) continue;
        for (auto v = xcb_depth_visuals_iterator(depths.data); v.rem; xcb_visualtype_next(&v)) {
            if (v.data->visual_id == screen.root_visual) visual = v.data;
        }
    }
    if (!visual) return "its root visual is not in the setup";
    if (visual->_class != XCB_VISUAL_CLASS_TRUE_COLOR &&
        visual->_class != XCB_VISUAL_CLASS_DIRECT_COLOR) {
        return "its root visual is not TrueColor (depth " + std::to_string(screen.root_depth) +
               "); only TrueColor screens can be copied";
    }
    bool formatFound = false;
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f)) {
        if (f.data->depth != screen.root_depth) continue;
        bitsPerPixel = f.data->bits_per_pixel;
        scanlinePad = f.data->scanline_pad;
        formatFound = true;
    }
    if (!formatFound || (bitsPerPixel != 16 && bitsPerPixel != 24 && bitsPerPixel != 32) ||
        scanlinePad % 8 != 0 || scanlinePad == 0) {
        return "its depth-" + std::to_string(screen.root_depth) + " pixels (" +
               std::to_string(bitsPerPixel) + " bits each) cannot be read";
    }
    const bool lsbFirst = setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
    converter = PixelConverter(bitsPerPixel / 8, lsbFirst, visual->red_mask, visual->green_mask,
                               visual->blue_mask);
    const auto hex = [](std::uint32_t mask) {
        char text[16];
        std::snprintf(text, sizeof text, "%x", mask);
        return std::string(text);
    };
    pixelFormat = "depth " + std::to_string(screen.root_depth) + ", " +
                  std::to_string(bitsPerPixel) + " bits, " + (lsbFirst ? "LSB" : "MSB") +
                  " first, masks " + hex(visual->red_mask) + " " + hex(visual->green_mask) + " " +
                  hex(visual->blue_mask) + "; root " + std::to_string(rootSize.width) + " x " +
                  std::to_string(rootSize.height);
    return {};
}

std::string X11Desktop::Impl::QueryExtensions() {
    xcb_prefetch_extension_data(c, &xcb_shm_id);
    xcb_prefetch_extension_data(c, &xcb_randr_id);
    xcb_prefetch_extension_data(c, &xcb_input_id);
    randrExt = xcb_get_extension_data(c, &xcb_randr_id);
    xiExt = xcb_get_extension_data(c, &xcb_input_id);
    if (xcb_connection_has_error(c)) {
        MarkLost();
        return lostText;
    }

    // The version queries go out together: one round trip for all three.
    const std::optional<xcb_shm_query_version_cookie_t> shmCookie = SendShmVersionQuery(c);
    std::optional<xcb_randr_query_version_cookie_t> randrCookie;
    std::optional<xcb_input_xi_query_version_cookie_t> xiCookie;
    if (randrExt && randrExt->present) randrCookie = xcb_randr_query_version(c, 1, 5);
    if (xiExt && xiExt->present) xiCookie = xcb_input_xi_query_version(c, 2, 2);

    if (const std::optional<ShmVersion> v = ShmVersionAnswer(c, shmCookie)) {
        shmPresent = true;
        shmFds = v->fds;
    }
    if (randrCookie) {
        auto v = Wait(c, xcb_randr_query_version_reply, *randrCookie);
        if (v.reply && v.reply->major_version == 1 && v.reply->minor_version >= 2) {
            hasRandr = true;
            hasCrtcs = v.reply->minor_version >= 3;
            hasMonitors = v.reply->minor_version >= 5;
            randrFirstEvent = randrExt->first_event;
        }
    }
    if (xiCookie) {
        auto v = Wait(c, xcb_input_xi_query_version_reply, *xiCookie);
        if (v.reply && v.reply->major_version >= 2) {
            hasXi = true;
            xiOpcode = xiExt->major_opcode;
        }
    }
    if (xcb_connection_has_error(c)) {
        MarkLost();
        return lostText;
    }
    return {};
}

void X11Desktop::Impl::SelectEvents() {
    // RandR announces changes of outputs and CRTCs; a monitor set with xrandr --setmonitor
    // sends none of those, only a ConfigureNotify on the root, which StructureNotify brings.
    const std::uint32_t rootEvents = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &rootEvents);
    if (hasRandr) {
        std::uint16_t events = XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE |
                               XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE |
                               XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE;
        if (hasCrtcs) events |= XCB_RANDR_NOTIFY_MASK_RESOURCE_CHANGE;
        xcb_randr_select_input(c, root, events);
    }
    if (hasXi) {
        struct {
            xcb_input_event_mask_t head;
            std::uint32_t bits;
        } mask = {{XCB_INPUT_DEVICE_ALL_MASTER, 1}, XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS};
        XcbPtr<xcb_generic_error_t> e(
            xcb_request_check(c, xcb_input_xi_select_events_checked(c, root, 1, &mask.head)));
        if (e) hasXi = false;
    }
}

void X11Desktop::Impl::SetUpShm(X11CopyMode mode, bool serverTakesFds) {
    method = X11CopyMethod::kGetImage;
    if (mode == X11CopyMode::kNoShm) return;
    if (mode == X11CopyMode::kBest && serverTakesFds && CanPassDescriptors(c)) {
        scratch = ShmSegment::Attach(c, kShmBytes, ShmKind::kMemfd, ShmAccess::kRead);
        if (xcb_connection_has_error(c)) MarkLost();
        if (scratch && TrialCopy()) {
            method = X11CopyMethod::kShmFd;
            shm = scratch.Data();
            return;
        }
        ReleaseShm();
    }
    if (lost) return;
    // A remote server refuses the attach with BadAccess; then GetImage it is.
    scratch = ShmSegment::Attach(c, kShmBytes, ShmKind::kSysV, ShmAccess::kRead);
    if (xcb_connection_has_error(c)) MarkLost();
    if (scratch && TrialCopy()) {
        method = X11CopyMethod::kShmSysV;
        shm = scratch.Data();
        return;
    }
    ReleaseShm();
}

bool X11Desktop::Impl::TrialCopy() {
    auto a = Wait(
        c, xcb_shm_get_image_reply,
        xcb_shm_get_image(c, root, 0, 0, 1, 1, ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, scratch.Id(), 0));
    if (!a.reply && xcb_connection_has_error(c)) MarkLost();
    return a.reply != nullptr;
}

void X11Desktop::Impl::ReleaseShm() {
    shm = nullptr;
    scratch.Release();
}

void X11Desktop::Impl::MarkLost() {
    if (lost) return;
    lost = true;
    prefetch.reset();  // its reply will never come
    lostText = "lost the X display " + displayName + ": " +
               ConnectionErrorText(xcb_connection_has_error(c));
}

std::string X11Desktop::Impl::FailureText(const std::string& what, const xcb_generic_error_t* e) {
    if (xcb_connection_has_error(c)) {
        MarkLost();
        return lostText;
    }
    return what + " failed on " + displayName + ": " + (e ? XErrorText(*e) : "no reply");
}

void X11Desktop::Impl::Sync(bool read) {
    DrainEvents(read);
    if (!lost && geometryDirty) RefreshGeometry();
    if (!lost && mappingDirty) RefreshPointerMapping();
}

void X11Desktop::Impl::DrainEvents(bool read) {
    while (XcbPtr<xcb_generic_event_t> ev{read ? xcb_poll_for_event(c)
                                               : xcb_poll_for_queued_event(c)}) {
        const std::uint8_t type = ev->response_type & 0x7F;
        if (type == XCB_GE_GENERIC) {
            const auto* ge = reinterpret_cast<const xcb_ge_generic_event_t*>(ev.get());
            if (hasXi && ge->extension == xiOpcode &&
                ge->event_type == XCB_INPUT_RAW_BUTTON_PRESS) {
                // Raw events carry the physical button, before the pointer mapping.
                const auto* raw =
                    reinterpret_cast<const xcb_input_raw_button_press_event_t*>(ev.get());
                if (raw->detail == 1) pressedSincePoll = true;
            }
        } else if (type == XCB_CONFIGURE_NOTIFY) {
            const auto* cn = reinterpret_cast<const xcb_configure_notify_event_t*>(ev.get());
            if (cn->window == root) geometryDirty = true;
        } else if (type == XCB_MAPPING_NOTIFY) {
            const auto* m = reinterpret_cast<const xcb_mapping_notify_event_t*>(ev.get());
            if (m->request == XCB_MAPPING_POINTER) mappingDirty = true;
        } else if (hasRandr && (type == randrFirstEvent + XCB_RANDR_SCREEN_CHANGE_NOTIFY ||
                                type == randrFirstEvent + XCB_RANDR_NOTIFY)) {
            geometryDirty = true;
        }
        // Anything else, errors of unchecked requests included, needs no answer.
    }
    if (xcb_connection_has_error(c)) MarkLost();
}

void X11Desktop::Impl::RefreshGeometry() {
    geometryDirty = false;
    const xcb_get_geometry_cookie_t geometryCookie = xcb_get_geometry(c, root);
    std::optional<xcb_randr_get_monitors_cookie_t> monitorsCookie;
    if (hasMonitors) monitorsCookie = xcb_randr_get_monitors(c, root, 1);

    auto geometry = Wait(c, xcb_get_geometry_reply, geometryCookie);
    Answer<xcb_randr_get_monitors_reply_t> monitors;
    if (monitorsCookie) monitors = Wait(c, xcb_randr_get_monitors_reply, *monitorsCookie);
    if (!geometry.reply) {
        // Kept as it was; tried again at the next poll.
        FailureText("reading the screen size", geometry.error.get());
        geometryDirty = !lost;
        return;
    }
    rootSize = {geometry.reply->width, geometry.reply->height};
    primary = {0, 0, rootSize.width, rootSize.height};

    std::optional<Rect> chosen;
    if (monitors.reply) {
        for (auto it = xcb_randr_get_monitors_monitors_iterator(monitors.reply.get()); it.rem;
             xcb_randr_monitor_info_next(&it)) {
            const xcb_randr_monitor_info_t& m = *it.data;
            if (m.width == 0 || m.height == 0) continue;
            const Rect r{m.x, m.y, m.x + m.width, m.y + m.height};
            if (m.primary) {
                chosen = r;
                break;
            }
            if (!chosen) chosen = r;
        }
    } else if (hasCrtcs) {
        chosen = CrtcRect();
    }
    if (chosen) primary = *chosen;
    const ScreenSize size = Size();
    if (size.width > 0 && size.height > 0) lastGoodSize = size;
}

ScreenSize X11Desktop::Impl::Size() const {
    return {primary.right - primary.left, primary.bottom - primary.top};
}

// Before RandR 1.5 there are no monitors: the primary output's CRTC, else the first CRTC
// that shows something.
std::optional<Rect> X11Desktop::Impl::CrtcRect() {
    auto resources = Wait(c, xcb_randr_get_screen_resources_current_reply,
                          xcb_randr_get_screen_resources_current(c, root));
    if (!resources.reply) return std::nullopt;
    const xcb_timestamp_t stamp = resources.reply->config_timestamp;
    std::vector<xcb_randr_crtc_t> crtcs;
    auto primaryOutput =
        Wait(c, xcb_randr_get_output_primary_reply, xcb_randr_get_output_primary(c, root));
    if (primaryOutput.reply && primaryOutput.reply->output) {
        auto info = Wait(c, xcb_randr_get_output_info_reply,
                         xcb_randr_get_output_info(c, primaryOutput.reply->output, stamp));
        if (info.reply && info.reply->crtc) crtcs.push_back(info.reply->crtc);
    }
    const xcb_randr_crtc_t* all =
        xcb_randr_get_screen_resources_current_crtcs(resources.reply.get());
    crtcs.insert(crtcs.end(), all,
                 all + xcb_randr_get_screen_resources_current_crtcs_length(resources.reply.get()));
    for (const xcb_randr_crtc_t crtc : crtcs) {
        auto info = Wait(c, xcb_randr_get_crtc_info_reply, xcb_randr_get_crtc_info(c, crtc, stamp));
        if (!info.reply || info.reply->mode == 0 || info.reply->width == 0 ||
            info.reply->height == 0) {
            continue;
        }
        const auto& i = *info.reply;
        return Rect{i.x, i.y, i.x + i.width, i.y + i.height};
    }
    return std::nullopt;
}

void X11Desktop::Impl::RefreshPointerMapping() {
    mappingDirty = false;
    leftMask = XCB_BUTTON_MASK_1;
    auto a = Wait(c, xcb_get_pointer_mapping_reply, xcb_get_pointer_mapping(c));
    if (!a.reply) {
        FailureText("reading the pointer mapping", a.error.get());
        return;
    }
    // The physical left button is reported as whatever logical button it is mapped to.
    if (xcb_get_pointer_mapping_map_length(a.reply.get()) >= 1) {
        const int logical = xcb_get_pointer_mapping_map(a.reply.get())[0];
        leftMask = logical >= 1 && logical <= 5
                       ? static_cast<std::uint16_t>(XCB_BUTTON_MASK_1 << (logical - 1))
                       : 0;
    }
}

Placement X11Desktop::Impl::Place(int left, int top) const {
    Placement p;
    p.rootLeft = left + primary.left;
    p.rootTop = top + primary.top;
    p.x0 = std::clamp(p.rootLeft, 0, rootSize.width);
    p.y0 = std::clamp(p.rootTop, 0, rootSize.height);
    p.w = std::clamp(p.rootLeft + kCaptureWidth, 0, rootSize.width) - p.x0;
    p.h = std::clamp(p.rootTop + kCaptureHeight, 0, rootSize.height) - p.y0;
    return p;
}

// The shared capture `into` is, where a copy of `where` can go straight into its rows: the
// copy is the capture's full width, so its rows are the capture's, and the server's words
// are the capture's but for a top byte that nothing shows.
std::shared_ptr<SharedCapture> X11Desktop::Impl::Shared(const Capture* into,
                                                        const Placement& where) const {
    if (!into || !shm || where.w != kCaptureWidth || !converter.WordsAsTheyAre()) return nullptr;
    for (const std::weak_ptr<SharedCapture>& each : shared) {
        std::shared_ptr<SharedCapture> s = each.lock();
        if (s && s->capture == into) {
            if (!s->topByteUnseen || !s->segment) return nullptr;
            return s;
        }
    }
    return nullptr;
}

PendingCopy X11Desktop::Impl::SendCopy(const Placement& where, const Capture* into) {
    const auto x = static_cast<std::int16_t>(where.x0);
    const auto y = static_cast<std::int16_t>(where.y0);
    const auto width = static_cast<std::uint16_t>(where.w);
    const auto height = static_cast<std::uint16_t>(where.h);
    if (shm) {
        PendingCopy pending{where, true, Shared(into, where), 0};
        xcb_shm_seg_t segment = scratch.Id();
        std::uint32_t offset = 0;
        if (pending.intoShared) {
            segment = pending.intoShared->segment.Id();
            offset = static_cast<std::uint32_t>(where.y0 - where.rootTop) * Capture::kStride * 4;
        }
        pending.sequence = xcb_shm_get_image(c, root, x, y, width, height, ~0u,
                                             XCB_IMAGE_FORMAT_Z_PIXMAP, segment, offset)
                               .sequence;
        return pending;
    }
    return {where, false, nullptr,
            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, x, y, width, height, ~0u).sequence};
}

void X11Desktop::Impl::DiscardPrefetch() {
    if (prefetch && !lost) xcb_discard_reply(c, prefetch->sequence);
    prefetch.reset();
}

Fetched X11Desktop::Impl::FetchCopy(const PendingCopy& pending, Capture& into, std::string& why) {
    const Placement& p = pending.where;
    const std::size_t stride =
        static_cast<std::size_t>((p.w * bitsPerPixel + scanlinePad - 1) / scanlinePad) *
        static_cast<std::size_t>(scanlinePad / 8);
    const std::size_t needed =
        stride * static_cast<std::size_t>(p.h - 1) +
        static_cast<std::size_t>(p.w) * static_cast<std::size_t>(bitsPerPixel / 8);
    const std::uint8_t* data = nullptr;
    std::size_t length = 0;
    XcbPtr<xcb_get_image_reply_t> image;
    XcbPtr<xcb_generic_error_t> failure;
    // Where the server wrote a copy into the shared capture, its first row is the
    // capture's row for the root's first.
    const std::size_t offset =
        pending.intoShared ? static_cast<std::size_t>(p.y0 - p.rootTop) * Capture::kStride * 4 : 0;
    if (pending.viaShm) {
        auto a = Wait(c, xcb_shm_get_image_reply, xcb_shm_get_image_cookie_t{pending.sequence});
        if (a.reply) {
            data = (pending.intoShared ? pending.intoShared->segment.Data() : shm) + offset;
            length = std::min<std::size_t>(a.reply->size, kShmBytes - offset);
        }
        failure = std::move(a.error);
    } else {
        auto a = Wait(c, xcb_get_image_reply, xcb_get_image_cookie_t{pending.sequence});
        if (a.reply) {
            data = xcb_get_image_data(a.reply.get());
            length = static_cast<std::size_t>(xcb_get_image_data_length(a.reply.get()));
            image = std::move(a.reply);
        }
        failure = std::move(a.error);
    }
    if (!data) {
        if (failure && failure->error_code == XCB_MATCH) return Fetched::kBadMatch;
        why = FailureText("the screen copy", failure.get());
        return Fetched::kFailed;
    }
    if (length < needed) {
        why = "the screen copy on " + displayName + " came back short (" + std::to_string(length) +
              " of " + std::to_string(needed) + " bytes)";
        return Fetched::kFailed;
    }

    if (pending.intoShared && &into == pending.intoShared->capture &&
        pending.intoShared->topByteUnseen) {
        // The rows on the root are in place already; the rest is black.
        const int top = p.y0 - p.rootTop;
        std::fill_n(into.Words(), static_cast<std::size_t>(top) * Capture::kStride, kBlackWord);
        std::fill(into.Row(top + p.h - 1) + Capture::kStride, into.Words() + Capture::kWords,
                  kBlackWord);
        return Fetched::kOk;
    }
    // Into any other capture, or into the shared one as it stands (the conversion goes
    // row by row, each word from the same place).
    const ScreenImage copied{data, static_cast<std::ptrdiff_t>(stride),
                             Rect{p.x0, p.y0, p.x0 + p.w, p.y0 + p.h}};
    FillCapture(copied, converter, p.rootLeft, p.rootTop, into);
    return Fetched::kOk;
}

CopyResult X11Desktop::Impl::Copy(int left, int top, Capture& into) {
    lastCopyOrigin = Point{left, top};
    expectedCopy.reset();  // the hint was for this copy
    lastInto = &into;
    // A request that sticks out of the root fails with BadMatch, and the root may have
    // shrunk since its size was last read: then the size is read again and what is left
    // of the rectangle asked for once more.
    for (int attempt = 0;; ++attempt) {
        const Placement where = Place(left, top);
        std::optional<PendingCopy> pending;
        // A copy sent for another capture's rows is not this one's.
        if (prefetch && prefetch->where == where &&
            (!prefetch->intoShared || prefetch->intoShared->capture == &into))
            pending = prefetch;
        else
            DiscardPrefetch();
        prefetch.reset();
        if (where.Empty()) {
            FillBlack(into);
            return {CopyStatus::kOk, {}, {left, top}};
        }
        if (!pending) pending = SendCopy(where, &into);
        std::string why;
        const Fetched fetched = FetchCopy(*pending, into, why);
        if (fetched == Fetched::kOk) return {CopyStatus::kOk, {}, {left, top}};
        if (fetched == Fetched::kBadMatch && attempt == 0) {
            RefreshGeometry();
            if (lost) return {CopyStatus::kDisplayLost, lostText};
            continue;
        }
        if (fetched == Fetched::kBadMatch) why = FailureText("the screen copy", nullptr);
        if (lost) return {CopyStatus::kDisplayLost, lostText};
        return {CopyStatus::kFailed, why};
    }
}

Opened<X11Desktop> X11Desktop::Open(const X11Options& options) {
    IgnoreSigpipe();
    std::string name = options.display;
    if (name.empty()) {
        const char* env = std::getenv("DISPLAY");
        name = env ? env : "";
    }
    using Result = Opened<X11Desktop>;
    if (name.empty()) {
        return Result::Failed(OpenFailure::kNoDisplay, "no X display to open: DISPLAY is not set");
    }

    int screenNumber = 0;
    ConnectionPtr conn(xcb_connect(name.c_str(), &screenNumber));
    if (const int e = xcb_connection_has_error(conn.get())) {
        const std::string why = e == XCB_CONN_ERROR
                                    ? "no X server answers there, or it refused the connection"
                                    : ConnectionErrorText(e);
        return Result::Failed(OpenFailure::kNoDisplay,
                              "cannot open X display \"" + name + "\": " + why);
    }
    auto impl = std::make_unique<Impl>();
    Impl& d = *impl;
    d.displayName = name;
    d.nativePresenter = options.nativePresenter;
    d.c = conn.get();
    d.conn = std::move(conn);
    std::string why = d.ReadRootFormat(screenNumber);
    if (why.empty()) why = d.QueryExtensions();
    if (why.empty()) {
        d.SelectEvents();
        if (d.shmPresent) d.SetUpShm(options.copy, d.shmFds);
        d.RefreshGeometry();
        d.RefreshPointerMapping();
        if (d.lost) why = d.lostText;
    }
    if (!why.empty()) {
        return Result::Failed(OpenFailure::kNoCapture,
                              "cannot use X display \"" + name + "\": " + why);
    }
    return Opened<X11Desktop>::Of(std::unique_ptr<X11Desktop>(new X11Desktop(std::move(impl))));
}

X11Desktop::X11Desktop(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

X11Desktop::~X11Desktop() = default;

std::optional<PointerState> X11Desktop::PollPointer() {
    Impl& d = *m_impl;
    if (d.lost) return std::nullopt;
    // The rectangle the tick will most likely copy goes out first, so the tick finds the
    // answer waiting: one round trip for the poll and the copy. That is where the window
    // said the next copy will be, else the previous copy's rectangle. A guess that turns
    // out wrong costs the tick a second request, never a wrong picture.
    d.DiscardPrefetch();
    if (const std::optional<Point> guess = d.expectedCopy ? d.expectedCopy : d.lastCopyOrigin) {
        const Placement where = d.Place(guess->x, guess->y);
        if (!where.Empty())
            d.prefetch = d.SendCopy(where, d.expectedInto ? d.expectedInto : d.lastInto);
    }
    // The reply comes after every event the server sent before it, so a press that
    // happened before this poll is queued by the time the events are drained, and they
    // need no read of their own.
    auto a = Wait(d.c, xcb_query_pointer_reply, xcb_query_pointer(d.c, d.root));
    if (!a.reply) {
        d.FailureText("reading the pointer", a.error.get());
        return std::nullopt;
    }
    // A pointer off the root as last read means the layout changed unannounced.
    if (a.reply->root_x >= d.rootSize.width || a.reply->root_y >= d.rootSize.height)
        d.geometryDirty = true;
    d.Sync(false);
    d.drainedAtPoll = true;
    if (d.lost) return std::nullopt;
    PointerState state;
    state.leftDown = (a.reply->mask & d.leftMask) != 0 || d.pressedSincePoll;
    d.pressedSincePoll = false;
    state.position = Point{a.reply->root_x - d.primary.left, a.reply->root_y - d.primary.top};
    return state;
}

void X11Desktop::WindowPointer(const WindowPointerEvent&) {
    // The pointer is read from the server, anywhere on the screen.
}

void X11Desktop::ExpectNextCopy(Point topLeft) {
    m_impl->expectedCopy = topLeft;
}

void X11Desktop::ExpectNextCapture(const Capture& into) {
    m_impl->expectedInto = &into;
}

CopyResult X11Desktop::CopyRect(int left, int top, Capture& into) {
    Impl& d = *m_impl;
    if (d.lost) return {CopyStatus::kDisplayLost, d.lostText};
    d.Sync(!std::exchange(d.drainedAtPoll, false));
    if (d.lost) return {CopyStatus::kDisplayLost, d.lostText};
    return d.Copy(left, top, into);
}

ScreenSize X11Desktop::ReadScreenSize() {
    Impl& d = *m_impl;
    if (!d.lost) {
        d.Sync();
        const ScreenSize size = d.Size();
        if (size.width > 0 && size.height > 0) return size;
    }
    return d.lastGoodSize;
}

std::shared_ptr<Capture> X11Desktop::NewCapture() {
    Impl& d = *m_impl;
    // Two captures are shared (the one the window shows and the one its copies land in);
    // any other is a plain one.
    const auto free =
        std::find_if(d.shared.begin(), d.shared.end(),
                     [](const std::weak_ptr<SharedCapture>& s) { return s.expired(); });
    if (d.lost || !d.shm || free == d.shared.end()) return Desktop::NewCapture();
    ShmSegment segment = ShmSegment::Attach(
        d.c, kShmBytes, d.method == X11CopyMethod::kShmFd ? ShmKind::kMemfd : ShmKind::kSysV,
        ShmAccess::kReadWrite);
    if (xcb_connection_has_error(d.c)) d.MarkLost();
    if (!segment) return Desktop::NewCapture();
    auto s = std::make_shared<SharedCapture>();
    s->Place(std::move(segment), d.c);
    *free = s;
    return std::shared_ptr<Capture>(s, s->capture);
}

std::unique_ptr<Presenter> X11Desktop::NativePresenter() {
    if (!m_impl->nativePresenter || m_impl->lost) return nullptr;
    return X11Presenter::Open(m_impl->displayName, {m_impl->shared.begin(), m_impl->shared.end()});
}

bool X11Desktop::DisplayLost() const {
    return m_impl->lost;
}

X11CopyMethod X11Desktop::CopyMethod() const {
    return m_impl->method;
}

const std::string& X11Desktop::PixelFormat() const {
    return m_impl->pixelFormat;
}

const std::string& X11Desktop::DisplayName() const {
    return m_impl->displayName;
}

}  // namespace kemro
