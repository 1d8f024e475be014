// The closing banner: a coloured window sweeps along the banner and back,
// twice, and the run ends.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "console/console.hpp"

namespace viewer {

// The window's colours: an edge at either end and five inner colours
// mirrored about its middle; the background is always black.
struct Gradient {
    std::uint8_t edge;
    std::array<std::uint8_t, 5> inner;
};

// The two sweeps' gradients: blue through white inside, a black edge that
// leaves the text unseen behind the window, then a dark grey one that
// leaves it showing.
inline constexpr std::array<std::uint8_t, 5> kSweepInner = {
    console::kBlue, console::kLightBlue, console::kCyan, console::kLightCyan, console::kWhite};
inline constexpr Gradient kFirstSweep = {console::kBlack, kSweepInner};
inline constexpr Gradient kSecondSweep = {console::kDarkGrey, kSweepInner};

// One sweep of a 12-place window over `text` on `row`: frames 0 to L - 1
// forward, then L down to 2, `pause` milliseconds before each.
void SweepBanner(console::Console& console, std::int16_t column, std::uint8_t row,
                 std::uint16_t pause, const std::string& text, const Gradient& gradient);

// Clears the screen, sweeps the banner twice and writes the title: the
// run's end, whose status it gives.
inline constexpr int kStatusAfterBanner = 0;
int ShowClosingBanner(console::Console& console);

}  // namespace viewer
