#include "console/screen.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace console {
namespace {

static_assert(std::all_of(kWriteControls.begin(), kWriteControls.end(),
                          [](char c) { return c <= kHighestWriteControl; }));

bool IsControl(char byte) {
    return IsWriteControl(static_cast<std::uint8_t>(byte));
}

// How many of the first `limit` bytes are drawn rather than acted on:
// text rarely holds a control, so the bytes are first looked at all
// together, through their least (bytes past the limit are 0xFF, which is
// drawn); only when that is a low byte are they looked at one by one.
std::size_t DrawnRun(const std::array<std::uint8_t, kColumns>& bytes, std::size_t limit) {
    std::uint8_t least = 0xFF;
    for (std::uint8_t byte : bytes) {
        least = std::min(least, byte);
    }
    if (least > kHighestWriteControl) {
        return limit;
    }
    std::size_t run = 0;
    while (run < limit && !IsWriteControl(bytes[run])) {
        ++run;
    }
    return run;
}

}  // namespace

// Cells compare as bytes: a cell is two bytes with no padding.
bool operator==(const Screen& a, const Screen& b) {
    static_assert(std::has_unique_object_representations_v<Cell>);
    return a.column_ == b.column_ && a.row_ == b.row_ && a.colours_ == b.colours_ &&
           std::memcmp(a.cells_.data(), b.cells_.data(), sizeof a.cells_) == 0;
}

void Screen::Clear() {
    cells_.fill(Cell{' ', colours_});
    column_ = 1;
    row_ = 1;
}

void Screen::MoveCursor(int column, int row) {
    if (column >= 1 && column <= kColumns && row >= 1 && row <= kRows) {
        column_ = column;
        row_ = row;
    }
}

void Screen::SetForeground(int colour) {
    colours_ = MakeColours(colour, BackgroundOf(colours_));
}

void Screen::SetBackground(int colour) {
    colours_ = MakeColours(ForegroundOf(colours_), colour);
}

void Screen::Write(std::uint8_t byte) {
    switch (byte) {
        case 7:
            return;
        case 8:
            column_ = std::max(column_ - 1, 1);
            return;
        case 10:
            LineFeed();
            return;
        case 13:
            column_ = 1;
            return;
        default:
            cells_[CellIndex(column_, row_)] = Cell{byte, colours_};
            if (++column_ > kColumns) {
                column_ = 1;
                LineFeed();
            }
    }
}

int Screen::Write(std::string_view text) {
    int bells = 0;
    const char* at = text.data();
    const char* end = at + text.size();
    while (at != end) {
        if (IsControl(*at)) {
            bells += *at == '\a' ? 1 : 0;
            Write(static_cast<std::uint8_t>(*at++));
            continue;
        }
        // A run of bytes that are drawn, up to the row's last column, goes
        // into the cells at once. The bytes are copied out first (the
        // cells, bytes too, could otherwise overlap the text as far as the
        // compiler knows) and a whole row's worth is looked at and turned
        // into cells in vector steps, in a fixed number of them.
        const int room = kColumns - column_ + 1;
        const std::size_t limit =
            std::min(static_cast<std::size_t>(room), static_cast<std::size_t>(end - at));
        std::array<std::uint8_t, kColumns> bytes;
        bytes.fill(0xFF);
        std::memcpy(bytes.data(), at, limit);
        const std::size_t run = DrawnRun(bytes, limit);
        std::array<Cell, kColumns> drawn;
        const Colours colours = colours_;
        for (std::size_t k = 0; k < kColumns; ++k) {
            drawn[k] = Cell{bytes[k], colours};
        }
        std::copy_n(drawn.begin(), run, &cells_[CellIndex(column_, row_)]);
        at += run;
        column_ += static_cast<int>(run);
        if (column_ > kColumns) {
            column_ = 1;
            LineFeed();
        }
    }
    return bells;
}

void Screen::WriteDrawn(std::span<const std::uint8_t> bytes) {
    const std::size_t room = std::size_t{kColumns} + 1 - static_cast<std::size_t>(column_);
    if (bytes.size() > room) {
        for (std::uint8_t byte : bytes) {
            Write(byte);
        }
        return;
    }
    // A whole row's worth is made into cells in vector steps, a fixed
    // number of them, and as many as there are bytes copied in.
    std::array<std::uint8_t, kColumns> row{};
    std::copy(bytes.begin(), bytes.end(), row.begin());
    std::array<Cell, kColumns> drawn;
    const Colours colours = colours_;
    for (std::size_t k = 0; k < kColumns; ++k) {
        drawn[k] = Cell{row[k], colours};
    }
    std::copy_n(drawn.begin(), bytes.size(), &cells_[CellIndex(column_, row_)]);
    column_ += static_cast<int>(bytes.size());
    if (column_ > kColumns) {
        column_ = 1;
        LineFeed();
    }
}

void Screen::NewLine() {
    column_ = 1;
    LineFeed();
}

void Screen::LineFeed() {
    if (row_ < kRows) {
        ++row_;
    } else {
        ScrollUp();
    }
}

void Screen::ScrollUp() {
    std::copy(cells_.begin() + kColumns, cells_.end(), cells_.begin());
    std::fill(cells_.end() - kColumns, cells_.end(), Cell{' ', colours_});
}

}  // namespace console
