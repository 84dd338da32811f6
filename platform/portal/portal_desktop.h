// The desktop through the screen-sharing portal (org.freedesktop.portal.ScreenCast) and
// its PipeWire stream: GNOME and KDE, which offer no screencopy protocol.
//
//  - Screen: the monitor the user shares (the portal's dialog lets them pick one; a
//    later start with the kept restore token gets the same one without asking). Screen
//    coordinates are that stream's pixels from its top-left. ReadScreenSize() is the
//    stream's negotiated frame size, before that the size Start reported, and before
//    anything is known kFallbackSize.
//  - Consent: the first start shows the portal's dialog. Open() waits for the answer
//    where a Qt application object exists already; otherwise the requests start with the
//    first call after one exists, and CopyRect() answers kNotReady until the stream sends
//    its first picture. A refusal is kRefused (or Open()'s error), with one line saying so.
//    The restore token is kept (see portal_token.h) as soon as Start answers.
//  - CopyRect(): kNotReady until the first frame, kUnchanged while no new frame came and
//    the rectangle stayed, kOk with a new picture. The stream's frame rate is capped at
//    about one frame a call, from the calls' spacing (and one a second once the calls
//    stop): a compositor without a GPU pays tens of milliseconds a frame. See
//    frame_pacing.h.
//  - Pointer: see portal_pointer.h. Cursor metadata where the portal offers it, else
//    relative tracking from the window's own events.
//  - A session closed by the portal, a stream that ends or fails, no picture within
//    firstFrameTimeout: kDisplayLost with one line, and every later call answers at once.
//
// Lives on the thread that made it (Qt's D-Bus signals arrive through its event loop).
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "platform/desktop.h"
#include "platform/opened.h"
#include "platform/portal/frame_pacing.h"
#include "platform/portal/portal_token.h"

namespace kemro {

// Where Open() waits for the portal's answer to the first requests.
enum class ConsentWait {
    kInOpen,        // in Open(), where a Qt application object exists
    kInBackground,  // never: the calls answer kNotReady until the stream runs
};

enum class PointerSource {
    kMetadataWhereOffered,
    kWindowOnly,  // as on a portal without cursor metadata
};

struct PortalOptions {
    TokenStore tokens = TokenStore::ForUser();
    ConsentWait consent = ConsentWait::kInOpen;
    PointerSource pointer = PointerSource::kMetadataWhereOffered;
    std::chrono::milliseconds stepTimeout{25'000};
    std::chrono::milliseconds consentTimeout{300'000};
    std::chrono::milliseconds firstFrameTimeout{15'000};
    PacingTimes pacing;  // see frame_pacing.h
};

// What a run of the stream cost and gave, for benchmarks.
struct PortalFigures {
    std::uint64_t frames = 0;       // frames with pixels the stream received
    std::uint64_t pointerOnly = 0;  // buffers with only the pointer
    std::uint64_t identical = 0;    // frames that held the same pixels in the rectangle
    std::int64_t lastAgeNs = -1;    // the newest delivered picture: frame timestamp to copy
    int maxFramerate = 0;           // as negotiated, frames a second (rounded down)
    bool cursorMetadata = false;
};

class PortalDesktop final : public Desktop {
public:
    static constexpr ScreenSize kFallbackSize{1920, 1080};

    // Reaches the portal on the session bus; see above for when it waits for consent.
    static Opened<PortalDesktop> Open(PortalOptions options = {});

    ~PortalDesktop() override;
    PortalDesktop(const PortalDesktop&) = delete;
    PortalDesktop& operator=(const PortalDesktop&) = delete;

    std::optional<PointerState> PollPointer() override;
    void WindowPointer(const WindowPointerEvent& event) override;
    CopyResult CopyRect(int left, int top, Capture& into) override;
    ScreenSize ReadScreenSize() override;
    DesktopCapabilities Capabilities() const override;

    PortalFigures Figures() const;

private:
    struct Impl;
    explicit PortalDesktop(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

}  // namespace kemro
