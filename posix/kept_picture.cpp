/*
 * Holds two copies of the screen and turns the newer one into terminal bytes. PrepareKeptPicture
 * fills the pen and glyph tables first; KeepPicture then fills the copy not in use and switches to
 * it; WriteKeptPicture reads the current copy, row by row, then the area below and the cursor. All
 * of them share g_kept. The writers pass along the pen and the line-drawing mode last sent, so
 * that a sequence goes out only where one of these changes.
 */
#include "posix/kept_picture.hpp"

#include <algorithm>
#include <array>
#include <csignal>
#include <string>
#include <string_view>

#include "console/cp437.hpp"
#include "console/fixed_bytes.hpp"
#include "console/sequences.hpp"

namespace console {
namespace {

struct Snapshot {
    std::array<Cell, kCells> cells{};
    int cursor_column = 1;
    int cursor_row = 1;
    int rows = kRows;
    int columns = kColumns;
    int outside = -1;  // the colours outside the 80 x 25; -1: left alone
};

struct KeptState {
    std::array<FixedBytes, 256> pen{};    // the SGR of every colour pair
    std::array<FixedBytes, 256> glyph{};  // every byte as it goes out
    std::array<bool, 256> line_drawing{};
    bool erases_in_colour = true;
    std::array<Snapshot, 2> kept{};
    // An index, not a pointer or a flag on each copy: one small store switches pictures, and
    // sig_atomic_t lets a handler read it whole.
    volatile sig_atomic_t current = 0;  // the copy a handler reads
    volatile sig_atomic_t any = 0;      // a picture has been kept
};
KeptState g_kept;

// Appends what fits; false once `out` is full, and nothing is cut.
class Out {
  public:
    explicit Out(std::span<char> out) : out_(out) {}

    // Once one piece is refused, every later one is too, even if it would fit: with 2 bytes left,
    // a 3-byte glyph is refused and so is the blank after it. The output is thus a prefix of the
    // full picture, with no gap in it. size_ never passes out_.size(), so the subtraction cannot
    // wrap.
    bool Put(std::string_view bytes) {
        if (full_ || bytes.size() > out_.size() - size_) {
            full_ = true;
            return false;
        }
        std::copy(bytes.begin(), bytes.end(), out_.begin() + static_cast<std::ptrdiff_t>(size_));
        size_ += bytes.size();
        return true;
    }
    // CSI row ; column H, without a string: room for both numbers at
    // their longest.
    bool MoveTo(int row, int column) {
        // Four single characters and two numbers of up to 8 digits make 20 bytes. Built here first
        // and put as one piece, so that a move is never cut in the middle.
        std::array<char, 4 + 2 * kMostDigits> move{};
        std::size_t n = 0;
        move[n++] = sequence::kEscape;
        move[n++] = sequence::kControlIntroducer;
        n += Decimal(row, &move[n]);
        move[n++] = sequence::kSeparator;
        n += Decimal(column, &move[n]);
        move[n++] = sequence::kCursorPosition;
        return Put({move.data(), n});
    }
    bool Blanks(int count) {
        for (int i = 0; i < count; ++i) {
            if (!Put(" ")) {
                return false;
            }
        }
        return true;
    }
    std::size_t Size() const { return size_; }

  private:
    static constexpr std::size_t kMostDigits = 8;
    // Digits come out lowest first and are reversed into place: 25 gives 5, 2, then "25". The do
    // loop writes 0 as one digit. The number must not be negative.
    static std::size_t Decimal(int n, char* to) {
        std::array<char, kMostDigits> digits{};
        std::size_t count = 0;
        do {
            digits[count++] = static_cast<char>('0' + n % 10);
            n /= 10;
        } while (n > 0 && count < digits.size());
        std::reverse_copy(digits.begin(), digits.begin() + static_cast<std::ptrdiff_t>(count), to);
        return count;
    }

    std::span<char> out_;
    std::size_t size_ = 0;
    bool full_ = false;
};

// One row of the 80 x 25 from column 1, and what lies right of it.
bool WriteRow(Out& out, const Snapshot& kept, int row, int& pen, bool& line_drawing) {
    if (!out.MoveTo(row, 1)) {
        return false;
    }
    // A terminal narrower than 80 columns gets only the cells it can show.
    for (int column = 1; column <= std::min(kColumns, kept.columns); ++column) {
        const Cell& cell = kept.cells[CellIndex(column, row)];
        if (cell.colours != pen) {
            pen = cell.colours;
            // The result can be ignored: if this does not fit, the glyph after it is refused as
            // well and ends the row.
            out.Put(g_kept.pen[cell.colours].View());
        }
        if (g_kept.line_drawing[cell.character] != line_drawing) {
            line_drawing = !line_drawing;
            out.Put(line_drawing ? sequence::kLineDrawingSet : sequence::kAsciiSet);
        }
        if (!out.Put(g_kept.glyph[cell.character].View())) {
            return false;
        }
    }
    // The cells have left the cursor at column 81, where the erase or the blanks begin; 132
    // columns take 52 blanks. The pen is recorded so that the next row sets its own colours again.
    if (kept.columns > kColumns && kept.outside >= 0) {
        pen = kept.outside;
        out.Put(g_kept.pen[static_cast<std::size_t>(pen)].View());
        return g_kept.erases_in_colour ? out.Put(sequence::kEraseRowEnd)
                                       : out.Blanks(kept.columns - kColumns);
    }
    return true;
}

// The rows below the 80 x 25, in the outside's colours.
bool WriteRowsBelow(Out& out, const Snapshot& kept, int& pen) {
    if (kept.rows <= kRows || kept.outside < 0) {
        return true;
    }
    pen = kept.outside;
    // Set before erasing, since a terminal that erases in colour fills with the current
    // background.
    out.Put(g_kept.pen[static_cast<std::size_t>(pen)].View());
    if (g_kept.erases_in_colour) {
        return out.MoveTo(kRows + 1, 1) && out.Put(sequence::kEraseBelow);
    }
    for (int row = kRows + 1; row <= kept.rows; ++row) {
        if (!out.MoveTo(row, 1) || !out.Blanks(kept.columns)) {
            return false;
        }
    }
    return true;
}

}  // namespace

void PrepareKeptPicture(const TerminalTraits& traits) {
    for (std::size_t colours = 0; colours < g_kept.pen.size(); ++colours) {
        g_kept.pen[colours].Set(PenSgr(static_cast<Colours>(colours), traits.colour_mode));
    }
    // Counted in size_t: an 8-bit counter would wrap from 255 to 0 and the loop would never end.
    for (std::size_t byte = 0; byte < g_kept.glyph.size(); ++byte) {
        auto b = static_cast<std::uint8_t>(byte);
        std::string glyph;
        g_kept.line_drawing[byte] = false;
        switch (traits.charset) {
            case Charset::kUtf8:
                glyph = GlyphUtf8(b);
                break;
            case Charset::kSevenBit:
                glyph = SevenBitGlyphOf(b).character;
                g_kept.line_drawing[byte] = SevenBitGlyphOf(b).line_drawing;
                break;
            case Charset::kAscii:
                glyph = AsciiGlyphOf(b);
                break;
        }
        // The blanks that look alike go out as one.
        g_kept.glyph[byte].Set(ShowsAsBlank(b) ? std::string(" ") : glyph);
    }
    g_kept.erases_in_colour = traits.erases_in_colour;
}

// Reads the table only, so PrepareKeptPicture must have run before.
std::string_view PenSgrOf(Colours colours) {
    return g_kept.pen[colours].View();
}

void KeepPicture(const Frame& frame, int rows, int columns, std::optional<Colours> outside) {
    // The other of the two copies: 0 gives 1, and 1 gives 0.
    int next = 1 - g_kept.current;
    Snapshot& kept = g_kept.kept[static_cast<std::size_t>(next)];
    kept.cells = frame.cells;
    kept.cursor_column = frame.cursor_column;
    kept.cursor_row = frame.cursor_row;
    kept.rows = rows;
    kept.columns = columns;
    kept.outside = outside ? *outside : -1;
    // Switched only after the last field is filled in; set any earlier, it would point a handler
    // at a half-made picture.
    g_kept.current = next;
    g_kept.any = 1;
}

std::size_t WriteKeptPicture(std::span<char> out_bytes) {
    // Nothing has been kept yet, so there is no picture to draw.
    if (!g_kept.any) {
        return 0;
    }
    const Snapshot& kept = g_kept.kept[static_cast<std::size_t>(g_kept.current)];
    // Room is kept for the switch back to ASCII, whatever is cut.
    const std::string_view ascii = sequence::kAsciiSet;
    if (out_bytes.size() < ascii.size()) {
        return 0;
    }
    Out out(out_bytes.first(out_bytes.size() - ascii.size()));
    // Matches no colour pair, so the first cell sends its SGR whatever colours the terminal was
    // left in.
    int pen = -1;
    bool line_drawing = false;
    bool whole = true;
    for (int row = 1; row <= std::min(kRows, kept.rows) && whole; ++row) {
        whole = WriteRow(out, kept, row, pen, line_drawing);
    }
    whole = whole && WriteRowsBelow(out, kept, pen);
    if (whole) {
        // Last, because drawing moves the cursor, and held within the terminal: row 25 becomes 20
        // on one of 20 rows.
        out.MoveTo(std::min(kept.cursor_row, kept.rows),
                   std::min(kept.cursor_column, kept.columns));
    }
    std::size_t size = out.Size();
    if (line_drawing) {
        // Written past Out's shortened span, into the bytes held back from it, so the copy stays
        // within out_bytes.
        std::copy(ascii.begin(), ascii.end(),
                  out_bytes.begin() + static_cast<std::ptrdiff_t>(size));
        size += ascii.size();
    }
    return size;
}

}  // namespace console
