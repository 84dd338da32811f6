/*
 * Runs a private, headless GNOME desktop for tests, with its sockets, settings and log in one
 * temporary folder. The constructor starts the parts in the order they depend on each other, from
 * the session bus to the portal, and waits for most of them by socket or bus name. All children go
 * through Spawn, which gives them the session's environment; those begun with Start are also
 * recorded, so that Stop can end them. Stop then finds what the bus itself started by its runtime
 * folder, and removes the folder last.
 */
#include "tests/support/gnome_session.h"

#include "tests/support/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <thread>

// POSIX leaves it to the program to declare this.
extern char** environ;

namespace kemro::test {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The constructor's waits for sockets share one such span; each wait for a bus name or a helper
// program gets a new one.
constexpr milliseconds kStartTimeout{20'000};
constexpr const char* kMonitorId = "MetaVendor:MetaVirtualMonitor:0x00";

bool OnPath(const std::string& name) {
    // A name with a slash, like the portals under /usr/libexec, is a path already and is not
    // looked up in PATH.
    if (name.find('/') != std::string::npos) return access(name.c_str(), X_OK) == 0;
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return true;
    }
    return false;
}

const std::vector<std::string>& Needed() {
    static const std::vector<std::string> needed = {
        "mutter",
        "pipewire",
        "wireplumber",
        "dbus-daemon",
        "dbus-update-activation-environment",
        "gdbus",
        "/usr/libexec/xdg-desktop-portal",
        "/usr/libexec/xdg-desktop-portal-gnome",
        "/usr/libexec/xdg-permission-store",
    };
    return needed;
}

void MakeDir(const std::string& path, mode_t mode) {
    // A folder that is already there is fine. mkdir's mode is reduced by the umask, so chmod sets
    // the exact one.
    if (mkdir(path.c_str(), mode) != 0 && errno != EEXIST) {
        throw std::runtime_error("cannot create " + path + ": " + std::strerror(errno));
    }
    chmod(path.c_str(), mode);
}

bool IsSocket(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

bool Alive(pid_t pid) {
    if (kill(pid, 0) != 0) return false;
    // A zombie still answers kill(0); its state in /proc says it is gone.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    // The line looks like "1234 (name) Z 1 ...". The name may itself contain ')', so the last one
    // is searched for, and the state stands two characters after it. If the file cannot be read,
    // the process counts as alive.
    const std::size_t paren = text.rfind(')');
    return paren == std::string::npos || paren + 2 >= text.size() || text[paren + 2] != 'Z';
}

// Processes other than this one whose environment names `runtime` as XDG_RUNTIME_DIR.
std::vector<pid_t> ProcessesOf(const std::string& runtime) {
    const std::string wanted = "XDG_RUNTIME_DIR=" + runtime;
    std::vector<pid_t> found;
    DIR* proc = opendir("/proc");
    if (!proc) return found;
    while (dirent* e = readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(e->d_name, &end, 10);
        // Entries such as "self" are not numbers and leave `end` before the string's end. Our own
        // pid is skipped because Stop ends every process returned here.
        if (*end != '\0' || pid <= 1 || pid == getpid()) continue;
        std::ifstream env("/proc/" + std::string(e->d_name) + "/environ");
        std::string entry;
        // The entries in environ are separated by NUL. A file we may not read yields none, so that
        // process is not matched.
        while (std::getline(env, entry, '\0')) {
            if (entry == wanted) {
                found.push_back(static_cast<pid_t>(pid));
                break;
            }
        }
    }
    closedir(proc);
    return found;
}

void EndAll(const std::vector<pid_t>& pids, bool children) {
    // All get SIGTERM first and then share one limit of three seconds, so many slow processes take
    // no longer than one.
    for (pid_t pid : pids) kill(pid, SIGTERM);
    const auto deadline = Clock::now() + milliseconds(3000);
    for (pid_t pid : pids) {
        while (Clock::now() < deadline) {
            if (children ? waitpid(pid, nullptr, WNOHANG) != 0 : !Alive(pid)) break;
            std::this_thread::sleep_for(milliseconds(10));
        }
        // If the loop above already reaped the child, waitpid now gives -1 and not 0, so no
        // SIGKILL is sent to its old pid. Processes that are not our children cannot be waited
        // for, hence the look into /proc.
        if (children ? waitpid(pid, nullptr, WNOHANG) == 0 : Alive(pid)) {
            kill(pid, SIGKILL);
            if (children) waitpid(pid, nullptr, 0);
        }
    }
}

// This process's environment with `overrides` (NAME=VALUE) in place of its own values and
// without the variables that would lead a client to another desktop.
std::vector<std::string> MergedEnvironment(const std::vector<std::string>& overrides) {
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::size_t eq = entry.find('=');
        if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    // Erased before the overrides are applied, so a caller can still set one of these on purpose,
    // QT_QPA_PLATFORM for example.
    for (const char* gone :
         {"DISPLAY", "WAYLAND_SOCKET", "DBUS_SYSTEM_BUS_ADDRESS", "SWAYSOCK", "QT_QPA_PLATFORM"}) {
        env.erase(gone);
    }
    for (const std::string& entry : overrides) {
        // Splits at the first '=', so a value may contain more of them; each override needs at
        // least one. For a name given twice the later entry wins.
        const std::size_t eq = entry.find('=');
        env[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    std::vector<std::string> out;
    for (const auto& [name, value] : env) out.push_back(name + "=" + value);
    return out;
}

int RemoveEntry(const char* path, const struct stat*, int type, FTW*) {
    return type == FTW_DP ? rmdir(path) : unlink(path);
}

}  // namespace

bool GnomeSession::Available(std::string* missing) {
    for (const std::string& name : Needed()) {
        if (!OnPath(name)) {
            if (missing) *missing = name;
            return false;
        }
    }
    return true;
}

GnomeSession::GnomeSession() {
    char base[] = "/tmp/kemro-gnome-XXXXXX";
    if (!mkdtemp(base)) throw std::runtime_error("mkdtemp failed");
    m_base = base;
    m_runtime = m_base + "/run";
    m_state = m_base + "/state";
    m_log = m_base + "/session.log";
    MakeDir(m_runtime, 0700);  // Qt and PipeWire insist on 0700
    for (const char* sub : {"/state", "/config", "/data", "/cache", "/home"}) {
        MakeDir(m_base + sub, 0700);
    }
    m_bus = "unix:path=" + m_runtime + "/bus";
    // If a constructor throws, the destructor does not run. So the handler below has to call Stop
    // itself, or the processes and the folder would stay.
    try {
        Start({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + m_bus});
        const auto deadline = Clock::now() + kStartTimeout;
        while (!IsSocket(m_runtime + "/bus") || !Bus().isConnected()) {
            if (Clock::now() > deadline)
                throw std::runtime_error("the session bus did not come up");
            // Qt keeps a connection under its name even when connecting failed, and Bus() would
            // return that one again. Dropping it makes the next round a real new try.
            QDBusConnection::disconnectFromBus(QString::fromStdString("kemro-test:" + m_base));
            std::this_thread::sleep_for(milliseconds(20));
        }
        Start({"pipewire"});
        while (!IsSocket(m_runtime + "/pipewire-0")) {
            if (Clock::now() > deadline) throw std::runtime_error("pipewire did not come up");
            std::this_thread::sleep_for(milliseconds(20));
        }
        Start({"wireplumber"});
        m_mutter = Start({"mutter", "--headless", "--virtual-monitor",
                          std::to_string(kWidth) + "x" + std::to_string(kHeight), "--wayland",
                          "--no-x11", "--wayland-display=" + m_wayland});
        while (!IsSocket(m_runtime + "/" + m_wayland)) {
            // Also gives up as soon as mutter has exited, without waiting for the deadline.
            if (Clock::now() > deadline || !MutterAlive()) {
                throw std::runtime_error("mutter did not come up");
            }
            std::this_thread::sleep_for(milliseconds(20));
        }
        // The Wayland socket does not show that these D-Bus services are up, so each is waited for
        // by name.
        WaitForName("org.gnome.Mutter.ScreenCast", kStartTimeout);
        WaitForName("org.gnome.Mutter.RemoteDesktop", kStartTimeout);
        // Portals the bus activates must see the display and the session's folders.
        const pid_t update =
            Start({"dbus-update-activation-environment", "WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP",
                   "XDG_SESSION_TYPE", "XDG_RUNTIME_DIR", "XDG_STATE_HOME", "XDG_CONFIG_HOME",
                   "XDG_DATA_HOME", "XDG_CACHE_HOME", "HOME", "GSETTINGS_BACKEND", "NO_AT_BRIDGE",
                   "GTK_A11Y"});
        if (!WaitForChild(update, kStartTimeout)) {
            throw std::runtime_error("dbus-update-activation-environment did not finish");
        }
        // The backend owns its name before the portal starts, so the portal finds it already
        // running.
        Start({"/usr/libexec/xdg-desktop-portal-gnome"});
        WaitForName("org.freedesktop.impl.portal.desktop.gnome", kStartTimeout);
        Start({"/usr/libexec/xdg-desktop-portal"});
        WaitForName("org.freedesktop.portal.Desktop", kStartTimeout);
    } catch (const std::runtime_error& e) {
        // Read before Stop, which deletes the log along with the folder.
        const std::string log = LogTail();
        Stop();
        throw std::runtime_error(std::string(e.what()) + "\n" + log);
    }
}

GnomeSession::~GnomeSession() {
    Stop();
}

std::vector<std::string> GnomeSession::Environment() const {
    return {
        "XDG_RUNTIME_DIR=" + m_runtime,
        "XDG_STATE_HOME=" + m_state,
        "XDG_CONFIG_HOME=" + m_base + "/config",
        "XDG_DATA_HOME=" + m_base + "/data",
        "XDG_CACHE_HOME=" + m_base + "/cache",
        "HOME=" + m_base + "/home",
        "DBUS_SESSION_BUS_ADDRESS=" + m_bus,
        "WAYLAND_DISPLAY=" + m_wayland,
        "XDG_CURRENT_DESKTOP=GNOME",
        "XDG_SESSION_TYPE=wayland",
        // No dconf service and no accessibility bus to be activated and left behind.
        "GSETTINGS_BACKEND=memory",
        "NO_AT_BRIDGE=1",
        "GTK_A11Y=none",
    };
}

// Changes this process itself, so that code run in the test finds the session. setenv is not safe
// while other threads read the environment, so call it before they start.
void GnomeSession::Export() const {
    for (const std::string& entry : Environment()) {
        const std::size_t eq = entry.find('=');
        setenv(entry.substr(0, eq).c_str(), entry.substr(eq + 1).c_str(), 1);
    }
    unsetenv("DISPLAY");
}

QDBusConnection GnomeSession::Bus() const {
    // Qt returns the existing connection for a known name, so repeated calls share one. The folder
    // in the name keeps two sessions in one process apart.
    return QDBusConnection::connectToBus(QString::fromStdString(m_bus),
                                         QString::fromStdString("kemro-test:" + m_base));
}

// For parts that live as long as the session: m_started is what Stop ends, m_parts lets KillPart
// find a pid by program. A child from Spawn alone is left to the caller to wait for.
pid_t GnomeSession::Start(const std::vector<std::string>& argv) {
    const pid_t pid = Spawn(argv);
    m_started.push_back(pid);
    m_parts.emplace_back(argv.front(), pid);
    return pid;
}

void GnomeSession::KillPart(const std::string& program) {
    for (const auto& [name, pid] : m_parts) {
        // m_parts keeps its entries after a part has ended, so m_started decides whether the pid
        // is still ours. The name has to be the one given to Start, for the portals the full path.
        if (name != program ||
            std::find(m_started.begin(), m_started.end(), pid) == m_started.end())
            continue;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        std::erase(m_started, pid);
        if (pid == m_mutter) m_mutter = -1;
        return;
    }
    throw std::runtime_error("the session runs no " + program);
}

pid_t GnomeSession::Spawn(const std::vector<std::string>& argv,
                          const std::vector<std::string>& extraEnv) const {
    return Spawn(argv, extraEnv, nullptr);
}

pid_t GnomeSession::Spawn(const std::vector<std::string>& argv,
                          const std::vector<std::string>& extraEnv, int* input,
                          const std::string& errors) const {
    // The caller's entries come last and so win over the session's.
    std::vector<std::string> overrides = Environment();
    overrides.insert(overrides.end(), extraEnv.begin(), extraEnv.end());
    std::vector<std::string> env = MergedEnvironment(overrides);
    std::vector<std::string> args = argv;
    std::vector<char*> cargs = CStrings(args);
    std::vector<char*> cenv = CStrings(env);

    int pipeFds[2] = {-1, -1};
    // O_CLOEXEC closes both pipe ends in the child, while the copy made on its stdin stays open.
    // The child thus holds no write end and sees end of input once the caller closes *input.
    if (input && pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (input) {
        posix_spawn_file_actions_adddup2(&actions, pipeFds[0], STDIN_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, m_log.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (errors.empty()) {
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
    }
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, cargs[0], &actions, nullptr, cargs.data(), cenv.data());
    posix_spawn_file_actions_destroy(&actions);
    if (input) {
        // The read end is the child's alone. The write end goes to the caller, who has to close
        // it; if the start failed, it is closed here before the exception.
        close(pipeFds[0]);
        if (rc == 0) {
            *input = pipeFds[1];
        } else {
            close(pipeFds[1]);
        }
    }
    if (rc != 0) throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
    return pid;
}

void GnomeSession::WaitForName(const std::string& name, milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    QDBusConnection bus = Bus();
    // A failed call gives a reply whose value is false, so it counts as not there yet and is tried
    // again.
    while (!bus.interface()->isServiceRegistered(QString::fromStdString(name)).value()) {
        if (Clock::now() > deadline) throw std::runtime_error(name + " did not appear on the bus");
        std::this_thread::sleep_for(milliseconds(20));
    }
}

bool GnomeSession::MutterAlive() const {
    // waitpid gives 0 while mutter runs. The first call after its end reaps it and later ones get
    // -1, so the answer stays false.
    return m_mutter > 0 && waitpid(m_mutter, nullptr, WNOHANG) == 0;
}

void GnomeSession::KillMutter() {
    if (m_mutter <= 0) return;
    kill(m_mutter, SIGKILL);
    waitpid(m_mutter, nullptr, 0);
    // Taken off the list so that Stop does not signal a pid that may belong to another process by
    // then.
    std::erase(m_started, m_mutter);
    m_mutter = -1;
}

// The id the portal knows kemro by: its desktop entry's where Qt registered it with the
// portal's host registry (Qt 6.8 and later, with the entry installed), else '' (an
// unsandboxed program that did not register).
constexpr const char* kAppId = "io.github.kemro.Kemro";

std::string GnomeSession::GrantScreenCast() {
    const std::string token = "0badc0de-0000-4000-8000-000000000001";
    // Microseconds since 1970, used both as the time of creation and of last use.
    const auto now = std::chrono::duration_cast<std::chrono::microseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    // The GNOME backend's record: its name, version 1, and (created, last used, the
    // monitors) with the virtual monitor as the one shared.
    const std::string data = "<('GNOME', uint32 1, <(int64 " + std::to_string(now) + ", int64 " +
                             std::to_string(now) + ", [(uint32 0, uint32 1, <'" + kMonitorId +
                             "'>)])>)>";
    // Stores the record under the token, for an empty app id and for kAppId, since either may be
    // what the portal sees. The token is fixed, so a second call replaces the first record.
    const pid_t pid =
        Spawn({"gdbus", "call", "--session", "-d", "org.freedesktop.impl.portal.PermissionStore",
               "-o", "/org/freedesktop/impl/portal/PermissionStore", "-m",
               "org.freedesktop.impl.portal.PermissionStore.Set", "screencast", "true", token,
               "{'': ['yes'], '" + std::string(kAppId) + "': ['yes']}", data});
    const std::optional<ChildEnd> end = WaitForChild(pid, kStartTimeout);
    if (!end || end->status != 0) {
        throw std::runtime_error("cannot seed the permission store\n" + LogTail());
    }
    return token;
}

bool GnomeSession::ScreenCastStored(const std::string& token) {
    const pid_t pid =
        Spawn({"gdbus", "call", "--session", "-d", "org.freedesktop.impl.portal.PermissionStore",
               "-o", "/org/freedesktop/impl/portal/PermissionStore", "-m",
               "org.freedesktop.impl.portal.PermissionStore.Lookup", "screencast", token});
    const std::optional<ChildEnd> end = WaitForChild(pid, kStartTimeout);
    // Lookup fails for an unknown token and gdbus then exits with an error. A timeout also reads
    // as not stored.
    return end && end->status == 0;
}

std::string GnomeSession::LogTail() const {
    std::ifstream in(m_log);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::string tail;
    // With 100 lines this starts at index 60 and keeps the last 40.
    for (std::size_t i = lines.size() > 40 ? lines.size() - 40 : 0; i < lines.size(); ++i) {
        tail += lines[i] + "\n";
    }
    return tail;
}

void GnomeSession::Stop() {
    QDBusConnection::disconnectFromBus(QString::fromStdString("kemro-test:" + m_base));
    // Latest first, so that the parts are signalled before the bus and PipeWire they use.
    std::vector<pid_t> started(m_started.rbegin(), m_started.rend());
    EndAll(started, true);
    m_started.clear();
    m_mutter = -1;
    // What the bus activated is no child of ours.
    EndAll(ProcessesOf(m_runtime), false);
    // The document portal mounts a FUSE file system in the runtime folder.
    const std::string doc = m_runtime + "/doc";
    std::ifstream mounts("/proc/self/mountinfo");
    for (std::string line; std::getline(mounts, line);) {
        // The mount point is a field between spaces in mountinfo, so the spaces keep ".../doc"
        // from matching ".../doc2". MNT_DETACH takes the mount away even while something still
        // uses it; the folder could not be removed under a mount.
        if (line.find(" " + doc + " ") != std::string::npos) umount2(doc.c_str(), MNT_DETACH);
    }
    // FTW_MOUNT keeps the walk on the folder's own file system, so it never deletes inside
    // something mounted there.
    if (!m_base.empty()) nftw(m_base.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS | FTW_MOUNT);
}

}  // namespace kemro::test
