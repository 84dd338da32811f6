/*
 * Takes the screen-sharing portal through CreateSession, SelectSources, Start and
 * OpenPipeWireRemote, each begun by the answer to the one before. Probe() comes first, and its
 * offer decides which options are sent. The first three go through Request(), whose results arrive
 * as a Response signal in OnResponse(); the last answers with a plain reply that carries the
 * PipeWire descriptor. The handlers share m_state, m_step and one timer, and drop replies,
 * responses and timeouts that arrive once kStarting is over. Each way out of kStarting passes
 * through Settle().
 */
#include "platform/portal/portal_session.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusUnixFileDescriptor>
#include <utility>

namespace kemro {
namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kDesktopPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kScreenCast = QStringLiteral("org.freedesktop.portal.ScreenCast");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");
const QString kSession = QStringLiteral("org.freedesktop.portal.Session");
constexpr std::uint32_t kSourceMonitor = 1;
constexpr std::uint32_t kPersistUntilRevoked = 2;
// The probe is the one request that blocks: it runs in Open(), before the program has a
// window to freeze (main() opens the desktop before it makes the window).
constexpr int kProbeTimeoutMs = 25'000;
constexpr int kCloseTimeoutMs = 2'000;

std::string Text(const QString& s) {
    return s.toStdString();
}

std::optional<std::pair<int, int>> IntPair(const QVariant& v) {
    // A property the portal left out arrives as an invalid variant and ends here as nullopt, as
    // does anything that is not a structure.
    if (!v.canConvert<QDBusArgument>()) return std::nullopt;
    const QDBusArgument arg = v.value<QDBusArgument>();
    if (arg.currentType() != QDBusArgument::StructureType) return std::nullopt;
    int a = 0;
    int b = 0;
    arg.beginStructure();
    arg >> a >> b;
    arg.endStructure();
    return std::pair{a, b};
}

// The streams of Start's answer: a(ua{sv}).
std::optional<PortalStreamInfo> FirstStream(const QVariant& v) {
    if (!v.canConvert<QDBusArgument>()) return std::nullopt;
    const QDBusArgument arg = v.value<QDBusArgument>();
    if (arg.currentType() != QDBusArgument::ArrayType) return std::nullopt;
    std::optional<PortalStreamInfo> first;
    arg.beginArray();
    while (!arg.atEnd()) {
        std::uint32_t node = 0;
        QVariantMap properties;
        arg.beginStructure();
        arg >> node >> properties;
        arg.endStructure();
        // The first stream wins, but the later ones are still read: atEnd() turns true only after
        // each element has been taken out.
        if (first) continue;
        first = PortalStreamInfo{node, IntPair(properties.value(QStringLiteral("position"))),
                                 IntPair(properties.value(QStringLiteral("size")))};
    }
    arg.endArray();
    return first;
}

}  // namespace

// Asks for all of the interface's properties with one blocking GetAll, and fails unless a monitor
// can be shared. A missing property converts to 0, so a reply without a version counts as no
// ScreenCast, and one without cursor modes as no cursor metadata.
std::optional<PortalOffer> PortalSession::Probe(const QDBusConnection& bus, std::string* error) {
    if (!bus.isConnected()) {
        *error =
            "no session bus to reach the screen-sharing portal: " + Text(bus.lastError().message());
        return std::nullopt;
    }
    QDBusMessage get = QDBusMessage::createMethodCall(
        kService, kDesktopPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("GetAll"));
    get << kScreenCast;
    const QDBusMessage reply = bus.call(get, QDBus::Block, kProbeTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        *error = "no screen-sharing portal (" + Text(kScreenCast) +
                 ") on the session bus: " + Text(reply.errorMessage());
        return std::nullopt;
    }
    const QVariantMap properties =
        qdbus_cast<QVariantMap>(reply.arguments().constFirst().value<QDBusArgument>());
    PortalOffer offer;
    offer.version = properties.value(QStringLiteral("version")).toUInt();
    offer.monitors =
        properties.value(QStringLiteral("AvailableSourceTypes")).toUInt() & kSourceMonitor;
    offer.cursorMetadata =
        properties.value(QStringLiteral("AvailableCursorModes")).toUInt() & kCursorMetadata;
    if (offer.version == 0) {
        *error = "the screen-sharing portal on the session bus has no " + Text(kScreenCast);
        return std::nullopt;
    }
    if (!offer.monitors) {
        *error = "the screen-sharing portal offers no monitor to share";
        return std::nullopt;
    }
    return offer;
}

PortalSession::PortalSession(const QDBusConnection& bus, PortalOffer offer, SessionOptions options)
    : m_bus(bus), m_offer(offer), m_options(std::move(options)) {
    m_timeout.setSingleShot(true);
    connect(&m_timeout, &QTimer::timeout, this, &PortalSession::OnTimeout);
    // cursor_mode came with version 2 of the interface.
    if (m_offer.version >= 2 && m_offer.cursorMetadata) m_cursorMode = kCursorMetadata;
}

PortalSession::~PortalSession() {
    // Signals are unhooked before the Close below, so that its own Closed signal does not come
    // back to an object being destroyed.
    UnwatchRequest();
    if (!m_sessionPath.isEmpty()) {
        m_bus.disconnect(kService, m_sessionPath, kSession, QStringLiteral("Closed"), this,
                         SLOT(OnSessionClosed(QVariantMap)));
    }
    // A session the portal refused or closed is closed on its side already; closing it
    // again makes xdg-desktop-portal 1.16 free it twice (it aborts in session_finalize).
    // The close is waited for, so that a start right after this one finds it done. It
    // cannot freeze the window: the program ends the desktop after the window (main()'s
    // desktop outlives its window), and a test's desktop has no window of its own.
    if (!m_sessionPath.isEmpty() && m_state != SessionState::kRefused &&
        m_state != SessionState::kClosed) {
        m_bus.call(QDBusMessage::createMethodCall(kService, m_sessionPath, kSession,
                                                  QStringLiteral("Close")),
                   QDBus::Block, kCloseTimeoutMs);
    }
    if (m_pipewireFd >= 0) close(m_pipewireFd);
}

QString PortalSession::NextToken() {
    // The number only rises, so no two requests of a session share a path: Begin() uses kemro1 for
    // the session and kemro2 for its request, SelectSources gets kemro3 and Start kemro4.
    return QStringLiteral("kemro%1").arg(++m_tokens);
}

void PortalSession::Begin() {
    // No state leads back to kIdle, so a session starts once; another try needs a new object.
    if (m_state != SessionState::kIdle) return;
    m_state = SessionState::kStarting;
    QVariantMap options;
    options.insert(QStringLiteral("session_handle_token"), NextToken());
    Request(Step::kCreateSession, QStringLiteral("CreateSession"), {}, options);
}

// Follows one Request object at a time. The path is remembered for UnwatchRequest(), which must
// have run for the previous one, or that subscription would be left behind.
void PortalSession::WatchRequest(const QString& path) {
    m_requestPath = path;
    m_bus.connect(kService, path, kRequest, QStringLiteral("Response"), this,
                  SLOT(OnResponse(uint, QVariantMap)));
}

void PortalSession::UnwatchRequest() {
    if (m_requestPath.isEmpty()) return;
    m_bus.disconnect(kService, m_requestPath, kRequest, QStringLiteral("Response"), this,
                     SLOT(OnResponse(uint, QVariantMap)));
    m_requestPath.clear();
}

// Starts one step and returns without waiting. Two answers follow: the method's reply, handled in
// the lambda, which confirms the request's path or reports an error, and the Response signal with
// the results, from which OnResponse() moves on to the next step.
void PortalSession::Request(Step step, const QString& method, const QList<QVariant>& leading,
                            QVariantMap options) {
    const QString token = NextToken();
    options.insert(QStringLiteral("handle_token"), token);
    // The Request object's path is known before the call: subscribe first.
    QString sender = m_bus.baseService().mid(1);
    // A bus name of :1.42 becomes 1_42, so the request with token kemro2 is at
    // /org/freedesktop/portal/desktop/request/1_42/kemro2.
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    WatchRequest(kDesktopPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token);

    QDBusMessage call = QDBusMessage::createMethodCall(kService, kDesktopPath, kScreenCast, method);
    QList<QVariant> arguments = leading;
    arguments.append(options);
    call.setArguments(arguments);
    m_step = step;
    // Not waited for: the first request starts inside the window's first tick, and a
    // portal that is slow to answer would freeze the window for as long. The step's
    // timeout covers the reply and the Response after it.
    m_timeout.start(step == Step::kStart ? m_options.consentTimeout : m_options.stepTimeout);
    // The watcher is a child of the session and is destroyed with it, so the lambda cannot run
    // after the session is gone.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kProbeTimeoutMs), this);
    connect(
        watcher, &QDBusPendingCallWatcher::finished, this,
        [this, step, method](QDBusPendingCallWatcher* finished) {
            finished->deleteLater();
            // The Response may have come first, or the session ended meanwhile.
            if (m_state != SessionState::kStarting || m_step != step) return;
            const QDBusMessage reply = finished->reply();
            if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
                m_timeout.stop();
                UnwatchRequest();
                Settle(SessionState::kFailed, "the screen-sharing portal refused " + Text(method) +
                                                  ": " + Text(reply.errorMessage()));
                return;
            }
            // Portals before version 0.9 of the interface made up their own path.
            const QString handle = reply.arguments().constFirst().value<QDBusObjectPath>().path();
            // The subscription moves to the path the portal really used; an empty handle or the
            // expected one leaves it alone.
            if (!handle.isEmpty() && handle != m_requestPath) {
                UnwatchRequest();
                WatchRequest(handle);
            }
        });
}

// Ends the current step and chooses the next. Code 0 is success, 1 a cancel by the user, and other
// codes an end for another reason; the last two settle as kRefused, which also keeps the
// destructor from closing the session again.
void PortalSession::OnResponse(uint response, const QVariantMap& results) {
    if (m_state != SessionState::kStarting) return;
    m_timeout.stop();
    UnwatchRequest();
    // Cleared before the next step sets it, so a late reply to the finished call fails its m_step
    // check.
    const Step step = std::exchange(m_step, Step::kNone);
    if (response == 1) {
        Settle(SessionState::kRefused, "screen sharing was refused (the request was cancelled)");
        return;
    }
    if (response != 0) {
        Settle(SessionState::kRefused, "the screen-sharing portal ended the request");
        return;
    }
    switch (step) {
        case Step::kCreateSession:
            AfterCreateSession(results);
            return;
        case Step::kSelectSources:
            Request(Step::kStart, QStringLiteral("Start"),
                    {QVariant::fromValue(QDBusObjectPath(m_sessionPath)), QString()}, {});
            return;
        case Step::kStart:
            AfterStart(results);
            return;
        case Step::kNone:
            return;
    }
}

void PortalSession::AfterCreateSession(const QVariantMap& results) {
    m_sessionPath = results.value(QStringLiteral("session_handle")).toString();
    if (m_sessionPath.isEmpty()) {
        Settle(SessionState::kFailed, "the screen-sharing portal made no session");
        return;
    }
    // Subscribed before the sources are chosen, so a close while the consent dialog is up already
    // reaches OnSessionClosed().
    m_bus.connect(kService, m_sessionPath, kSession, QStringLiteral("Closed"), this,
                  SLOT(OnSessionClosed(QVariantMap)));
    QVariantMap options;
    options.insert(QStringLiteral("types"), kSourceMonitor);
    options.insert(QStringLiteral("multiple"), false);
    if (m_offer.version >= 2) options.insert(QStringLiteral("cursor_mode"), m_cursorMode);
    // persist_mode and restore_token came with version 4.
    if (m_offer.version >= 4) {
        options.insert(QStringLiteral("persist_mode"), kPersistUntilRevoked);
        if (m_options.restoreToken) {
            options.insert(QStringLiteral("restore_token"),
                           QString::fromStdString(*m_options.restoreToken));
        }
    }
    Request(Step::kSelectSources, QStringLiteral("SelectSources"),
            {QVariant::fromValue(QDBusObjectPath(m_sessionPath))}, options);
}

// Passes on the token, keeps the first stream, then asks for the PipeWire descriptor. That call
// answers in its own reply, without a Request object, so m_step stays kNone and m_requestPath
// empty; a timeout here therefore sends no Close and reports stepTimeout.
void PortalSession::AfterStart(const QVariantMap& results) {
    // The token first: a process that is ended from now on must find it at its next start.
    const QString token = results.value(QStringLiteral("restore_token")).toString();
    if (!token.isEmpty()) emit RestoreToken(token);

    const std::optional<PortalStreamInfo> stream =
        FirstStream(results.value(QStringLiteral("streams")));
    if (!stream) {
        Settle(SessionState::kFailed, "the screen-sharing portal started no stream");
        return;
    }
    m_stream = *stream;

    QDBusMessage open = QDBusMessage::createMethodCall(kService, kDesktopPath, kScreenCast,
                                                       QStringLiteral("OpenPipeWireRemote"));
    open << QVariant::fromValue(QDBusObjectPath(m_sessionPath)) << QVariantMap();
    // Not waited for either, as Request(); OnTimeout() ends the wait.
    m_timeout.start(m_options.stepTimeout);
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(open, kProbeTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                // A timeout or a closed session may have settled things already; the descriptor
                // then goes away with the reply.
                if (m_state != SessionState::kStarting) return;
                m_timeout.stop();
                AfterOpenPipeWireRemote(finished->reply());
            });
}

// The last step of the start. The descriptor is duplicated to a number of 3 or more, clear of the
// standard streams, and marked close-on-exec, so that child programs do not inherit it.
void PortalSession::AfterOpenPipeWireRemote(const QDBusMessage& reply) {
    const QDBusUnixFileDescriptor fd =
        reply.arguments().isEmpty()
            ? QDBusUnixFileDescriptor()
            : reply.arguments().constFirst().value<QDBusUnixFileDescriptor>();
    if (reply.type() != QDBusMessage::ReplyMessage || !fd.isValid()) {
        Settle(SessionState::kFailed, "the screen-sharing portal gave no PipeWire connection: " +
                                          Text(reply.errorMessage()));
        return;
    }
    // The message's descriptor closes with it; the stream keeps a copy.
    m_pipewireFd = fcntl(fd.fileDescriptor(), F_DUPFD_CLOEXEC, 3);
    if (m_pipewireFd < 0) {
        Settle(SessionState::kFailed,
               "cannot keep the screen-sharing portal's PipeWire connection");
        return;
    }
    Settle(SessionState::kStarted, {});
}

// A close while running is told by Closed, one during the start by Settled with kRefused. Either
// state tells the destructor that the portal has closed its side. After any other end the signal
// is ignored.
void PortalSession::OnSessionClosed(const QVariantMap&) {
    if (m_state == SessionState::kStarted) {
        m_state = SessionState::kClosed;
        m_why = "the screen-sharing session was closed";
        emit Closed();
    } else if (m_state == SessionState::kStarting) {
        m_timeout.stop();
        UnwatchRequest();
        Settle(SessionState::kRefused, "the screen-sharing portal closed the session");
    }
}

void PortalSession::OnTimeout() {
    if (m_state != SessionState::kStarting) return;
    if (!m_requestPath.isEmpty()) {
        // Withdraws the open request, such as a consent dialog nobody answered. It needs the path,
        // so it comes before UnwatchRequest() clears it, and it is sent without awaiting a reply.
        m_bus.send(QDBusMessage::createMethodCall(kService, m_requestPath, kRequest,
                                                  QStringLiteral("Close")));
    }
    UnwatchRequest();
    // Read before Settle() resets m_step. A wait of 25000 ms is reported as 25 s.
    const auto waited = m_step == Step::kStart ? m_options.consentTimeout : m_options.stepTimeout;
    Settle(SessionState::kFailed,
           "the screen-sharing portal did not answer in " +
               std::to_string(std::chrono::duration_cast<std::chrono::seconds>(waited).count()) +
               " s");
}

// State and reason are stored before the signal, because listeners read both from within it.
// Callers get here only from kStarting, with the timer stopped or already fired, so Settled is
// emitted at most once per session.
void PortalSession::Settle(SessionState state, std::string why) {
    m_state = state;
    m_why = std::move(why);
    m_step = Step::kNone;
    emit Settled();
}

// Hands ownership over: the caller must see that the descriptor is closed. A second call gives -1.
int PortalSession::TakePipeWireFd() {
    return std::exchange(m_pipewireFd, -1);
}

}  // namespace kemro
