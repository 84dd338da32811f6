// A session of the screen-sharing portal (org.freedesktop.portal.ScreenCast) over Qt's
// D-Bus module: one monitor, cursor metadata where the portal offers it (else a hidden
// pointer), permission kept with persist_mode 2, and the restore token of an earlier
// session given back so that the user is asked only once.
//
// The portal answers each request (CreateSession, SelectSources, Start) later, by a
// Response signal on a Request object whose path the caller can predict from its bus name
// and a handle_token; the signal is subscribed to before the call, so an answer that comes
// at once is not missed. Start may show the user a dialog and so waits much longer than the
// other steps; every wait is bounded. No request after Probe() blocks the calling thread:
// replies, Responses and timeouts all come through its event loop.
//
// Signals reach the session through the event loop of the thread that owns it, so it needs
// a running Qt event loop (QCoreApplication) from Begin() on. Probe() needs none.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QTimer>
#include <QVariantMap>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace kemro {

// What the portal offers, read without any dialog.
struct PortalOffer {
    std::uint32_t version = 0;
    bool monitors = false;
    bool cursorMetadata = false;
};

struct PortalStreamInfo {
    std::uint32_t node = 0;
    std::optional<std::pair<int, int>> position;  // in the compositor's layout
    std::optional<std::pair<int, int>> size;
};

enum class SessionState {
    kIdle,
    kStarting,
    kStarted,
    kRefused,  // the user cancelled, or the portal said no
    kFailed,   // no answer, a malformed one, or a D-Bus error
    kClosed,   // started, then closed by the portal or the compositor
};

struct SessionOptions {
    std::optional<std::string> restoreToken;
    std::chrono::milliseconds stepTimeout{25'000};
    // Start may wait for the user to answer the portal's dialog.
    std::chrono::milliseconds consentTimeout{300'000};
};

class PortalSession : public QObject {
    Q_OBJECT
public:
    // Reads the ScreenCast portal's properties (this starts the portal if it is not
    // running). Nullopt and a one-line `error` when there is no portal to use.
    static std::optional<PortalOffer> Probe(const QDBusConnection& bus, std::string* error);

    PortalSession(const QDBusConnection& bus, PortalOffer offer, SessionOptions options);
    ~PortalSession() override;

    // Starts the requests; Settled() follows when the state has left kStarting.
    void Begin();

    SessionState State() const { return m_state; }
    // One line for kRefused, kFailed and kClosed.
    const std::string& Why() const { return m_why; }
    bool CursorMetadata() const { return m_cursorMode == kCursorMetadata; }

    // Once started: the stream, and the PipeWire connection's descriptor (handed over once;
    // -1 after that).
    const PortalStreamInfo& Stream() const { return m_stream; }
    int TakePipeWireFd();

signals:
    void Settled();
    // The portal handed out a token for the next start (as soon as Start answered).
    void RestoreToken(const QString& token);
    // A started session was closed from the other side.
    void Closed();

private slots:
    void OnResponse(uint response, const QVariantMap& results);
    void OnSessionClosed(const QVariantMap& details);
    void OnTimeout();

private:
    static constexpr std::uint32_t kCursorHidden = 1;
    static constexpr std::uint32_t kCursorMetadata = 4;
    enum class Step { kNone, kCreateSession, kSelectSources, kStart };

    void Request(Step step, const QString& method, const QList<QVariant>& leading,
                 QVariantMap options);
    void WatchRequest(const QString& path);
    void UnwatchRequest();
    void Settle(SessionState state, std::string why);
    void AfterCreateSession(const QVariantMap& results);
    void AfterStart(const QVariantMap& results);
    void AfterOpenPipeWireRemote(const QDBusMessage& reply);
    QString NextToken();

    QDBusConnection m_bus;
    PortalOffer m_offer;
    SessionOptions m_options;
    SessionState m_state = SessionState::kIdle;
    std::string m_why;
    std::uint32_t m_cursorMode = kCursorHidden;
    Step m_step = Step::kNone;
    QString m_requestPath;
    QString m_sessionPath;
    PortalStreamInfo m_stream;
    int m_pipewireFd = -1;
    int m_tokens = 0;
    QTimer m_timeout;
};

}  // namespace kemro
