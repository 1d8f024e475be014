// The cells of one screen row for which something holds, as bits, and the
// row compares that make them: a whole row is looked at in explicit vectors
// of cells (GCC's and clang's vector extension), with no branch per cell,
// so that a row costs a few dozen instructions whatever it holds.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "console/screen.hpp"

namespace console {

// Bit i stands for the cell at index i of a row (its column i + 1). Only
// the first kColumns bits are ever set by the compares below; the
// complement sets the others too, which the searches tell apart by giving
// an index of kColumns or more.
class RowMask {
  public:
    static constexpr int kWordBits = 64;
    static constexpr int kWords = 2;
    static constexpr int kBits = kWordBits * kWords;
    static_assert(kWords == 2 && kColumns <= kBits, "a row's cells fit in the mask");

    // The first `count` cells of a row, 0 to kColumns.
    static RowMask FirstCells(int count) {
        RowMask mask;
        for (int word = 0; word < kWords; ++word) {
            int in_word = std::min(std::max(count - word * kWordBits, 0), kWordBits);
            mask.words_[static_cast<std::size_t>(word)] =
                in_word == kWordBits ? ~std::uint64_t{0} : (std::uint64_t{1} << in_word) - 1;
        }
        return mask;
    }

    bool None() const { return (words_[0] | words_[1]) == 0; }
    int Count() const { return std::popcount(words_[0]) + std::popcount(words_[1]); }

    // The first index at or after `from` whose bit is set; kBits when none.
    int NextSet(int from) const {
        if (from < kWordBits) {
            std::uint64_t low = words_[0] & (~std::uint64_t{0} << from);
            return low != 0 ? std::countr_zero(low) : kWordBits + std::countr_zero(words_[1]);
        }
        if (from >= kBits) {
            return kBits;
        }
        std::uint64_t high = words_[1] & (~std::uint64_t{0} << (from - kWordBits));
        return kWordBits + std::countr_zero(high);
    }
    // The first index at or after `from` whose bit is clear.
    int NextClear(int from) const { return (~*this).NextSet(from); }
    // The bits of the cells from index `first` on, in one word of the mask.
    void Place(int first, std::uint64_t bits) {
        words_[static_cast<std::size_t>(first / kWordBits)] |= bits << (first % kWordBits);
    }

    friend RowMask operator&(RowMask a, RowMask b) {
        return {a.words_[0] & b.words_[0], a.words_[1] & b.words_[1]};
    }
    friend RowMask operator|(RowMask a, RowMask b) {
        return {a.words_[0] | b.words_[0], a.words_[1] | b.words_[1]};
    }
    friend RowMask operator~(RowMask a) { return {~a.words_[0], ~a.words_[1]}; }
    friend bool operator==(RowMask a, RowMask b) = default;

    RowMask() = default;

  private:
    RowMask(std::uint64_t low, std::uint64_t high) : words_{low, high} {}

    std::array<std::uint64_t, kWords> words_{};
};

namespace row_mask {

// Eight cells as one vector, a cell a lane: its two bytes as one 16-bit
// value (the character byte low on a little-endian machine, high on a
// big-endian one). Sixteen bytes is the width every processor the build
// targets has (SSE2, NEON, VSX); compilers split a wider one clumsily where
// there is none. It is a typedef: GCC ignores a vector width on a `using`
// alias.
typedef std::uint16_t CellLanes __attribute__((vector_size(16)));  // NOLINT(modernize-use-using)
inline constexpr std::size_t kLanes = sizeof(CellLanes) / sizeof(Cell);
static_assert(sizeof(Cell) == sizeof(std::uint16_t) && kColumns % kLanes == 0 &&
              RowMask::kWordBits % kLanes == 0);
inline constexpr std::size_t kRowVectors = std::size_t{kColumns} / kLanes;

// Vectors are never passed by value, so that the code is the same on
// processors with and without vector registers; these are always compiled
// into their callers.
[[gnu::always_inline]] inline void Load(const Cell* cells, CellLanes& lanes) {
    std::memcpy(&lanes, cells, sizeof lanes);
}

// The bits of four 16-bit lanes, in memory order, that are each all ones
// or all zeros, lane k as bit k: the top bit of each lane's first byte is
// multiplied into place in the word's top byte (the four products that
// land there come from no other pair, and none carries).
inline std::uint64_t FourLaneBits(std::uint64_t lanes) {
    if constexpr (std::endian::native == std::endian::big) {
        lanes = __builtin_bswap64(lanes);
    }
    constexpr std::uint64_t kFirstByteTops = 0x0080008000800080ULL;
    constexpr std::uint64_t kGather = 0x0002000400080010ULL;
    constexpr int kTopByte = 56;
    constexpr std::uint64_t kFourBits = 0xF;
    return (((lanes & kFirstByteTops) * kGather) >> kTopByte) & kFourBits;
}

// The bits of a vector whose lanes are all ones or all zeros, lane k as
// bit k, four lanes at a time.
[[gnu::always_inline]] inline std::uint64_t LaneBits(const CellLanes& holds) {
    static_assert(sizeof holds == 2 * sizeof(std::uint64_t));
    std::array<std::uint64_t, 2> words{};
    std::memcpy(words.data(), &holds, sizeof holds);
    constexpr int kLanesPerWord = sizeof(std::uint64_t) / sizeof(Cell);
    std::uint64_t bits = 0;
    for (std::size_t w = 0; w < words.size(); ++w) {
        bits |= FourLaneBits(words[w]) << (w * kLanesPerWord);
    }
    return bits;
}

// The mask of a row whose k-th vector of compares `holds` gives.
template <typename Holds>
[[gnu::always_inline]] inline RowMask MaskOf(Holds holds) {
    RowMask mask;
    for (std::size_t k = 0; k < kRowVectors; ++k) {
        CellLanes lanes;
        holds(k, lanes);
        mask.Place(static_cast<int>(k * kLanes), LaneBits(lanes));
    }
    return mask;
}

// The colour byte of a cell's lane.
inline constexpr std::uint16_t kColourBits =
    std::endian::native == std::endian::little ? 0xFF00 : 0x00FF;

}  // namespace row_mask

// Whether any lane of a vector is other than zero.
[[gnu::always_inline]] inline bool AnyLane(const row_mask::CellLanes& lanes) {
    static_assert(sizeof lanes == 2 * sizeof(std::uint64_t));
    std::array<std::uint64_t, 2> words{};
    std::memcpy(words.data(), &lanes, sizeof lanes);
    return (words[0] | words[1]) != 0;
}

// Whether two rows of kColumns cells are alike, in one pass of exclusive
// ors.
inline bool RowsAlike(const Cell* a, const Cell* b) {
    using row_mask::CellLanes;
    CellLanes any = {};
    for (std::size_t k = 0; k < row_mask::kRowVectors; ++k) {
        CellLanes x;
        CellLanes y;
        row_mask::Load(a + k * row_mask::kLanes, x);
        row_mask::Load(b + k * row_mask::kLanes, y);
        any |= x ^ y;
    }
    return !AnyLane(any);
}

// The cells in which two rows of kColumns cells differ. Rows alike, the
// usual case, cost only the pass that tells so.
inline RowMask DifferingCells(const Cell* a, const Cell* b) {
    using row_mask::CellLanes;
    if (RowsAlike(a, b)) {
        return {};
    }
    return row_mask::MaskOf([&](std::size_t k, CellLanes& differ) {
        CellLanes x;
        CellLanes y;
        row_mask::Load(a + k * row_mask::kLanes, x);
        row_mask::Load(b + k * row_mask::kLanes, y);
        differ = reinterpret_cast<CellLanes>(x != y);
    });
}

// The index of the last of a row's first `columns` cells that is not
// `cell`; -1 when all are. Looked for from the row's end, a vector at a
// time: a row's end is mostly short.
inline int LastUnlike(const Cell* row, Cell cell, int columns) {
    using row_mask::CellLanes;
    using row_mask::kLanes;
    std::uint16_t value = 0;
    std::memcpy(&value, &cell, sizeof value);
    const CellLanes like = value - CellLanes{};
    constexpr int kStep = static_cast<int>(kLanes);
    for (int first = (columns - 1) / kStep * kStep; first >= 0; first -= kStep) {
        CellLanes x;
        row_mask::Load(row + first, x);
        auto unlike = reinterpret_cast<CellLanes>(x != like);
        if (!AnyLane(unlike)) {
            continue;
        }
        std::uint64_t bits = row_mask::LaneBits(unlike);
        if (first + kStep > columns) {
            bits &= (std::uint64_t{1} << (columns - first)) - 1;
        }
        if (bits != 0) {
            return first + static_cast<int>(std::bit_width(bits)) - 1;
        }
    }
    return -1;
}

// The cells of a row of kColumns cells whose colours are not those of the
// cell before; the first cell's bit is clear. A row in one colour pair,
// the usual case, is told in one pass.
inline RowMask ColourChanges(const Cell* row) {
    using row_mask::CellLanes;
    using row_mask::kLanes;
    std::uint16_t first = 0;
    std::memcpy(&first, row, sizeof first);
    const CellLanes first_colours =
        static_cast<std::uint16_t>(first & row_mask::kColourBits) - CellLanes{};
    CellLanes any = {};
    for (std::size_t k = 0; k < row_mask::kRowVectors; ++k) {
        CellLanes x;
        row_mask::Load(row + k * kLanes, x);
        any |= (x & row_mask::kColourBits) ^ first_colours;
    }
    if (!AnyLane(any)) {
        return {};
    }
    // The row one cell later, beside itself: each cell then meets the one
    // before it in the same lane.
    std::array<Cell, kColumns> before;
    before[0] = row[0];
    std::memcpy(&before[1], row, sizeof(Cell) * (kColumns - 1));
    return row_mask::MaskOf([&](std::size_t k, CellLanes& changes) {
        CellLanes x;
        CellLanes y;
        row_mask::Load(row + k * kLanes, x);
        row_mask::Load(&before[k * kLanes], y);
        changes = reinterpret_cast<CellLanes>(((x ^ y) & row_mask::kColourBits) != 0);
    });
}

}  // namespace console
