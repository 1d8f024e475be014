// Which of the screen's rows a terminal shows, and on which of its rows. A
// terminal of 25 rows or more shows them all, each on its own row; one of
// 24 rows and 80 columns or more, the size most terminals open at, shows 24
// of them, leaving out the one that costs least.
#pragma once

#include "console/renderer.hpp"

namespace console {

// A terminal exactly one row short of the 80 x 25: 24 rows, and at least
// 80 columns.
bool OneRowShort(int rows, int columns);

// The frame as a terminal of that size is to show it. On one that is a row
// short, the bottom row, when it is empty (nothing but blanks in one
// colour pair), is the one left out, and the frame stays as it is;
// otherwise the top row is: rows 2 to 25 move up onto rows 1 to 24, and the
// cursor with them (from row 1 it stays on row 1). The viewer's screen so
// keeps its status bar and loses its title; the progress lines, the
// refusals and the closing banner, with nothing on their last row, lose
// nothing. Row 25, which such a terminal does not show, keeps what it had.
void FitRows(Frame& frame, int rows, int columns);

}  // namespace console
