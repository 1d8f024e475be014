// A real terminal emulator (libvterm) fed with the bytes the program sends,
// read back as a frame of palette colours, with everything it was asked to
// do besides drawing.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "console/renderer.hpp"

struct VTerm;
struct VTermScreen;

namespace testing_support {

class VtermScreen {
  public:
    explicit VtermScreen(int rows = console::kRows, int columns = console::kColumns);
    ~VtermScreen();
    VtermScreen(const VtermScreen&) = delete;
    VtermScreen& operator=(const VtermScreen&) = delete;

    // Bytes as the terminal reads them, in pieces cut anywhere, as a
    // pseudo-terminal hands them over.
    void Feed(std::string_view bytes);
    // A window that changes its size: what it showed stays at the top left,
    // new cells are blank in the default colours.
    void Resize(int rows, int columns);
    // The top left 80 x 25 cells as characters (code page 437 bytes) and
    // palette colours; a colour that is no palette colour shows as 0x80.
    // Blanks come back as spaces. A cell beyond a smaller terminal's edge
    // is kNotShown.
    console::Frame Read() const;
    static constexpr console::Cell kNotShown{' ', 0x80};
    // One cell of the top left 80 x 25, as Read gives it.
    console::Cell CellAt(int column, int row) const;
    // The glyphs of one row (1-based), as UTF-8.
    std::string RowText(int row) const;
    // The cell colours of any cell, also outside 80 x 25.
    console::Colours ColoursAt(int column, int row) const;
    // The background's palette colour alone; -1 when it is none.
    int BackgroundAt(int column, int row) const;
    // The cursor's place, 1-based.
    console::Position Cursor() const;
    // Whether what is written next takes the terminal's default colours
    // and no other attribute.
    bool DefaultPen() const;

    // Every CAN also draws a glyph (▒) at the cursor and moves it on, as
    // konsole does; else it only abandons a sequence, as elsewhere.
    bool cancel_draws_glyph = false;
    int bells = 0;
    // Whether the alternate screen is shown, and how often it was entered.
    bool OnAlternateScreen() const;
    int alternate_screen_entered = 0;
    // Terminal properties set (title, modes, ...) other than the cursor
    // being shown, and any answer the terminal sent back.
    std::vector<std::string> requests;
    std::string answers;
    std::map<int, int> properties;  // the last value of each property
    // The rows that scrolled off the top, oldest first, as text without
    // trailing blanks.
    std::vector<std::string> scrollback;

  private:
    void FeedWhole(std::string_view bytes);

    VTerm* vt_;
    VTermScreen* screen_;
    int rows_;
    int columns_;
    // The start of a glyph that the last piece ended in, kept back until
    // its rest comes.
    std::string cut_glyph_;
};

// The same frame with the blanks that look alike (0, 255, 32) made spaces,
// as a terminal shows them.
console::Frame AsShown(console::Frame frame);
// The same frame as a terminal that takes 7-bit bytes shows it: each byte
// as the byte of the glyph its 7-bit stand-in (ASCII or line drawing) shows
// as on the emulator.
console::Frame AsShownInSevenBit(console::Frame frame);
// The same frame as a terminal that ignores the line-drawing set shows it,
// in plain ASCII.
console::Frame AsShownInAscii(console::Frame frame);

}  // namespace testing_support
