// Where a line stops: the first CR or Ctrl-Z among bytes read, found in
// one pass over them in explicit vectors (GCC's and clang's vector
// extension) rather than in one search for each.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "viewer/document_format.hpp"

namespace viewer {

namespace line_stop {

// Sixteen bytes, the width every processor the build targets has. It is a
// typedef: GCC ignores a vector width on a `using` alias.
typedef std::uint8_t ByteLanes __attribute__((vector_size(16)));  // NOLINT(modernize-use-using)
inline constexpr std::size_t kLanes = sizeof(ByteLanes);

// The place of the first byte that is all ones in a word of bytes each all
// ones or all zeros, counted in memory order: from the low end on a
// little-endian machine, from the high end on a big-endian one.
inline std::size_t FirstMarkedByte(std::uint64_t word) {
    constexpr int kByteBits = 8;
    int bits = std::endian::native == std::endian::little ? std::countr_zero(word)
                                                          : std::countl_zero(word);
    return static_cast<std::size_t>(bits / kByteBits);
}

}  // namespace line_stop

// Where the first CR or Ctrl-Z stands among the bytes, or their size.
inline std::size_t FindLineStop(const char* bytes, std::size_t size) {
    using line_stop::ByteLanes;
    using line_stop::kLanes;
    std::size_t i = 0;
    for (; i + kLanes <= size; i += kLanes) {
        ByteLanes lanes;
        std::memcpy(&lanes, bytes + i, sizeof lanes);
        auto stops = reinterpret_cast<ByteLanes>((lanes == static_cast<std::uint8_t>(kCr)) |
                                                 (lanes == static_cast<std::uint8_t>(kCtrlZ)));
        static_assert(sizeof stops == 2 * sizeof(std::uint64_t));
        std::array<std::uint64_t, 2> words{};
        std::memcpy(words.data(), &stops, sizeof stops);
        if (words[0] != 0) {
            return i + line_stop::FirstMarkedByte(words[0]);
        }
        if (words[1] != 0) {
            return i + sizeof(std::uint64_t) + line_stop::FirstMarkedByte(words[1]);
        }
    }
    for (; i < size; ++i) {
        if (bytes[i] == kCr || bytes[i] == kCtrlZ) {
            return i;
        }
    }
    return size;
}

}  // namespace viewer
