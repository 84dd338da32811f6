#include "platform/portal/portal_token.h"

#include "platform/unique_fd.h"

#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace kemro {
namespace {

constexpr const char* kFileName = "restore-token";

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string HomeFolder() {
    std::string home = Env("HOME");
    if (!home.empty()) return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return {};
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
    if (state.empty() || state.front() != '/') state = HomeFolder() + "/.local/state";
    return TokenStore(state + "/kemro");
}

std::string TokenStore::FilePath() const {
    return m_folder + "/" + kFileName;
}

std::optional<std::string> TokenStore::Read() const {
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
    if (!MakeFolders(m_folder, error)) return false;
    if (chmod(m_folder.c_str(), 0700) != 0) {
        *error = Reason(m_folder, "cannot make the folder private", errno);
        return false;
    }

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
