#include "platform/x11/x11_presenter.h"

#include "platform/x11/xcb_owners.h"

#include "platform/debug_line.h"
#include "platform/x11/shared_capture.h"
#include "platform/x11/shm_segment.h"

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace kemro {
namespace {

int Width(const Rect& r) {
    return r.right - r.left;
}
int Height(const Rect& r) {
    return r.bottom - r.top;
}

// A segment of `bytes` this side writes and the server reads, attached on `on`: a memfd
// where the server takes descriptors over it, else SysV.
ShmSegment WritableSegment(xcb_connection_t* on, std::size_t bytes, bool serverTakesFds) {
    ShmSegment s;
    if (serverTakesFds && CanPassDescriptors(on)) {
        s = ShmSegment::Attach(on, bytes, ShmKind::kMemfd, ShmAccess::kReadWrite);
    }
    if (!s && xcb_connection_has_error(on) == 0) {
        s = ShmSegment::Attach(on, bytes, ShmKind::kSysV, ShmAccess::kReadWrite);
    }
    return s;
}

}  // namespace

struct X11Presenter::Impl {
    ~Impl() { LetGoOfShared(); }

    ConnectionPtr conn;
    xcb_connection_t* c = nullptr;
    bool shmFds = false;

    bool placed = false;
    PresenterLayout layout;
    std::uint8_t depth = 24;
    xcb_window_t copyWin = 0;
    xcb_window_t swatchWin = 0;
    std::array<xcb_window_t, 3> readoutWin{};
    xcb_gcontext_t gc = 0;

    // The copy's own segment, for a copy that is not the shared capture.
    ShmSegment own;
    // The desktop's captures, their rows put from where they are on the desktop's
    // connection with a graphics context there; see shared_capture.h. `shared` is empty
    // where they cannot be shown.
    std::vector<std::weak_ptr<SharedCapture>> offered;
    std::vector<std::shared_ptr<SharedCapture>> shared;
    xcb_connection_t* sharedC = nullptr;  // the desktop's connection
    xcb_gcontext_t sharedGc = 0;

    // The copy: where it is read from, the shared capture it is (null: none), and whether
    // it has been shown.
    PixelsView copy;
    SharedCapture* copyShared = nullptr;
    bool copyShown = false;
    std::uint32_t background = 0xFF000000u;

    // The swatches' block as last shown: in a segment of the presenter's, attached on the
    // connection the pixels go on (`blockOn`) and made only to be written at once, or else
    // in `block`.
    ShmSegment blockSegment;
    xcb_connection_t* blockOn = nullptr;  // where the segment was tried; null: not yet
    std::vector<std::uint32_t> block;
    int blockWidth = 0;
    int blockHeight = 0;

    struct Faces {
        xcb_pixmap_t pixmap = 0;
        int width = 0;
        int faceHeight = 0;
        int count = 0;
        int split = 0;
        int left = -1;  // shown
        int right = -1;
    };
    std::array<Faces, 3> faces{};

    bool Lost() const { return !c || xcb_connection_has_error(c) != 0; }
    // Where the pixels go: the desktop's connection while the captures are shared, so
    // that the copy, the swatches and the readouts of a tick leave in one write; else the
    // presenter's own. The windows, their events and the copy's background stay on `c`.
    xcb_connection_t* Dc() const { return sharedC ? sharedC : c; }
    xcb_gcontext_t Dgc() const { return sharedC ? sharedGc : gc; }
    std::size_t MaxRequestBytes() const {
        return static_cast<std::size_t>(xcb_get_maximum_request_length(Dc())) * 4;
    }
    // The desktop's connection gone from under the pixels (the desktop clears it).
    bool DrawingGone() const {
        return sharedC && (!shared.front()->c || xcb_connection_has_error(sharedC));
    }
    bool PixelsFit(xcb_window_t parent);
    bool AttachOwn();
    bool AttachBlock();
    void ReleaseBlock();
    bool UseShared();
    void LetGoOfShared();
    bool CreateWindows();
    void Configure(xcb_window_t w, const Rect& r);
    void PutCopyRows(int first, int last);
    void PaintCopy();
    void PutImage(xcb_drawable_t to, const std::uint32_t* words, int width, int height, int stride,
                  int atY);
    void PaintSwatches();
    void PaintReadout(int channel);
};

// The toolkit's window must take the capture's words as they are.
bool X11Presenter::Impl::PixelsFit(xcb_window_t parent) {
    XcbPtr<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, parent), nullptr));
    XcbPtr<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, parent), nullptr));
    if (!geometry || !attributes) return false;
    depth = geometry->depth;
    if (depth != 24 && depth != 32) return false;
    const xcb_setup_t* setup = xcb_get_setup(c);
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) return false;
    bool bits32 = false;
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f)) {
        if (f.data->depth == depth) bits32 = f.data->bits_per_pixel == 32;
    }
    if (!bits32) return false;
    for (auto s = xcb_setup_roots_iterator(setup); s.rem; xcb_screen_next(&s)) {
        for (auto d = xcb_screen_allowed_depths_iterator(s.data); d.rem; xcb_depth_next(&d)) {
            for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
                if (v.data->visual_id != attributes->visual) continue;
                return v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR &&
                       v.data->red_mask == 0xFF0000u && v.data->green_mask == 0xFF00u &&
                       v.data->blue_mask == 0xFFu;
            }
        }
    }
    return false;
}

bool X11Presenter::Impl::AttachOwn() {
    if (own) return true;
    const std::size_t bytes =
        static_cast<std::size_t>(Width(layout.copy)) * Height(layout.copy) * 4;
    own = WritableSegment(c, bytes, shmFds);
    return static_cast<bool>(own);
}

// The desktop's captures, where they are still there and the copy's window is their size.
bool X11Presenter::Impl::UseShared() {
    for (const std::weak_ptr<SharedCapture>& each : offered) {
        if (std::shared_ptr<SharedCapture> s = each.lock()) shared.push_back(std::move(s));
    }
    sharedC = shared.empty() ? nullptr : shared.front()->c;
    const bool usable = std::all_of(shared.begin(), shared.end(),
                                    [this](const auto& s) { return s->c && s->c == sharedC; });
    if (shared.empty() || !usable || xcb_connection_has_error(sharedC) ||
        Width(layout.copy) != kCaptureWidth || Height(layout.copy) != kCaptureHeight) {
        shared.clear();
        sharedC = nullptr;
        return false;
    }
    sharedGc = xcb_generate_id(sharedC);
    const std::uint32_t noExposures[] = {0};
    xcb_create_gc(sharedC, sharedGc, copyWin, XCB_GC_GRAPHICS_EXPOSURES, noExposures);
    xcb_prefetch_maximum_request_length(sharedC);
    // The server's top byte is not shown at depth 24; at 32 it is alpha. The copies land
    // in one capture and go on into the one shown, so the flag is the same for all.
    for (const auto& s : shared) s->topByteUnseen = depth == 24;
    return true;
}

// A segment for the swatches' block on the connection the pixels go on, tried once there.
bool X11Presenter::Impl::AttachBlock() {
    if (blockOn == Dc()) return static_cast<bool>(blockSegment);
    ReleaseBlock();
    if (DrawingGone()) return false;
    blockOn = Dc();
    const std::size_t bytes =
        static_cast<std::size_t>(Width(layout.swatches)) * Height(layout.swatches) * 4;
    if (bytes == 0) return false;
    blockSegment = WritableSegment(blockOn, bytes, shmFds);
    return static_cast<bool>(blockSegment);
}

void X11Presenter::Impl::ReleaseBlock() {
    // On the desktop's connection after the desktop has gone, only the mapping is left.
    if (blockSegment && blockOn == sharedC && DrawingGone()) {
        blockSegment.ForgetServerSide();
    }
    blockSegment.Release();
    blockOn = nullptr;
}

void X11Presenter::Impl::LetGoOfShared() {
    if (blockOn && blockOn == sharedC) ReleaseBlock();
    if (shared.empty()) return;
    for (const auto& s : shared) s->topByteUnseen = false;
    // The desktop clears its captures' connection as it goes.
    if (shared.front()->c && !xcb_connection_has_error(sharedC)) {
        for (Faces& f : faces) {  // made on the desktop's connection
            if (f.pixmap) xcb_free_pixmap(sharedC, f.pixmap);
            f.pixmap = 0;
        }
        xcb_free_gc(sharedC, sharedGc);
        xcb_flush(sharedC);
    }
    shared.clear();
    sharedC = nullptr;
    copyShared = nullptr;
}

bool X11Presenter::Impl::CreateWindows() {
    const auto parent = static_cast<xcb_window_t>(layout.window);
    // No background: the server never clears them, so a repaint shows no flash of another
    // colour; whatever is exposed is painted from the last state.
    const std::uint32_t values[] = {XCB_BACK_PIXMAP_NONE, XCB_EVENT_MASK_EXPOSURE};
    const auto create = [&](const Rect& r) {
        const xcb_window_t w = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, w, parent, static_cast<std::int16_t>(r.left),
                          static_cast<std::int16_t>(r.top), static_cast<std::uint16_t>(Width(r)),
                          static_cast<std::uint16_t>(Height(r)), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXMAP | XCB_CW_EVENT_MASK, values);
        return w;
    };
    copyWin = create(layout.copy);
    swatchWin = create(layout.swatches);
    for (int i = 0; i < 3; ++i)
        readoutWin[static_cast<std::size_t>(i)] =
            create(layout.readouts[static_cast<std::size_t>(i)]);
    gc = xcb_generate_id(c);
    const std::uint32_t noExposures[] = {0};
    xcb_create_gc(c, gc, copyWin, XCB_GC_GRAPHICS_EXPOSURES, noExposures);
    xcb_map_window(c, copyWin);
    xcb_map_window(c, swatchWin);
    for (xcb_window_t w : readoutWin) xcb_map_window(c, w);
    // One round trip, once: the toolkit's window may have gone meanwhile.
    XcbPtr<xcb_get_input_focus_reply_t> sync(
        xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    bool failed = !sync;
    while (XcbPtr<xcb_generic_event_t> e{xcb_poll_for_queued_event(c)}) {
        if (e->response_type == 0) failed = true;
    }
    return !failed && !Lost();
}

void X11Presenter::Impl::Configure(xcb_window_t w, const Rect& r) {
    const std::uint32_t values[] = {static_cast<std::uint32_t>(r.left),
                                    static_cast<std::uint32_t>(r.top)};
    xcb_configure_window(c, w, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
}

void X11Presenter::Impl::PutCopyRows(int first, int last) {
    const int width = Width(layout.copy);
    const int rows = std::min(Height(layout.copy), copy.height);
    first = std::max(first, 0);
    last = std::min(last, rows - 1);
    if (last < first || !copy.words) return;
    const int columns = std::min(width, copy.width);
    if (copyShared) {
        if (!copyShared->c || xcb_connection_has_error(copyShared->c)) return;  // desktop gone
        xcb_shm_put_image(
            copyShared->c, copyWin, sharedGc, static_cast<std::uint16_t>(Capture::kStride),
            static_cast<std::uint16_t>(kCaptureHeight), 0, static_cast<std::uint16_t>(first),
            static_cast<std::uint16_t>(columns), static_cast<std::uint16_t>(last - first + 1), 0,
            static_cast<std::int16_t>(first), depth, XCB_IMAGE_FORMAT_Z_PIXMAP, 0,
            copyShared->segment.Id(), 0);
        return;
    }
    if (!AttachOwn()) return;
    auto* words = reinterpret_cast<std::uint32_t*>(own.Data());
    for (int y = first; y <= last; ++y) {
        std::memcpy(words + static_cast<std::size_t>(y) * width,
                    copy.words + static_cast<std::size_t>(y) * copy.stride,
                    static_cast<std::size_t>(columns) * 4);
    }
    xcb_shm_put_image(
        c, copyWin, gc, static_cast<std::uint16_t>(width),
        static_cast<std::uint16_t>(Height(layout.copy)), 0, static_cast<std::uint16_t>(first),
        static_cast<std::uint16_t>(columns), static_cast<std::uint16_t>(last - first + 1), 0,
        static_cast<std::int16_t>(first), depth, XCB_IMAGE_FORMAT_Z_PIXMAP, 0, own.Id(), 0);
}

void X11Presenter::Impl::PaintCopy() {
    if (copyShown) {
        PutCopyRows(0, Height(layout.copy) - 1);
        return;
    }
    const std::uint32_t colour[] = {background};
    xcb_change_gc(c, gc, XCB_GC_FOREGROUND, colour);
    const xcb_rectangle_t all{0, 0, static_cast<std::uint16_t>(Width(layout.copy)),
                              static_cast<std::uint16_t>(Height(layout.copy))};
    xcb_poly_fill_rectangle(c, copyWin, gc, 1, &all);
}

// A plain put, in as many requests as the server's limit on a request's length needs.
void X11Presenter::Impl::PutImage(xcb_drawable_t to, const std::uint32_t* words, int width,
                                  int height, int stride, int atY) {
    if (width <= 0 || height <= 0 || DrawingGone()) return;
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    const int band = static_cast<int>(
        std::max<std::size_t>(1, (MaxRequestBytes() - sizeof(xcb_put_image_request_t)) / rowBytes));
    std::vector<std::uint32_t> packed;
    for (int y = 0; y < height; y += band) {
        const int rows = std::min(band, height - y);
        const std::uint32_t* from = words + static_cast<std::size_t>(y) * stride;
        if (stride != width) {
            packed.resize(static_cast<std::size_t>(rows) * width);
            for (int r = 0; r < rows; ++r) {
                std::memcpy(packed.data() + static_cast<std::size_t>(r) * width,
                            from + static_cast<std::size_t>(r) * stride, rowBytes);
            }
            from = packed.data();
        }
        xcb_put_image(Dc(), XCB_IMAGE_FORMAT_Z_PIXMAP, to, Dgc(), static_cast<std::uint16_t>(width),
                      static_cast<std::uint16_t>(rows), 0, static_cast<std::int16_t>(atY + y), 0,
                      depth, static_cast<std::uint32_t>(rows * rowBytes),
                      reinterpret_cast<const std::uint8_t*>(from));
    }
}

void X11Presenter::Impl::PaintSwatches() {
    if (blockSegment) {  // on Dc(): a change of connection lets it go
        if (DrawingGone()) return;
        xcb_shm_put_image(Dc(), swatchWin, Dgc(), static_cast<std::uint16_t>(blockWidth),
                          static_cast<std::uint16_t>(blockHeight), 0, 0,
                          static_cast<std::uint16_t>(blockWidth),
                          static_cast<std::uint16_t>(blockHeight), 0, 0, depth,
                          XCB_IMAGE_FORMAT_Z_PIXMAP, 0, blockSegment.Id(), 0);
        return;
    }
    if (block.empty()) return;
    PutImage(swatchWin, block.data(), blockWidth, blockHeight, blockWidth, 0);
}

void X11Presenter::Impl::PaintReadout(int channel) {
    const Faces& f = faces[static_cast<std::size_t>(channel)];
    if (!f.pixmap || f.left < 0 || f.right < 0 || DrawingGone()) return;
    const xcb_window_t w = readoutWin[static_cast<std::size_t>(channel)];
    const auto h = static_cast<std::uint16_t>(f.faceHeight);
    if (f.split > 0) {
        xcb_copy_area(Dc(), f.pixmap, w, Dgc(), 0, static_cast<std::int16_t>(f.left * f.faceHeight),
                      0, 0, static_cast<std::uint16_t>(f.split), h);
    }
    if (f.width > f.split) {
        xcb_copy_area(Dc(), f.pixmap, w, Dgc(), static_cast<std::int16_t>(f.split),
                      static_cast<std::int16_t>(f.right * f.faceHeight),
                      static_cast<std::int16_t>(f.split), 0,
                      static_cast<std::uint16_t>(f.width - f.split), h);
    }
}

std::unique_ptr<X11Presenter> X11Presenter::Open(const std::string& display,
                                                 std::vector<std::weak_ptr<SharedCapture>> shared) {
    ConnectionPtr conn(xcb_connect(display.empty() ? nullptr : display.c_str(), nullptr));
    if (xcb_connection_has_error(conn.get())) return nullptr;
    xcb_connection_t* c = conn.get();
    const std::optional<ShmVersion> version = QueryShmVersion(c);
    if (!version) return nullptr;
    auto impl = std::make_unique<Impl>();
    impl->c = c;
    impl->conn = std::move(conn);
    impl->offered = std::move(shared);
    impl->shmFds = version->fds;
    xcb_prefetch_maximum_request_length(c);
    return std::unique_ptr<X11Presenter>(new X11Presenter(std::move(impl)));
}

X11Presenter::X11Presenter(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

// The server destroys the windows, the pixmaps and the segment's attachment with the
// connection.
X11Presenter::~X11Presenter() = default;

bool X11Presenter::Place(const PresenterLayout& layout) {
    Impl& d = *m_impl;
    if (d.Lost()) return false;
    if (!d.placed) {
        d.layout = layout;
        // The copy's own segment only where the desktop's capture cannot be shown.
        if (Width(layout.copy) <= 0 || Height(layout.copy) <= 0 ||
            !d.PixelsFit(static_cast<xcb_window_t>(layout.window)) || !d.CreateWindows() ||
            (!d.UseShared() && !d.AttachOwn())) {
            d.LetGoOfShared();
            d.own.Release();
            d.conn.reset();
            d.c = nullptr;
            return false;
        }
        d.placed = true;
        DebugLine(std::string(
                      "x11: the copy, swatches and readouts in child windows, the copy put from ") +
                  (!d.shared.empty()                ? "the captures, shared with the desktop"
                   : d.own.Kind() == ShmKind::kSysV ? "a SysV segment"
                                                    : "a memfd"));
        d.PaintCopy();
        xcb_flush(d.c);
        return true;
    }
    const PresenterLayout& was = d.layout;
    const auto sameSize = [](const Rect& a, const Rect& b) {
        return Width(a) == Width(b) && Height(a) == Height(b);
    };
    bool sizesKept = layout.window == was.window && sameSize(layout.copy, was.copy) &&
                     sameSize(layout.swatches, was.swatches);
    for (std::size_t i = 0; i < 3; ++i) {
        sizesKept = sizesKept && sameSize(layout.readouts[i], was.readouts[i]);
    }
    if (!sizesKept) return false;
    if (layout.copy != was.copy) d.Configure(d.copyWin, layout.copy);
    if (layout.swatches != was.swatches) d.Configure(d.swatchWin, layout.swatches);
    for (std::size_t i = 0; i < 3; ++i) {
        if (layout.readouts[i] != was.readouts[i]) d.Configure(d.readoutWin[i], layout.readouts[i]);
    }
    d.layout = layout;
    xcb_flush(d.c);
    return true;
}

void X11Presenter::SetCopyBackground(std::uint32_t word) {
    m_impl->background = word;
}

void X11Presenter::SetReadoutFaces(int channel, const ReadoutFaces& faces) {
    Impl& d = *m_impl;
    if (!d.placed || d.Lost() || d.DrawingGone() || channel < 0 || channel >= 3) return;
    Impl::Faces& f = d.faces[static_cast<std::size_t>(channel)];
    if (f.pixmap) xcb_free_pixmap(d.Dc(), f.pixmap);
    f = {};
    const int height = faces.faceHeight * faces.count;
    if (faces.stack.width <= 0 || height <= 0 || faces.stack.height < height) return;
    f.pixmap = xcb_generate_id(d.Dc());
    xcb_create_pixmap(d.Dc(), d.depth, f.pixmap, d.copyWin,
                      static_cast<std::uint16_t>(faces.stack.width),
                      static_cast<std::uint16_t>(height));
    d.PutImage(f.pixmap, faces.stack.words, faces.stack.width, height, faces.stack.stride, 0);
    f.width = faces.stack.width;
    f.faceHeight = faces.faceHeight;
    f.count = faces.count;
    f.split = std::clamp(faces.split, 0, faces.stack.width);
}

void X11Presenter::ShowCopy(PixelsView copy, int first, int last) {
    Impl& d = *m_impl;
    if (!d.placed || d.Lost()) return;
    d.copy = copy;
    d.copyShared = nullptr;
    for (const auto& s : d.shared) {
        if (copy.words == s->capture->Words() && copy.stride == Capture::kStride)
            d.copyShared = s.get();
    }
    if (last < first) return;
    d.copyShown = true;
    d.PutCopyRows(first, last);
}

void X11Presenter::ShowSwatches(PixelsView block) {
    Impl& d = *m_impl;
    if (!d.placed || d.Lost()) return;
    d.blockWidth = std::clamp(block.width, 0, Width(d.layout.swatches));
    d.blockHeight = std::clamp(block.height, 0, Height(d.layout.swatches));
    const bool inSegment = d.AttachBlock();
    d.block.resize(inSegment ? 0 : static_cast<std::size_t>(d.blockWidth) * d.blockHeight);
    auto* to = inSegment ? reinterpret_cast<std::uint32_t*>(d.blockSegment.Data()) : d.block.data();
    for (int y = 0; y < d.blockHeight; ++y) {
        std::memcpy(to + static_cast<std::size_t>(y) * d.blockWidth,
                    block.words + static_cast<std::size_t>(y) * block.stride,
                    static_cast<std::size_t>(d.blockWidth) * 4);
    }
    d.PaintSwatches();
}

void X11Presenter::ShowReadout(int channel, int left, int right) {
    Impl& d = *m_impl;
    if (!d.placed || d.Lost() || channel < 0 || channel >= 3) return;
    Impl::Faces& f = d.faces[static_cast<std::size_t>(channel)];
    if (left < 0 || left >= f.count || right < 0 || right >= f.count) return;
    if (f.left == left && f.right == right) return;
    f.left = left;
    f.right = right;
    d.PaintReadout(channel);
}

void X11Presenter::Flush() {
    Impl& d = *m_impl;
    if (d.Lost()) return;
    xcb_flush(d.c);
    if (!d.shared.empty() && d.shared.front()->c) xcb_flush(d.sharedC);
}

int X11Presenter::EventDescriptor() const {
    return m_impl->Lost() ? -1 : xcb_get_file_descriptor(m_impl->c);
}

void X11Presenter::HandleEvents() {
    Impl& d = *m_impl;
    if (d.Lost()) return;
    while (XcbPtr<xcb_generic_event_t> e{xcb_poll_for_event(d.c)}) {
        const std::uint8_t type = e->response_type & 0x7F;
        if (type == XCB_EXPOSE) {
            const auto* expose = reinterpret_cast<const xcb_expose_event_t*>(e.get());
            if (expose->count != 0) continue;  // the last of a series repaints the window
            if (expose->window == d.copyWin) {
                d.PaintCopy();
            } else if (expose->window == d.swatchWin) {
                d.PaintSwatches();
            } else {
                for (int i = 0; i < 3; ++i) {
                    if (expose->window == d.readoutWin[static_cast<std::size_t>(i)])
                        d.PaintReadout(i);
                }
            }
        }
        // Errors (a window gone with the toolkit's) change nothing here.
    }
    if (d.Lost()) return;
    xcb_flush(d.c);
    if (!d.shared.empty() && d.shared.front()->c) xcb_flush(d.sharedC);
}

}  // namespace kemro
