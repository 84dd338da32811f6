// MIT-SHM on one XCB connection, for the X11 desktop and the presenter alike: the version
// query, and a segment mapped here and attached by the server.
//
//  - A segment is a memfd passed over the connection (MIT-SHM 1.2, and only over a local
//    socket: over TCP the attempt would break the connection), or a SysV segment of mode
//    0600 marked for removal as soon as both sides hold it, so no crash can leave it
//    behind.
//  - The server may always write it (a ShmGetImage into it); this side maps it for reading
//    only, or for writing too.
//  - It detaches from the server when it goes, so it must go before its connection, or be
//    told that the server's side went with it (ForgetServerSide()).
#pragma once

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace kemro {

// What the server's MIT-SHM offers.
struct ShmVersion {
    bool fds = false;  // 1.2: segments passed as file descriptors
};

// The version query, sent and answered apart so that it can travel with other queries:
// nothing is sent where the server has no MIT-SHM, and the answer is then none.
std::optional<xcb_shm_query_version_cookie_t> SendShmVersionQuery(xcb_connection_t* c);
std::optional<ShmVersion> ShmVersionAnswer(xcb_connection_t* c,
                                           std::optional<xcb_shm_query_version_cookie_t> query);
inline std::optional<ShmVersion> QueryShmVersion(xcb_connection_t* c) {
    return ShmVersionAnswer(c, SendShmVersionQuery(c));
}

// Whether a descriptor can travel over the connection (a local socket).
bool CanPassDescriptors(xcb_connection_t* c);

enum class ShmKind { kMemfd, kSysV };
enum class ShmAccess { kRead, kReadWrite };  // this side's mapping

class ShmSegment {
public:
    ShmSegment() = default;
    ~ShmSegment() { Release(); }
    ShmSegment(ShmSegment&& other) noexcept;
    ShmSegment& operator=(ShmSegment&& other) noexcept;
    ShmSegment(const ShmSegment&) = delete;
    ShmSegment& operator=(const ShmSegment&) = delete;

    // A segment of `bytes` bytes of the kind asked for, attached on c; an empty one when
    // that fails (the connection may have broken meanwhile: check it).
    static ShmSegment Attach(xcb_connection_t* c, std::size_t bytes, ShmKind kind,
                             ShmAccess access);

    explicit operator bool() const { return m_data != nullptr; }
    std::uint8_t* Data() const { return m_data; }
    std::size_t Bytes() const { return m_bytes; }
    xcb_shm_seg_t Id() const { return m_id; }
    ShmKind Kind() const { return m_kind; }

    // The connection closed (or is about to): only this side's mapping is left to undo.
    void ForgetServerSide() { m_c = nullptr; }
    // Detaches (where the connection still holds it) and unmaps; empty afterwards.
    void Release();

private:
    xcb_connection_t* m_c = nullptr;
    std::uint8_t* m_data = nullptr;
    std::size_t m_bytes = 0;
    xcb_shm_seg_t m_id = 0;
    ShmKind m_kind = ShmKind::kMemfd;
};

}  // namespace kemro
