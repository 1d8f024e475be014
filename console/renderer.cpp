#include "console/renderer.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <numeric>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "console/cp437.hpp"
#include "console/row_mask.hpp"
#include "console/sequences.hpp"

namespace console {
namespace {

namespace seq = sequence;

// The frame as shown, every blank a space, so that rows compare as bytes:
// the characters that show as a blank (ShowsAsBlank) look alike. The cells
// are taken eight at a time in explicit vectors, each cell one 16-bit lane
// with its character byte low on a little-endian machine and high on a
// big-endian one; the character plus one is 0 or 1 just when it is NUL or
// 255.
void MakeBlanksSpaces(Frame& frame) {
    using row_mask::CellLanes;
    static_assert(sizeof(Cell) == sizeof(std::uint16_t) && offsetof(Cell, character) == 0);
    constexpr int kCharacterShift = std::endian::native == std::endian::little ? 0 : 8;
    constexpr auto kCharacterBits = static_cast<std::uint16_t>(0xFF << kCharacterShift);
    constexpr auto kSpaceBits = static_cast<std::uint16_t>(' ' << kCharacterShift);
    constexpr auto kBlankTest = static_cast<std::uint16_t>(0xFE << kCharacterShift);
    constexpr auto kOne = static_cast<std::uint16_t>(1 << kCharacterShift);
    static_assert(kCells % row_mask::kLanes == 0);
    for (std::size_t i = 0; i < kCells; i += row_mask::kLanes) {
        CellLanes cells;
        row_mask::Load(&frame.cells[i], cells);
        auto blank = reinterpret_cast<CellLanes>(((cells + kOne) & kBlankTest) == 0);
        CellLanes space = (cells & static_cast<std::uint16_t>(~kCharacterBits)) | kSpaceBits;
        cells = (space & blank) | (cells & ~blank);
        std::memcpy(static_cast<void*>(&frame.cells[i]), &cells, sizeof cells);
    }
}

enum class Half { kForeground, kBackground };

// Appends a number in decimal, without a temporary string.
void AppendNumber(std::string& out, int n) {
    std::array<char, 12> digits{};
    auto [end, error] = std::to_chars(digits.begin(), digits.end(), n);
    out.append(digits.begin(), end);
}

// The SGR parameters that set one half of a colour pair: 38 or 48
// with the colour itself, or in 16 colours 30-37 and 90-97 for the
// foreground and 40-47 for the background.
void BuildHalfSgr(std::string& out, ColourMode mode, Half half, int colour) {
    bool foreground = half == Half::kForeground;
    int extended = foreground ? seq::kExtendedForeground : seq::kExtendedBackground;
    switch (mode) {
        case ColourMode::kTrueColour: {
            Rgb c = PaletteRgb(colour);
            AppendNumber(out, extended);
            out += seq::kSeparator;
            AppendNumber(out, seq::kDirectColour);
            out += seq::kSeparator;
            AppendNumber(out, c.red);
            out += seq::kSeparator;
            AppendNumber(out, c.green);
            out += seq::kSeparator;
            AppendNumber(out, c.blue);
            return;
        }
        case ColourMode::kXterm256:
            AppendNumber(out, extended);
            out += seq::kSeparator;
            AppendNumber(out, seq::kIndexedColour);
            out += seq::kSeparator;
            AppendNumber(out, Xterm256Of(colour));
            return;
        case ColourMode::kAnsi16:
            break;
    }
    int base = !foreground  ? seq::kBackgroundBase
               : colour < 8 ? seq::kForegroundBase
                            : seq::kBrightForegroundBase;
    AppendNumber(out, base + AnsiOf(colour));
}

// Those parameters for every colour, as either half, in every colour mode:
// made once, when first needed, and then only copied.
struct HalfSgrs {
    std::array<std::string, 16> foreground;
    std::array<std::string, 8> background;
};
constexpr std::size_t kColourModes = 3;
const HalfSgrs& HalfSgrsFor(ColourMode mode) {
    static const std::array<HalfSgrs, kColourModes> tables = [] {
        std::array<HalfSgrs, kColourModes> made;
        for (std::size_t m = 0; m < kColourModes; ++m) {
            auto each_mode = static_cast<ColourMode>(m);
            for (std::size_t c = 0; c < made[m].foreground.size(); ++c) {
                BuildHalfSgr(made[m].foreground[c], each_mode, Half::kForeground,
                             static_cast<int>(c));
            }
            for (std::size_t c = 0; c < made[m].background.size(); ++c) {
                BuildHalfSgr(made[m].background[c], each_mode, Half::kBackground,
                             static_cast<int>(c));
            }
        }
        return made;
    }();
    return tables[static_cast<std::size_t>(mode)];
}

// Appends the SGR parameters that set one half of a colour pair.
void AppendHalfSgr(std::string& out, ColourMode mode, Half half, int colour) {
    const HalfSgrs& sgrs = HalfSgrsFor(mode);
    auto at = static_cast<std::size_t>(colour);
    out += half == Half::kForeground ? sgrs.foreground[at] : sgrs.background[at];
}

// Appends the SGR that sets a colour pair from any state of the terminal.
void AppendPenSgr(std::string& out, Colours colours, ColourMode mode) {
    out += seq::kCsi;
    AppendNumber(out, seq::kSgrReset);
    out += seq::kSeparator;
    AppendHalfSgr(out, mode, Half::kForeground, ForegroundOf(colours));
    out += seq::kSeparator;
    AppendHalfSgr(out, mode, Half::kBackground, BackgroundOf(colours));
    out += seq::kSelectGraphic;
}

// Appends the SGR that changes the terminal's colours from `from`
// (unknown: all of them are set) to `to`, naming only the half that
// changed.
void AppendPenChange(std::string& out, std::optional<Colours> from, Colours to, ColourMode mode) {
    if (!from) {
        AppendPenSgr(out, to, mode);
        return;
    }
    out += seq::kCsi;
    bool foreground_changes = ForegroundOf(*from) != ForegroundOf(to);
    if (foreground_changes) {
        if (mode == ColourMode::kAnsi16 && ForegroundOf(to) < 8 && ForegroundOf(*from) >= 8) {
            // 90-97 also set the Linux console's intensity, which 30-37
            // leave as it is: a dark colour after a bright one clears it.
            AppendNumber(out, seq::kNormalIntensity);
            out += seq::kSeparator;
        }
        AppendHalfSgr(out, mode, Half::kForeground, ForegroundOf(to));
    }
    if (BackgroundOf(*from) != BackgroundOf(to)) {
        if (foreground_changes) {
            out += seq::kSeparator;
        }
        AppendHalfSgr(out, mode, Half::kBackground, BackgroundOf(to));
    }
    out += seq::kSelectGraphic;
}

// Glyphs as the terminal's character set takes them: UTF-8, or 7-bit
// characters with the G0 set switched between ASCII and line drawing as
// they need; every frame ends with ASCII in force.
class Glyphs {
  public:
    explicit Glyphs(Charset charset) : charset_(charset) {}

    void Append(std::string& out, std::span<const std::uint8_t> bytes) {
        if (charset_ == Charset::kUtf8) {
            AppendGlyphsUtf8(out, bytes);
            return;
        }
        if (charset_ == Charset::kAscii) {
            std::transform(bytes.begin(), bytes.end(), std::back_inserter(out), AsciiGlyphOf);
            return;
        }
        line_drawing_ =
            EachSevenBitPiece(bytes, line_drawing_, [&](std::string_view piece) { out += piece; });
    }
    // How many bytes Append would add, without adding them.
    std::size_t PreviewSize(std::span<const std::uint8_t> bytes) const {
        return PreviewSizeFrom(line_drawing_, bytes);
    }
    // How many bytes Append would add right after appending a glyph of
    // `before`, without adding them.
    std::size_t PreviewSizeAfter(std::uint8_t before, std::span<const std::uint8_t> bytes) const {
        bool line_drawing = charset_ == Charset::kSevenBit && SevenBitGlyphs()[before].line_drawing;
        return PreviewSizeFrom(line_drawing, bytes);
    }
    void End(std::string& out) {
        if (line_drawing_) {
            out += seq::kAsciiSet;
            line_drawing_ = false;
        }
    }

  private:
    // The size of the bytes' glyphs, with the line-drawing set in force or
    // not before them on a 7-bit terminal.
    std::size_t PreviewSizeFrom(bool line_drawing, std::span<const std::uint8_t> bytes) const {
        if (charset_ == Charset::kUtf8) {
            return std::accumulate(
                bytes.begin(), bytes.end(), std::size_t{0},
                [](std::size_t size, std::uint8_t byte) { return size + GlyphUtf8(byte).size(); });
        }
        if (charset_ == Charset::kAscii) {
            return bytes.size();
        }
        std::size_t size = 0;
        EachSevenBitPiece(bytes, line_drawing,
                          [&](std::string_view piece) { size += piece.size(); });
        return size;
    }

    // Hands `put` what the bytes go out as on a 7-bit terminal, piece by
    // piece, from the set said to be in force: a set switch where a glyph
    // needs the other set, and between the switches the characters,
    // gathered into one piece (a row's worth at most). Gives whether the
    // line-drawing set is in force after them.
    template <typename Put>
    static bool EachSevenBitPiece(std::span<const std::uint8_t> bytes, bool line_drawing, Put put) {
        const std::array<SevenBitGlyph, 256>& glyphs = SevenBitGlyphs();
        std::array<char, kColumns> characters;
        for (std::size_t from = 0; from < bytes.size(); from += characters.size()) {
            std::size_t count = 0;
            for (std::uint8_t byte :
                 bytes.subspan(from, std::min(characters.size(), bytes.size() - from))) {
                SevenBitGlyph glyph = glyphs[byte];
                if (glyph.line_drawing != line_drawing) {
                    put(std::string_view(characters.data(), count));
                    count = 0;
                    put(glyph.line_drawing ? seq::kLineDrawingSet : seq::kAsciiSet);
                    line_drawing = glyph.line_drawing;
                }
                characters[count++] = glyph.character;
            }
            put(std::string_view(characters.data(), count));
        }
        return line_drawing;
    }

    Charset charset_;
    bool line_drawing_ = false;  // the line-drawing set is in force
};

// The terminal's cursor as the renderer knows it, and the shortest moves
// that take it anywhere: relative or absolute, and never a relative one
// across a scroll region's margin.
class Cursor {
  public:
    Cursor(Picture& picture, std::string& out)
        : picture_(picture),
          out_(out),
          known_(picture.cursor.has_value()),
          column_(picture.cursor ? picture.cursor->column : 1),
          row_(picture.cursor ? picture.cursor->row : 1) {}

    // Whether it stands there, ready to write.
    bool At(int column, int row) const {
        return known_ && !picture_.wrap_pending && column_ == column && row_ == row;
    }

    // The relative move when it is shorter than the absolute one (which
    // it is never across a scroll region's margin); appended to the output
    // without a string of its own.
    void MoveTo(int column, int row) {
        if (At(column, row)) {
            return;
        }
        // Both are put together in place, and the shorter appended.
        seq::Buffer absolute;
        seq::PutCursorPosition(absolute, row, column);
        seq::Buffer relative;
        if (known_ && VerticalMoveSafe(row)) {
            PutRelativeMove(relative, column, row);
        }
        bool use_relative = relative.Size() > 0 && relative.Size() < absolute.Size();
        out_ += use_relative ? relative.View() : absolute.View();
        known_ = true;
        picture_.wrap_pending = false;
        column_ = column;
        row_ = row;
    }

    // Glyphs were written from the cursor on, the last in column `last`:
    // past the terminal's last column the cursor stays, to wrap with the
    // next glyph.
    void Wrote(int last) {
        picture_.wrap_pending = last >= picture_.columns;
        column_ = picture_.wrap_pending ? last : last + 1;
    }
    // Setting a scroll region sends it home.
    void Forget() { known_ = false; }
    // Whether it stands on `row` at or left of `column`, so that writing
    // again the cells in between brings it there.
    bool LeftOf(int column, int row) const {
        return known_ && !picture_.wrap_pending && row_ == row && column_ <= column;
    }
    int Column() const { return column_; }
    void Keep() {
        picture_.cursor = known_ ? std::optional(Position{column_, row_}) : std::nullopt;
    }

  private:
    // Relative vertical moves stop at the scroll region's margins (and a
    // line feed at the bottom margin scrolls), so none is used across one.
    bool VerticalMoveSafe(int row) const {
        if (!picture_.region) {
            return true;
        }
        auto [top, bottom] = *picture_.region;
        bool crosses_top = row_ >= top && row < top;
        bool crosses_bottom = row_ <= bottom && row > bottom;
        return !crosses_top && !crosses_bottom;
    }

    template <typename Sink>
    void PutRelativeMove(Sink& sink, int column, int row) const {
        int from_column = column_;
        if (picture_.wrap_pending) {
            sink(seq::kCarriageReturn);  // a carriage return clears the pending wrap
            from_column = 1;
        }
        if (row > row_) {
            // A line feed above the bottom row moves down without scrolling.
            if (row == row_ + 1 && row_ < picture_.rows) {
                sink(seq::kLineFeed);
            } else {
                seq::PutCsi(sink, row - row_, seq::kCursorDown);
            }
        } else if (row < row_) {
            seq::PutCsi(sink, row_ - row, seq::kCursorUp);
        }
        if (column > from_column) {
            seq::PutCsi(sink, column - from_column, seq::kCursorForward);
        } else if (column < from_column) {
            // Back, or to column 1 and forward from there when shorter.
            std::size_t back = seq::CsiSize(from_column - column, seq::kCursorBack);
            std::size_t forward = column > 1 ? seq::CsiSize(column - 1, seq::kCursorForward) : 0;
            if (1 + forward < back) {
                sink(seq::kCarriageReturn);
                if (column > 1) {
                    seq::PutCsi(sink, column - 1, seq::kCursorForward);
                }
            } else {
                seq::PutCsi(sink, from_column - column, seq::kCursorBack);
            }
        }
    }

    Picture& picture_;
    std::string& out_;
    bool known_;
    int column_;
    int row_;
};

// Room for the output of most frames, a whole page among them, so that it
// is allocated once.
constexpr std::size_t kUsualOutput = 2048;

// Builds the output and keeps the picture in step with it.
class Painter {
  public:
    Painter(Picture& picture, const TerminalTraits& traits)
        : picture_(picture),
          mode_(traits.colour_mode),
          glyphs_(traits.charset),
          erases_in_colour_(traits.erases_in_colour),
          scrolls_in_colour_(traits.scrolls_in_colour),
          cursor_(picture, out_) {
        out_.reserve(kUsualOutput);
    }

    void SetPen(Colours colours) {
        if (picture_.pen != colours) {
            AppendPenChange(out_, picture_.pen, colours, mode_);
            picture_.pen = colours;
        }
    }

    // Cells of one colour pair, side by side on a row from `column` on.
    // When the cursor gets there by writing the gap again, the gap and the
    // run go to the glyphs together, unless a colour change comes between.
    void PutRun(int column, int row, const Cell* cells, int length) {
        std::array<std::uint8_t, kColumns> characters;  // the gap, then the run
        std::size_t count = 0;
        if (!cursor_.At(column, row)) {
            std::optional<std::size_t> gap = GapToRewrite(column, row, characters);
            if (gap) {
                count = *gap;
                cursor_.Wrote(column - 1);
            } else {
                cursor_.MoveTo(column, row);
            }
        }
        if (count > 0 && picture_.pen != cells[0].colours) {
            glyphs_.Append(out_, std::span(characters.data(), count));
            count = 0;
        }
        SetPen(cells[0].colours);
        CopyCharacters(cells, length, &characters[count]);
        count += static_cast<std::size_t>(length);
        glyphs_.Append(out_, std::span(characters.data(), count));
        std::copy(cells, cells + length, &picture_.frame.At(column, row));
        cursor_.Wrote(column + length - 1);
    }

    void ClearOutside(Colours colours) {
        if (picture_.columns <= kColumns && picture_.rows <= kRows) {
            return;
        }
        picture_.outside = colours;
        SetPen(colours);
        if (picture_.columns > kColumns) {
            for (int row = 1; row <= std::min(kRows, picture_.rows); ++row) {
                EraseOutside(row);
            }
        }
        if (picture_.rows > kRows && erases_in_colour_) {
            cursor_.MoveTo(1, kRows + 1);
            out_ += seq::kEraseBelow;
        }
        for (int row = kRows + 1; row <= picture_.rows && !erases_in_colour_; ++row) {
            cursor_.MoveTo(1, row);
            WriteBlanks(1, picture_.columns);
        }
    }

    // Clears a row's cells right of column 80 in the pen's colours: erased
    // where the terminal erases in the colours in force, else overwritten
    // with blanks.
    void EraseOutside(int row) {
        cursor_.MoveTo(kColumns + 1, row);
        if (erases_in_colour_) {
            out_ += seq::kEraseRowEnd;
        } else {
            WriteBlanks(kColumns + 1, picture_.columns - kColumns);
        }
    }

    // Blanks from `column` on, written at the cursor, which stands there.
    void WriteBlanks(int column, int count) {
        out_.append(static_cast<std::size_t>(count), ' ');
        cursor_.Wrote(column + count - 1);
    }

    void MoveTo(int column, int row) { cursor_.MoveTo(column, row); }

    void Bell() { out_ += seq::kBell; }

    // Scrolls rows top to bottom by `by` rows (up when positive): line
    // feeds at the region's bottom margin, or reverse index at its top, each
    // moving the region one row. The scroll region stays set for the next
    // frame. The rows that come in are blank: in the colours in force where
    // the terminal is known to scroll in colour, of unknown colour where it
    // may fill them with its own default colours.
    void Scroll(int top, int bottom, int by) {
        if (picture_.region != Region{top, bottom}) {
            out_ += seq::ScrollRegion(top, bottom);
            picture_.region = Region{top, bottom};
            cursor_.Forget();
        }
        cursor_.MoveTo(1, by > 0 ? bottom : top);
        for (int step = 0; step < std::abs(by); ++step) {
            if (by > 0) {
                out_ += seq::kLineFeed;
            } else {
                out_ += seq::kReverseIndex;
            }
        }
        Frame& frame = picture_.frame;
        auto row_start = [&](int row) {
            return frame.cells.begin() + static_cast<std::ptrdiff_t>(row - 1) * kColumns;
        };
        if (by > 0) {
            std::copy(row_start(top + by), row_start(bottom + 1), row_start(top));
        } else {
            std::copy_backward(row_start(top), row_start(bottom + 1 + by), row_start(bottom + 1));
        }
        int first_new = by > 0 ? bottom - by + 1 : top;
        int last_new = by > 0 ? bottom : top - by - 1;
        std::optional<Colours> fill = scrolls_in_colour_ ? picture_.pen : std::nullopt;
        std::fill(row_start(first_new), row_start(last_new + 1),
                  fill ? Cell{' ', *fill} : Picture::kUnknown);
        if (picture_.columns > kColumns && picture_.outside && fill != picture_.outside) {
            for (int row = first_new; row <= last_new; ++row) {
                SetPen(*picture_.outside);
                EraseOutside(row);
            }
        }
    }

    // Whether erasing to the end of a row leaves only cells of the frame's
    // own in the colours: on a wider terminal it also erases beyond column 80.
    bool CanEraseTail(Colours colours) const {
        return erases_in_colour_ && (picture_.columns <= kColumns || picture_.outside == colours);
    }

    void EraseTail(int column, int row, Colours colours) {
        cursor_.MoveTo(column, row);
        SetPen(colours);
        out_ += seq::kEraseRowEnd;
        for (int c = column; c <= std::min(kColumns, picture_.columns); ++c) {
            picture_.frame.At(c, row) = Cell{' ', colours};
        }
    }

    std::string Finish() {
        glyphs_.End(out_);
        cursor_.Keep();
        return std::move(out_);
    }

    bool ScrollsInColour() const { return scrolls_in_colour_; }
    int Columns() const { return picture_.columns; }
    int Rows() const { return picture_.rows; }
    std::optional<Colours> Pen() const { return picture_.pen; }
    const Cell& Showing(int column, int row) const { return picture_.frame.At(column, row); }
    const Frame& Shows() const { return picture_.frame; }

  private:
    // Moving right along a row can be done by writing again the cells in
    // between when they already show in the pen's colours; that is often
    // shorter than a cursor move. Gives how many characters of the gap it
    // put in `characters`, or nothing when a move is shorter.
    std::optional<std::size_t> GapToRewrite(int column, int row,
                                            std::array<std::uint8_t, kColumns>& characters) const {
        if (!cursor_.LeftOf(column, row) || !picture_.pen) {
            return std::nullopt;
        }
        std::size_t count = 0;
        for (int c = cursor_.Column(); c < column; ++c) {
            const Cell& shown = picture_.frame.At(c, row);
            if (shown == Picture::kUnknown || shown.colours != picture_.pen) {
                return std::nullopt;
            }
            characters[count++] = shown.character;
        }
        std::size_t gap = glyphs_.PreviewSize(std::span(characters.data(), count));
        if (!RewritingIsNoLonger(gap, column - cursor_.Column())) {
            return std::nullopt;
        }
        return count;
    }

    // Whether writing a gap of `cells` cells again, in `glyph_bytes` bytes,
    // is no longer than a cursor move over it: the one rule by which a gap
    // is written again, and so by which runs are joined.
    static bool RewritingIsNoLonger(std::size_t glyph_bytes, int cells) {
        return glyph_bytes <= seq::CsiSize(cells, seq::kCursorForward);
    }

  public:
    // Whether a run in the colours of `before` and the run after it in the
    // same colours, with `count` cells between them that show as the frame
    // has them, also in those colours, are drawn as one: whether, once the
    // first has been drawn up to `before`, writing the cells between again
    // is no longer than a cursor move over them, as GapToRewrite finds
    // when it comes to the second.
    bool RewritesGapAfter(Cell before, const Cell* between, int count) const {
        if (!RewritingIsNoLonger(static_cast<std::size_t>(count), count)) {
            return false;  // every glyph takes a byte at least
        }
        std::array<std::uint8_t, kColumns> characters;
        CopyCharacters(between, count, characters.data());
        std::size_t gap = glyphs_.PreviewSizeAfter(
            before.character, std::span(characters.data(), static_cast<std::size_t>(count)));
        return RewritingIsNoLonger(gap, count);
    }

  private:
    // The characters of `count` cells, side by side.
    static void CopyCharacters(const Cell* cells, int count, std::uint8_t* characters) {
        for (int k = 0; k < count; ++k) {
            characters[k] = cells[k].character;
        }
    }

    Picture& picture_;
    ColourMode mode_;
    Glyphs glyphs_;
    bool erases_in_colour_;
    bool scrolls_in_colour_;
    std::string out_;
    Cursor cursor_;
};

// A scroll pays when it saves more than a couple of rows of drawing.
constexpr int kRowsWorthAScroll = 2;
// Erasing pays over writing this many blanks that differ.
constexpr int kBlanksWorthAnErase = 4;

// A block of rows of the new frame that the terminal already shows, moved
// up (by > 0) or down by `by` rows.
struct Shift {
    int top = 0;
    int bottom = 0;
    int by = 0;
    int gain = 0;  // rows that would not need drawing again
};

// The cells of a row of `after`, a frame as shown (blanks made spaces),
// that differ from a row of `shown`, among the first `columns`.
RowMask DifferingInRow(const Frame& after, int row, const Frame& shown, int shown_row,
                       int columns) {
    return DifferingCells(&after.At(1, row), &shown.At(1, shown_row)) &
           RowMask::FirstCells(columns);
}

bool SameRow(const Frame& after, int row, const Frame& shown, int shown_row, int columns) {
    if (columns == kColumns) {
        return RowsAlike(&after.At(1, row), &shown.At(1, shown_row));
    }
    return DifferingInRow(after, row, shown, shown_row, columns).None();
}

// A row's cells hashed eight bytes at a time, each word mixed with its
// place on its own so that the multiplications do not wait on each other;
// rows with equal hashes are compared in full before they are trusted.
std::uint64_t MixWord(std::span<const std::byte> bytes, std::size_t at) {
    std::uint64_t word = 0;
    std::memcpy(&word, &bytes[at], sizeof word);
    return (word ^ (at * 0x9E3779B97F4A7C15ULL)) * 0xFF51AFD7ED558CCDULL;
}

// A whole row, the usual case, as one sum of its words, each place known
// when compiling.
template <std::size_t... Word>
std::uint64_t MixWholeRow(std::span<const std::byte> bytes, std::index_sequence<Word...>) {
    return (MixWord(bytes, Word * sizeof(std::uint64_t)) + ...);
}

std::uint64_t RowHash(const Frame& frame, int row, int columns) {
    auto bytes = std::as_bytes(std::span(&frame.At(1, row), static_cast<std::size_t>(columns)));
    constexpr std::size_t kRowWords = sizeof(Cell) * kColumns / sizeof(std::uint64_t);
    std::uint64_t hash = 0;
    std::size_t i = 0;
    if (columns == kColumns) {
        hash = MixWholeRow(bytes, std::make_index_sequence<kRowWords>());
        i = kRowWords * sizeof hash;
    }
    for (; i + sizeof hash <= bytes.size(); i += sizeof hash) {
        hash += MixWord(bytes, i);
    }
    for (; i < bytes.size(); ++i) {
        hash += (std::to_integer<std::uint64_t>(bytes[i]) + i) * 0xC4CEB9FE1A85EC53ULL;
    }
    return hash ^ (hash >> 31);
}

// The distance most rows of the new frame moved by: each row that is not in
// place votes for every distance at which the terminal shows a row like it.
// The rows shown are put in a small table by hash, so that each row finds
// its likes among the few that share its slot.
int LikeliestDistance(const std::array<std::uint64_t, kRows + 1>& wanted,
                      const std::array<std::uint64_t, kRows + 1>& showing,
                      const std::array<bool, kRows + 1>& in_place, int rows) {
    // A slot is picked by a hash's top bits; each holds a chain of rows,
    // from `first` (0 when empty) through `next`.
    constexpr int kSlotBits = 6;
    auto slot = [](std::uint64_t hash) {
        return static_cast<std::size_t>(hash >> (64 - kSlotBits));
    };
    std::array<std::uint8_t, std::size_t{1} << kSlotBits> first{};
    std::array<std::uint8_t, kRows + 1> next{};
    for (int row = 1; row <= rows; ++row) {
        auto at = static_cast<std::size_t>(row);
        next[at] = first[slot(showing[at])];
        first[slot(showing[at])] = static_cast<std::uint8_t>(row);
    }
    std::array<int, std::size_t{2} * kRows> votes{};
    for (int row = 1; row <= rows; ++row) {
        if (in_place[static_cast<std::size_t>(row)]) {
            continue;
        }
        std::uint64_t hash = wanted[static_cast<std::size_t>(row)];
        for (int like = first[slot(hash)]; like != 0; like = next[static_cast<std::size_t>(like)]) {
            if (showing[static_cast<std::size_t>(like)] == hash && like != row) {
                int slot_of_distance = like - row + kRows;
                ++votes[static_cast<std::size_t>(slot_of_distance)];
            }
        }
    }
    auto most = std::max_element(votes.begin(), votes.end());
    return *most == 0 ? 0 : static_cast<int>(most - votes.begin()) - kRows;
}

// The shift that saves the most rows: the longest run of rows that the
// terminal shows at the likeliest distance. The hashes of the rows shown
// come from the picture where it has them; those of the new frame's rows
// that were worked out, or are the same as shown, go into `after_hashes`.
Shift FindShift(const Picture& before, const Frame& after, int rows, int columns,
                RowHashes& after_hashes) {
    const RowHashes& kept = before.hashes;
    auto kept_for = [&](std::size_t row) { return kept.columns == columns && kept.known[row]; };
    std::array<bool, kRows + 1> in_place{};
    int out_of_place = 0;
    after_hashes = RowHashes{};
    after_hashes.columns = columns;
    for (int row = 1; row <= rows; ++row) {
        auto at = static_cast<std::size_t>(row);
        in_place[at] = SameRow(after, row, before.frame, row, columns);
        out_of_place += in_place[at] ? 0 : 1;
        if (in_place[at] && kept_for(at)) {
            after_hashes.of[at] = kept.of[at];
            after_hashes.known[at] = true;
        }
    }
    Shift best;
    if (out_of_place <= kRowsWorthAScroll) {
        return best;
    }
    std::array<std::uint64_t, kRows + 1> wanted{};
    std::array<std::uint64_t, kRows + 1> showing{};
    // A row in place is the row shown there: its hash is worked out once.
    for (int row = 1; row <= rows; ++row) {
        auto at = static_cast<std::size_t>(row);
        showing[at] = kept_for(at) ? kept.of[at] : RowHash(before.frame, row, columns);
        wanted[at] = in_place[at] ? showing[at] : RowHash(after, row, columns);
        after_hashes.of[at] = wanted[at];
        after_hashes.known[at] = true;
    }
    int by = LikeliestDistance(wanted, showing, in_place, rows);
    if (by == 0) {
        return best;
    }
    Shift run;
    for (int row = 1; row <= rows + 1; ++row) {
        int from = row + by;
        bool moved =
            row <= rows && from >= 1 && from <= rows &&
            wanted[static_cast<std::size_t>(row)] == showing[static_cast<std::size_t>(from)] &&
            SameRow(after, row, before.frame, from, columns);
        if (moved) {
            if (run.bottom == 0) {
                run = Shift{row, row, by, 0};
            }
            run.bottom = row;
            run.gain += in_place[static_cast<std::size_t>(row)] ? 0 : 1;
        } else {
            if (run.gain > best.gain) {
                best = run;
            }
            run = Shift{};
        }
    }
    return best;
}

// Where the row's trailing run of blanks in one colour pair begins, and the
// colours; the row's last column + 1 when it does not end in a blank. The
// frame is one as shown, its blanks all spaces.
std::pair<int, Colours> BlankTail(const Frame& frame, int row, int columns) {
    Cell last = frame.At(columns, row);
    if (last.character != ' ') {
        return {columns + 1, last.colours};
    }
    // Column c is index c - 1: the blanks start right after the last cell
    // unlike them.
    return {LastUnlike(&frame.At(1, row), last, columns) + 2, last.colours};
}

// What still differs on a row after the scroll: a run of cells in one
// colour pair to draw, or a blank row end to erase.
struct Change {
    int column;
    int row;
    int length;  // cells to draw; 0 for an erase to the end of the row
    Colours colours;
};

// Whether the run of the row's cells from index `start` is drawn together
// with the run before it on the row (the last of `changes`, unless the row
// has none from index `row_first` on): that run is in the same colours, the
// cells between them, which the terminal shows as the frame has them, are
// too (no colour change among them, nor at `start`), and writing those
// again is no longer than moving over them. Drawing the runs apart would
// write them so; drawn as one, they take one change.
bool JoinsRunBefore(const Painter& painter, const std::vector<Change>& changes,
                    std::size_t row_first, const Cell* want, int start,
                    const RowMask& colour_changes) {
    if (changes.size() == row_first) {
        return false;
    }
    const Change& before = changes.back();
    int between = before.column - 1 + before.length;
    return colour_changes.NextSet(between) > start &&
           painter.RewritesGapAfter(want[between - 1], want + between, start - between);
}

// The runs of one row that differ (`differing`, the cells that do), in one
// colour pair each, and its blank end when erasing it is cheaper than
// writing it. The runs are found in the masks, a row at a time.
void CollectRowChanges(const Painter& painter, const Frame& wanted, int row, int columns,
                       const RowMask& differing, std::vector<Change>& changes) {
    auto [tail, tail_colours] = BlankTail(wanted, row, columns);
    // The tail's cells are blanks as the frame has them: those that differ
    // are those the terminal does not show so.
    int differing_blanks = (differing & ~RowMask::FirstCells(tail - 1)).Count();
    bool erase = differing_blanks >= kBlanksWorthAnErase && painter.CanEraseTail(tail_colours);
    const int last = erase ? tail - 1 : columns;
    const RowMask to_draw = differing & RowMask::FirstCells(last);
    // The row's cells, from column 1 at index 0.
    const Cell* want = &wanted.At(1, row);
    const RowMask colour_changes = ColourChanges(want);
    // A run stops at the first cell not to draw, or whose colours change.
    const RowMask run_ends = ~to_draw | colour_changes;
    const std::size_t row_first = changes.size();
    for (int start = to_draw.NextSet(0); start < last;) {
        int end = run_ends.NextSet(start + 1);
        if (JoinsRunBefore(painter, changes, row_first, want, start, colour_changes)) {
            Change& before = changes.back();
            before.length = end + 1 - before.column;
        } else {
            changes.push_back({start + 1, row, end - start, want[start].colours});
        }
        start = to_draw.NextSet(end);
    }
    if (erase) {
        changes.push_back({tail, row, 0, tail_colours});
    }
}

// Step 2: what still differs, row by row.
std::vector<Change> CollectChanges(const Painter& painter, const Frame& wanted, int rows,
                                   int columns) {
    std::vector<Change> changes;
    changes.reserve(std::size_t{2} * kColumns);
    for (int row = 1; row <= rows; ++row) {
        RowMask differing = DifferingInRow(wanted, row, painter.Shows(), row, columns);
        if (!differing.None()) {
            CollectRowChanges(painter, wanted, row, columns, differing, changes);
        }
    }
    return changes;
}

// A change drawn: its run of cells, or the erase of its row's end.
void DrawChange(Painter& painter, const Frame& wanted, const Change& change) {
    if (change.length == 0) {
        painter.EraseTail(change.column, change.row, change.colours);
    } else {
        painter.PutRun(change.column, change.row, &wanted.At(change.column, change.row),
                       change.length);
    }
}

// Step 3: the changes drawn a colour pair at a time, starting with the one
// in force, then the others in the order they first come, so that each
// pair is set once. Within a pair the changes keep their order.
void DrawByColourPair(Painter& painter, const Frame& wanted, const std::vector<Change>& changes) {
    std::array<int, 256> rank{};  // a colour pair's place in the order, from 1
    int next = 1;
    if (std::optional<Colours> pen = painter.Pen()) {
        bool wanted_pen = std::any_of(changes.begin(), changes.end(),
                                      [&](const Change& change) { return change.colours == *pen; });
        if (wanted_pen) {
            rank[*pen] = next++;
        }
    }
    for (const Change& change : changes) {
        if (rank[change.colours] == 0) {
            rank[change.colours] = next++;
        }
    }
    // The changes come row by row, left to right, so a counting pass by
    // rank keeps their order within a pair: how many each rank has gives
    // where its changes start. Each change covers a cell at least.
    std::array<int, 256 + 1> first{};
    for (const Change& change : changes) {
        ++first[static_cast<std::size_t>(rank[change.colours])];
    }
    std::partial_sum(first.begin(), first.begin() + next, first.begin());
    std::array<std::uint16_t, kCells> order;
    for (std::size_t i = 0; i < changes.size(); ++i) {
        auto slot = static_cast<std::size_t>(rank[changes[i].colours] - 1);
        order[static_cast<std::size_t>(first[slot]++)] = static_cast<std::uint16_t>(i);
    }
    for (std::size_t i = 0; i < changes.size(); ++i) {
        DrawChange(painter, wanted, changes[order[i]]);
    }
}

// Before a scroll of the rows in `block`: the changes outside it that are
// in the colours in force, which would otherwise wait for the pen to come
// back to them, or be reached across the region's margin.
void DrawOutsideInPen(Painter& painter, const Frame& wanted, Region block, int rows, int columns) {
    std::optional<Colours> pen = painter.Pen();
    if (!pen) {
        return;
    }
    std::vector<Change> changes;
    for (int row = 1; row <= rows; ++row) {
        if (row >= block.top && row <= block.bottom) {
            continue;
        }
        RowMask differing = DifferingInRow(wanted, row, painter.Shows(), row, columns);
        if (!differing.None()) {
            CollectRowChanges(painter, wanted, row, columns, differing, changes);
        }
    }
    for (const Change& change : changes) {
        if (change.colours == *pen) {
            DrawChange(painter, wanted, change);
        }
    }
}

// Step 1: a block of rows that moved is scrolled into place, when that
// saves enough drawing. What is in the colours in force outside the block
// goes first; then, on a terminal that scrolls in colour, the pen is set to
// the colours of the first incoming row's blank end, so that the rows the
// scroll brings in are already blank as the frame has them.
void ScrollMovedRows(Painter& painter, const Picture& picture, const Frame& wanted, int rows,
                     int columns, RowHashes& wanted_hashes) {
    Shift shift = FindShift(picture, wanted, rows, columns, wanted_hashes);
    if (shift.gain <= kRowsWorthAScroll) {
        return;
    }
    int top = shift.by > 0 ? shift.top : shift.top + shift.by;
    int bottom = shift.by > 0 ? shift.bottom + shift.by : shift.bottom;
    DrawOutsideInPen(painter, wanted, Region{top, bottom}, rows, columns);
    if (painter.ScrollsInColour()) {
        int first_incoming = shift.by > 0 ? bottom - shift.by + 1 : top;
        painter.SetPen(BlankTail(wanted, first_incoming, columns).second);
    }
    painter.Scroll(top, bottom, shift.by);
}

}  // namespace

std::string PenSgr(Colours colours, ColourMode mode) {
    std::string sgr;
    AppendPenSgr(sgr, colours, mode);
    return sgr;
}

// The cells copied straight in, not first filled with blanks and then overwritten.
Frame Frame::Of(const Screen& screen) {
    return Frame{screen.Cells(), screen.CursorColumn(), screen.CursorRow()};
}

Picture Picture::Unknown(int rows, int columns) {
    Picture picture;
    picture.frame.cells.fill(kUnknown);
    picture.rows = rows;
    picture.columns = columns;
    return picture;
}

std::string RenderOnto(Picture& picture, RenderRequest& request, const TerminalTraits& traits) {
    Frame& wanted = request.frame;
    MakeBlanksSpaces(wanted);
    Painter painter(picture, traits);
    if (request.clear_outside) {
        painter.ClearOutside(*request.clear_outside);
    }
    int rows = std::min(kRows, painter.Rows());
    int columns = std::min(kColumns, painter.Columns());
    RowHashes wanted_hashes;
    ScrollMovedRows(painter, picture, wanted, rows, columns, wanted_hashes);
    std::vector<Change> changes = CollectChanges(painter, wanted, rows, columns);
    DrawByColourPair(painter, wanted, changes);
    // Step 4: the cursor where the frame has it, and the bells.
    painter.MoveTo(std::min(wanted.cursor_column, columns), std::min(wanted.cursor_row, rows));
    for (int bell = 0; bell < request.bells; ++bell) {
        painter.Bell();
    }
    // Every row now shows as the frame has it.
    picture.hashes = wanted_hashes;
    return painter.Finish();
}

}  // namespace console
