/*
 * Drops one row from a frame, in place, for a terminal one row short; other sizes leave it
 * untouched.
 */
#include "console/terminal_rows.hpp"

#include <algorithm>

namespace console {
namespace {

bool RowEmpty(const Frame& frame, int row) {
    const Cell& first = frame.At(1, row);
    // Relies on a row's cells being contiguous, column 1 first.
    const Cell* begin = &first;
    return std::all_of(begin, begin + kColumns, [&](const Cell& cell) {
        return ShowsAsBlank(cell.character) && cell.colours == first.colours;
    });
}

}  // namespace

bool OneRowShort(int rows, int columns) {
    return rows == kRows - 1 && columns >= kColumns;
}

void FitRows(Frame& frame, int rows, int columns) {
    if (!OneRowShort(rows, columns) || RowEmpty(frame, kRows)) {
        return;
    }
    // The ranges overlap; a forward copy works because the destination starts before the source.
    std::copy(frame.cells.begin() + kColumns, frame.cells.end(), frame.cells.begin());
    frame.cursor_row = std::max(1, frame.cursor_row - 1);
}

}  // namespace console
