/*
 * Builds a shared buffer in steps, from file to mapping to pool to buffer, and tears it down in
 * reverse; a failed file or mapping step releases what came before.
 */
#include "platform/wlroots/shm_buffer.h"

#include <wayland-client.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

namespace kemro {

// Handles are tested, then reset, so a second call does nothing. Format and dimensions stay
// behind, but Fits looks at m_buffer first.
void ShmBuffer::Release() {
    if (m_buffer) wl_buffer_destroy(m_buffer);
    if (m_pool) wl_shm_pool_destroy(m_pool);
    if (m_map) munmap(m_map, m_size);
    if (m_fd >= 0) close(m_fd);
    m_buffer = nullptr;
    m_pool = nullptr;
    m_map = nullptr;
    m_fd = -1;
    m_size = 0;
}

bool ShmBuffer::Allocate(wl_shm* shm, std::uint32_t format, int width, int height, int stride) {
    Release();
    const std::size_t size = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
    m_fd = memfd_create("kemro-screen-copy", MFD_CLOEXEC);
    if (m_fd < 0 || ftruncate(m_fd, static_cast<off_t>(size)) != 0) {
        // Saved because the calls in Release may overwrite it.
        const int error = errno;
        Release();
        errno = error;
        return false;
    }
    void* map = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, 0);
    if (map == MAP_FAILED) {
        const int error = errno;
        Release();
        errno = error;
        return false;
    }
    // Stored only after the check: MAP_FAILED is not null, so Release would try to unmap it.
    m_map = map;
    m_size = size;
    m_pool = wl_shm_create_pool(shm, m_fd, static_cast<std::int32_t>(size));
    m_buffer = wl_shm_pool_create_buffer(m_pool, 0, width, height, stride, format);
    m_format = format;
    m_width = width;
    m_height = height;
    m_stride = stride;
    return true;
}

}  // namespace kemro
