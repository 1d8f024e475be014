#include "console/notices.hpp"

#include <algorithm>
#include <string>
#include <string_view>

#include "console/terminal_rows.hpp"

namespace console {
namespace {

// On a terminal a row short, the notice keeps to the columns left of the
// screen's middle: the viewer's top separator has its arrow, between
// brackets, in columns 40 to 42.
constexpr int kShortNoticeColumns = kColumns / 2 - 1;

// The notice's words, with the blank given before and after them.
std::string SizeText(int rows, int columns, std::string_view before) {
    std::string text(before);
    text.append("Terminal is ").append(std::to_string(columns)).append("x");
    text.append(std::to_string(rows)).append("; docview needs 80x25 ");
    return text;
}

void PutText(Frame& frame, int row, const std::string& text, int width, bool own_colours) {
    for (int i = 0; i < width && i < static_cast<int>(text.size()); ++i) {
        Cell& cell = frame.At(i + 1, row);
        cell = Cell{static_cast<std::uint8_t>(text[static_cast<std::size_t>(i)]),
                    own_colours ? MakeColours(kWhite, kRed) : cell.colours};
    }
}

}  // namespace

void AddSizeNotice(Frame& frame, int rows, int columns) {
    if (OneRowShort(rows, columns)) {
        PutText(frame, 1, SizeText(rows, columns, ""), kShortNoticeColumns, false);
        return;
    }
    PutText(frame, std::min(rows, kRows), SizeText(rows, columns, " "), std::min(columns, kColumns),
            true);
}

}  // namespace console
