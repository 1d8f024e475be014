// The scan for processors of one kind: compiled for the build's target.
#include "viewer/line_scan.hpp"

#include "viewer/line_scan_kernel.hpp"

namespace viewer {

StretchScan ScanStretch(const char* bytes, std::size_t size) {
    return line_scan::Scan<line_scan::kBaselineLanes>(bytes, size);
}

}  // namespace viewer
