#include "console/screen.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace console {
namespace {

static_assert(std::ranges::all_of(kWriteControls,
                                  [](char c) { return c <= kHighestWriteControl; }));

bool IsControl(char byte) {
    return IsWriteControl(static_cast<std::uint8_t>(byte));
}

// Whether any of eight bytes is at or below the highest control.
bool HasLowByte(const char* eight) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    std::uint64_t word = 0;
    std::memcpy(&word, eight, sizeof word);
    return ((word - kOnes * (kHighestWriteControl + 1)) & ~word & (kOnes * 0x80)) != 0;
}

// How many of the first `limit` bytes are drawn rather than acted on. Text
// rarely holds a control, so eight bytes are looked at a time, the last
// eight ending at the limit (overlapping the word before them): words
// with no byte at or below the highest control hold none. Only from a word
// that has one are the bytes looked at one by one.
std::size_t DrawnRun(const char* text, std::size_t limit) {
    constexpr std::size_t kWord = sizeof(std::uint64_t);
    std::size_t run = 0;
    while (run + kWord <= limit && !HasLowByte(text + run)) {
        run += kWord;
    }
    if (run < limit && limit >= kWord && run + kWord > limit && !HasLowByte(text + limit - kWord)) {
        return limit;
    }
    while (run < limit && !IsControl(text[run])) {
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

void Screen::Write(std::string_view text) {
    const char* at = text.data();
    const char* end = at + text.size();
    while (at != end) {
        if (IsControl(*at)) {
            Write(static_cast<std::uint8_t>(*at++));
            continue;
        }
        // A run of bytes that are drawn, up to the row's last column, goes
        // into the cells at once; a local copy of the colours lets the
        // compiler fill many cells a step.
        const int room = kColumns - column_ + 1;
        std::size_t run = DrawnRun(
            at, std::min(static_cast<std::size_t>(room), static_cast<std::size_t>(end - at)));
        Cell* cell = &cells_[CellIndex(column_, row_)];
        const Colours colours = colours_;
        for (std::size_t k = 0; k < run; ++k) {
            cell[k] = Cell{static_cast<std::uint8_t>(at[k]), colours};
        }
        at += run;
        column_ += static_cast<int>(run);
        if (column_ > kColumns) {
            column_ = 1;
            LineFeed();
        }
    }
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
