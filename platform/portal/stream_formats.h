// The SPA video formats the portal's stream offers, in the order it prefers them, and
// what each is read as. The 8-bit layouts come first, BGRx (what mutter sends) at their
// head as the default; the 10-bit ones follow, read at 8 bits, for a compositor that
// offers nothing else. Only this file's .cpp knows SPA's ids, so that PipeWire's headers
// stay in the backend's sources.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/portal/portal_frame.h"

namespace kemro {

struct SpaFormat {
    std::uint32_t spa = 0;  // spa_video_format
    StreamFormat format = StreamFormat::kBGRx;
    const char* name = "";  // PipeWire's
};

std::span<const SpaFormat> OfferedFormats();

// nullopt for a format kemro cannot read.
std::optional<StreamFormat> StreamFormatOf(std::uint32_t spa);

// PipeWire's name, or the number and "(unreadable)".
std::string SpaFormatName(std::uint32_t spa);

}  // namespace kemro
