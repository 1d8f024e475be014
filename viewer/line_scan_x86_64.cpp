// The scan on x86-64: compiled twice, for the baseline processor and for
// one with 256-bit vectors (AVX2), which looks at twice the bytes per
// instruction; which one runs is asked of the processor once.
#include "viewer/line_scan.hpp"
#include "viewer/line_scan_kernel.hpp"

namespace viewer {
namespace {

constexpr std::size_t kWideLanes = 32;

[[gnu::target("avx2")]] StretchScan ScanWide(const char* bytes, std::size_t size) {
    return line_scan::Scan<kWideLanes>(bytes, size);
}

StretchScan ScanBaseline(const char* bytes, std::size_t size) {
    return line_scan::Scan<line_scan::kBaselineLanes>(bytes, size);
}

}  // namespace

StretchScan ScanStretch(const char* bytes, std::size_t size) {
    static const bool wide = __builtin_cpu_supports("avx2") != 0;
    return wide ? ScanWide(bytes, size) : ScanBaseline(bytes, size);
}

}  // namespace viewer
