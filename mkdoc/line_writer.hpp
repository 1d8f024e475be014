// The characters of a text, once decoded, written as the document's lines
// with one kind of line ends: escape sequences taken out, backspaces and
// carriage returns written over as a terminal shows them, tabs expanded,
// tables kept in their columns, long lines of text wrapped when asked,
// and the document refused as soon as it passes the most lines the viewer
// views.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "mkdoc/account.hpp"
#include "mkdoc/glyphs.hpp"
#include "mkdoc/terminal_text.hpp"

namespace mkdoc {

class Wrapper;

class LineWriter {
  public:
    // `ends` is kLf, kCr or kCrLf.
    LineWriter(LineEnds ends, bool wrap);
    ~LineWriter();
    LineWriter(const LineWriter&) = delete;
    LineWriter& operator=(const LineWriter&) = delete;

    // The next character of the text, which took `length` bytes.
    void Put(char32_t c, std::size_t length);
    // A byte that is not UTF-8, as --bad-bytes says: left out, or '?'.
    void PutBadByte(BadBytes as);
    // A NUL, which the viewer shows as a blank: written as one.
    void PutNul(std::size_t length);
    // Bytes before the first character: a byte order mark.
    void Skip(std::size_t length) { bytes_ += static_cast<std::int64_t>(length); }
    // The text has ended (and the last line with it).
    void End();

    // Whether the document passed the most lines.
    bool TooManyLines() const { return too_many_lines_; }
    // With --wrap: the line of the text in which it did.
    int TextLine() const { return text_line_; }
    // The line of the text the next character is on (with --wrap, not the
    // document's row), and its place in it.
    int Line() const { return text_lines_ + 1; }
    int Column() const { return column_ + 1; }
    int Byte() const { return byte_in_line_ + 1; }
    // The bytes of the text's lines that ended before the document passed
    // the most lines (or that have ended so far).
    std::int64_t FittingBytes() const { return ended_bytes_; }
    // Whether anything of the line being read has come.
    bool LineBegun() const { return line_begun_; }

    Account& Changed() { return account_; }
    const Account& Changed() const { return account_; }
    // The document's bytes made since the last call.
    std::string TakeDocument();

  private:
    void Character(char32_t c);
    void Text(char32_t c);
    void WriteHeld(std::size_t count, bool table);
    void WriteText(std::u32string_view text, bool table, bool rows, int line);
    void WriteRows(bool whole, int line);
    void RefuseTooMany();
    void EndLine();
    void WriteWaiting(bool table);
    void Tally(int line, const LineTally& tally, bool draws);
    bool EndsLine(char32_t c);

    LineEnds ends_;
    std::unique_ptr<Wrapper> wrapper_;  // with --wrap
    int rows_in_line_ = 0;              // rows the line being wrapped made so far
    int text_lines_ = 0;
    bool too_many_lines_ = false;
    int text_line_ = 0;
    Account account_;
    std::string document_;
    std::string line_out_;  // the bytes of the line being written, for --wrap
    int byte_in_line_ = 0;
    int column_ = 0;
    std::int64_t bytes_ = 0;        // of the text, put so far
    std::int64_t ended_bytes_ = 0;  // of its lines ended
    bool after_cr_ = false;         // an LF now is the second half of CR LF
    bool line_begun_ = false;
    bool line_cut_ = false;    // the line was written in pieces: it is no table
    std::u32string previous_;  // the last line's characters, for its columns
    // A line that starts a column where the line before it does not: it
    // waits, unwritten, for the line after it to say whether they are in
    // columns: kept whole if they are, else written as one row (wrapped,
    // with --wrap).
    struct WaitingLine {
        std::u32string cells;
        int line;
    };
    std::optional<WaitingLine> waiting_;
    EscapeSequences escapes_;
    StruckLine held_;
    GlyphWriter glyphs_;
    LineTally tally_;
    // The document's bytes made of the line so far.
    std::size_t line_bytes_ = 0;
};

}  // namespace mkdoc
