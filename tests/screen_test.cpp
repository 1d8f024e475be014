/*
 * Drives a console::Screen through text, moves and colour changes, then reads back the cursor,
 * single cells or the whole screen. Columns run from 1 to 80 and rows from 1 to 25. Some tests
 * state the expected result outright. Others copy one prepared screen, feed the same bytes to both
 * copies by different routes and compare them with ==, so the byte-wise Write rules, pinned by the
 * stated cases, serve as the reference for the faster routes.
 */
#include "console/screen.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "named_cases.hpp"

namespace {

using console::Cell;
using console::MakeColours;
using console::Screen;

struct CursorCase {
    const char* name;
    // Must lie on the screen: MoveCursor ignores any other position, and the case would then run
    // from the home position instead.
    int start_column, start_row;
    std::string text;
    int column, row;
};

PRINT_CASES_BY_NAME(CursorCase)

class CursorMoves : public ::testing::TestWithParam<CursorCase> {};

TEST_P(CursorMoves, WriteRulesPlaceTheCursor) {
    const CursorCase& c = GetParam();
    Screen screen;
    screen.MoveCursor(c.start_column, c.start_row);
    screen.Write(c.text);
    EXPECT_EQ(c.column, screen.CursorColumn());
    EXPECT_EQ(c.row, screen.CursorRow());
}

// The wrap happens with the character that fills column 80, not with the one after it: from column
// 1, 79 characters leave the cursor on column 80, and the 80th puts it on column 1 of row 6. A
// line feed alone keeps its column, so column 10 stays 10.
INSTANTIATE_TEST_SUITE_P(
    Screen, CursorMoves,
    ::testing::Values(CursorCase{"Bell", 10, 5, "\a", 10, 5},
                      CursorCase{"BackspaceStepsLeft", 10, 5, "\b", 9, 5},
                      CursorCase{"BackspaceStopsAtColumnOne", 1, 5, "\b\b", 1, 5},
                      CursorCase{"CarriageReturn", 10, 5, "\r", 1, 5},
                      CursorCase{"LineFeedKeepsColumn", 10, 5, "\n", 10, 6},
                      CursorCase{"SeventyNineFillToColumnEighty", 1, 5, std::string(79, 'x'), 80,
                                 5},
                      CursorCase{"EightyWrapToNextRow", 1, 5, std::string(80, 'x'), 1, 6},
                      CursorCase{"TabIsDrawn", 1, 5, "\t", 2, 5},
                      CursorCase{"Byte255IsDrawn", 1, 5, "\xFF", 2, 5},
                      CursorCase{"LineFeedOnRow25StaysThere", 7, 25, "\n", 7, 25}),
    testing_support::ByName);

TEST(Screen, EightiethCharacterOnRow25ScrollsAtOnce) {
    Screen screen;
    // The marker goes on row 2 so that a single scroll leaves it readable on row 1; a second
    // scroll would push it off.
    screen.MoveCursor(1, 2);
    screen.Write("second row");
    // Changed only after the marker is written, so that the row scrolled in can be told from one
    // blanked in the starting colours.
    screen.SetBackground(console::kBlue);
    screen.MoveCursor(1, 25);
    screen.Write(std::string(79, 'a'));
    EXPECT_EQ(80, screen.CursorColumn());
    EXPECT_EQ('s', screen.At(1, 2).character);
    // The 80th character is drawn at column 80 of row 25 first and the scroll follows, which is
    // why it is found on row 24.
    screen.Write("b");
    EXPECT_EQ(1, screen.CursorColumn());
    EXPECT_EQ(25, screen.CursorRow());
    EXPECT_EQ('s', screen.At(1, 1).character);  // everything moved up one row
    EXPECT_EQ('a', screen.At(79, 24).character);
    EXPECT_EQ('b', screen.At(80, 24).character);
    // The new row is blank in the current colours.
    for (int column = 1; column <= 80; ++column) {
        EXPECT_EQ((Cell{' ', MakeColours(console::kLightGrey, console::kBlue)}),
                  screen.At(column, 25))
            << column;
    }
}

TEST(Screen, MoveCursorOutsideTheScreenChangesNothing) {
    // The first four pairs each break one bound by one, with the other coordinate valid, so a move
    // that applied just the valid half would show: {81, 5} would change row 4 to 5.
    for (auto [column, row] : {std::pair{0, 5}, {81, 5}, {5, 0}, {5, 26}, {-1, -1}}) {
        Screen screen;
        screen.MoveCursor(3, 4);
        screen.MoveCursor(column, row);
        EXPECT_EQ(3, screen.CursorColumn()) << column << "," << row;
        EXPECT_EQ(4, screen.CursorRow()) << column << "," << row;
    }
    Screen screen;
    screen.MoveCursor(80, 25);
    EXPECT_EQ(80, screen.CursorColumn());
    EXPECT_EQ(25, screen.CursorRow());
}

TEST(Screen, ControlsDrawNothingAndBackspaceErasesNothing) {
    Screen screen;
    // The backspace takes the cursor from column 3 to 2, over the 'b', which must survive; the
    // carriage return and line feed then lead to column 1 of row 2, where 'c' lands.
    screen.Write("ab\b\a\r\nc");
    EXPECT_EQ('a', screen.At(1, 1).character);
    EXPECT_EQ('b', screen.At(2, 1).character);
    EXPECT_EQ(' ', screen.At(3, 1).character);
    EXPECT_EQ('c', screen.At(1, 2).character);
    screen.MoveCursor(1, 1);
    screen.Write("\bX");  // overwrites after the backspace stopped at column 1
    EXPECT_EQ('X', screen.At(1, 1).character);
}

// Text written at once lands as the same bytes written one at a time, for
// every byte value and wherever the controls fall in it.
TEST(Screen, TextAtOnceEqualsTextByteByByte) {
    // A fixed seed repeats the same rounds on every run, so a reported round can be reproduced.
    std::mt19937 random(11);
    const std::string controls = "\a\b\n\r";
    for (int round = 0; round < 300; ++round) {
        std::string text;
        auto length = random() % 400;
        while (text.size() < length) {
            // About one byte in nine is surely a control; the rest take any value, controls
            // included. With up to 399 bytes a text can span several rows and scroll.
            text += random() % 9 == 0 ? controls[random() % controls.size()]
                                      : static_cast<char>(random() % 256);
        }
        Screen at_once;
        at_once.MoveCursor(static_cast<int>(random() % 80) + 1,
                           static_cast<int>(random() % 25) + 1);
        // Copied after the move and before any write, so both screens start from the same cursor.
        Screen one_by_one = at_once;
        at_once.Write(text);
        for (char byte : text) {
            // The cast keeps bytes from 128 up positive where char is signed.
            one_by_one.Write(static_cast<std::uint8_t>(byte));
        }
        ASSERT_EQ(one_by_one, at_once) << "round " << round;
    }
}

// Bytes without a control written in one step land as Write puts them, at
// every column and row (the last row too, where a wrap scrolls) and for
// every length: those that fill the row exactly, and those too long for it.
TEST(Screen, DrawnBytesInOneStepEqualTheWriteRules) {
    std::mt19937 random(39);
    for (int row : {1, 3, 24, 25}) {
        for (int column = 1; column <= console::kColumns; ++column) {
            std::vector<std::uint8_t> bytes;
            // Cells left in the row, the cursor's own included: 80 at column 1, 1 at column 80. It
            // is at least 1, so room - 1 does not fall below zero.
            const int room = console::kColumns - column + 1;
            for (int length : {0, 1, room - 1, room, room + 1, 2 * console::kColumns}) {
                bytes.resize(static_cast<std::size_t>(std::max(length, 0)));
                for (std::uint8_t& byte : bytes) {
                    // Gives 14 to 255; the highest control, the carriage return, is 13.
                    byte = static_cast<std::uint8_t>(14 + random() % 242);  // above every control
                }
                Screen in_one_step;
                // Set before the copy, so both screens draw in the same colours and the comparison
                // covers the colours of the cells too.
                in_one_step.SetForeground(static_cast<int>(random() % 16));
                in_one_step.MoveCursor(column, row);
                Screen by_the_rules = in_one_step;
                in_one_step.WriteDrawn(bytes);
                by_the_rules.Write(
                    std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
                ASSERT_EQ(by_the_rules, in_one_step)
                    << "row " << row << ", column " << column << ", length " << bytes.size();
            }
        }
    }
    Screen new_line;
    // On the last row a new line has to scroll as well as return to column 1.
    new_line.MoveCursor(40, 25);
    Screen by_the_rules = new_line;
    new_line.NewLine();
    by_the_rules.Write("\r\n");
    EXPECT_EQ(by_the_rules, new_line);
}

TEST(Screen, StartsBlankInLightGreyOnBlack) {
    Screen screen;
    EXPECT_EQ(1, screen.CursorColumn());
    EXPECT_EQ(1, screen.CursorRow());
    EXPECT_EQ(MakeColours(console::kLightGrey, console::kBlack), screen.CurrentColours());
    EXPECT_EQ((Cell{' ', MakeColours(console::kLightGrey, console::kBlack)}), screen.At(80, 25));
}

TEST(Screen, ClearTakesCurrentColoursAndSendsCursorHome) {
    Screen screen;
    screen.Write("text");
    screen.SetForeground(console::kYellow);
    screen.SetBackground(console::kRed);
    // Away from home, so that Clear's own cursor move is what the checks below see.
    screen.MoveCursor(40, 20);
    screen.Clear();
    EXPECT_EQ(1, screen.CursorColumn());
    EXPECT_EQ(1, screen.CursorRow());
    for (int row = 1; row <= 25; ++row) {
        for (int column = 1; column <= 80; ++column) {
            ASSERT_EQ((Cell{' ', MakeColours(console::kYellow, console::kRed)}),
                      screen.At(column, row));
        }
    }
}

TEST(Screen, ForegroundAndBackgroundChangeOneHalfEach) {
    Screen screen;
    screen.SetForeground(console::kLightRed);
    EXPECT_EQ(MakeColours(console::kLightRed, console::kBlack), screen.CurrentColours());
    // The colours are changed in turn, foreground, background, foreground, so each setter is seen
    // to keep what the other one set: cyan stays when the foreground becomes white.
    screen.SetBackground(console::kCyan);
    EXPECT_EQ(MakeColours(console::kLightRed, console::kCyan), screen.CurrentColours());
    screen.SetForeground(console::kWhite);
    EXPECT_EQ(MakeColours(console::kWhite, console::kCyan), screen.CurrentColours());
    screen.Write("w");
    EXPECT_EQ((Cell{'w', MakeColours(console::kWhite, console::kCyan)}), screen.At(1, 1));
}

}  // namespace
