// The loop behind ScanStretch, written once for every build: the files that
// define ScanStretch compile it for the processors they choose, with vectors
// of the width those have.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "viewer/document_format.hpp"
#include "viewer/line_scan.hpp"

namespace viewer::line_scan {

// The width of the vectors every processor the build targets has: 16 bytes
// (SSE2, NEON, VSX); where a wider one is chosen, its file says so.
constexpr std::size_t kBaselineLanes = 16;

// A vector of `kBytes` bytes in lanes of `Element`. It is a typedef: GCC
// takes a width that is a template's parameter there, but ignores it on a
// `using` alias.
template <typename Element, std::size_t kBytes>
struct VectorOf {
    typedef Element Type __attribute__((vector_size(kBytes)));  // NOLINT(modernize-use-using)
};
template <std::size_t kLanes>
using Lanes = typename VectorOf<std::uint8_t, kLanes>::Type;
// The same bytes as lanes of 64 bits.
template <std::size_t kLanes>
using Words = typename VectorOf<std::uint64_t, kLanes>::Type;

// The sum of the byte lanes, added in the vector: neighbours in pairs,
// then fours, then eights, each step in lanes twice as wide, so that no
// sum overflows; then the 64-bit lanes one by one.
template <std::size_t kLanes>
[[gnu::always_inline]] inline std::size_t SumOfLanes(const Lanes<kLanes>& lanes) {
    constexpr std::uint64_t kEvenBytes = 0x00FF00FF00FF00FFULL;
    constexpr std::uint64_t kEvenPairs = 0x0000FFFF0000FFFFULL;
    constexpr std::uint64_t kEvenFours = 0x00000000FFFFFFFFULL;
    auto words = reinterpret_cast<Words<kLanes>>(lanes);
    words = (words & kEvenBytes) + ((words >> 8) & kEvenBytes);
    words = (words & kEvenPairs) + ((words >> 16) & kEvenPairs);
    words = (words & kEvenFours) + (words >> 32);
    std::size_t sum = 0;
    for (std::size_t k = 0; k < kLanes / sizeof(std::uint64_t); ++k) {
        sum += static_cast<std::size_t>(words[k]);
    }
    return sum;
}

// Four vectors a step, written out, so that the loop's own work is spread
// over more bytes.
constexpr std::size_t kVectorsPerStep = 4;

// Vectors are never passed by value, so that builds for processors of
// different widths agree on how functions are called; these are always
// compiled into their callers. A lane of a comparison is all ones where it
// holds, so subtracting it counts one.
template <std::size_t kLanes>
[[gnu::always_inline]] inline void ScanVector(const char* bytes, Lanes<kLanes>& crs,
                                              Lanes<kLanes>& ctrl_z) {
    Lanes<kLanes> lanes;
    std::memcpy(&lanes, bytes, sizeof lanes);
    crs -= reinterpret_cast<Lanes<kLanes>>(lanes == static_cast<std::uint8_t>(kCr));
    ctrl_z |= reinterpret_cast<Lanes<kLanes>>(lanes == static_cast<std::uint8_t>(kCtrlZ));
}

// A lane counts one CR at most per vector, so it holds the count of 255
// vectors before it is added up: a piece is at most that many, in whole
// steps, and the bytes after the last whole step are looked at one by one.
template <std::size_t kLanes>
[[gnu::always_inline]] inline StretchScan ScanPiece(const char* bytes, std::size_t size) {
    constexpr std::size_t kStep = kVectorsPerStep * kLanes;
    Lanes<kLanes> crs = {};
    Lanes<kLanes> ctrl_z = {};
    std::size_t i = 0;
    for (; i + kStep <= size; i += kStep) {
        ScanVector<kLanes>(bytes + i, crs, ctrl_z);
        ScanVector<kLanes>(bytes + i + kLanes, crs, ctrl_z);
        ScanVector<kLanes>(bytes + i + 2 * kLanes, crs, ctrl_z);
        ScanVector<kLanes>(bytes + i + 3 * kLanes, crs, ctrl_z);
    }
    StretchScan scan;
    scan.crs = SumOfLanes<kLanes>(crs);
    std::uint8_t any_ctrl_z = 0;
    auto ctrl_z_words = reinterpret_cast<Words<kLanes>>(ctrl_z);
    for (std::size_t k = 0; k < kLanes / sizeof(std::uint64_t); ++k) {
        any_ctrl_z |= ctrl_z_words[k] != 0 ? 1 : 0;
    }
    for (; i < size; ++i) {
        scan.crs += bytes[i] == kCr ? 1 : 0;
        any_ctrl_z |= bytes[i] == kCtrlZ ? 1 : 0;
    }
    scan.ctrl_z = any_ctrl_z != 0;
    return scan;
}

template <std::size_t kLanes>
[[gnu::always_inline]] inline StretchScan Scan(const char* bytes, std::size_t size) {
    constexpr std::size_t kPiece = 255 / kVectorsPerStep * kVectorsPerStep * kLanes;
    StretchScan scan;
    for (std::size_t at = 0; at < size; at += kPiece) {
        StretchScan piece = ScanPiece<kLanes>(bytes + at, std::min(kPiece, size - at));
        scan.crs += piece.crs;
        scan.ctrl_z = scan.ctrl_z || piece.ctrl_z;
    }
    return scan;
}

}  // namespace viewer::line_scan
