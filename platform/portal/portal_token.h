// The screen-sharing portal's restore token: the one file the program writes.
//
// The portal asks the user once whether kemro may read the screen; with the token it
// handed out after that answer, later starts ask nothing. The token is kept in
// $XDG_STATE_HOME/kemro/restore-token ($HOME/.local/state/kemro/ when XDG_STATE_HOME is
// unset or not absolute, and nowhere when HOME is not absolute either), the folder mode
// 0700 and the file mode 0600.
//
//  - The file's content is untrusted: it is read only if it is a regular file of the
//    user's, at most kMaxTokenFile bytes, and it is used only if what it holds (less one
//    trailing newline) passes IsPlausibleToken(). Anything else reads as no token.
//  - A write goes to a temporary file in the same folder that is then renamed over the
//    old one, so a reader (or a process killed half-way) sees the old token or the new
//    one, never a part of either. A temporary file of ours that a killed write left
//    behind is removed by a later write once it is a minute old.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kemro {

inline constexpr std::size_t kMaxTokenLength = 128;
inline constexpr std::size_t kMaxTokenFile = 256;

// Letters, digits, '-' and '_', 1 to kMaxTokenLength of them: what a UUID-like token has.
bool IsPlausibleToken(std::string_view token);

class TokenStore {
public:
    // The store in `folder` (which need not exist yet).
    explicit TokenStore(std::string folder);
    // The store in the user's state folder, from the environment.
    static TokenStore ForUser();

    const std::string& Folder() const { return m_folder; }
    std::string FilePath() const;

    // The token kept there, or nullopt if there is none that can be trusted.
    std::optional<std::string> Read() const;
    // Keeps `token`; on failure says why in one line (the file's path and the reason).
    // A token that is not plausible is not written.
    bool Write(std::string_view token, std::string* error) const;

private:
    std::string m_folder;
};

}  // namespace kemro
