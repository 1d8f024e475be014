// The row compares the renderer finds its runs with, held against the
// plain cell-by-cell rules they stand for: every cell of a row in turn,
// each half of a cell on its own (so that a compare of only the character
// bytes, or only the colours, or of a byte order, shows), and rows alike
// but for one cell in every lane of every vector.
#include "console/row_mask.hpp"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

namespace {

using console::Cell;
using console::kColumns;
using console::RowMask;
using Row = std::array<Cell, kColumns>;

// The indexes whose bits are set, found one by one from each index.
std::vector<int> SetIndexes(const RowMask& mask) {
    std::vector<int> set;
    for (int i = 0; i < kColumns; ++i) {
        if (mask.NextSet(i) == i) {
            set.push_back(i);
        }
    }
    return set;
}

std::vector<int> DifferingByCell(const Row& a, const Row& b) {
    std::vector<int> set;
    for (int i = 0; i < kColumns; ++i) {
        if (!(a[static_cast<std::size_t>(i)] == b[static_cast<std::size_t>(i)])) {
            set.push_back(i);
        }
    }
    return set;
}

std::vector<int> ColourChangesByCell(const Row& row) {
    std::vector<int> set;
    for (std::size_t i = 1; i < row.size(); ++i) {
        if (row[i].colours != row[i - 1].colours) {
            set.push_back(static_cast<int>(i));
        }
    }
    return set;
}

int LastUnlikeByCell(const Row& row, Cell cell, int columns) {
    int last = -1;
    for (int i = 0; i < columns; ++i) {
        if (!(row[static_cast<std::size_t>(i)] == cell)) {
            last = i;
        }
    }
    return last;
}

Row Filled(Cell cell) {
    Row row;
    row.fill(cell);
    return row;
}

const Cell kBlank{' ', 0x07};

// One cell changed at every index: in its character only, in its colours
// only, or in both.
TEST(RowMask, OneCellDifferingIsFoundAtEveryIndex) {
    const std::vector<Cell> changed = {{'x', 0x07}, {' ', 0x17}, {0xFF, 0x70}};
    for (Cell other : changed) {
        for (int i = 0; i < kColumns; ++i) {
            Row a = Filled(kBlank);
            Row b = a;
            b[static_cast<std::size_t>(i)] = other;
            SCOPED_TRACE("index " + std::to_string(i) + ", character " +
                         std::to_string(other.character) + ", colours " +
                         std::to_string(other.colours));
            EXPECT_FALSE(console::RowsAlike(a.data(), b.data()));
            EXPECT_EQ(std::vector<int>{i}, SetIndexes(console::DifferingCells(a.data(), b.data())));
            EXPECT_EQ(i, console::LastUnlike(b.data(), kBlank, kColumns));
            RowMask changes = console::ColourChanges(b.data());
            EXPECT_EQ(ColourChangesByCell(b), SetIndexes(changes));
        }
    }
    Row a = Filled(kBlank);
    EXPECT_TRUE(console::RowsAlike(a.data(), a.data()));
    EXPECT_TRUE(console::DifferingCells(a.data(), a.data()).None());
    EXPECT_EQ(-1, console::LastUnlike(a.data(), kBlank, kColumns));
    EXPECT_TRUE(console::ColourChanges(a.data()).None());
}

// Rows of few characters and colours, so that runs, gaps and colour
// changes of every length come up, and rows cut to fewer columns.
TEST(RowMask, RandomRowsAgreeWithTheCellByCellRules) {
    std::mt19937 random(39);
    for (int round = 0; round < 5000; ++round) {
        Row a, b;
        const auto density = random() % 10;
        for (std::size_t i = 0; i < a.size(); ++i) {
            a[i] = Cell{static_cast<std::uint8_t>(random() % 10 < density ? 'a' : ' '),
                        static_cast<std::uint8_t>(random() % 8 == 0 ? 0x1E : 0x07)};
            b[i] = random() % 3 == 0 ? a[i] : Cell{' ', 0x07};
        }
        const int columns = 1 + static_cast<int>(random() % kColumns);
        SCOPED_TRACE("round " + std::to_string(round));
        EXPECT_EQ(DifferingByCell(a, b), SetIndexes(console::DifferingCells(a.data(), b.data())));
        EXPECT_EQ(DifferingByCell(a, b).empty(), console::RowsAlike(a.data(), b.data()));
        EXPECT_EQ(ColourChangesByCell(a), SetIndexes(console::ColourChanges(a.data())));
        EXPECT_EQ(LastUnlikeByCell(a, kBlank, columns),
                  console::LastUnlike(a.data(), kBlank, columns));
    }
}

// The searches a run is found with: the next set bit, the next clear one,
// the first cells, and the complement, whose bits past the row's end are
// set and found as such.
TEST(RowMask, SearchesGiveTheNextBitOrThePastTheEndIndex) {
    Row a = Filled(kBlank);
    Row b = a;
    for (int i : {0, 1, 62, 63, 64, 65, 79}) {
        b[static_cast<std::size_t>(i)] = Cell{'x', 0x07};
    }
    RowMask mask = console::DifferingCells(a.data(), b.data());
    struct Case {
        int from, next_set, next_clear;
    };
    for (Case c : std::vector<Case>{{0, 0, 2},
                                    {1, 1, 2},
                                    {2, 62, 2},
                                    {62, 62, 66},
                                    {64, 64, 66},
                                    {66, 79, 66},
                                    {79, 79, 80},
                                    {80, RowMask::kBits, 80},
                                    {RowMask::kBits, RowMask::kBits, RowMask::kBits}}) {
        SCOPED_TRACE("from " + std::to_string(c.from));
        EXPECT_EQ(c.next_set, mask.NextSet(c.from));
        EXPECT_EQ(c.next_clear, mask.NextClear(c.from));
    }
    EXPECT_EQ(7, mask.Count());
    EXPECT_EQ(5, (mask & RowMask::FirstCells(65)).Count());
    EXPECT_EQ(3, (mask & ~RowMask::FirstCells(64)).Count());
    EXPECT_TRUE(RowMask::FirstCells(0).None());
    EXPECT_EQ(kColumns, RowMask::FirstCells(kColumns).Count());
    EXPECT_EQ(kColumns, RowMask::FirstCells(kColumns).NextClear(0));
}

}  // namespace
