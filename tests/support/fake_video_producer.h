// A PipeWire of the tests' own, and a video source in it that stands in for a compositor's
// screen-sharing stream, so that the program's stream can be fed buffers no compositor
// here sends: other pixel formats, padded rows, offsets, crops, corrupted or pixel-less
// buffers, and numbers that do not fit the buffer. Independent of the program's portal code.
//
// The daemon runs alone: no session manager and no D-Bus. The source therefore links
// itself to each video consumer that appears (as a session manager would link a consumer
// to the node it names), and drives the graph itself, as a compositor's stream does.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kemro::test {

// `pipewire` in a runtime folder of its own under /tmp, ended by its process id.
class PipeWireDaemon {
public:
    // Whether the daemon is installed; if not, says what is missing.
    static bool Available(std::string* missing = nullptr);

    // Starts it and waits for its socket; throws std::runtime_error if it does not come up.
    PipeWireDaemon();
    ~PipeWireDaemon();
    PipeWireDaemon(const PipeWireDaemon&) = delete;
    PipeWireDaemon& operator=(const PipeWireDaemon&) = delete;

    // A new connection to the daemon, as the portal's OpenPipeWireRemote hands one out: the
    // caller owns the descriptor. -1 on failure.
    int Connect() const;
    // The last lines of the daemon's output, for a failure message.
    std::string LogTail() const;

private:
    std::string m_base;
    std::string m_socket;
    std::string m_log;
    pid_t m_pid = -1;
};

enum class BufferMemory { kMemFd, kMemPtr };

struct FakeVideoSettings {
    // As PipeWire names a format: the bytes of a pixel in memory ("BGRx" is B, G, R, pad).
    std::string format = "BGRx";
    int width = 400;
    int height = 300;
    int stride = 0;            // bytes from row to row in the buffers; 0: no padding
    std::size_t slack = 4096;  // bytes each buffer holds beyond the last row
    BufferMemory memory = BufferMemory::kMemFd;
};

// One buffer as the source fills and sends it.
struct FakeBuffer {
    struct Rect {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
    };
    struct Point {
        int x = 0;
        int y = 0;
    };

    std::vector<std::uint8_t> bytes;    // written from the chunk's offset, as far as they fit
    std::uint32_t offset = 0;           // the chunk's numbers
    std::optional<std::uint32_t> size;  // bytes.size() if not set
    std::int32_t stride = 0;
    bool chunkCorrupted = false;   // SPA_CHUNK_FLAG_CORRUPTED
    bool headerCorrupted = false;  // SPA_META_HEADER_FLAG_CORRUPTED
    std::optional<Rect> crop;      // SPA_META_VideoCrop; an empty region if not set
    std::optional<Point> cursor;   // SPA_META_Cursor's position; no pointer (id 0) if not set
};

class FakeVideoProducer {
public:
    // Whether `format` is a name the source knows.
    static bool KnowsFormat(const std::string& format);

    // Connects to the daemon and offers exactly the one format, size and memory of
    // `settings`, with header, crop and cursor metadata. Throws std::runtime_error.
    FakeVideoProducer(const PipeWireDaemon& daemon, FakeVideoSettings settings);
    ~FakeVideoProducer();
    FakeVideoProducer(const FakeVideoProducer&) = delete;
    FakeVideoProducer& operator=(const FakeVideoProducer&) = delete;

    // The node a consumer connects to.
    std::uint32_t NodeId() const;

    // Waits until the newest link to a consumer is active and the stream is streaming with
    // buffers, so that what is sent then reaches the consumer; whether it came to that
    // within the timeout.
    bool WaitUntilStreaming(std::chrono::milliseconds timeout);
    // Each buffer's size in bytes (its maxsize), once buffers are there.
    std::size_t BufferSize() const;
    // The kind of memory the negotiated buffers have, once they are there.
    std::optional<BufferMemory> Memory() const;

    // Fills a buffer the consumer has given back and sends it; false if none came free
    // within the timeout. Bytes that would lie beyond the buffer's end are left out.
    bool Send(const FakeBuffer& buffer,
              std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));

    // Starts a cycle of the graph without a new buffer. A buffer sent in the moment the
    // consumer joins the graph can stay in the source's port until the next cycle (which
    // then delivers it, not the buffer it was started for).
    void Kick();

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

}  // namespace kemro::test
