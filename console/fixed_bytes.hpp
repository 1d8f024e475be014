// A few bytes kept where a signal handler can copy them out: no
// allocation, no destructor.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

namespace console {

struct FixedBytes {
    static constexpr std::size_t kMost = 48;
    std::array<char, kMost> data{};
    std::size_t size = 0;

    // Keeps the bytes, cut to the most it holds.
    void Set(std::string_view bytes) {
        size = std::min(bytes.size(), data.size());
        std::copy_n(bytes.begin(), size, data.begin());
    }
    std::string_view View() const { return {data.data(), size}; }
};

}  // namespace console
