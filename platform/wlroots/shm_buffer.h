// A wl_shm buffer of the program's own for the compositor to copy the screen into: a
// memfd, its mapping, and the compositor's view of it. Only the wlroots backend uses it;
// its header names Wayland's types, so it stays inside platform/wlroots/.
#pragma once

#include <cstddef>
#include <cstdint>

struct wl_buffer;
struct wl_shm;
struct wl_shm_pool;

namespace kemro {

class ShmBuffer {
public:
    ShmBuffer() = default;
    ShmBuffer(const ShmBuffer&) = delete;
    ShmBuffer& operator=(const ShmBuffer&) = delete;
    ~ShmBuffer() { Release(); }

    // Makes a buffer of that format and size in place of the one held, if any. On failure
    // it holds none, and errno says why.
    bool Allocate(wl_shm* shm, std::uint32_t format, int width, int height, int stride);
    void Release();

    // Whether it holds a buffer of exactly that format and size.
    bool Fits(std::uint32_t f, int w, int h, int s) const {
        return m_buffer && m_format == f && m_width == w && m_height == h && m_stride == s;
    }

    wl_buffer* Buffer() const { return m_buffer; }
    const std::uint8_t* Pixels() const { return static_cast<const std::uint8_t*>(m_map); }
    std::size_t Size() const { return m_size; }
    std::uint32_t Format() const { return m_format; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int Stride() const { return m_stride; }

private:
    int m_fd = -1;
    void* m_map = nullptr;
    std::size_t m_size = 0;
    wl_shm_pool* m_pool = nullptr;
    wl_buffer* m_buffer = nullptr;
    std::uint32_t m_format = 0;
    int m_width = 0, m_height = 0, m_stride = 0;
};

}  // namespace kemro
