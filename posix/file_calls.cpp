// The document reader's file calls on a POSIX system, and errno's table of
// error numbers; the page's in-memory file system takes the same calls.
// How holes are found is each one's own (file_holes.cpp).
#include "viewer/file_calls.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "viewer/shared.hpp"

namespace viewer {
namespace {

// The system's error numbers for failed file operations: the DOS codes for
// what DOS knew, 150 plus a critical-error code for a failing device.
struct ErrorMapping {
    int system_error;
    int error_number;  // cppcheck-suppress unusedStructMember
};
constexpr std::array<ErrorMapping, 14> kErrorNumbers = {{
    {ENOENT, 2},
    {ENOTDIR, 3},
    {ENAMETOOLONG, 3},
    {ELOOP, 3},
    {EMFILE, 4},
    {ENFILE, 4},
    {EACCES, 5},
    {EPERM, 5},
    {EBADF, 6},
    {ENOMEM, 8},
    {ENXIO, 152},
    {ENODEV, 152},
    {ENOMEDIUM, 152},
    {EIO, 154},
}};
constexpr int kGeneralFailure = 162;
// What a path that is not a regular file gives: access denied.
constexpr int kNotAFile = 5;

int Descriptor(file_calls::Handle file) {
    return static_cast<int>(file);
}

}  // namespace

int ErrorNumberOf(int system_error) {
    auto found =
        std::find_if(kErrorNumbers.begin(), kErrorNumbers.end(),
                     [&](const ErrorMapping& m) { return m.system_error == system_error; });
    return found == kErrorNumbers.end() ? kGeneralFailure : found->error_number;
}

namespace file_calls {

std::string PathIn(const std::string& directory, const std::string& name) {
    return directory == "." ? name : directory + "/" + name;
}

bool IsRegularFile(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// Non-blocking, so that nothing put in the file's place can make the open
// wait.
Opened OpenForReading(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return Opened{kNoFile, ErrorNumberOf(errno), false};
    }
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        return Opened{kNoFile, kNotAFile, false};
    }
    // Fewer blocks than its size needs: some of it is holes.
    constexpr off_t kBlockBytes = 512;  // the unit of st_blocks
    return Opened{fd, 0, status.st_blocks * kBlockBytes < status.st_size};
}

// A close interrupted by a signal has still closed the descriptor.
int Close(Handle file) {
    if (close(Descriptor(file)) != 0 && errno != EINTR) {
        return ErrorNumberOf(errno);
    }
    return 0;
}

ReadResult Read(Handle file, char* into, std::size_t size) {
    ssize_t n;
    do {
        n = read(Descriptor(file), into, size);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        return ReadResult{0, ErrorNumberOf(errno)};
    }
    return ReadResult{static_cast<std::size_t>(n), 0};
}

}  // namespace file_calls
}  // namespace viewer
