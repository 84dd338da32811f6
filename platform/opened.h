// What opening a desktop gives, for every backend and for the chooser: the desktop, or
// why it could not be opened in one line. A backend's line is its own; the chooser's
// starts with the program's "kemro: ", ready for standard error.
#pragma once

#include <concepts>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/desktop.h"

namespace kemro {

enum class DesktopKind { kX11, kWlroots, kPortal };

enum class OpenFailure {
    kNone,
    kNoDisplay,  // no display or compositor answers there
    kNoCapture,  // it answers, but offers no way for kemro to copy the screen
    kNoOutput,   // it has no screen to copy
    kFailed,     // anything else: refused, a broken reply, a session that would not start
};

template <typename D>
struct Opened {
    std::unique_ptr<D> desktop;  // null when it could not be opened
    OpenFailure failure = OpenFailure::kNone;
    std::string error;  // why, in one line, when null
    // The backend it is (or would have been): the chooser's answer, which the window's
    // Qt platform follows. A backend's own Open() leaves it to the chooser.
    std::optional<DesktopKind> kind;

    static Opened Of(std::unique_ptr<D> opened) {
        return {std::move(opened), OpenFailure::kNone, {}, std::nullopt};
    }
    static Opened Failed(OpenFailure failure, std::string why) {
        return {nullptr, failure, std::move(why), std::nullopt};
    }

    // A backend's result as the seam's, with the chooser's word on which backend it is.
    template <typename Base>
    requires std::derived_from<D, Base> Opened<Base> As(DesktopKind chosen) && {
        return {std::move(desktop), failure, std::move(error), chosen};
    }
};

}  // namespace kemro
