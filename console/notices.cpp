/*
 * Writes a one-line size message into a frame's cells, white on red, leaving the cells beyond it
 * as they were.
 */
#include "console/notices.hpp"

#include <algorithm>
#include <string>

namespace console {

void AddSizeNotice(Frame& frame, int rows, int columns) {
    std::string notice = " Terminal is " + std::to_string(columns) + "x" + std::to_string(rows) +
                         "; docview needs 80x25 ";
    int row = std::min(rows, kRows);
    int width = std::min(columns, kColumns);
    // On 30 columns only the first 30 characters go in; frame columns count from 1.
    for (int i = 0; i < width && i < static_cast<int>(notice.size()); ++i) {
        frame.At(i + 1, row) = Cell{static_cast<std::uint8_t>(notice[static_cast<std::size_t>(i)]),
                                    MakeColours(kWhite, kRed)};
    }
}

}  // namespace console
