// The page's in-memory file system has no holes to step over, and its
// memory's page (64 KiB in wasm) is too coarse for the reader's buffer,
// which is aligned to a common page size instead.
#include <cstddef>
#include <cstdint>

#include "viewer/file_calls.hpp"

namespace viewer::file_calls {
namespace {

constexpr std::size_t kReadAlignment = 4096;

}  // namespace

DataStretch FindData(Handle /*file*/, std::int64_t /*offset*/) {
    return DataStretch{false, 0, 0, 0};
}

std::size_t PageSize() {
    return kReadAlignment;
}

}  // namespace viewer::file_calls
