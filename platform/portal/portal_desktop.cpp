/*
 * Opens the portal session and its stream, and serves screen copies, pointer state and screen size
 * from them. Open() probes the portal and builds the Impl, which the session's signals then drive:
 * Settled() opens the stream, Lose() ends everything with one stored result. CopyRect() starts the
 * requests if they are still to be made, paces the stream by its own calls and reads the
 * rectangle. A timer lowers the rate once the calls stop. Signals and timer need Qt's event loop
 * to run on the owning thread.
 */
#include "platform/portal/portal_desktop.h"

#include <sys/stat.h>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/env.h"
#include "platform/portal/frame_pacing.h"
#include "platform/portal/portal_pointer.h"
#include "platform/portal/portal_session.h"
#include "platform/portal/portal_stream.h"

namespace kemro {
namespace {

using Clock = std::chrono::steady_clock;

// The session bus, never by autolaunch: without an address libdbus would start a bus of
// its own (through dbus-launch and an X display), which has no portal and outlives us.
std::optional<QDBusConnection> SessionBus(std::string* why) {
    if (!Env("DBUS_SESSION_BUS_ADDRESS").empty()) return QDBusConnection::sessionBus();
    const std::string runtime = Env("XDG_RUNTIME_DIR");
    struct stat st {};
    // Anything but a socket at this path, such as a missing or plain file, counts as no bus, and
    // no connection is tried.
    if (runtime.empty() || stat((runtime + "/bus").c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) {
        *why =
            "no session bus to reach the screen-sharing portal (DBUS_SESSION_BUS_ADDRESS is "
            "not set)";
        return std::nullopt;
    }
    return QDBusConnection::connectToBus(QString::fromStdString("unix:path=" + runtime + "/bus"),
                                         QStringLiteral("kemro-portal"));
}

}  // namespace

struct PortalDesktop::Impl {
    Impl(const QDBusConnection& bus, PortalOffer offer, PortalOptions o)
        : options(std::move(o)),
          session(
              bus, offer,
              SessionOptions{options.tokens.Read(), options.stepTimeout, options.consentTimeout}) {
        QObject::connect(&session, &PortalSession::RestoreToken, &context,
                         [this](const QString& token) { KeepToken(token); });
        QObject::connect(&session, &PortalSession::Settled, &context, [this] { Settled(); });
        QObject::connect(&session, &PortalSession::Closed, &context,
                         [this] { Lose(CopyStatus::kDisplayLost, session.Why()); });
        idle.setInterval(pacing.Times().idleAfter);
        QObject::connect(&idle, &QTimer::timeout, &context, [this] { CheckIdle(); });
    }

    // The requests need Qt's event loop for their answers; a desktop opened before the
    // application object starts them at its first call after one exists.
    void BeginIfPossible() {
        if (session.State() == SessionState::kIdle && QCoreApplication::instance()) {
            session.Begin();
        }
    }

    void KeepToken(const QString& token) {
        std::string why;
        if (!options.tokens.Write(token.toStdString(), &why)) {
            std::fprintf(stderr, "kemro: cannot keep the screen-sharing permission: %s\n",
                         why.c_str());
        }
    }

    // Runs once the session leaves kStarting. Only kStarted goes on to open the stream; a refusal
    // keeps its own status, while failure and closing both become kDisplayLost.
    void Settled() {
        switch (session.State()) {
            case SessionState::kStarted:
                break;
            case SessionState::kRefused:
                Lose(CopyStatus::kRefused, session.Why());
                return;
            case SessionState::kFailed:
            case SessionState::kClosed:
                Lose(CopyStatus::kDisplayLost, session.Why());
                return;
            case SessionState::kIdle:
            case SessionState::kStarting:
                return;
        }
        const PortalStreamInfo& info = session.Stream();
        if (info.size && info.size->first > 0 && info.size->second > 0) {
            size = {info.size->first, info.size->second};
        }
        std::string why;
        // TakePipeWireFd() gives the descriptor away, so the session's destructor no longer closes
        // it.
        stream = PortalStream::Open(session.TakePipeWireFd(), info.node, pacing.Framerate(),
                                    session.CursorMetadata() ? PortalStream::Cursor::kMetadata
                                                             : PortalStream::Cursor::kNone,
                                    &why);
        if (!stream) {
            Lose(CopyStatus::kDisplayLost, why);
            return;
        }
        streamOpened = Clock::now();
        idle.start();
    }

    // The first loss wins: once final is set, a later Closed signal cannot replace its reason. The
    // result is stored before the stream goes, since `why` may refer to text the stream holds.
    void Lose(CopyStatus status, const std::string& why) {
        if (final) return;
        final = CopyResult{status, why};
        stream.reset();
        idle.stop();
    }

    void CheckIdle() {
        if (!stream) return;
        // The timer fires every idleAfter, so the drop can come later than that: with 1000 ms and
        // a last copy 100 ms after one tick, the next tick sees 900 ms and keeps the cap, the one
        // after sees 1900 ms and lowers it.
        if (const std::optional<int> cap = pacing.Checked(Clock::now())) {
            stream->SetMaxFramerate(*cap);
        }
    }

    // Caps the stream's frame rate at the rate of the calls.
    void FollowTicks(Clock::time_point now) {
        // Without a stream the flag is false and Copied() returns nothing, so the dereference
        // below is reached only with a stream. The gap is recorded either way.
        if (const std::optional<int> cap =
                pacing.Copied(now, stream && stream->Figures().frames > 0)) {
            stream->SetMaxFramerate(*cap);
        }
    }

    // Declared first, because the session's arguments and pacing are initialised from it.
    PortalOptions options;
    QObject context;  // owns the connections to the session's signals
    PortalSession session;
    // Declared after the session and so destroyed before it: the stream is gone when the session's
    // destructor asks the portal to close.
    std::unique_ptr<PortalStream> stream;
    Clock::time_point streamOpened{};
    // Set once by Lose() and never cleared; from then on copies return it and pointer polls return
    // nothing.
    std::optional<CopyResult> final;
    PortalPointer pointer;
    ScreenSize size = kFallbackSize;

    FramePacing pacing{options.pacing};
    QTimer idle;
};

PortalDesktop::PortalDesktop(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

PortalDesktop::~PortalDesktop() = default;

Opened<PortalDesktop> PortalDesktop::Open(PortalOptions options) {
    std::string why;
    const std::optional<QDBusConnection> bus = SessionBus(&why);
    if (!bus) return Opened<PortalDesktop>::Failed(OpenFailure::kNoDisplay, why);
    const std::optional<PortalOffer> offer = PortalSession::Probe(*bus, &why);
    if (!offer) return Opened<PortalDesktop>::Failed(OpenFailure::kNoCapture, why);
    PortalOffer wanted = *offer;
    if (options.pointer == PointerSource::kWindowOnly) wanted.cursorMetadata = false;
    // Read now, as options is moved from in the next statement.
    const bool waitHere = options.consent == ConsentWait::kInOpen;
    auto impl = std::make_unique<Impl>(*bus, wanted, std::move(options));
    if (waitHere && QCoreApplication::instance()) {
        QEventLoop wait;
        // The Impl connected its own Settled() handler in its constructor, and Qt calls slots in
        // the order they were connected, so the stream or final is in place before the loop quits.
        QObject::connect(&impl->session, &PortalSession::Settled, &wait, &QEventLoop::quit);
        impl->session.Begin();
        // A quit() before exec() would be lost, so the loop is entered only while an answer is
        // still due.
        if (impl->session.State() == SessionState::kStarting) wait.exec();
        if (impl->final)
            return Opened<PortalDesktop>::Failed(OpenFailure::kFailed, impl->final->why);
    } else {
        impl->BeginIfPossible();
    }
    return Opened<PortalDesktop>::Of(
        std::unique_ptr<PortalDesktop>(new PortalDesktop(std::move(impl))));
}

std::optional<PointerState> PortalDesktop::PollPointer() {
    Impl& d = *m_impl;
    d.BeginIfPossible();
    if (d.final) return std::nullopt;
    std::optional<CursorSample> sample;
    // Until a stream exists the sample stays empty and the state comes from the window's events
    // alone.
    if (d.stream) sample = d.stream->Pointer();
    return d.pointer.Poll(sample, Clock::now());
}

void PortalDesktop::WindowPointer(const WindowPointerEvent& event) {
    m_impl->pointer.Window(event, Clock::now());
}

CopyResult PortalDesktop::CopyRect(int left, int top, Capture& into) {
    Impl& d = *m_impl;
    d.BeginIfPossible();
    if (d.final) return *d.final;
    if (!d.stream) return {CopyStatus::kNotReady, {}};
    const Clock::time_point now = Clock::now();
    d.FollowTicks(now);
    switch (d.stream->Read(left, top, into.Words(), Capture::kStride)) {
        case FrameRead::kNew:
            return {CopyStatus::kOk, {}, {left, top}};
        case FrameRead::kUnchanged:
            return {CopyStatus::kUnchanged, {}, {left, top}};
        case FrameRead::kNoFrame:
            // Counted from when the stream was opened, so time spent in the consent dialog does
            // not use it up. With 15 s allowed, a call at 14 s answers kNotReady and one at 16 s
            // gives up.
            if (now - d.streamOpened > d.options.firstFrameTimeout &&
                d.stream->Figures().frames == 0) {
                d.Lose(CopyStatus::kDisplayLost,
                       "the screen-sharing stream sent no picture in " +
                           std::to_string(std::chrono::duration_cast<std::chrono::seconds>(
                                              d.options.firstFrameTimeout)
                                              .count()) +
                           " s");
                return *d.final;
            }
            return {CopyStatus::kNotReady, {}};
        case FrameRead::kLost:
            d.Lose(CopyStatus::kDisplayLost, d.stream->LostReason());
            return *d.final;
    }
    return {CopyStatus::kFailed, "unexpected answer from the stream"};
}

DesktopCapabilities PortalDesktop::Capabilities() const {
    // The compositor sends a frame only when the screen changed; a moved rectangle is
    // copied again from the newest frame within the call.
    return {.stillScreenIsUnchanged = true, .mayLagOneCopy = false};
}

ScreenSize PortalDesktop::ReadScreenSize() {
    Impl& d = *m_impl;
    if (d.stream) {
        if (const std::optional<StreamSize> s = d.stream->Size()) d.size = {s->width, s->height};
    }
    return d.size;
}

PortalFigures PortalDesktop::Figures() const {
    PortalFigures f;
    if (!m_impl->stream) return f;
    const StreamFigures s = m_impl->stream->Figures();
    f.frames = s.frames;
    f.pointerOnly = s.pointerOnly;
    f.identical = s.identical;
    f.lastAgeNs = s.lastReadAgeNs;
    // Integer division rounds down, 30000/1001 giving 29; max() keeps a denominator of 0 from
    // dividing by zero.
    f.maxFramerate = s.maxFramerateNum / std::max(s.maxFramerateDen, 1);
    f.cursorMetadata = m_impl->stream->HasCursorMetadata();
    return f;
}

}  // namespace kemro
