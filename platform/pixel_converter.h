// Turns rows of an X server's Z-pixmap pixels into capture words 0xFFRRGGBB, for any
// TrueColor visual: the channels' masks, 2, 3 or 4 bytes a pixel, either byte order.
// Channels narrower than 8 bits have their bits repeated into the low ones (5-bit 31 is
// 255), wider ones keep their top 8 bits (10-bit 1023 is 255): full intensity is 255.
//
// Pure arithmetic on bytes, apart from X so that it can be tested on layouts a test
// server cannot make (the other byte order, 24 bits a pixel).
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace kemro {

inline constexpr std::uint32_t kOpaque = 0xFF000000u;

// One channel of a visual: where its bits start and how many there are.
struct Channel {
    int shift = 0;
    int bits = 0;
};

constexpr Channel ChannelOf(std::uint32_t mask) {
    if (mask == 0) return {};
    const int shift = std::countr_zero(mask);
    return {shift, 32 - std::countl_zero(mask) - shift};
}

// A channel value of `bits` bits as 8 bits with full intensity at 255: the top 8 bits of
// a wider value (10-bit 1023 -> 255), or a narrower value with its bits repeated into the
// low ones (5-bit 31 -> 255, 16 -> 132). Every output bit is a copy of one input bit, so
// the result for an OR of disjoint bits is the OR of their results; the per-byte tables
// below rely on that.
constexpr std::uint32_t ScaleTo8(std::uint32_t v, int bits) {
    if (bits <= 0) return 0;
    if (bits >= 8) return (v >> (bits - 8)) & 0xFFu;
    std::uint32_t out = 0;
    for (int pos = 8 - bits; pos > -bits; pos -= bits) out |= pos >= 0 ? v << pos : v >> -pos;
    return out & 0xFFu;
}
static_assert(ScaleTo8(31, 5) == 255 && ScaleTo8(16, 5) == 132 && ScaleTo8(1, 6) == 4);
static_assert(ScaleTo8(1023, 10) == 255 && ScaleTo8(0x200, 10) == 128 && ScaleTo8(1, 1) == 255);

// Turns rows of the server's Z-pixmap pixels into capture words 0xFFRRGGBB. The common
// layouts in the server's byte order (8-8-8 and 10-10-10 in 32 bits, 5-6-5 and other
// narrow channels in 16) go through shifts the compiler vectorises; anything else (the
// other byte order, 24 bits a pixel) through one lookup table per pixel byte.
class PixelConverter {
public:
    PixelConverter() = default;
    PixelConverter(int bytesPerPixel, bool lsbFirst, std::uint32_t redMask, std::uint32_t greenMask,
                   std::uint32_t blueMask)
        : m_bytes(bytesPerPixel) {
        const std::array<Channel, 3> channels = {ChannelOf(redMask), ChannelOf(greenMask),
                                                 ChannelOf(blueMask)};
        const bool hostOrder = lsbFirst == (std::endian::native == std::endian::little);
        const bool wide =
            std::all_of(channels.begin(), channels.end(), [](Channel ch) { return ch.bits >= 8; });
        const bool narrow = std::all_of(channels.begin(), channels.end(),
                                        [](Channel ch) { return ch.bits >= 4 && ch.bits <= 8; });
        if (m_bytes == 4 && hostOrder && redMask == 0xFF0000u && greenMask == 0xFF00u &&
            blueMask == 0xFFu) {
            m_kind = Kind::kCopy32;
        } else if (m_bytes == 4 && hostOrder && wide) {
            m_kind = Kind::kShift32;
            for (int i = 0; i < 3; ++i) m_shifts[i] = channels[i].shift + channels[i].bits - 8;
        } else if (m_bytes == 2 && hostOrder && redMask == 0xF800u && greenMask == 0x07E0u &&
                   blueMask == 0x001Fu) {
            m_kind = Kind::kRgb565;
        } else if (m_bytes == 2 && hostOrder && narrow) {
            // Each channel is moved to the top of its byte and repeated once below itself,
            // which fills 8 bits for 4 to 8 bits a channel.
            m_kind = Kind::kShift16;
            for (int i = 0; i < 3; ++i) {
                m_shifts[i] = channels[i].shift;
                m_bits[i] = channels[i].bits;
                m_masks[i] = (1u << channels[i].bits) - 1;
            }
        } else {
            m_kind = Kind::kTable;
        }
        // Byte k of a pixel as it lies in memory, through every value it can take.
        for (int k = 0; k < m_bytes; ++k) {
            const int place = lsbFirst ? 8 * k : 8 * (m_bytes - 1 - k);
            for (std::uint32_t b = 0; b < 256; ++b) {
                const std::uint32_t part = b << place;
                std::uint32_t word = k == 0 ? kOpaque : 0;
                for (int i = 0; i < 3; ++i) {
                    const std::uint32_t mask = i == 0 ? redMask : i == 1 ? greenMask : blueMask;
                    const std::uint32_t v = (part & mask) >> channels[i].shift;
                    word |= ScaleTo8(v, channels[i].bits) << (16 - 8 * i);
                }
                m_tables[k][b] = word;
            }
        }
    }

    int BytesPerPixel() const { return m_bytes; }
    // Whether the server's words are the capture's as they are, but for the top byte
    // (8-8-8 in 32 bits, in this machine's byte order).
    bool WordsAsTheyAre() const { return m_kind == Kind::kCopy32; }

    void Row(const std::uint8_t* src, int count, std::uint32_t* dst) const {
        switch (m_kind) {
            case Kind::kCopy32:
                for (int x = 0; x < count; ++x) dst[x] = Load32(src + 4 * x) | kOpaque;
                return;
            case Kind::kShift32: {
                const int rs = m_shifts[0], gs = m_shifts[1], bs = m_shifts[2];
                for (int x = 0; x < count; ++x) {
                    const std::uint32_t p = Load32(src + 4 * x);
                    dst[x] = kOpaque | ((p >> rs) & 0xFFu) << 16 | ((p >> gs) & 0xFFu) << 8 |
                             ((p >> bs) & 0xFFu);
                }
                return;
            }
            case Kind::kRgb565:
                // Constant shifts in 16-bit arithmetic until the last step: the vectoriser
                // then works on eight pixels at a time, twice as fast as the general case.
                for (int x = 0; x < count; ++x) {
                    const std::uint16_t p = Load16(src + 2 * x);
                    const auto r = static_cast<std::uint16_t>(((p >> 8) & 0xF8u) | (p >> 13));
                    const auto g =
                        static_cast<std::uint16_t>(((p >> 3) & 0xFCu) | ((p >> 9) & 0x3u));
                    const auto b =
                        static_cast<std::uint16_t>(((p << 3) & 0xF8u) | ((p >> 2) & 0x7u));
                    const auto low = static_cast<std::uint16_t>(b | g << 8);
                    const auto high = static_cast<std::uint16_t>(r | 0xFF00u);
                    dst[x] = static_cast<std::uint32_t>(high) << 16 | low;
                }
                return;
            case Kind::kShift16: {
                // Locals, not members: dst could alias a member, which would stop the loop
                // from being vectorised.
                const int rs = m_shifts[0], gs = m_shifts[1], bs = m_shifts[2];
                const int rn = m_bits[0], gn = m_bits[1], bn = m_bits[2];
                const std::uint32_t rm = m_masks[0], gm = m_masks[1], bm = m_masks[2];
                for (int x = 0; x < count; ++x) {
                    const std::uint32_t p = Load16(src + 2 * x);
                    dst[x] = kOpaque | Repeat(p, rs, rn, rm) << 16 | Repeat(p, gs, gn, gm) << 8 |
                             Repeat(p, bs, bn, bm);
                }
                return;
            }
            case Kind::kTable:
                break;
        }
        const auto& t = m_tables;
        switch (m_bytes) {
            case 2:
                for (int x = 0; x < count; ++x, src += 2) dst[x] = t[0][src[0]] | t[1][src[1]];
                return;
            case 3:
                for (int x = 0; x < count; ++x, src += 3)
                    dst[x] = t[0][src[0]] | t[1][src[1]] | t[2][src[2]];
                return;
            default:
                for (int x = 0; x < count; ++x, src += 4)
                    dst[x] = t[0][src[0]] | t[1][src[1]] | t[2][src[2]] | t[3][src[3]];
                return;
        }
    }

private:
    enum class Kind { kCopy32, kShift32, kRgb565, kShift16, kTable };

    static std::uint32_t Load32(const std::uint8_t* p) {
        std::uint32_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    static std::uint16_t Load16(const std::uint8_t* p) {
        std::uint16_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    static std::uint32_t Repeat(std::uint32_t p, int shift, int bits, std::uint32_t mask) {
        const std::uint32_t top = ((p >> shift) & mask) << (8 - bits);
        return top | top >> bits;
    }

    Kind m_kind = Kind::kTable;
    int m_bytes = 4;
    std::array<int, 3> m_shifts{};
    std::array<int, 3> m_bits{};
    std::array<std::uint32_t, 3> m_masks{};
    std::array<std::array<std::uint32_t, 256>, 4> m_tables{};
};

// Where a pixel format's channels lie in the little-endian word of its `bytes` bytes, as
// the Wayland compositors' and the screen-sharing stream's formats name them.
struct ChannelLayout {
    int bytes = 4;
    std::uint32_t red = 0, green = 0, blue = 0;
};

inline PixelConverter LittleEndianConverter(const ChannelLayout& layout) {
    return PixelConverter(layout.bytes, true, layout.red, layout.green, layout.blue);
}

}  // namespace kemro
