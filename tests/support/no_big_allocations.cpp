// Loaded into the program under test with LD_PRELOAD: every allocation of
// 64 KiB or more fails, as it would with no memory left, while the small
// ones that starting needs still succeed.
#include <cerrno>
#include <cstddef>

extern "C" {

void* __libc_malloc(std::size_t size);  // NOLINT(bugprone-reserved-identifier): glibc's own

void* malloc(std::size_t size) {
    constexpr std::size_t kBig = std::size_t{64} * 1024;
    if (size >= kBig) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_malloc(size);
}
}
