// An LD_PRELOAD shim that counts a process's heap allocations, for bench/profile_tick.py:
//   KEMRO_ALLOC_COUNTS=/tmp/counts LD_PRELOAD=build/default/bench/liballoc_count.so kemro
// keeps, in the file named (one page, shared with the reader), the calls of malloc,
// calloc, realloc and the aligned allocators together, and the bytes they asked for, as
// two native 64-bit words: another process reads the totals whenever it likes. operator
// new comes through malloc. The allocations themselves are glibc's.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
}

namespace {

struct Totals {
    std::uint64_t calls;
    std::uint64_t bytes;
};

Totals g_early{};  // until the shared page is there
Totals* g_totals = &g_early;

void Count(std::size_t bytes) {
    __atomic_fetch_add(&g_totals->calls, 1, __ATOMIC_RELAXED);
    __atomic_fetch_add(&g_totals->bytes, bytes, __ATOMIC_RELAXED);
}

__attribute__((constructor)) void OpenTotals() {
    const char* path = std::getenv("KEMRO_ALLOC_COUNTS");
    if (!path) return;
    const int fd = open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    void* page = MAP_FAILED;
    if (ftruncate(fd, 4096) == 0) {
        page = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    }
    close(fd);
    if (page == MAP_FAILED) return;
    auto* shared = static_cast<Totals*>(page);
    shared->calls = g_early.calls;
    shared->bytes = g_early.bytes;
    __atomic_store_n(&g_totals, shared, __ATOMIC_RELEASE);
}

}  // namespace

extern "C" {

void* malloc(std::size_t size) {
    Count(size);
    return __libc_malloc(size);
}

void* calloc(std::size_t n, std::size_t size) {
    Count(n * size);
    return __libc_calloc(n, size);
}

void* realloc(void* p, std::size_t size) {
    Count(size);
    return __libc_realloc(p, size);
}

void* memalign(std::size_t alignment, std::size_t size) {
    Count(size);
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) {
    Count(size);
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
    Count(size);
    void* p = __libc_memalign(alignment, size);
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}

}  // extern "C"
