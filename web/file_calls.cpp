// The document reader's file calls in the page: the document lies in the
// page's in-memory file system, put there before the run (web/page.js),
// and is read through the C library's POSIX calls onto it; errno's table
// of error numbers as on a POSIX system. The in-memory files have no
// holes to step over.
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
constexpr std::array<ErrorMapping, 13> kErrorNumbers = {{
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
    {EIO, 154},
}};
constexpr int kGeneralFailure = 162;
// What a path that is not a regular file gives: access denied.
constexpr int kNotAFile = 5;
// The page size of wasm's memory is 64 KiB, too coarse for the reader's
// alignment; the reader's buffer is aligned to this instead.
constexpr std::size_t kReadAlignment = 4096;

int Descriptor(file_calls::Handle file) {
    return static_cast<int>(file);
}

}  // namespace

int ErrorNumberOf(int system_error) {
    const auto* found =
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

Opened OpenForReading(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return Opened{kNoFile, ErrorNumberOf(errno), false};
    }
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        return Opened{kNoFile, kNotAFile, false};
    }
    return Opened{fd, 0, false};
}

int Close(Handle file) {
    return close(Descriptor(file)) != 0 ? ErrorNumberOf(errno) : 0;
}

ReadResult Read(Handle file, char* into, std::size_t size) {
    ssize_t n = read(Descriptor(file), into, size);
    if (n < 0) {
        return ReadResult{0, ErrorNumberOf(errno)};
    }
    return ReadResult{static_cast<std::size_t>(n), 0};
}

DataStretch FindData(Handle /*file*/, std::int64_t /*offset*/) {
    return DataStretch{false, 0, 0, 0};
}

std::size_t PageSize() {
    return kReadAlignment;
}

}  // namespace file_calls
}  // namespace viewer
