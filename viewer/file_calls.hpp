// The document reader's calls into the file system, one implementation per
// platform, chosen by the build: posix/file_calls.cpp,
// windows/file_calls.cpp and web/file_calls.cpp. Each failure gives the
// error number the run ends with, the DOS code of what went wrong
// (shared.hpp's ErrorNumberOf, from the platform's own table).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace viewer::file_calls {

// An open file as the platform names it: a descriptor, or a handle's bits.
using Handle = std::intptr_t;
inline constexpr Handle kNoFile = -1;

// The path of the named file in the directory ("." for the current one).
std::string PathIn(const std::string& directory, const std::string& name);

// True when a regular file stands at the path; any failure means no.
bool IsRegularFile(const std::string& path);

struct Opened {
    Handle file = kNoFile;
    int error = 0;        // 0, or the error number; anything but a regular file is 5
    bool sparse = false;  // it has holes, which FindData can step over
};
// Opens the file for reading from its first byte, never waiting on what
// stands at the path.
Opened OpenForReading(const std::string& path);

// 0, or the error number.
int Close(Handle file);

struct ReadResult {
    std::size_t count = 0;  // 0 at the end of the file
    int error = 0;
};
ReadResult Read(Handle file, char* into, std::size_t size);

// The stretch of data at or after `offset` in a sparse file, the file left
// at its start; `start` is the file's size when only a hole follows.
struct DataStretch {
    bool found = true;  // false where holes cannot be found: read on, every byte
    std::int64_t start = 0;
    std::int64_t end = 0;
    int error = 0;
};
DataStretch FindData(Handle file, std::int64_t offset);

// The size of the machine's memory pages.
std::size_t PageSize();

}  // namespace viewer::file_calls
