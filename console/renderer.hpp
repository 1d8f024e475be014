// Turns screen frames into the bytes that bring a terminal from what it
// shows to what the frame holds. Pure: no I/O, no terminal state beyond the
// Picture it is handed and the one it hands back.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "console/screen.hpp"
#include "console/traits.hpp"

namespace console {

// What the renderer is to show: the screen's cells and cursor.
struct Frame {
    std::array<Cell, kCells> cells{};
    int cursor_column = 1;
    int cursor_row = 1;

    static Frame Of(const Screen& screen);
    Cell& At(int column, int row) { return cells[CellIndex(column, row)]; }
    const Cell& At(int column, int row) const { return cells[CellIndex(column, row)]; }
};

// A cell's place, 1-based.
struct Position {
    int column;
    int row;
};

// Rows top to bottom of a scroll region.
struct Region {
    int top;
    int bottom;
    friend bool operator==(const Region&, const Region&) = default;
};

// The hashes of a frame's rows over their first `columns` cells, where
// they were worked out (the search for rows that moved needs them).
struct RowHashes {
    std::array<std::uint64_t, kRows + 1> of{};  // by row, from 1
    std::array<bool, kRows + 1> known{};
    int columns = 0;
};

// What the terminal shows of the screen, as far as the renderer knows it.
// What is not known is empty (std::nullopt); a cell not known holds
// kUnknown, a value no cell of a screen can have.
struct Picture {
    Frame frame;
    std::optional<Position> cursor;  // where the terminal's cursor stands
    bool wrap_pending = false;       // it is at the last column, about to wrap
    std::optional<Colours> pen;      // the colours in force on the terminal
    int rows = kRows;                // the terminal's size
    int columns = kColumns;
    // The colours of the terminal's cells outside the 80 x 25.
    std::optional<Colours> outside;
    // The scroll region left set; empty when there is none.
    std::optional<Region> region;
    // The hashes of the rows shown, as worked out for the frame drawn
    // last: the next frame's search for moved rows takes them from here
    // rather than hashing the same rows again.
    RowHashes hashes;

    static constexpr Cell kUnknown{0, 0x80};
    // A terminal of the given size whose content nobody knows.
    static Picture Unknown(int rows, int columns);
};

struct RenderRequest {
    Frame frame;
    int bells = 0;  // bells to ring, once each
    // The screen was cleared in these colours: the part of a larger
    // terminal outside the 80 x 25 cells is cleared in them too.
    std::optional<Colours> clear_outside;
};

// The SGR sequence that sets a colour pair from any state of the terminal.
std::string PenSgr(Colours colours, ColourMode mode);

// The bytes that change the terminal from `picture` to the request's frame:
// a block of rows that moved up or down is scrolled with a scroll region,
// then only cells that still differ are sent, colours only where they
// change, blank row ends erased, the cheapest cursor moves, and the cursor
// is left where the frame has it. `picture` becomes the one after, without
// a copy of a picture or a frame: this runs for every key. The request's
// frame is used up (its blanks become spaces).
std::string RenderOnto(Picture& picture, RenderRequest& request, const TerminalTraits& traits);

}  // namespace console
