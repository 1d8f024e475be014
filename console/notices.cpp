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

// The notice's words, with the blank given before and after them; `is`
// may be left out where the columns are few.
std::string SizeText(int rows, int columns, std::string_view before, bool is = true) {
    std::string text(before);
    text.append(is ? "Terminal is " : "Terminal ").append(std::to_string(columns)).append("x");
    text.append(std::to_string(rows)).append("; docview needs 80x25 ");
    return text;
}

void PutText(Frame& frame, int row, int first, const std::string& text, int width,
             bool own_colours) {
    for (int i = 0; i < width && i < static_cast<int>(text.size()); ++i) {
        Cell& cell = frame.At(first + i, row);
        cell = Cell{static_cast<std::uint8_t>(text[static_cast<std::size_t>(i)]),
                    own_colours ? MakeColours(kWhite, kRed) : cell.colours};
    }
}

// On a terminal a row short: the words, never cut, end in one blank right
// before the arrow's bracket, however many digits the width takes; they
// lose their "is" where they would not fit, and begin further right where
// they are shorter than the room, the separator's line before them.
void PutShortNotice(Frame& frame, int rows, int columns) {
    std::string text = SizeText(rows, columns, "");
    if (static_cast<int>(text.size()) > kShortNoticeColumns) {
        text = SizeText(rows, columns, "", false);
    }
    int first = std::max(1, kShortNoticeColumns + 1 - static_cast<int>(text.size()));
    PutText(frame, 1, first, text, kShortNoticeColumns + 1 - first, false);
}

}  // namespace

void AddSizeNotice(Frame& frame, int rows, int columns) {
    if (OneRowShort(rows, columns)) {
        PutShortNotice(frame, rows, columns);
        return;
    }
    PutText(frame, std::min(rows, kRows), 1, SizeText(rows, columns, " "),
            std::min(columns, kColumns), true);
}

}  // namespace console
