/*
 * Manages shared memory segments that this process maps and the X server attaches over one XCB
 * connection. A version query and a socket check tell a caller whether memfd segments can be used.
 * Attach() maps the memory first, then waits for the server's verdict, and fills in the segment
 * only once both sides hold it, so a failure at any step gives an empty one. A non-null m_data
 * marks ownership: moves hand it over, and Release() undoes the server's side, then this one.
 */
#include "platform/x11/shm_segment.h"

#include "platform/x11/xcb_owners.h"

#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <unistd.h>

#include <utility>

namespace kemro {

std::optional<xcb_shm_query_version_cookie_t> SendShmVersionQuery(xcb_connection_t* c) {
    // The reply belongs to XCB's per-connection cache, so it must not be freed, unlike the version
    // reply below.
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_shm_id);
    if (!ext || !ext->present) return std::nullopt;
    return xcb_shm_query_version(c);
}

std::optional<ShmVersion> ShmVersionAnswer(xcb_connection_t* c,
                                           std::optional<xcb_shm_query_version_cookie_t> query) {
    if (!query) return std::nullopt;
    XcbPtr<xcb_shm_query_version_reply_t> v(xcb_shm_query_version_reply(c, *query, nullptr));
    if (!v) return std::nullopt;
    // 1.1 gives false, 1.2 gives true, and 2.0 passes by its major number alone.
    return ShmVersion{v->major_version > 1 || (v->major_version == 1 && v->minor_version >= 2)};
}

bool CanPassDescriptors(xcb_connection_t* c) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    return getsockname(xcb_get_file_descriptor(c), reinterpret_cast<sockaddr*>(&address),
                       &length) == 0 &&
           address.ss_family == AF_UNIX;
}

// m_kind can stay behind in other: with m_data null, Release() returns before reading it.
ShmSegment::ShmSegment(ShmSegment&& other) noexcept
    : m_c(std::exchange(other.m_c, nullptr)),
      m_data(std::exchange(other.m_data, nullptr)),
      m_bytes(std::exchange(other.m_bytes, 0)),
      m_id(std::exchange(other.m_id, 0)),
      m_kind(other.m_kind) {}

ShmSegment& ShmSegment::operator=(ShmSegment&& other) noexcept {
    if (this != &other) {
        // Drops the segment held so far, which would leak once the fields are overwritten.
        Release();
        m_c = std::exchange(other.m_c, nullptr);
        m_data = std::exchange(other.m_data, nullptr);
        m_bytes = std::exchange(other.m_bytes, 0);
        m_id = std::exchange(other.m_id, 0);
        m_kind = other.m_kind;
    }
    return *this;
}

ShmSegment ShmSegment::Attach(xcb_connection_t* c, std::size_t bytes, ShmKind kind,
                              ShmAccess access) {
    ShmSegment s;
    if (bytes == 0 || xcb_connection_has_error(c)) return s;
    const xcb_shm_seg_t id = xcb_generate_id(c);
    if (id == static_cast<xcb_shm_seg_t>(-1)) return s;
    const bool writes = access == ShmAccess::kReadWrite;
    void* p = nullptr;
    bool attached = false;
    if (kind == ShmKind::kMemfd) {
        const int fd = memfd_create("kemro-shm", MFD_CLOEXEC);
        if (fd < 0) return s;
        void* m = MAP_FAILED;
        // A new memfd has length zero, and touching pages past its end would raise SIGBUS.
        if (ftruncate(fd, static_cast<off_t>(bytes)) == 0) {
            m = mmap(nullptr, bytes, writes ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, fd,
                     0);
        }
        if (m == MAP_FAILED) {
            // XCB has not been given the descriptor yet, so it is still ours to close.
            close(fd);
            return s;
        }
        p = m;
        // The connection takes the descriptor and closes it once sent; the mapping keeps
        // the memory alive on this side.
        XcbPtr<xcb_generic_error_t> e(
            xcb_request_check(c, xcb_shm_attach_fd_checked(c, id, fd, 0)));
        // xcb_request_check() also returns null when the connection breaks, so a missing error
        // alone does not prove the attach.
        attached = !e && !xcb_connection_has_error(c);
        if (!attached) munmap(m, bytes);
    } else {
        const int shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (shmid < 0) return s;
        void* m = shmat(shmid, nullptr, writes ? 0 : SHM_RDONLY);
        if (m != reinterpret_cast<void*>(static_cast<std::intptr_t>(-1))) {
            // A remote server refuses the attach with BadAccess.
            XcbPtr<xcb_generic_error_t> e(xcb_request_check(
                c, xcb_shm_attach_checked(c, id, static_cast<std::uint32_t>(shmid), 0)));
            attached = !e && !xcb_connection_has_error(c);
            if (attached) {
                p = m;
            } else {
                shmdt(m);
            }
        }
        // Both sides hold it now (or neither does): it goes when the last of them lets go.
        shmctl(shmid, IPC_RMID, nullptr);
    }
    if (!attached) return s;
    s.m_c = c;
    s.m_data = static_cast<std::uint8_t*>(p);
    s.m_bytes = bytes;
    s.m_id = id;
    s.m_kind = kind;
    return s;
}

void ShmSegment::Release() {
    if (!m_data) return;
    // m_c is null after ForgetServerSide(); the mapping below must still be undone.
    if (m_c && !xcb_connection_has_error(m_c)) {
        xcb_shm_detach(m_c, m_id);
        // Without the flush the detach could sit in XCB's output buffer.
        xcb_flush(m_c);
    }
    if (m_kind == ShmKind::kSysV) {
        shmdt(m_data);
    } else {
        munmap(m_data, m_bytes);
    }
    // Cleared fields make a second Release(), such as the destructor's, do nothing.
    m_c = nullptr;
    m_data = nullptr;
    m_bytes = 0;
    m_id = 0;
}

}  // namespace kemro
