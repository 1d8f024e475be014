// Which rows of the screen a terminal shows (console/terminal_rows), and
// where the size notice goes on one that is a row short (console/notices).
#include "console/terminal_rows.hpp"

#include <gtest/gtest.h>

#include <string>

#include "console/notices.hpp"
#include "named_cases.hpp"

namespace {

using console::Cell;
using console::Frame;
using console::kColumns;
using console::kRows;
using console::MakeColours;

// Each row holds its own number's letter ('a' for row 1) in colours of its
// own, so that where a row went shows; the last row is `last`, the cursor
// on row `cursor_row`.
Frame Lettered(const std::string& last, int cursor_row) {
    Frame frame;
    for (int row = 1; row < kRows; ++row) {
        for (int column = 1; column <= kColumns; ++column) {
            frame.At(column, row) =
                Cell{static_cast<std::uint8_t>('a' + row - 1), MakeColours(row % 16, row % 8)};
        }
    }
    for (int column = 1; column <= kColumns; ++column) {
        auto byte =
            static_cast<std::uint8_t>(last[static_cast<std::size_t>(column - 1) % last.size()]);
        // A last row of '|' bytes stands for blanks in two colour pairs.
        frame.At(column, kRows) =
            byte == '|' ? Cell{' ', MakeColours(column <= 40 ? 7 : 11, column <= 40 ? 0 : 3)}
                        : Cell{byte, MakeColours(11, 3)};
    }
    frame.cursor_column = 5;
    frame.cursor_row = cursor_row;
    return frame;
}

struct FitCase {
    const char* name;
    int rows, columns;
    std::string last_row;  // its bytes, repeated
    int cursor_row;
    bool shifted;  // rows 2 to 25 on rows 1 to 24
    int cursor_row_after;
};

PRINT_CASES_BY_NAME(FitCase)

class FitRows : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitRows, LeavesOutTheRowThatCostsLeast) {
    const FitCase& c = GetParam();
    const Frame before = Lettered(c.last_row, c.cursor_row);
    Frame frame = before;
    console::FitRows(frame, c.rows, c.columns);
    for (int row = 1; row < kRows; ++row) {
        int from = c.shifted ? row + 1 : row;
        for (int column = 1; column <= kColumns; ++column) {
            ASSERT_EQ(before.At(column, from), frame.At(column, row)) << column << "," << row;
        }
    }
    EXPECT_EQ(5, frame.cursor_column);
    EXPECT_EQ(c.cursor_row_after, frame.cursor_row);
}

const std::string kStatus = " FiLe : THEDOC";
// Blanks that all look alike: space, NUL and 255, in one colour pair.
const std::string kBlanks = std::string(" ") + '\0' + '\xff';

INSTANTIATE_TEST_SUITE_P(
    TerminalRows, FitRows,
    ::testing::Values(FitCase{"RowShort", 24, 80, kStatus, 24, true, 23},
                      FitCase{"RowShortAndWide", 24, 132, kStatus, 24, true, 23},
                      FitCase{"CursorOnTheTopRowStaysThere", 24, 80, kStatus, 1, true, 1},
                      FitCase{"CursorOnTheLastRow", 24, 80, kStatus, 25, true, 24},
                      FitCase{"BlanksInTwoColourPairsAreNotEmpty", 24, 80, "|", 24, true, 23},
                      FitCase{"EmptyLastRowIsTheOneLeftOut", 24, 80, kBlanks, 3, false, 3},
                      FitCase{"WholeScreen", 25, 80, kStatus, 24, false, 24},
                      FitCase{"LargerTerminal", 30, 100, kStatus, 24, false, 24},
                      FitCase{"TwoRowsShort", 23, 80, kStatus, 24, false, 24},
                      FitCase{"RowShortButNarrow", 24, 79, kStatus, 24, false, 24}),
    testing_support::ByName);

// On a terminal a row short the notice covers the left part of the top row
// shown in that row's own colours, up to column 39, so that the top
// separator's arrow and its brackets (columns 40 to 42) stay; on a smaller
// one it covers the last row in white on red.
TEST(SizeNotice, GoesWhereItCostsLeast) {
    struct Case {
        int rows, columns;
        int row;
        int first;  // the notice's first column
        std::string text;
        console::Colours colours;
    };
    const console::Colours separator = MakeColours(console::kLightBlue, console::kBlack);
    const console::Colours own = MakeColours(console::kWhite, console::kRed);
    // A row short, the words are never cut and end in one blank in column
    // 39, before the arrow's bracket, at every width.
    for (const Case& c :
         {Case{24, 80, 1, 1, "Terminal is 80x24; docview needs 80x25 ", separator},
          Case{24, 99, 1, 1, "Terminal is 99x24; docview needs 80x25 ", separator},
          Case{24, 100, 1, 3, "Terminal 100x24; docview needs 80x25 ", separator},
          Case{24, 132, 1, 3, "Terminal 132x24; docview needs 80x25 ", separator},
          Case{24, 9999, 1, 2, "Terminal 9999x24; docview needs 80x25 ", separator},
          Case{24, 65535, 1, 1, "Terminal 65535x24; docview needs 80x25 ", separator},
          Case{23, 80, 23, 1, " Terminal is 80x23; docview needs 80x25 ", own},
          Case{20, 60, 20, 1, " Terminal is 60x20; docview needs 80x25 ", own}}) {
        Frame frame;
        for (int column = 1; column <= kColumns; ++column) {
            frame.At(column, 1) = Cell{0xC4, separator};  // the separator's line
        }
        const Frame before = frame;
        console::AddSizeNotice(frame, c.rows, c.columns);
        for (int row = 1; row <= kRows; ++row) {
            for (int column = 1; column <= kColumns; ++column) {
                bool in_notice = row == c.row && column >= c.first &&
                                 column < c.first + static_cast<int>(c.text.size());
                Cell want = in_notice
                                ? Cell{static_cast<std::uint8_t>(
                                           c.text[static_cast<std::size_t>(column - c.first)]),
                                       c.colours}
                                : before.At(column, row);
                ASSERT_EQ(want, frame.At(column, row))
                    << c.columns << "x" << c.rows << " at " << column << "," << row;
            }
        }
    }
}

}  // namespace
