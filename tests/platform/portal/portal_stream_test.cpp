// The screen-sharing stream against a video source of the test's own, in a PipeWire of the
// test's own: every pixel format the stream reads, in either kind of shared memory; the
// checks of each buffer's numbers (chunk size, stride, offset, flags) before any pixel is
// read; the crop; and buffers that carry only the pointer. A compositor here sends only
// BGRx in whole, well-formed frames, so these are the only tests of the rest.
#include "platform/portal/portal_stream.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/sampler.h"
#include "tests/support/fake_video_producer.h"
#include "tests/support/skip.h"
#include "tests/support/test_picture.h"

namespace kemro {
namespace {

using test::BufferMemory;
using test::FakeBuffer;
using test::FakeVideoProducer;
using test::FakeVideoSettings;
using test::PipeWireDaemon;
using test::TestPicture;

using Picture = std::uint32_t (*)(int x, int y);  // 0x00RRGGBB at frame pixel (x, y)

constexpr std::chrono::milliseconds kTimeout{10'000};
constexpr std::uint32_t kBlack = 0xFF000000u;
constexpr std::uint8_t kPad = 0x5A;     // the x or A byte, which must not reach the capture
constexpr std::uint8_t kRowEnd = 0xEE;  // the bytes between a row's end and the next row

PipeWireDaemon* g_daemon = nullptr;

// A second picture, for buffers that must not be read: any of it in the capture shows.
std::uint32_t OtherPicture(int x, int y) {
    return ~TestPicture(x, y) & 0xFFFFFFu;
}

template <typename F>
bool WaitUntil(F done) {
    const auto deadline = std::chrono::steady_clock::now() + kTimeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A pixel's bytes in `format`: 3 for RGB and BGR, 4 for the rest.
int PixelBytes(const std::string& format) {
    return format == "RGB" || format == "BGR" ? 3 : 4;
}

// The frame's bytes as a producer lays them out, rows `stride` apart. PipeWire names the
// 8-bit formats by their bytes in memory ("BGRx": B, G, R, pad), the 10-bit ones by the
// fields of a little-endian word from its top bit ("xRGB_210LE": 2 bits of pad, then 10
// each of R, G and B; "RGBx_102LE": R, G and B, then the pad). A channel's 8 bits v are
// sent as the 10 bits that read back as v: v followed by its own top 2 bits.
std::vector<std::uint8_t> Encode(const std::string& format, int width, int height, int stride,
                                 Picture picture) {
    const int bpp = PixelBytes(format);
    const std::size_t packed = format.find('_');
    const std::string channels = format.substr(0, packed);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(stride) * height, kRowEnd);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint32_t rgb = picture(x, y);
            const auto channel = [&](char name) -> std::uint32_t {
                switch (name) {
                    case 'R':
                        return (rgb >> 16) & 0xFFu;
                    case 'G':
                        return (rgb >> 8) & 0xFFu;
                    case 'B':
                        return rgb & 0xFFu;
                    default:
                        return kPad;
                }
            };
            std::uint8_t* p = bytes.data() + static_cast<std::size_t>(y) * stride + x * bpp;
            if (packed == std::string::npos) {
                for (int i = 0; i < bpp; ++i) {
                    p[i] =
                        static_cast<std::uint8_t>(channel(channels[static_cast<std::size_t>(i)]));
                }
                continue;
            }
            std::uint32_t word = 0;
            int top = 32;
            for (const char name : channels) {
                const bool pad = name != 'R' && name != 'G' && name != 'B';
                const int bits = pad ? 2 : 10;
                const std::uint32_t v = channel(name);
                const std::uint32_t value = pad ? 0x2u : (v << 2 | v >> 6);
                top -= bits;
                word |= value << top;
            }
            if (top != 0) ADD_FAILURE() << "not a packed layout: " << format;
            for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(word >> (8 * i));
        }
    }
    return bytes;
}

// Where the capture's pixels come from: the frame as the stream sees it is the picture's
// `width` × `height` rectangle at (x, y) (the crop, or the whole frame).
struct View {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

std::vector<std::uint32_t> Expected(const View& view, int left, int top, Picture picture) {
    std::vector<std::uint32_t> words(std::size_t{kCaptureWidth} * kCaptureHeight, kBlack);
    for (int y = 0; y < kCaptureHeight; ++y) {
        for (int x = 0; x < kCaptureWidth; ++x) {
            const int fx = left + x;
            const int fy = top + y;
            if (fx < 0 || fy < 0 || fx >= view.width || fy >= view.height) continue;
            words[static_cast<std::size_t>(y) * kCaptureWidth + x] =
                kBlack | picture(view.x + fx, view.y + fy);
        }
    }
    return words;
}

// Empty if the captures agree; else the first pixel that differs and how many do.
std::string Difference(const std::vector<std::uint32_t>& actual,
                       const std::vector<std::uint32_t>& expected) {
    std::size_t count = 0;
    std::size_t first = 0;
    for (std::size_t i = actual.size(); i-- > 0;) {
        if (actual[i] != expected[i]) {
            ++count;
            first = i;
        }
    }
    if (count == 0) return {};
    std::ostringstream out;
    out << count << " words differ, the first at (" << first % kCaptureWidth << ", "
        << first / kCaptureWidth << "): 0x" << std::hex << actual[first] << " instead of 0x"
        << expected[first];
    return out.str();
}

template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& row) {
    return row.param.name;
}

std::string Name(FrameRead r) {
    switch (r) {
        case FrameRead::kNoFrame:
            return "kNoFrame";
        case FrameRead::kUnchanged:
            return "kUnchanged";
        case FrameRead::kNew:
            return "kNew";
        case FrameRead::kLost:
            return "kLost";
    }
    return "?";
}

// The video source and the program's stream connected to it.
class Feed {
public:
    explicit Feed(const FakeVideoSettings& settings) : m_producer(*g_daemon, settings) {
        m_settings = settings;
        std::string error;
        m_stream = PortalStream::Open(g_daemon->Connect(), m_producer.NodeId(), 60,
                                      PortalStream::Cursor::kMetadata, &error);
        if (!m_stream) throw std::runtime_error("the stream did not open: " + error);
        if (!m_producer.WaitUntilStreaming(kTimeout) ||
            !WaitUntil([&] { return m_stream->Size().has_value(); })) {
            throw std::runtime_error("the stream did not start: " + m_stream->LostReason() + "\n" +
                                     g_daemon->LogTail());
        }
    }

    PortalStream& Stream() { return *m_stream; }
    FakeVideoProducer& Producer() { return m_producer; }

    // The frame's bytes of `picture`, rows at the settings' stride.
    FakeBuffer Frame(Picture picture) const {
        const int bpp = PixelBytes(m_settings.format);
        const int stride = m_settings.stride > 0 ? m_settings.stride : m_settings.width * bpp;
        FakeBuffer b;
        b.bytes = Encode(m_settings.format, m_settings.width, m_settings.height, stride, picture);
        b.stride = stride;
        return b;
    }

    // Sends the buffer and waits until the stream has taken it, as a frame or without pixels.
    void Deliver(const FakeBuffer& buffer) {
        const auto taken = [&] {
            const StreamFigures f = m_stream->Figures();
            return f.frames + f.pointerOnly;
        };
        const std::uint64_t before = taken();
        ASSERT_TRUE(m_producer.Send(buffer)) << "no buffer came back from the stream";
        // A buffer that missed its cycle is delivered by the next one.
        const auto deadline = std::chrono::steady_clock::now() + kTimeout;
        while (taken() == before && std::chrono::steady_clock::now() < deadline) {
            const auto kick = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
            while (taken() == before && std::chrono::steady_clock::now() < kick) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            if (taken() == before) m_producer.Kick();
        }
        ASSERT_EQ(taken(), before + 1)
            << "the stream took no buffer; lost: " << m_stream->LostReason();
    }

    FrameRead Read(int left, int top) {
        m_out.assign(std::size_t{kCaptureWidth} * kCaptureHeight, 0x12345678u);
        return m_stream->Read(left, top, m_out.data(), kCaptureWidth);
    }
    const std::vector<std::uint32_t>& Out() const { return m_out; }

private:
    FakeVideoSettings m_settings;
    FakeVideoProducer m_producer;
    std::unique_ptr<PortalStream> m_stream;
    std::vector<std::uint32_t> m_out;
};

constexpr int kWidth = 400;  // the frames' size, so that a capture reaches past two edges
constexpr int kHeight = 300;

// ---------------------------------------------------------------------------------------
// Every format the stream offers, in MemFd buffers and some in MemPtr ones, with padded
// rows: the capture words are exact, and black beyond the frame's right and bottom edges.

struct FormatCase {
    const char* name;
    const char* format;
    BufferMemory memory;
};

void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << c.name;
}

class StreamFormats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(StreamFormats, EveryFormatGivesTheExactCaptureWords) {
    const FormatCase& row = GetParam();
    FakeVideoSettings settings;
    settings.format = row.format;
    settings.width = kWidth;
    settings.height = kHeight;
    settings.stride = kWidth * PixelBytes(settings.format) + 12;
    settings.memory = row.memory;
    Feed feed(settings);
    ASSERT_EQ(feed.Producer().Memory(), row.memory);
    const std::optional<StreamSize> size = feed.Stream().Size();
    ASSERT_TRUE(size);
    EXPECT_EQ(size->width, kWidth);
    EXPECT_EQ(size->height, kHeight);

    ASSERT_NO_FATAL_FAILURE(feed.Deliver(feed.Frame(TestPicture)));
    ASSERT_EQ(Name(feed.Read(200, 100)), Name(FrameRead::kNew));
    EXPECT_EQ(Difference(feed.Out(), Expected({0, 0, kWidth, kHeight}, 200, 100, TestPicture)), "");
}

const FormatCase kFormatCases[] = {
    {"BGRx", "BGRx", BufferMemory::kMemFd},
    {"BGRA", "BGRA", BufferMemory::kMemFd},
    {"RGBx", "RGBx", BufferMemory::kMemFd},
    {"RGBA", "RGBA", BufferMemory::kMemFd},
    {"xRGB", "xRGB", BufferMemory::kMemFd},
    {"ARGB", "ARGB", BufferMemory::kMemFd},
    {"xBGR", "xBGR", BufferMemory::kMemFd},
    {"ABGR", "ABGR", BufferMemory::kMemFd},
    {"RGB", "RGB", BufferMemory::kMemFd},
    {"BGR", "BGR", BufferMemory::kMemFd},
    {"xRGB_210LE", "xRGB_210LE", BufferMemory::kMemFd},
    {"ARGB_210LE", "ARGB_210LE", BufferMemory::kMemFd},
    {"xBGR_210LE", "xBGR_210LE", BufferMemory::kMemFd},
    {"ABGR_210LE", "ABGR_210LE", BufferMemory::kMemFd},
    {"RGBx_102LE", "RGBx_102LE", BufferMemory::kMemFd},
    {"RGBA_102LE", "RGBA_102LE", BufferMemory::kMemFd},
    {"BGRx_102LE", "BGRx_102LE", BufferMemory::kMemFd},
    {"BGRA_102LE", "BGRA_102LE", BufferMemory::kMemFd},
    {"BGRxInMemPtr", "BGRx", BufferMemory::kMemPtr},
    {"RGBInMemPtr", "RGB", BufferMemory::kMemPtr},
    {"xBGRInMemPtr", "xBGR", BufferMemory::kMemPtr},
    {"RGBx_102LEInMemPtr", "RGBx_102LE", BufferMemory::kMemPtr},
};
INSTANTIATE_TEST_SUITE_P(Formats, StreamFormats, ::testing::ValuesIn(kFormatCases),
                         CaseName<FormatCase>);

// ---------------------------------------------------------------------------------------
// A buffer's numbers, BGRx 400 × 300: what fits the buffer is read (through the crop, if
// one is set and lies on the frame); what does not is taken as a buffer without pixels and
// leaves the picture as it was.

struct Geometry {
    int stride = 0;    // of the frame's rows in the buffer
    int rowBytes = 0;  // a row's pixels
    std::size_t bufferSize = 0;
};

struct NumbersCase {
    const char* name;
    int settingsStride;  // 0: packed rows
    void (*change)(FakeBuffer& b, const Geometry& g);
    std::optional<View> view;  // nullopt: the buffer must not be read
};

void PrintTo(const NumbersCase& c, std::ostream* os) {
    *os << c.name;
}

class StreamBufferNumbers : public ::testing::TestWithParam<NumbersCase> {};

constexpr View kWholeFrame{0, 0, kWidth, kHeight};
constexpr int kLeft = 150;  // the capture's rectangle, over the right and bottom edges
constexpr int kTop = 100;

TEST_P(StreamBufferNumbers, ReadWhatFitsAndRefuseWhatDoesNot) {
    const NumbersCase& row = GetParam();
    FakeVideoSettings settings;
    settings.width = kWidth;
    settings.height = kHeight;
    settings.stride = row.settingsStride;
    Feed feed(settings);
    const Geometry g{row.settingsStride > 0 ? row.settingsStride : kWidth * 4, kWidth * 4,
                     feed.Producer().BufferSize()};
    ASSERT_GT(g.bufferSize, std::size_t{0});

    if (row.view) {
        FakeBuffer b = feed.Frame(TestPicture);
        row.change(b, g);
        ASSERT_NO_FATAL_FAILURE(feed.Deliver(b));
        ASSERT_EQ(Name(feed.Read(kLeft, kTop)), Name(FrameRead::kNew));
        EXPECT_EQ(Difference(feed.Out(), Expected(*row.view, kLeft, kTop, TestPicture)), "");
        EXPECT_EQ(feed.Stream().Figures().frames, 1u);
        return;
    }

    // Refused as the first buffer: still no picture.
    FakeBuffer bad = feed.Frame(OtherPicture);
    row.change(bad, g);
    ASSERT_NO_FATAL_FAILURE(feed.Deliver(bad));
    EXPECT_EQ(Name(feed.Read(kLeft, kTop)), Name(FrameRead::kNoFrame));
    EXPECT_EQ(feed.Stream().Figures().frames, 0u);
    EXPECT_EQ(feed.Stream().Figures().pointerOnly, 1u);

    // A good frame then reads as ever.
    ASSERT_NO_FATAL_FAILURE(feed.Deliver(feed.Frame(TestPicture)));
    ASSERT_EQ(Name(feed.Read(kLeft, kTop)), Name(FrameRead::kNew));
    EXPECT_EQ(Difference(feed.Out(), Expected(kWholeFrame, kLeft, kTop, TestPicture)), "");

    // Refused after it: the picture stays, and a moved rectangle is copied from the good frame.
    ASSERT_NO_FATAL_FAILURE(feed.Deliver(bad));
    EXPECT_EQ(Name(feed.Read(kLeft, kTop)), Name(FrameRead::kUnchanged));
    ASSERT_EQ(Name(feed.Read(kLeft + 1, kTop + 1)), Name(FrameRead::kNew));
    EXPECT_EQ(Difference(feed.Out(), Expected(kWholeFrame, kLeft + 1, kTop + 1, TestPicture)), "");
}

const NumbersCase kNumbersCases[] = {
    // Read.
    {"PackedRows", 0, [](FakeBuffer&, const Geometry&) {}, kWholeFrame},
    {"StrideZeroMeansPackedRows", 0, [](FakeBuffer& b, const Geometry&) { b.stride = 0; },
     kWholeFrame},
    {"PaddedRows", kWidth * 4 + 64, [](FakeBuffer&, const Geometry&) {}, kWholeFrame},
    {"PixelsAtAnOffset", 0, [](FakeBuffer& b, const Geometry&) { b.offset = 2048; }, kWholeFrame},
    {"ChunkEndsAtTheLastPixel", kWidth * 4 + 64,
     [](FakeBuffer& b, const Geometry& g) {
         b.size = static_cast<std::uint32_t>(g.stride * (kHeight - 1) + g.rowBytes);
     },
     kWholeFrame},
    {"ChunkTheSizeOfTheBuffer", 0,
     [](FakeBuffer& b, const Geometry& g) { b.size = static_cast<std::uint32_t>(g.bufferSize); },
     kWholeFrame},
    {"CropInside", 0,
     [](FakeBuffer& b, const Geometry&) {
         b.crop = {{10, 20, 300, 200}};
     },
     View{10, 20, 300, 200}},
    {"CropToTheFrameEdges", 0,
     [](FakeBuffer& b, const Geometry&) {
         b.crop = {{100, 100, 300, 200}};
     },
     View{100, 100, 300, 200}},
    {"CropOfTheWholeFrame", 0,
     [](FakeBuffer& b, const Geometry&) {
         b.crop = {{0, 0, kWidth, kHeight}};
     },
     kWholeFrame},
    {"CropWithPaddedRows", kWidth * 4 + 64,
     [](FakeBuffer& b, const Geometry&) {
         b.crop = {{10, 20, 300, 200}};
     },
     View{10, 20, 300, 200}},
    {"EmptyCropMeansTheWholeFrame", 0,
     [](FakeBuffer& b, const Geometry&) {
         b.crop = {{5, 5, 0, 0}};
     },
     kWholeFrame},
    {"CropOffTheFrameIsIgnored", 0,
     [](FakeBuffer& b, const Geometry&) {
         b.crop = {{300, 200, 200, 200}};
     },
     kWholeFrame},
    {"CropLeftOfTheFrameIsIgnored", 0,
     [](FakeBuffer& b, const Geometry&) {
         b.crop = {{-1, 0, 100, 100}};
     },
     kWholeFrame},
    // Refused.
    {"ChunkSizeZero", 0, [](FakeBuffer& b, const Geometry&) { b.size = 0; }, std::nullopt},
    {"ChunkShortOfTheLastPixel", 0,
     [](FakeBuffer& b, const Geometry& g) {
         b.size = static_cast<std::uint32_t>(g.stride * (kHeight - 1) + g.rowBytes - 1);
     },
     std::nullopt},
    {"ChunkOfHalfTheRows", 0,
     [](FakeBuffer& b, const Geometry& g) {
         b.size = static_cast<std::uint32_t>(g.stride * kHeight / 2);
     },
     std::nullopt},
    {"StrideShorterThanARow", 0,
     [](FakeBuffer& b, const Geometry& g) { b.stride = g.rowBytes - 4; }, std::nullopt},
    {"RowsRunPastTheBuffer", 0, [](FakeBuffer& b, const Geometry& g) { b.stride = 2 * g.rowBytes; },
     std::nullopt},
    {"OffsetPushesTheFramePastTheBuffer", 0,
     [](FakeBuffer& b, const Geometry& g) {
         b.offset = static_cast<std::uint32_t>(g.bufferSize - b.bytes.size() + 4);
     },
     std::nullopt},
    {"OffsetBeyondTheBuffer", 0,
     [](FakeBuffer& b, const Geometry& g) {
         b.offset = static_cast<std::uint32_t>(g.bufferSize + 64);
     },
     std::nullopt},
    {"ChunkCorrupted", 0, [](FakeBuffer& b, const Geometry&) { b.chunkCorrupted = true; },
     std::nullopt},
    {"HeaderCorrupted", 0, [](FakeBuffer& b, const Geometry&) { b.headerCorrupted = true; },
     std::nullopt},
};
INSTANTIATE_TEST_SUITE_P(Buffers, StreamBufferNumbers, ::testing::ValuesIn(kNumbersCases),
                         CaseName<NumbersCase>);

// ---------------------------------------------------------------------------------------
// The pointer in the cursor metadata: a buffer without pixels (chunk size 0, or flagged
// corrupted) carries it without touching the picture; one with pixels carries both.

struct PointerCase {
    const char* name;
    void (*make)(FakeBuffer& b);               // applied to a frame of OtherPicture
    std::optional<FakeBuffer::Point> pointer;  // what Pointer() then says
    bool newSample;                            // whether that is a new sample
    bool pixels;                               // whether the buffer's picture is read
};

void PrintTo(const PointerCase& c, std::ostream* os) {
    *os << c.name;
}

class StreamPointer : public ::testing::TestWithParam<PointerCase> {};

constexpr FakeBuffer::Point kFirstPointer{10, 20};

TEST_P(StreamPointer, PointerOnlyBuffersMoveThePointerAndKeepThePicture) {
    const PointerCase& row = GetParam();
    FakeVideoSettings settings;
    settings.width = kWidth;
    settings.height = kHeight;
    Feed feed(settings);
    ASSERT_TRUE(feed.Stream().HasCursorMetadata());
    EXPECT_FALSE(feed.Stream().Pointer());

    FakeBuffer first = feed.Frame(TestPicture);
    first.cursor = kFirstPointer;
    ASSERT_NO_FATAL_FAILURE(feed.Deliver(first));
    ASSERT_EQ(Name(feed.Read(kLeft, kTop)), Name(FrameRead::kNew));
    const std::optional<CursorSample> before = feed.Stream().Pointer();
    ASSERT_TRUE(before);
    EXPECT_EQ(before->x, kFirstPointer.x);
    EXPECT_EQ(before->y, kFirstPointer.y);

    FakeBuffer b = feed.Frame(OtherPicture);
    row.make(b);
    ASSERT_NO_FATAL_FAILURE(feed.Deliver(b));
    const std::optional<CursorSample> after = feed.Stream().Pointer();
    ASSERT_TRUE(after);
    const FakeBuffer::Point want = row.pointer.value_or(kFirstPointer);
    EXPECT_EQ(after->x, want.x);
    EXPECT_EQ(after->y, want.y);
    EXPECT_EQ(after->serial, row.newSample ? before->serial + 1 : before->serial);

    const StreamFigures figures = feed.Stream().Figures();
    EXPECT_EQ(figures.frames, row.pixels ? 2u : 1u);
    EXPECT_EQ(figures.pointerOnly, row.pixels ? 0u : 1u);
    if (row.pixels) {
        ASSERT_EQ(Name(feed.Read(kLeft, kTop)), Name(FrameRead::kNew));
        EXPECT_EQ(Difference(feed.Out(), Expected(kWholeFrame, kLeft, kTop, OtherPicture)), "");
    } else {
        EXPECT_EQ(Name(feed.Read(kLeft, kTop)), Name(FrameRead::kUnchanged));
    }
}

const PointerCase kPointerCases[] = {
    {"SizeZero",
     [](FakeBuffer& b) {
         b.size = 0;
         b.cursor = {{123, 45}};
     },
     FakeBuffer::Point{123, 45}, true, false},
    {"ChunkCorrupted",
     [](FakeBuffer& b) {
         b.chunkCorrupted = true;
         b.cursor = {{399, 299}};
     },
     FakeBuffer::Point{399, 299}, true, false},
    {"HeaderCorrupted",
     [](FakeBuffer& b) {
         b.headerCorrupted = true;
         b.cursor = {{0, 0}};
     },
     FakeBuffer::Point{0, 0}, true, false},
    {"PointerOffTheFrame",
     [](FakeBuffer& b) {
         b.size = 0;
         b.cursor = {{-5, 1000}};
     },
     FakeBuffer::Point{-5, 1000}, true, false},
    {"WithPixels",
     [](FakeBuffer& b) {
         b.cursor = {{64, 32}};
     },
     FakeBuffer::Point{64, 32}, true, true},
    {"NoPointerKeepsTheLastOne", [](FakeBuffer& b) { b.size = 0; }, std::nullopt, false, false},
    {"PixelsWithoutPointerKeepTheLastOne", [](FakeBuffer&) {}, std::nullopt, false, true},
};
INSTANTIATE_TEST_SUITE_P(Pointer, StreamPointer, ::testing::ValuesIn(kPointerCases),
                         CaseName<PointerCase>);

// ---------------------------------------------------------------------------------------
// A new frame-rate cap connects the stream to the node again, and its buffers go; the
// newest frame's pixels stay, so that a rectangle moved meanwhile is still copied from them
// (here through a crop of padded rows, which the kept copy must lay out anew).

TEST(StreamRenegotiation, TheNewestFrameOutlivesItsBuffer) {
    FakeVideoSettings settings;
    settings.width = kWidth;
    settings.height = kHeight;
    settings.stride = kWidth * 4 + 64;
    Feed feed(settings);
    const View crop{10, 20, 300, 200};
    FakeBuffer first = feed.Frame(TestPicture);
    first.crop = {{crop.x, crop.y, crop.width, crop.height}};
    ASSERT_NO_FATAL_FAILURE(feed.Deliver(first));
    ASSERT_EQ(Name(feed.Read(kLeft, kTop)), Name(FrameRead::kNew));

    feed.Stream().SetMaxFramerate(10);
    ASSERT_TRUE(WaitUntil([&] { return feed.Stream().Figures().maxFramerateNum == 10; }));
    ASSERT_TRUE(feed.Producer().WaitUntilStreaming(kTimeout));
    ASSERT_EQ(Name(feed.Read(-20, -10)), Name(FrameRead::kNew));
    EXPECT_EQ(Difference(feed.Out(), Expected(crop, -20, -10, TestPicture)), "");
    EXPECT_EQ(feed.Stream().LostReason(), "");

    // And the stream goes on with the new buffers.
    ASSERT_NO_FATAL_FAILURE(feed.Deliver(feed.Frame(OtherPicture)));
    ASSERT_EQ(Name(feed.Read(-20, -10)), Name(FrameRead::kNew));
    EXPECT_EQ(Difference(feed.Out(), Expected(kWholeFrame, -20, -10, OtherPicture)), "");
}

}  // namespace
}  // namespace kemro

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    std::string missing;
    if (!kemro::test::PipeWireDaemon::Available(&missing)) {
        std::fprintf(stderr, "%s is not installed: skipping the PipeWire stream tests\n",
                     missing.c_str());
        return kemro::test::SkipStatus();
    }
    try {
        kemro::test::PipeWireDaemon daemon;
        kemro::g_daemon = &daemon;
        const int result = RUN_ALL_TESTS();
        kemro::g_daemon = nullptr;
        return result;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
