// The navigation loop: one turn per key, until Escape.
#pragma once

#include <cstdint>

#include "viewer/shared.hpp"

namespace viewer {

// Draws the frame and runs turns until Escape, which ends the run through
// the closing banner: gives the status the run ends with.
int RunViewer(ViewerState& state);
// Waits for a key, reads every key that waits, and gives the last code.
std::uint8_t ReadCommandKey(console::Console& console);

}  // namespace viewer
