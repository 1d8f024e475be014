// Texts the console shows the user of its own accord, over the screen.
#pragma once

#include "console/renderer.hpp"

namespace console {

// On a terminal smaller than 80 x 25 while a key is awaited: how big it is
// and how big it has to be. Over the last row, in white on red; on one that
// is only a row short, which shows the screen without its title
// (console/terminal_rows), over the left part of the top row shown, the
// viewer's top separator, in the colours of the cells it covers, stopping
// short of the middle, where the separator has its arrow. The frame is one
// as the terminal shows it (FitRows).
void AddSizeNotice(Frame& frame, int rows, int columns);

}  // namespace console
