// The source side of a PipeWire video stream: only here in the tests, in place of a
// compositor's screen-sharing stream.
#include "tests/support/fake_video_producer.h"

#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include <fcntl.h>
#include <ftw.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "tests/support/process.h"

namespace kemro::test {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Used twice: for the daemon's socket to appear, and for the source to get a node id or an error.
constexpr milliseconds kStartTimeout{10'000};

struct FormatName {
    const char* name;
    spa_video_format spa;
};
// The formats by PipeWire's names, the 10-bit ones included, so that a test can offer any
// of them whether or not the program reads it.
constexpr std::array<FormatName, 18> kFormats = {{
    {"BGRx", SPA_VIDEO_FORMAT_BGRx},
    {"BGRA", SPA_VIDEO_FORMAT_BGRA},
    {"RGBx", SPA_VIDEO_FORMAT_RGBx},
    {"RGBA", SPA_VIDEO_FORMAT_RGBA},
    {"xRGB", SPA_VIDEO_FORMAT_xRGB},
    {"ARGB", SPA_VIDEO_FORMAT_ARGB},
    {"xBGR", SPA_VIDEO_FORMAT_xBGR},
    {"ABGR", SPA_VIDEO_FORMAT_ABGR},
    {"RGB", SPA_VIDEO_FORMAT_RGB},
    {"BGR", SPA_VIDEO_FORMAT_BGR},
    {"xRGB_210LE", SPA_VIDEO_FORMAT_xRGB_210LE},
    {"xBGR_210LE", SPA_VIDEO_FORMAT_xBGR_210LE},
    {"RGBx_102LE", SPA_VIDEO_FORMAT_RGBx_102LE},
    {"BGRx_102LE", SPA_VIDEO_FORMAT_BGRx_102LE},
    {"ARGB_210LE", SPA_VIDEO_FORMAT_ARGB_210LE},
    {"ABGR_210LE", SPA_VIDEO_FORMAT_ABGR_210LE},
    {"RGBA_102LE", SPA_VIDEO_FORMAT_RGBA_102LE},
    {"BGRA_102LE", SPA_VIDEO_FORMAT_BGRA_102LE},
}};

// Compares exactly, case included. An unknown name gives nullopt, which KnowsFormat turns into
// false and the producer's constructor into an exception.
std::optional<spa_video_format> SpaFormat(const std::string& name) {
    for (const FormatName& f : kFormats) {
        if (name == f.name) return f.spa;
    }
    return std::nullopt;
}

// The 10-bit formats pack a pixel into one 32-bit word, so they take 4 bytes like the 8-bit ones
// with a fourth component.
int BytesPerPixel(spa_video_format format) {
    return format == SPA_VIDEO_FORMAT_RGB || format == SPA_VIDEO_FORMAT_BGR ? 3 : 4;
}

// Room for a 64 × 64 pointer picture, which any consumer's range should allow.
constexpr std::uint32_t kCursorMetaSize =
    sizeof(spa_meta_cursor) + sizeof(spa_meta_bitmap) + 64 * 64 * 4;

bool IsSocket(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// For "/usr/bin:/bin" the first pass takes characters 0 to 8 and the second 9 to 13; start is then
// 14, past the size of 13, and the loop ends. At the last entry find gives npos, which min turns
// into the string's size.
bool OnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::string dir = dirs.substr(start, end - start);
        if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

// With FTW_DEPTH a folder comes as FTW_DP after its contents, so rmdir finds it empty. A non-zero
// return stops the walk.
int RemoveEntry(const char* path, const struct stat*, int type, FTW*) {
    return type == FTW_DP ? rmdir(path) : unlink(path);
}

std::int64_t MonotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

// pw_core_add_listener and pw_registry_add_listener are macros with C casts inside.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wold-style-cast"
void AddCoreListener(pw_core* core, spa_hook* hook, const pw_core_events* events, void* data) {
    pw_core_add_listener(core, hook, events, data);
}
void AddRegistryListener(pw_registry* registry, spa_hook* hook, const pw_registry_events* events,
                         void* data) {
    pw_registry_add_listener(registry, hook, events, data);
}
void AddLinkListener(pw_link* link, spa_hook* hook, const pw_link_events* events, void* data) {
    pw_link_add_listener(link, hook, events, data);
}
#pragma GCC diagnostic pop

// A null dictionary reads like a missing key, so callers need one check for both.
const char* Lookup(const spa_dict* props, const char* key) {
    return props ? spa_dict_lookup(props, key) : nullptr;
}

}  // namespace

bool PipeWireDaemon::Available(std::string* missing) {
    if (OnPath("pipewire")) return true;
    if (missing) *missing = "pipewire";
    return false;
}

PipeWireDaemon::PipeWireDaemon() {
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char base[] = "/tmp/kemro-pipewire-XXXXXX";
    if (!mkdtemp(base)) throw std::runtime_error("mkdtemp failed");
    m_base = base;
    const std::string runtime = m_base + "/run";
    for (const std::string& dir : {runtime, m_base + "/home"}) {
        if (mkdir(dir.c_str(), 0700) != 0) throw std::runtime_error("cannot create " + dir);
    }
    // PipeWire's default socket name; nothing below passes it to the daemon, so the two have to
    // agree.
    m_socket = runtime + "/pipewire-0";
    m_log = m_base + "/pipewire.log";

    // An environment of its own: no session bus to reach, nothing in the user's folders.
    const char* path = std::getenv("PATH");
    // This list is the child's whole environment, not an addition to ours: a PIPEWIRE_REMOTE or
    // similar set for the test does not reach the daemon.
    std::vector<std::string> env = {
        "PATH=" + std::string(path ? path : "/usr/bin:/bin"),
        "XDG_RUNTIME_DIR=" + runtime,
        "HOME=" + m_base + "/home",
        "XDG_CONFIG_HOME=" + m_base + "/home",
        "XDG_STATE_HOME=" + m_base + "/home",
        "DBUS_SESSION_BUS_ADDRESS=unix:path=" + m_base + "/no-bus",
    };
    std::vector<std::string> args = {"pipewire"};
    std::vector<char*> cargs = CStrings(args);
    std::vector<char*> cenv = CStrings(env);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, m_log.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0600);
    // File actions run in the order they are added, so this has to follow the open of stdout. Both
    // streams then append to the one log.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    const int rc = posix_spawnp(&m_pid, cargs[0], &actions, nullptr, cargs.data(), cenv.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns the error number itself and does not set errno, hence strerror(rc).
    if (rc != 0) {
        m_pid = -1;
        throw std::runtime_error(std::string("cannot start pipewire: ") + std::strerror(rc));
    }
    const auto deadline = Clock::now() + kStartTimeout;
    while (!IsSocket(m_socket)) {
        // With WNOHANG, waitpid gives 0 while the daemon runs. Anything else means that it has
        // ended, so a daemon that dies at once is reported without waiting out the ten seconds.
        if (Clock::now() > deadline || waitpid(m_pid, nullptr, WNOHANG) != 0) {
            const std::string log = LogTail();
            StopChild(m_pid);
            throw std::runtime_error("pipewire did not come up\n" + log);
        }
        std::this_thread::sleep_for(milliseconds(10));
    }
}

// The daemon is stopped before its folder goes, so that it creates nothing there during the walk.
// FTW_PHYS removes symbolic links themselves and does not follow them.
PipeWireDaemon::~PipeWireDaemon() {
    StopChild(m_pid);
    if (!m_base.empty()) nftw(m_base.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

int PipeWireDaemon::Connect() const {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path and its final NUL both have to fit: with Linux's 108-byte sun_path the longest
    // usable path has 107 characters.
    if (m_socket.size() >= sizeof address.sun_path) {
        close(fd);
        return -1;
    }
    std::memcpy(address.sun_path, m_socket.c_str(), m_socket.size() + 1);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

std::string PipeWireDaemon::LogTail() const {
    std::ifstream in(m_log);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::string tail;
    // With 25 lines this starts at index 5 and keeps the last 20; with 20 or fewer it starts at 0.
    // A log that cannot be opened gives an empty string.
    for (std::size_t i = lines.size() > 20 ? lines.size() - 20 : 0; i < lines.size(); ++i) {
        tail += lines[i] + "\n";
    }
    return tail;
}

// Two locks guard this. PipeWire's objects and the graph fields belong to the loop thread, or to a
// thread holding the loop's lock; the fields below the mutex are shared through it. Callbacks run
// with the loop's lock held and then take the mutex, so a test thread must not ask for the loop's
// lock while holding the mutex. The settings, format and stride are set before the loop starts and
// only read after that.
struct FakeVideoProducer::Impl {
    FakeVideoSettings settings;
    spa_video_format format = SPA_VIDEO_FORMAT_UNKNOWN;
    int stride = 0;

    pw_thread_loop* loop = nullptr;
    pw_context* context = nullptr;
    pw_core* core = nullptr;
    pw_registry* registry = nullptr;
    pw_stream* stream = nullptr;
    spa_hook coreListener{};
    spa_hook registryListener{};
    spa_hook streamListener{};

    // The graph as the registry shows it (loop thread only).
    struct Port {
        std::uint32_t node = 0;
        bool output = false;
    };
    // Keyed by the port's global id. Ports of every node are kept, as a port alone does not tell
    // whether its node is a video consumer; LinkConsumers sorts them out.
    std::map<std::uint32_t, Port> ports;
    std::set<std::uint32_t> consumers;  // video consumer nodes
    std::set<std::uint32_t> linked;     // their input ports we made a link to
    // PipeWire holds the address of the listener and of the Link itself, so a Link must stay where
    // it is. That is why the vector holds unique_ptrs: growing it moves the pointers and not the
    // objects.
    struct Link {
        Impl* impl = nullptr;
        pw_proxy* proxy = nullptr;
        spa_hook listener{};
        std::uint64_t number = 0;  // counts the links made, from 1
    };
    std::vector<std::unique_ptr<Link>> links;
    std::uint64_t sequence = 0;

    // Shared with the test's thread.
    mutable std::mutex mutex;
    std::condition_variable changed;
    // SPA_ID_INVALID until NoteNode has run; the constructor waits for this to change.
    std::uint32_t node = SPA_ID_INVALID;
    bool streaming = false;
    std::size_t bufferSize = 0;
    std::optional<BufferMemory> memory;
    std::string error;
    // Whether the newest link is active: the consumer then takes what is sent. (A buffer
    // sent before that may reach no one.)
    std::uint64_t linksMade = 0;
    bool newestLinkActive = false;

    // The stream has a node id once the daemon has made its node, so this is called from the
    // paused state on and not right after connecting.
    void NoteNode() {
        const std::uint32_t id = pw_stream_get_node_id(stream);
        std::lock_guard lock(mutex);
        node = id;
        changed.notify_all();
    }

    // Links our output port to each video consumer's input port not linked yet, as a
    // session manager would.
    void LinkConsumers() {
        // Our node id, our port, the consumer's node and its port are announced in no fixed order.
        // So this runs again after each new global and each paused or streaming state, and returns
        // or skips until the pieces it needs are there. The id is copied out so that the mutex is
        // free again before the calls into PipeWire, and before it is taken again below.
        std::uint32_t ourNode = 0;
        {
            std::lock_guard lock(mutex);
            ourNode = node;
        }
        if (ourNode == SPA_ID_INVALID) return;
        std::optional<std::uint32_t> out;
        for (const auto& [id, port] : ports) {
            if (port.node == ourNode && port.output) out = id;
        }
        if (!out) return;
        for (const auto& [id, port] : ports) {
            if (port.output || !consumers.count(port.node) || linked.count(id)) continue;
            // The link factory reads the four ids as decimal text from the properties.
            const std::string outNode = std::to_string(ourNode);
            const std::string outPort = std::to_string(*out);
            const std::string inNode = std::to_string(port.node);
            const std::string inPort = std::to_string(id);
            pw_properties* props =
                pw_properties_new(PW_KEY_LINK_OUTPUT_NODE, outNode.c_str(), PW_KEY_LINK_OUTPUT_PORT,
                                  outPort.c_str(), PW_KEY_LINK_INPUT_NODE, inNode.c_str(),
                                  PW_KEY_LINK_INPUT_PORT, inPort.c_str(), nullptr);
            auto* link = static_cast<pw_proxy*>(pw_core_create_object(
                core, "link-factory", PW_TYPE_INTERFACE_Link, PW_VERSION_LINK, &props->dict, 0));
            pw_properties_free(props);
            // Noted before the result is checked, so a link that could not be made is not tried
            // again on every later global.
            linked.insert(id);
            if (!link) continue;
            static const pw_link_events kLinkEvents = LinkEvents();
            auto entry = std::make_unique<Link>();
            entry->impl = this;
            entry->proxy = link;
            {
                // The number and the flag change together, before the listener is added. Say link
                // 1 is active and a second consumer appears: linksMade becomes 2 and the flag
                // false, and a late event of link 1 no longer matches, so WaitUntilStreaming waits
                // for link 2.
                std::lock_guard lock(mutex);
                entry->number = ++linksMade;
                newestLinkActive = false;
            }
            AddLinkListener(reinterpret_cast<pw_link*>(link), &entry->listener, &kLinkEvents,
                            entry.get());
            links.push_back(std::move(entry));
        }
    }

    // Our own node has the class "Video/Source" and so is never taken for a consumer. Objects of
    // other types change nothing here, and the call at the end then finds nothing new to link.
    void Global(std::uint32_t id, const char* type, const spa_dict* props) {
        if (std::strcmp(type, PW_TYPE_INTERFACE_Node) == 0) {
            const char* mediaClass = Lookup(props, PW_KEY_MEDIA_CLASS);
            if (mediaClass && std::strcmp(mediaClass, "Stream/Input/Video") == 0) {
                consumers.insert(id);
            }
        } else if (std::strcmp(type, PW_TYPE_INTERFACE_Port) == 0) {
            const char* nodeId = Lookup(props, PW_KEY_NODE_ID);
            const char* direction = Lookup(props, PW_KEY_PORT_DIRECTION);
            if (!nodeId || !direction) return;
            ports[id] = {static_cast<std::uint32_t>(std::strtoul(nodeId, nullptr, 10)),
                         std::strcmp(direction, "out") == 0};
        }
        LinkConsumers();
    }

    // A removal names the id without its type, so it is erased from all three; erasing an absent
    // id does nothing. An entry left in `linked` would keep a later port that is given the same id
    // from being linked.
    void GlobalRemoved(std::uint32_t id) {
        ports.erase(id);
        consumers.erase(id);
        linked.erase(id);
    }

    void StateChanged(pw_stream_state state, const char* why) {
        // These two calls take the mutex themselves, and it is not recursive, so they have to come
        // before the lock below.
        if (state == PW_STREAM_STATE_PAUSED || state == PW_STREAM_STATE_STREAMING) {
            NoteNode();
            LinkConsumers();
        }
        std::lock_guard lock(mutex);
        streaming = state == PW_STREAM_STATE_STREAMING;
        if (state == PW_STREAM_STATE_ERROR) error = why ? why : "stream error";
        changed.notify_all();
    }

    void ParamChanged(std::uint32_t id, const spa_pod* param) {
        // A null param means that the format was cleared, which leaves nothing to size buffers
        // for.
        if (id != SPA_PARAM_Format || !param) return;
        // For the default 400 × 300 BGRx with 4096 bytes of slack: 1600 * 300 + 4096 = 484096.
        // AddBuffer works out the same sum for its memfds, so the two have to change together.
        const int size = stride * settings.height + static_cast<int>(settings.slack);
        // The data type is a mask with one bit per kind. Setting a single bit leaves the consumer
        // no other kind to settle on.
        const int dataType =
            settings.memory == BufferMemory::kMemFd ? 1 << SPA_DATA_MemFd : 1 << SPA_DATA_MemPtr;
        // The built params point into this array, so it has to live until pw_stream_update_params
        // returns. Asking for one block per buffer is what lets the rest of the code use datas[0]
        // alone.
        std::array<std::uint8_t, 1024> buffer{};
        spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer.data(), buffer.size());
        const spa_pod* params[] = {
            static_cast<const spa_pod*>(spa_pod_builder_add_object(
                &b, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
                SPA_POD_CHOICE_RANGE_Int(4, 2, 16), SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1),
                SPA_PARAM_BUFFERS_size, SPA_POD_Int(size), SPA_PARAM_BUFFERS_stride,
                SPA_POD_Int(stride), SPA_PARAM_BUFFERS_dataType,
                SPA_POD_CHOICE_FLAGS_Int(dataType))),
            static_cast<const spa_pod*>(spa_pod_builder_add_object(
                &b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
                SPA_POD_Id(SPA_META_Header), SPA_PARAM_META_size,
                SPA_POD_Int(sizeof(spa_meta_header)))),
            static_cast<const spa_pod*>(spa_pod_builder_add_object(
                &b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
                SPA_POD_Id(SPA_META_VideoCrop), SPA_PARAM_META_size,
                SPA_POD_Int(sizeof(spa_meta_region)))),
            static_cast<const spa_pod*>(spa_pod_builder_add_object(
                &b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
                SPA_POD_Id(SPA_META_Cursor), SPA_PARAM_META_size, SPA_POD_Int(kCursorMetaSize))),
        };
        pw_stream_update_params(stream, params, std::size(params));
    }

    // MemFd buffers are the source's own, as a compositor's are: a memfd each, mapped here
    // and by the consumer. MemPtr ones are PipeWire's, in the memory it shares anyway.
    void AddBuffer(pw_buffer* b) {
        spa_data& d = b->buffer->datas[0];
        if (settings.memory == BufferMemory::kMemFd) {
            const std::size_t size =
                static_cast<std::size_t>(stride) * settings.height + settings.slack;
            const int fd = memfd_create("kemro-test-frame", MFD_CLOEXEC);
            // A failed memfd_create, ftruncate or mmap all end in MAP_FAILED, so one branch
            // handles the three. This runs inside a C callback on the loop thread, so the failure
            // goes into `error` and is not thrown.
            void* data = fd >= 0 && ftruncate(fd, static_cast<off_t>(size)) == 0
                             ? mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
                             : MAP_FAILED;
            if (data == MAP_FAILED) {
                if (fd >= 0) close(fd);
                std::lock_guard lock(mutex);
                error = "cannot make a memfd buffer";
                changed.notify_all();
                return;
            }
            // The fd is what the consumer gets to map; `data` is our own mapping, which Fill
            // writes through. maxsize is also the length that RemoveBuffer unmaps.
            d.type = SPA_DATA_MemFd;
            d.flags = SPA_DATA_FLAG_READWRITE;
            d.fd = fd;
            d.mapoffset = 0;
            d.maxsize = static_cast<std::uint32_t>(size);
            d.data = data;
        }
        std::lock_guard lock(mutex);
        // Taken from the buffer itself and not from the settings, so that a test can check what
        // was really negotiated. Each added buffer overwrites the values of the one before.
        bufferSize = d.maxsize;
        memory = d.type == SPA_DATA_MemFd    ? std::optional(BufferMemory::kMemFd)
                 : d.type == SPA_DATA_MemPtr ? std::optional(BufferMemory::kMemPtr)
                                             : std::nullopt;
        changed.notify_all();
    }

    void RemoveBuffer(pw_buffer* b) {
        spa_data& d = b->buffer->datas[0];
        // MemPtr memory belongs to PipeWire and must not be unmapped or closed here.
        if (settings.memory != BufferMemory::kMemFd || d.type != SPA_DATA_MemFd) return;
        munmap(d.data, d.maxsize);
        close(static_cast<int>(d.fd));
        d.data = nullptr;
        d.fd = -1;
    }

    // With the loop locked.
    void Fill(pw_buffer* b, const FakeBuffer& in) {
        spa_buffer* sb = b->buffer;
        spa_data& d = sb->datas[0];
        // With a maxsize of 484096, an offset of 484000 and 200 bytes, 96 bytes are copied; an
        // offset of 500000 is cut to 484096 and nothing is copied. Bytes outside the copied range
        // keep what an earlier frame left, as buffers are reused.
        const std::size_t offset = std::min<std::size_t>(in.offset, d.maxsize);
        const std::size_t n = std::min(in.bytes.size(), d.maxsize - offset);
        if (d.data && n > 0)
            std::memcpy(static_cast<std::uint8_t*>(d.data) + offset, in.bytes.data(), n);
        // The chunk gets the numbers as the test gave them, not the clamped ones, so a consumer
        // can be shown an offset or size beyond its buffer.
        d.chunk->offset = in.offset;
        d.chunk->size = in.size ? *in.size : static_cast<std::uint32_t>(in.bytes.size());
        d.chunk->stride = in.stride;
        d.chunk->flags = in.chunkCorrupted ? SPA_CHUNK_FLAG_CORRUPTED : SPA_CHUNK_FLAG_NONE;

        // Metadata is there only if the consumer negotiated it as well; otherwise the lookup gives
        // null and the block is skipped. The same goes for the crop and the cursor.
        if (auto* header = static_cast<spa_meta_header*>(
                spa_buffer_find_meta_data(sb, SPA_META_Header, sizeof(spa_meta_header)))) {
            header->flags = in.headerCorrupted ? SPA_META_HEADER_FLAG_CORRUPTED : 0;
            header->offset = 0;
            header->pts = MonotonicNs();
            header->dts_offset = 0;
            header->seq = ++sequence;
        }
        if (auto* crop = static_cast<spa_meta_region*>(
                spa_buffer_find_meta_data(sb, SPA_META_VideoCrop, sizeof(spa_meta_region)))) {
            // Buffers are reused, so a missing crop has to be written as 0 × 0, or the region of
            // an earlier frame would stay. The casts turn a width of -1 into 4294967295.
            const FakeBuffer::Rect r = in.crop.value_or(FakeBuffer::Rect{});
            crop->region.position = {r.x, r.y};
            crop->region.size = {static_cast<std::uint32_t>(r.width),
                                 static_cast<std::uint32_t>(r.height)};
        }
        if (auto* cursor = static_cast<spa_meta_cursor*>(
                spa_buffer_find_meta_data(sb, SPA_META_Cursor, sizeof(spa_meta_cursor)))) {
            *cursor = {};
            // The cursor was cleared just before, so without this the id is 0. bitmap_offset stays
            // 0 in either case: a position is sent but never a picture.
            if (in.cursor) {
                cursor->id = 1;
                cursor->position = {in.cursor->x, in.cursor->y};
            }
        }
    }

    // Lambdas without captures convert to the C function pointers the table needs; `data` is the
    // Impl given when the listener was added. Each callback only hands on to the method that does
    // the work.
    static pw_stream_events StreamEvents() {
        pw_stream_events e{};
        e.version = PW_VERSION_STREAM_EVENTS;
        e.state_changed = [](void* data, pw_stream_state, pw_stream_state state, const char* why) {
            static_cast<Impl*>(data)->StateChanged(state, why);
        };
        e.param_changed = [](void* data, std::uint32_t id, const spa_pod* param) {
            static_cast<Impl*>(data)->ParamChanged(id, param);
        };
        e.add_buffer = [](void* data, pw_buffer* b) { static_cast<Impl*>(data)->AddBuffer(b); };
        e.remove_buffer = [](void* data, pw_buffer* b) {
            static_cast<Impl*>(data)->RemoveBuffer(b);
        };
        return e;
    }

    static pw_link_events LinkEvents() {
        pw_link_events e{};
        e.version = PW_VERSION_LINK_EVENTS;
        e.info = [](void* data, const pw_link_info* info) {
            auto* link = static_cast<Link*>(data);
            if (!(info->change_mask & PW_LINK_CHANGE_MASK_STATE)) return;
            Impl& impl = *link->impl;
            std::lock_guard lock(impl.mutex);
            // Links of earlier consumers keep sending events, which must not change the flag of
            // the newest one. Any state other than active, such as paused or an error, makes it
            // false again.
            if (link->number == impl.linksMade) {
                impl.newestLinkActive = info->state == PW_LINK_STATE_ACTIVE;
                impl.changed.notify_all();
            }
        };
        return e;
    }

    static pw_registry_events RegistryEvents() {
        pw_registry_events e{};
        e.version = PW_VERSION_REGISTRY_EVENTS;
        e.global = [](void* data, std::uint32_t id, std::uint32_t, const char* type, std::uint32_t,
                      const spa_dict* props) { static_cast<Impl*>(data)->Global(id, type, props); };
        e.global_remove = [](void* data, std::uint32_t id) {
            static_cast<Impl*>(data)->GlobalRemoved(id);
        };
        return e;
    }

    static pw_core_events CoreEvents() {
        pw_core_events e{};
        e.version = PW_VERSION_CORE_EVENTS;
        e.error = [](void* data, std::uint32_t id, int, int, const char* message) {
            // Errors on other objects, a refused link for one, are passed over here; one on the
            // core concerns the connection itself.
            if (id != PW_ID_CORE) return;
            auto* impl = static_cast<Impl*>(data);
            std::lock_guard lock(impl->mutex);
            impl->error = message ? message : "PipeWire error";
            impl->changed.notify_all();
        };
        return e;
    }

    ~Impl() {
        // Stopping joins the loop thread, so no callback runs during the rest and no lock is
        // needed; the caller must not hold the loop's lock. Then things go in reverse order of
        // dependence: proxies and stream before the core, the core before its context, the loop
        // last. The null checks are for a constructor that threw half-way, since m_impl is
        // destroyed then too.
        if (loop) pw_thread_loop_stop(loop);
        for (const std::unique_ptr<Link>& link : links) pw_proxy_destroy(link->proxy);
        if (stream) pw_stream_destroy(stream);
        if (registry) pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry));
        if (core) pw_core_disconnect(core);
        if (context) pw_context_destroy(context);
        if (loop) pw_thread_loop_destroy(loop);
    }
};

bool FakeVideoProducer::KnowsFormat(const std::string& format) {
    return SpaFormat(format).has_value();
}

FakeVideoProducer::FakeVideoProducer(const PipeWireDaemon& daemon, FakeVideoSettings settings)
    : m_impl(std::make_unique<Impl>()) {
    // A static local is initialised once per process, even with several threads, so pw_init runs
    // for the first producer alone.
    static const bool initialised = [] {
        pw_init(nullptr, nullptr);
        return true;
    }();
    (void)initialised;
    // PipeWire keeps pointers to these tables and does not copy them, so they have to outlive
    // every listener; hence static.
    static const pw_stream_events kStreamEvents = Impl::StreamEvents();
    static const pw_registry_events kRegistryEvents = Impl::RegistryEvents();
    static const pw_core_events kCoreEvents = Impl::CoreEvents();

    Impl& s = *m_impl;
    const std::optional<spa_video_format> format = SpaFormat(settings.format);
    if (!format) throw std::runtime_error("no such format: " + settings.format);
    s.format = *format;
    // Worked out before the settings are moved from. A width of 400 gives 1600 bytes for BGRx and
    // 1200 for RGB; a stride of 1664 given in the settings is used as it is.
    s.stride = settings.stride > 0 ? settings.stride : settings.width * BytesPerPixel(*format);
    s.settings = std::move(settings);

    s.loop = pw_thread_loop_new("kemro-test-source", nullptr);
    if (!s.loop) throw std::runtime_error("cannot make a PipeWire loop");
    s.context = pw_context_new(pw_thread_loop_get_loop(s.loop), nullptr, 0);
    if (!s.context || pw_thread_loop_start(s.loop) != 0) {
        throw std::runtime_error("cannot set up PipeWire");
    }
    const int fd = daemon.Connect();
    if (fd < 0) throw std::runtime_error("cannot connect to the test's pipewire");
    // The loop thread is already running. Holding its lock until the stream is connected keeps
    // callbacks from seeing an Impl whose core, registry or stream is not set yet.
    pw_thread_loop_lock(s.loop);
    s.core = pw_context_connect_fd(s.context, fd, nullptr, 0);
    if (!s.core) {
        pw_thread_loop_unlock(s.loop);
        close(fd);
        throw std::runtime_error("cannot connect to the test's pipewire");
    }
    AddCoreListener(s.core, &s.coreListener, &kCoreEvents, &s);
    s.registry = pw_core_get_registry(s.core, PW_VERSION_REGISTRY, 0);
    AddRegistryListener(s.registry, &s.registryListener, &kRegistryEvents, &s);
    s.stream = pw_stream_new(s.core, "kemro-test-source",
                             pw_properties_new(PW_KEY_MEDIA_CLASS, "Video/Source", nullptr));
    pw_stream_add_listener(s.stream, &s.streamListener, &kStreamEvents, &s);

    const spa_rectangle size{static_cast<std::uint32_t>(s.settings.width),
                             static_cast<std::uint32_t>(s.settings.height)};
    // A frame rate of 0/1 is PipeWire's way to say that the rate varies; the maximum is left open
    // from 0 to 1000 frames per second.
    const spa_fraction variable{0, 1};
    const spa_fraction rateMin{0, 1};
    const spa_fraction rateMax{1000, 1};
    std::array<std::uint8_t, 1024> buffer{};
    spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer.data(), buffer.size());
    const spa_pod* params[] = {static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
        SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype,
        SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format, SPA_POD_Id(s.format),
        SPA_FORMAT_VIDEO_size, SPA_POD_Rectangle(&size), SPA_FORMAT_VIDEO_framerate,
        SPA_POD_Fraction(&variable), SPA_FORMAT_VIDEO_maxFramerate,
        SPA_POD_CHOICE_RANGE_Fraction(&rateMax, &rateMin, &rateMax)))};
    // A driver, as a compositor's stream is: each buffer sent starts a cycle of the graph.
    int flags = PW_STREAM_FLAG_DRIVER | PW_STREAM_FLAG_MAP_BUFFERS;
    // With this flag PipeWire leaves the memory to AddBuffer. Without it PipeWire allocates the
    // buffers, and AddBuffer just records their size and kind.
    if (s.settings.memory == BufferMemory::kMemFd) flags |= PW_STREAM_FLAG_ALLOC_BUFFERS;
    const int rc =
        pw_stream_connect(s.stream, PW_DIRECTION_OUTPUT, PW_ID_ANY,
                          static_cast<pw_stream_flags>(flags), params, std::size(params));
    // Released before the wait below: the callbacks that set the node id need this lock.
    pw_thread_loop_unlock(s.loop);
    if (rc < 0) throw std::runtime_error("cannot connect the test's video source");

    std::unique_lock lock(s.mutex);
    // The predicate also holds when an error came in, which ends the wait early; the second test
    // then tells that from success. After a plain timeout the message ends with an empty error.
    if (!s.changed.wait_for(lock, kStartTimeout,
                            [&] { return s.node != SPA_ID_INVALID || !s.error.empty(); }) ||
        !s.error.empty()) {
        throw std::runtime_error("the test's video source did not come up: " + s.error);
    }
}

// Defined here, where Impl is a complete type, as unique_ptr needs that to delete it.
FakeVideoProducer::~FakeVideoProducer() = default;

std::uint32_t FakeVideoProducer::NodeId() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->node;
}

bool FakeVideoProducer::WaitUntilStreaming(std::chrono::milliseconds timeout) {
    Impl& s = *m_impl;
    std::unique_lock lock(s.mutex);
    // A streaming state can still belong to an earlier link, so the newest link is tested as well,
    // and the buffer size shows that buffers were added. At the timeout the result is whatever the
    // three say then.
    return s.changed.wait_for(
        lock, timeout, [&] { return s.streaming && s.bufferSize > 0 && s.newestLinkActive; });
}

std::size_t FakeVideoProducer::BufferSize() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->bufferSize;
}

std::optional<BufferMemory> FakeVideoProducer::Memory() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->memory;
}

bool FakeVideoProducer::Send(const FakeBuffer& buffer, std::chrono::milliseconds timeout) {
    Impl& s = *m_impl;
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        // The lock is given up between tries, as the loop thread needs it to take back buffers
        // from the consumer. The deadline is checked after a try, so even a timeout of 0 gets one
        // attempt.
        pw_thread_loop_lock(s.loop);
        if (pw_buffer* b = pw_stream_dequeue_buffer(s.stream)) {
            s.Fill(b, buffer);
            pw_stream_queue_buffer(s.stream, b);
            // Queueing alone starts nothing: this stream drives the graph, so the cycle that
            // carries the buffer to the consumer has to be triggered.
            pw_stream_trigger_process(s.stream);
            pw_thread_loop_unlock(s.loop);
            return true;
        }
        pw_thread_loop_unlock(s.loop);
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(milliseconds(2));
    }
}

void FakeVideoProducer::Kick() {
    pw_thread_loop_lock(m_impl->loop);
    pw_stream_trigger_process(m_impl->stream);
    pw_thread_loop_unlock(m_impl->loop);
}

}  // namespace kemro::test
