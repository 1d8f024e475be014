// The viewer screen: title row, separators around 21 text rows, and the
// status bar with the document's name and line numbers.
#pragma once

#include <cstdint>

#include "console/console.hpp"
#include "viewer/document.hpp"

namespace viewer {

enum class ScrollState { AtTop, AtEnd, Between };

// Rows 1, 2 and 24 in full; drawn once when viewing begins.
void DrawFrame(console::Console& console);
// The two arrow cells and the end mark for the state.
void DrawScrollState(console::Console& console, ScrollState state);
// Row 25: the name, the number of the line on the bottom row (TopLine + 20)
// and the number of lines.
void DrawStatusBar(console::Console& console, std::int16_t TopLine, std::int16_t LineCount);
// Rows 3 to 23 from the page; the cursor ends at (1, 24).
void DrawPage(console::Console& console, const PageText& Page);

}  // namespace viewer
