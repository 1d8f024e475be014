// How the POSIX file calls step over a sparse file's holes: the system
// says where data lies (SEEK_DATA, SEEK_HOLE).
#include <unistd.h>

#include <cerrno>

#include "viewer/file_calls.hpp"
#include "viewer/shared.hpp"

namespace viewer::file_calls {

// SEEK_DATA and SEEK_HOLE, then back to where the data starts: three calls
// for each stretch of data.
DataStretch FindData(Handle file, std::int64_t offset) {
    int fd = static_cast<int>(file);
    off_t data = lseek(fd, static_cast<off_t>(offset), SEEK_DATA);
    if (data >= 0) {
        off_t end = lseek(fd, data, SEEK_HOLE);
        if (end < 0 || lseek(fd, data, SEEK_SET) != data) {
            return DataStretch{true, data, end, ErrorNumberOf(errno)};
        }
        return DataStretch{true, data, end, 0};
    }
    if (errno == ENXIO) {  // nothing but a hole up to the end
        data = lseek(fd, 0, SEEK_END);
        if (data < 0) {
            return DataStretch{true, 0, 0, ErrorNumberOf(errno)};
        }
        return DataStretch{true, data, data, 0};
    }
    return DataStretch{false, 0, 0, 0};
}

std::size_t PageSize() {
    long page = sysconf(_SC_PAGESIZE);
    return page > 0 ? static_cast<std::size_t>(page) : 0;
}

}  // namespace viewer::file_calls
