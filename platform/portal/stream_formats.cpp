/*
 * Keeps one constant table that pairs SPA's video format ids with the layouts they are read as and
 * with their names. The offered list and both lookups use the same rows, so whatever is offered
 * can also be mapped back. Nothing here changes at run time, so calls need no order.
 */
#include "platform/portal/stream_formats.h"

#include <spa/param/video/raw.h>

#include <array>

namespace kemro {
namespace {

// A row too few still compiles: the array is padded with a default entry, whose id 0 would then be
// read as kBGRx.
constexpr std::array<SpaFormat, kStreamFormats> kFormats = {{
    {SPA_VIDEO_FORMAT_BGRx, StreamFormat::kBGRx, "BGRx"},
    {SPA_VIDEO_FORMAT_BGRA, StreamFormat::kBGRA, "BGRA"},
    {SPA_VIDEO_FORMAT_RGBx, StreamFormat::kRGBx, "RGBx"},
    {SPA_VIDEO_FORMAT_RGBA, StreamFormat::kRGBA, "RGBA"},
    {SPA_VIDEO_FORMAT_xRGB, StreamFormat::kxRGB, "xRGB"},
    {SPA_VIDEO_FORMAT_ARGB, StreamFormat::kARGB, "ARGB"},
    {SPA_VIDEO_FORMAT_xBGR, StreamFormat::kxBGR, "xBGR"},
    {SPA_VIDEO_FORMAT_ABGR, StreamFormat::kABGR, "ABGR"},
    {SPA_VIDEO_FORMAT_RGB, StreamFormat::kRGB, "RGB"},
    {SPA_VIDEO_FORMAT_BGR, StreamFormat::kBGR, "BGR"},
    {SPA_VIDEO_FORMAT_xRGB_210LE, StreamFormat::kxRGB210LE, "xRGB_210LE"},
    {SPA_VIDEO_FORMAT_ARGB_210LE, StreamFormat::kARGB210LE, "ARGB_210LE"},
    {SPA_VIDEO_FORMAT_xBGR_210LE, StreamFormat::kxBGR210LE, "xBGR_210LE"},
    {SPA_VIDEO_FORMAT_ABGR_210LE, StreamFormat::kABGR210LE, "ABGR_210LE"},
    {SPA_VIDEO_FORMAT_RGBx_102LE, StreamFormat::kRGBx102LE, "RGBx_102LE"},
    {SPA_VIDEO_FORMAT_RGBA_102LE, StreamFormat::kRGBA102LE, "RGBA_102LE"},
    {SPA_VIDEO_FORMAT_BGRx_102LE, StreamFormat::kBGRx102LE, "BGRx_102LE"},
    {SPA_VIDEO_FORMAT_BGRA_102LE, StreamFormat::kBGRA102LE, "BGRA_102LE"},
}};

}  // namespace

std::span<const SpaFormat> OfferedFormats() {
    // The span points at static storage, so it stays valid for the whole run.
    return kFormats;
}

std::optional<StreamFormat> StreamFormatOf(std::uint32_t spa) {
    for (const SpaFormat& f : kFormats) {
        if (f.spa == spa) return f.format;
    }
    return std::nullopt;
}

std::string SpaFormatName(std::uint32_t spa) {
    for (const SpaFormat& f : kFormats) {
        if (f.spa == spa) return f.name;
    }
    return "format " + std::to_string(spa) + " (unreadable)";
}

}  // namespace kemro
