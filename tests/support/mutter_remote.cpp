/*
 * Drives a headless mutter over D-Bus, sending it pointer and keyboard input and capturing single
 * frames of its monitor. RemotePointer opens a remote desktop session and links a screen cast to
 * it, because absolute pointer motion is given relative to a recorded stream; the link and the
 * stream must exist before the session starts. GrabScreen makes a separate screen cast, learns its
 * PipeWire node from a signal, and waits while PipeWire's loop thread copies the first usable
 * frame into a FrameCatcher. The catcher's mutex and condition variable pass that frame between
 * the two threads.
 */
#include "tests/support/mutter_remote.h"

#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QEventLoop>
#include <QTimer>
#include <array>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <stdexcept>

namespace kemro::test {
namespace {

// Both names serve as bus name and as interface name, and with a suffix such as ".Session" as the
// interface of the objects created there.
const QString kMutterScreenCast = QStringLiteral("org.gnome.Mutter.ScreenCast");
const QString kMutterRemoteDesktop = QStringLiteral("org.gnome.Mutter.RemoteDesktop");
const QString kConnector = QStringLiteral("Meta-0");  // headless mutter's virtual monitor
constexpr int kCallTimeoutMs = 10'000;
constexpr int kBtnLeft = 0x110;

QDBusMessage CallOrThrow(QDBusConnection& bus, const QString& service, const QString& path,
                         const QString& interface, const QString& method,
                         const QList<QVariant>& arguments) {
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
    call.setArguments(arguments);
    QDBusMessage reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
    // A timeout and an error answered by mutter both arrive as a message that is not a reply, so
    // this one test covers them.
    if (reply.type() != QDBusMessage::ReplyMessage) {
        throw std::runtime_error(
            (interface + "." + method + ": " + reply.errorMessage()).toStdString());
    }
    return reply;
}

std::string FirstPath(const QDBusMessage& reply) {
    // value(0) of an empty argument list is an invalid QVariant, so a reply without arguments
    // gives an empty path and no crash.
    return reply.arguments().value(0).value<QDBusObjectPath>().path().toStdString();
}

}  // namespace

RemotePointer::RemotePointer(const GnomeSession& session) : m_bus(session.Bus()) {
    const QString rdPath = QStringLiteral("/org/gnome/Mutter/RemoteDesktop");
    m_session = FirstPath(CallOrThrow(m_bus, kMutterRemoteDesktop, rdPath, kMutterRemoteDesktop,
                                      QStringLiteral("CreateSession"), {}));
    const QDBusMessage id = CallOrThrow(
        m_bus, kMutterRemoteDesktop, QString::fromStdString(m_session),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
        {kMutterRemoteDesktop + QStringLiteral(".Session"), QStringLiteral("SessionId")});
    // Properties.Get wraps its answer in a D-Bus variant, which has to be unpacked before the
    // string can be read.
    const QString sessionId = id.arguments().value(0).value<QDBusVariant>().variant().toString();

    QVariantMap link;
    // This ties the cast to the remote desktop session, so that its stream can be named in pointer
    // motions.
    link.insert(QStringLiteral("remote-desktop-session-id"), sessionId);
    m_screenCastSession = FirstPath(
        CallOrThrow(m_bus, kMutterScreenCast, QStringLiteral("/org/gnome/Mutter/ScreenCast"),
                    kMutterScreenCast, QStringLiteral("CreateSession"), {link}));
    m_stream =
        FirstPath(CallOrThrow(m_bus, kMutterScreenCast, QString::fromStdString(m_screenCastSession),
                              kMutterScreenCast + QStringLiteral(".Session"),
                              QStringLiteral("RecordMonitor"), {kConnector, QVariantMap()}));
    // Comes last, and starts the linked screen cast too, which gets no Start of its own.
    Call("Start", {});
}

// Call() throws on any error reply, and an exception leaving a destructor would end the test
// process.
RemotePointer::~RemotePointer() {
    try {
        Call("Stop", {});
    } catch (const std::runtime_error&) {
        // The compositor may be gone: nothing to stop.
    }
}

void RemotePointer::Call(const char* method, const QList<QVariant>& arguments) {
    CallOrThrow(m_bus, kMutterRemoteDesktop, QString::fromStdString(m_session),
                kMutterRemoteDesktop + QStringLiteral(".Session"), QString::fromLatin1(method),
                arguments);
}

void RemotePointer::MoveTo(double x, double y) {
    // The position is relative to the named stream, here the recording of the whole monitor.
    Call("NotifyPointerMotionAbsolute", {QString::fromStdString(m_stream), x, y});
}

void RemotePointer::LeftButton(bool down) {
    // Repeated presses or releases are dropped. The state changes only after the call has
    // succeeded, so a failed one can be tried again.
    if (down == m_leftDown) return;
    Call("NotifyPointerButton", {kBtnLeft, down});
    m_leftDown = down;
}

void RemotePointer::Key(int code, bool down) {
    // QtDBus takes the D-Bus type from the C++ type: a uint is sent as "u", an int as "i". mutter
    // expects an unsigned key code but a signed button, so the cast matters.
    Call("NotifyKeyboardKeycode", {static_cast<uint>(code), down});
}

namespace {

// Waits for a stream's PipeWireStreamAdded signal.
class NodeWaiter : public QObject {
    Q_OBJECT
public:
    // Zero stands for "not announced yet"; GrabScreen() tests for it before and after its wait.
    std::uint32_t node = 0;
    QEventLoop loop;

public slots:
    void Added(uint id) {
        node = id;
        loop.quit();
    }
};

// One frame of a mutter stream on PipeWire's own socket, BGRx or BGRA.
struct FrameCatcher {
    // Each pointer stays null until its object is made, so the destructor can clean up after a
    // setup that stopped halfway.
    pw_thread_loop* loop = nullptr;
    pw_context* context = nullptr;
    pw_core* core = nullptr;
    pw_stream* stream = nullptr;
    // Linked into the stream's list of listeners, so it must outlive the stream; the destructor's
    // body destroys that before the members go.
    spa_hook listener{};
    // Guards shot and caught, which both threads use. info is touched only by the PipeWire
    // callbacks.
    std::mutex mutex;
    std::condition_variable done;
    spa_video_info_raw info{};
    Screenshot shot;
    bool caught = false;

    ~FrameCatcher() {
        // The loop's thread stops first, so that no callback runs during the teardown; then each
        // object goes before the one it was made from.
        if (loop) pw_thread_loop_stop(loop);
        if (stream) pw_stream_destroy(stream);
        if (core) pw_core_disconnect(core);
        if (context) pw_context_destroy(context);
        if (loop) pw_thread_loop_destroy(loop);
    }

    void Param(std::uint32_t id, const spa_pod* param) {
        // A null param means the format was cleared, so there is nothing to parse.
        if (id != SPA_PARAM_Format || !param) return;
        spa_format_video_raw_parse(param, &info);
        std::array<std::uint8_t, 512> buffer{};
        spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer.data(), buffer.size());
        // Asks for buffers in ordinary or shared memory only, since Process() reads the pixels
        // with the CPU.
        const int types = (1 << SPA_DATA_MemFd) | (1 << SPA_DATA_MemPtr);
        const spa_pod* params[] = {static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &b, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_dataType,
            SPA_POD_CHOICE_FLAGS_Int(types)))};
        pw_stream_update_params(stream, params, 1);
    }

    void Process() {
        pw_buffer* b = pw_stream_dequeue_buffer(stream);
        if (!b) return;
        const spa_data& d = b->buffer->datas[0];
        std::lock_guard lock(mutex);
        // Only the first buffer with pixels is kept; a chunk of size 0 carries no picture.
        if (!caught && d.data && d.chunk->size > 0) {
            const int w = static_cast<int>(info.size.width);
            const int h = static_cast<int>(info.size.height);
            // Rows may be padded, so the stride given wins; without one they are taken as packed,
            // 7680 bytes for a width of 1920.
            const int stride = d.chunk->stride > 0 ? d.chunk->stride : w * 4;
            shot.width = w;
            shot.height = h;
            shot.words.resize(static_cast<std::size_t>(w) * h);
            const auto* base = static_cast<const std::uint8_t*>(d.data) + d.chunk->offset;
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    // The bytes 99 66 33 at p become 0xFF336699. The fourth byte is ignored and
                    // alpha set to full, so BGRx and BGRA give the same words.
                    const std::uint8_t* p = base + static_cast<std::ptrdiff_t>(y) * stride + x * 4;
                    // BGRx and BGRA: B, G, R in memory order.
                    shot.words[static_cast<std::size_t>(y) * w + x] =
                        0xFF000000u | std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
                }
            }
            caught = true;
            done.notify_all();
        }
        // Every dequeued buffer goes back, used or not, or the stream would run out of them.
        pw_stream_queue_buffer(stream, b);
    }
};

}  // namespace

// Runs a Qt event loop on the calling thread while it waits for the node, so other events of that
// thread may be handled meanwhile.
Screenshot GrabScreen(const GnomeSession& session) {
    QDBusConnection bus = session.Bus();
    const std::string sc = FirstPath(
        CallOrThrow(bus, kMutterScreenCast, QStringLiteral("/org/gnome/Mutter/ScreenCast"),
                    kMutterScreenCast, QStringLiteral("CreateSession"), {QVariantMap()}));
    const QString scPath = QString::fromStdString(sc);
    const QString scSession = kMutterScreenCast + QStringLiteral(".Session");
    QVariantMap hidden;
    // Mode 0 leaves the pointer out of the frames. The value has to be unsigned to be sent as the
    // type mutter expects.
    hidden.insert(QStringLiteral("cursor-mode"), 0u);
    const QString streamPath = QString::fromStdString(
        FirstPath(CallOrThrow(bus, kMutterScreenCast, scPath, scSession,
                              QStringLiteral("RecordMonitor"), {kConnector, hidden})));
    NodeWaiter waiter;
    // Connected before Start, or a signal sent right after it could be missed.
    bus.connect(kMutterScreenCast, streamPath, kMutterScreenCast + QStringLiteral(".Stream"),
                QStringLiteral("PipeWireStreamAdded"), &waiter, SLOT(Added(uint)));
    CallOrThrow(bus, kMutterScreenCast, scPath, scSession, QStringLiteral("Start"), {});
    QTimer::singleShot(5000, &waiter.loop, &QEventLoop::quit);
    // A quit() before exec() has no effect, so the loop is entered only if the node is still
    // unknown. The timer above ends the wait after 5 s.
    if (waiter.node == 0) waiter.loop.exec();
    const auto stop = [&] {
        // Does not check the reply, so that a failing Stop cannot replace the result or the error
        // being reported.
        bus.call(QDBusMessage::createMethodCall(kMutterScreenCast, scPath, scSession,
                                                QStringLiteral("Stop")),
                 QDBus::Block, kCallTimeoutMs);
    };
    if (waiter.node == 0) {
        stop();
        throw std::runtime_error("mutter's screen cast announced no stream");
    }

    static const bool initialised = [] {
        pw_init(nullptr, nullptr);
        return true;
    }();
    (void)initialised;
    // PipeWire keeps a pointer to this table instead of a copy, so it must outlive the stream;
    // being static, it does.
    static const pw_stream_events events = [] {
        pw_stream_events e{};
        e.version = PW_VERSION_STREAM_EVENTS;
        e.param_changed = [](void* data, std::uint32_t id, const spa_pod* param) {
            static_cast<FrameCatcher*>(data)->Param(id, param);
        };
        e.process = [](void* data) { static_cast<FrameCatcher*>(data)->Process(); };
        return e;
    }();

    FrameCatcher catcher;
    catcher.loop = pw_thread_loop_new("grab", nullptr);
    catcher.context = pw_context_new(pw_thread_loop_get_loop(catcher.loop), nullptr, 0);
    pw_thread_loop_start(catcher.loop);
    // The loop's thread is already running, so its objects may be touched only under this lock.
    pw_thread_loop_lock(catcher.loop);
    catcher.core = pw_context_connect(catcher.context, nullptr, 0);
    // Without a connection the setup is skipped, and the wait below ends in the "no frame" error.
    if (catcher.core) {
        catcher.stream =
            pw_stream_new(catcher.core, "kemro-test-grab",
                          pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY,
                                            "Capture", PW_KEY_MEDIA_ROLE, "Screen", nullptr));
        pw_stream_add_listener(catcher.stream, &catcher.listener, &events, &catcher);
        std::array<std::uint8_t, 512> buffer{};
        spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer.data(), buffer.size());
        const spa_rectangle sizeDefault{1920, 1080};
        const spa_rectangle sizeMin{1, 1};
        const spa_rectangle sizeMax{8192, 8192};
        // A rate of 0/1 stands for a variable one: frames come when the screen changes, not at
        // fixed intervals.
        const spa_fraction rate{0, 1};
        const spa_pod* params[] = {static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &b, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
            SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype,
            SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
            SPA_POD_CHOICE_ENUM_Id(3, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx,
                                   SPA_VIDEO_FORMAT_BGRA),
            SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&sizeDefault, &sizeMin, &sizeMax),
            SPA_FORMAT_VIDEO_framerate, SPA_POD_Fraction(&rate)))};
        // MAP_BUFFERS makes PipeWire map the memory, which gives Process() its data pointer.
        pw_stream_connect(
            catcher.stream, PW_DIRECTION_INPUT, waiter.node,
            static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS),
            params, 1);
    }
    // Has to be released before the wait, or the callbacks that deliver the frame could not run.
    pw_thread_loop_unlock(catcher.loop);
    bool caught = false;
    {
        std::unique_lock lock(catcher.mutex);
        // The condition also covers a frame that came before the wait began, and wake-ups without
        // cause.
        caught =
            catcher.done.wait_for(lock, std::chrono::seconds(5), [&] { return catcher.caught; });
    }
    Screenshot shot;
    if (caught) {
        // The loop's thread still runs here. caught stays true, so Process() does not write to the
        // shot again after the move.
        std::lock_guard lock(catcher.mutex);
        shot = std::move(catcher.shot);
    }
    // Called before the throw, so that the cast ends whether or not a frame came.
    stop();
    if (!caught) throw std::runtime_error("no frame from mutter's screen cast in 5 s");
    return shot;
}

}  // namespace kemro::test

#include "mutter_remote.moc"
