#include "platform/portal/portal_token.h"

#include "platform/env.h"
#include "platform/unique_fd.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace kemro {
namespace {

constexpr const char* kFileName = "restore-token";

// An absolute path, or empty: a relative HOME would put the file wherever the program
// was started.
std::string HomeFolder() {
    std::string home = Env("HOME");
    if (!home.empty() && home.front() == '/') return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/') {
        return pw->pw_dir;
    }
    return {};
}

// A write killed between its temporary file and the rename (SIGKILL, a power cut) leaves
// "restore-token.XXXXXX" behind, which nothing else would ever remove. Those of ours
// that are older than kStaleAfter go at the next write; a younger one may be another
// kemro's write under way.
constexpr std::chrono::seconds kStaleAfter{60};

void RemoveStaleTemporaries(const std::string& folder, std::chrono::system_clock::time_point now) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    const std::string prefix = std::string(kFileName) + ".";
    while (const dirent* entry = readdir(dir)) {
        const std::string_view name = entry->d_name;
        // mkostemp's six characters after the dot.
        if (name.size() != prefix.size() + 6 || name.substr(0, prefix.size()) != prefix) {
            continue;
        }
        struct stat st {};
        if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(st.st_mode) || st.st_uid != getuid()) {
            continue;
        }
        const auto modified = std::chrono::system_clock::from_time_t(st.st_mtim.tv_sec);
        if (now - modified > kStaleAfter) unlinkat(dirfd(dir), entry->d_name, 0);
    }
    closedir(dir);
}

std::string Reason(const std::string& path, const char* what, int error) {
    return path + ": " + what + ": " + std::strerror(error);
}

// Creates `folder` and its missing parents with mode 0700, as the XDG base directories
// ask for the folders they name; an existing folder keeps its mode.
bool MakeFolders(const std::string& folder, std::string* error) {
    std::string sofar;
    std::size_t start = 0;
    while (start < folder.size()) {
        std::size_t end = folder.find('/', start);
        if (end == std::string::npos) end = folder.size();
        sofar = folder.substr(0, end);
        start = end + 1;
        if (sofar.empty()) continue;
        if (mkdir(sofar.c_str(), 0700) != 0 && errno != EEXIST) {
            *error = Reason(sofar, "cannot create the folder", errno);
            return false;
        }
    }
    struct stat st {};
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        *error = folder + ": not a folder";
        return false;
    }
    return true;
}

}  // namespace

bool IsPlausibleToken(std::string_view token) {
    if (token.empty() || token.size() > kMaxTokenLength) return false;
    for (const char c : token) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!ok) return false;
    }
    return true;
}

TokenStore::TokenStore(std::string folder) : m_folder(std::move(folder)) {}

TokenStore TokenStore::ForUser() {
    std::string state = Env("XDG_STATE_HOME");
    // XDG base directories: a relative path is invalid and is to be ignored.
    if (state.empty() || state.front() != '/') {
        const std::string home = HomeFolder();
        // No folder at all: nothing is read, and a write says why.
        if (home.empty()) return TokenStore({});
        state = home + "/.local/state";
    }
    return TokenStore(state + "/kemro");
}

std::string TokenStore::FilePath() const {
    return m_folder + "/" + kFileName;
}

std::optional<std::string> TokenStore::Read() const {
    if (m_folder.empty()) return std::nullopt;
    const std::string path = FilePath();
    UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (fd.get() < 0) return std::nullopt;
    struct stat st {};
    if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != getuid()) {
        return std::nullopt;
    }
    char buf[kMaxTokenFile + 1];
    std::size_t used = 0;
    while (used < sizeof buf) {
        const ssize_t n = read(fd.get(), buf + used, sizeof buf - used);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        used += static_cast<std::size_t>(n);
    }
    if (used > kMaxTokenFile) return std::nullopt;
    std::string_view text(buf, used);
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    if (!IsPlausibleToken(text)) return std::nullopt;
    return std::string(text);
}

bool TokenStore::Write(std::string_view token, std::string* error) const {
    std::string ignored;
    if (!error) error = &ignored;
    if (!IsPlausibleToken(token)) {
        *error = "the portal's restore token is not one kemro keeps";
        return false;
    }
    if (m_folder.empty()) {
        *error = "no folder to keep it in: neither XDG_STATE_HOME nor HOME is an absolute path";
        return false;
    }
    if (!MakeFolders(m_folder, error)) return false;
    if (chmod(m_folder.c_str(), 0700) != 0) {
        *error = Reason(m_folder, "cannot make the folder private", errno);
        return false;
    }

    RemoveStaleTemporaries(m_folder, std::chrono::system_clock::now());
    const std::string path = FilePath();
    std::string temp = path + ".XXXXXX";
    UniqueFd fd(mkostemp(temp.data(), O_CLOEXEC));  // mode 0600
    if (fd.get() < 0) {
        *error = Reason(temp, "cannot create the file", errno);
        return false;
    }
    std::string text(token);
    text += '\n';
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd.get(), text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            *error = Reason(temp, "cannot write the file", n < 0 ? errno : EIO);
            unlink(temp.c_str());
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    if (fsync(fd.get()) != 0 || close(fd.release()) != 0) {
        *error = Reason(temp, "cannot write the file", errno);
        unlink(temp.c_str());
        return false;
    }
    if (rename(temp.c_str(), path.c_str()) != 0) {
        *error = Reason(path, "cannot replace the file", errno);
        unlink(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace kemro
