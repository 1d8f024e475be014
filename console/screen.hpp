// The text screen as the program sees it: 25 rows of 80 cells, a cursor and
// the current colours. It knows nothing of terminals or I/O; the renderer
// turns it into bytes for one.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace console {

inline constexpr int kColumns = 80;
inline constexpr int kRows = 25;
inline constexpr std::size_t kCells = std::size_t{kColumns} * kRows;

// The bytes whose glyphs writing never draws: it obeys them instead (the
// bell, backspace, line feed and carriage return), by the write rules of
// Screen::Write. None is above the carriage return.
inline constexpr std::string_view kWriteControls = "\a\b\n\r";
inline constexpr char kHighestWriteControl = '\r';
// The write controls as bits of a mask, bit n for byte n, so that a byte
// is told in one test.
inline constexpr std::uint32_t kWriteControlBits = [] {
    std::uint32_t bits = 0;
    for (char control : kWriteControls) {
        bits |= 1U << static_cast<unsigned>(control);
    }
    return bits;
}();
constexpr bool IsWriteControl(std::uint8_t byte) {
    return byte <= kHighestWriteControl && ((kWriteControlBits >> byte) & 1U) != 0;
}

// The characters that show as a blank: NUL, space and 255 all look alike.
constexpr bool ShowsAsBlank(std::uint8_t character) {
    return character == ' ' || character == 0 || character == 255;
}

// Where the cell at a 1-based position stands in a row-by-row array.
constexpr std::size_t CellIndex(int column, int row) {
    return static_cast<std::size_t>(row - 1) * kColumns + static_cast<std::size_t>(column - 1);
}

// The 16 colours of the PC text palette, by their PC numbers. Any of them
// can be a foreground; the first eight a background.
enum PcColour : int {
    kBlack = 0,
    kBlue = 1,
    kGreen = 2,
    kCyan = 3,
    kRed = 4,
    kMagenta = 5,
    kBrown = 6,
    kLightGrey = 7,
    kDarkGrey = 8,
    kLightBlue = 9,
    kLightGreen = 10,
    kLightCyan = 11,
    kLightRed = 12,
    kLightMagenta = 13,
    kYellow = 14,
    kWhite = 15,
};

// A colour pair as one byte: foreground in bits 0-3, background in bits 4-6.
using Colours = std::uint8_t;

constexpr Colours MakeColours(int foreground, int background) {
    return static_cast<Colours>((foreground & 0x0F) | ((background & 0x07) << 4));
}
constexpr int ForegroundOf(Colours colours) {
    return colours & 0x0F;
}
constexpr int BackgroundOf(Colours colours) {
    return (colours >> 4) & 0x07;
}

// The PC's own start-up colours: light grey on black.
inline constexpr Colours kStartColours = MakeColours(kLightGrey, kBlack);

struct Cell {
    std::uint8_t character = ' ';
    Colours colours = kStartColours;
    // Two cells are equal when their two bytes are, compared at once as
    // one 16-bit value (the same value whatever the byte order).
    friend constexpr bool operator==(Cell a, Cell b) { return BytesOf(a) == BytesOf(b); }

  private:
    static constexpr std::uint16_t BytesOf(Cell cell) {
        return static_cast<std::uint16_t>(cell.character | (unsigned{cell.colours} << 8U));
    }
};
static_assert(sizeof(Cell) == sizeof(std::uint16_t), "a cell is its two bytes");

class Screen {
  public:
    // 1-based positions, (1, 1) top left.
    const Cell& At(int column, int row) const { return cells_[CellIndex(column, row)]; }
    // All cells, row by row from the top left.
    const std::array<Cell, kCells>& Cells() const { return cells_; }
    int CursorColumn() const { return column_; }
    int CursorRow() const { return row_; }
    Colours CurrentColours() const { return colours_; }

    // Every cell becomes a blank in the current colours; the cursor goes home.
    void Clear();
    // Moves the cursor when the position lies on the screen; otherwise nothing.
    void MoveCursor(int column, int row);
    void SetForeground(int colour);
    void SetBackground(int colour);
    // One byte by the write rules: 7 leaves everything as it is (the bell is
    // the console's business), 8 steps left, 13 goes to column 1, 10 goes
    // down; any other byte is drawn and the cursor moves on, wrapping after
    // column 80 and scrolling the screen up past row 25.
    void Write(std::uint8_t byte);
    // The text by the same rules; gives how many bells (byte 7) it held,
    // for the console to ring.
    int Write(std::string_view text);
    // Bytes of which none is a write control, as Write would draw them, in
    // one step when they fit on the cursor's row from the cursor (the usual
    // text row); otherwise byte by byte.
    void WriteDrawn(std::span<const std::uint8_t> bytes);
    // A carriage return and a line feed, as Write("\r\n") does them.
    void NewLine();

    friend bool operator==(const Screen& a, const Screen& b);

  private:
    void LineFeed();
    void ScrollUp();

    std::array<Cell, kCells> cells_{};
    int column_ = 1;
    int row_ = 1;
    Colours colours_ = kStartColours;
};

}  // namespace console
