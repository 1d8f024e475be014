// Screens as readable text, for expected screens kept in tests/screens/:
// 25 rows of glyphs, 25 rows of foreground digits (hex), 25 rows of
// background digits, each row closed by '|', and the cursor.
#pragma once

#include <string>
#include <vector>

#include "console/renderer.hpp"
#include "console/screen.hpp"

namespace testing_support {

std::string ScreenText(const console::Frame& frame);
inline std::string ScreenText(const console::Screen& screen) {
    return ScreenText(console::Frame::Of(screen));
}

// Compares with tests/screens/<name>.txt; with UPDATE_SCREENS=1 in the
// environment the file is written instead (to be read over before use).
// Returns a description of the differences, empty when there are none.
// With `as_shown`, the marks for bytes 0 and 255 in the expected screen
// count as blanks, as a terminal shows them.
std::string CompareWithExpected(const std::string& actual, const std::string& name,
                                bool as_shown = false);

// The foreground digits of an expected screen, one row of 80 per screen
// row (hexadecimal, '?' for none).
std::vector<std::string> ExpectedForegrounds(const std::string& name);

// The glyph rows only, for messages and checks of text.
std::string RowText(const console::Frame& frame, int row);
inline std::string RowText(const console::Screen& screen, int row) {
    return RowText(console::Frame::Of(screen), row);
}

// The character bytes of one row, one per cell.
std::string RowBytes(const console::Frame& frame, int row);
inline std::string RowBytes(const console::Screen& screen, int row) {
    return RowBytes(console::Frame::Of(screen), row);
}

}  // namespace testing_support

// Fails the test with the rows that differ from the expected screen, as a
// terminal emulator shows it.
#define EXPECT_TERMINAL_SCREEN(vterm, name)               \
    EXPECT_EQ("", ::testing_support::CompareWithExpected( \
                      ::testing_support::ScreenText((vterm).Read()), (name), true))

// Fails the test with the rows that differ from the expected screen.
#define EXPECT_SCREEN(screen, name) \
    EXPECT_EQ(                      \
        "", ::testing_support::CompareWithExpected(::testing_support::ScreenText(screen), (name)))
