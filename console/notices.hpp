// Texts the console shows the user of its own accord, over the screen.
#pragma once

#include "console/renderer.hpp"

namespace console {

// Over the last row of a terminal smaller than 80 x 25 while a key is
// awaited: how big it is and how big it has to be.
void AddSizeNotice(Frame& frame, int rows, int columns);

}  // namespace console
