// The closing banner: a coloured window sweeps along the banner and back,
// twice, and the run ends.
#pragma once

#include <cstdint>
#include <string>

#include "console/console.hpp"

namespace viewer {

// One sweep of a 12-place window over `text` on `row`: frames 0 to L - 1
// forward, then L down to 2, `pause` milliseconds before each.
void SweepBanner(console::Console& console, std::int16_t column, std::uint8_t row,
                 std::uint16_t pause, const std::string& text, std::uint8_t edge,
                 std::uint8_t inner1, std::uint8_t inner2, std::uint8_t inner3, std::uint8_t inner4,
                 std::uint8_t inner5);

// Clears the screen, sweeps the banner twice, writes the title and ends the
// run with status 0.
[[noreturn]] void ShowClosingBanner(console::Console& console);

}  // namespace viewer
