// The page's cells as an expected screen is written (tests/screens/), for
// the page's tests (tests/web): reads the 2000 cells as character and
// colour byte pairs, row by row, then the cursor's column and row as two
// bytes, from standard input, and writes the screen's text.
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

#include "screen_text.hpp"

int main() {
    std::string bytes((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    constexpr std::size_t kCursorBytes = 2;
    if (bytes.size() != 2 * console::kCells + kCursorBytes) {
        std::fprintf(stderr, "page_screen: %zu bytes, not a screen's\n", bytes.size());
        return 1;
    }
    console::Frame frame;
    for (std::size_t i = 0; i < console::kCells; ++i) {
        frame.cells[i] = console::Cell{static_cast<std::uint8_t>(bytes[2 * i]),
                                       static_cast<std::uint8_t>(bytes[2 * i + 1])};
    }
    frame.cursor_column = static_cast<unsigned char>(bytes[2 * console::kCells]);
    frame.cursor_row = static_cast<unsigned char>(bytes[2 * console::kCells + 1]);
    std::cout << testing_support::ScreenText(frame);
    return 0;
}
