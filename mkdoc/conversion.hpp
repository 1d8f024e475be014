// Ordinary text turned into the document the viewer reads: UTF-8 (or the
// encoding -f names, or a byte order mark) with LF, CR LF or CR line ends
// in, code page 437 bytes with CR LF line ends out, and an account of what
// had to change on the way. The text is converted as it is read, a piece
// at a time, and refused as soon as it passes the most lines the viewer
// views.
//
// Carriage returns are read as a terminal shows them: in a text whose
// lines end in LF or CR LF, a CR inside a line goes back to its start and
// what follows writes over it, as `col -b` does; in a text with no LF in
// its first kLineEndLook characters (a classic Mac text), a CR ends a
// line.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/utf8.hpp"
#include "mkdoc/encoding.hpp"
#include "mkdoc/glyphs.hpp"
#include "mkdoc/terminal_text.hpp"

namespace mkdoc {

class Wrapper;

// One kind of change: how many times it happened, and on which lines
// (each once, in order).
struct Changes {
    int count = 0;
    std::vector<int> lines;
    void Add(int line, int times = 1);
};

struct LongLine {
    int line;
    int columns;
    bool text = true;  // false: the line draws (art, a table), which --wrap leaves whole
};

// How many characters are looked at for an LF before a text is taken for
// one whose lines end in CR alone.
inline constexpr std::size_t kLineEndLook = std::size_t{64} * 1024;

// How the text is read.
struct Options {
    std::string encoding{};  // as -f names it; empty: UTF-8, or what a byte order mark says
    bool wrap = false;       // --wrap: long lines of text broken at blanks
};

// What had to change.
struct Account {
    int lines = 0;
    Changes nearest;            // characters without a glyph written as the nearest glyphs
    Changes replaced;           // characters with no near glyph written as '?'
    Changes controls;           // control characters left out
    Changes escapes;            // escape sequences taken out
    Changes overstrikes;        // characters struck over, written once
    Changes returns;            // carriage returns inside a line, written over as a terminal does
    Changes obeyed;             // code page 437 bytes the viewer would obey, written as near glyphs
    Changes wrapped;            // long lines wrapped (--wrap); `count` is the rows they make
    Changes broken;             // words longer than a line, broken hard
    Changes moved;              // table lines whose columns moved, no spelling fitting
    Changes tabs;               // tabs expanded to blanks, to every kTabWidth-th column
    std::optional<int> ctrl_z;  // the line of the code page 437 text's Ctrl-Z, its end
    std::string marked;         // the encoding a byte order mark named, but UTF-8
    bool kanji_as_chinese = false;  // a Japanese text's kanji in pinyin: no dictionary
    std::vector<LongLine> long_lines;
};

// Where the input stops being UTF-8: the line (from 1) and the byte in it
// (from 1).
struct Position {
    int line;
    int byte;
};

// Bytes that are no character in the encoding the text was read in, or
// a C1 control from a single-byte encoding (a sign it is another one).
struct NotEncoded {
    std::string encoding;
    int line;
    DecodeError error;
};

// Why a text is refused.
struct Refusal {
    std::optional<Position> not_utf8;
    bool nul = false;  // not_utf8 is a NUL byte, as UTF-16 and UTF-32 have
    std::optional<NotEncoded> not_encoded;
    bool too_many_lines = false;
    // With --wrap: the line of the text in which the document passed the
    // most lines, so that the text's lines before it fit.
    int text_line = 0;
};

class Converter {
  public:
    // Throws std::runtime_error when the Unicode library has no converter
    // for the encoding (main checks the name first).
    explicit Converter(Options options = {});
    ~Converter();
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts the next bytes of the text; false once it is refused, when
    // nothing more need be read.
    bool Feed(std::string_view bytes);
    // The text has ended; false when it is refused.
    bool Finish();
    // The document's bytes made since the last call.
    std::string TakeDocument();

    const Account& Changed() const { return account_; }
    const Refusal& Refused() const { return refusal_; }

  private:
    enum class Reading { kStart, kUtf8, kDecoder, kGlyphBytes };
    enum class LineEnds { kUndecided, kLf, kCr };
    bool FeedStart(bool complete);
    bool FeedBytes(std::string_view bytes, bool last);
    bool FeedUtf8(std::string_view bytes);
    bool FeedDecoded(std::string_view bytes, bool last);
    bool FeedCp437(std::string_view bytes);
    bool TakeCp437(char c);
    bool Read(const console::utf8::Decoded& decoded);
    void Decide(LineEnds ends);
    void Take(char32_t c, std::size_t length);
    void Character(char32_t c);
    void Text(char32_t c);
    void WriteHeld(std::size_t count, bool table);
    void WriteText(std::u32string_view text, bool table, bool rows, int line);
    void WriteRows(bool whole, int line);
    void RefuseTooMany();
    void EndLine();
    void WriteWaiting(bool table);
    void Tally(int line, const LineTally& tally, bool draws);
    void EndText();
    int Line() const { return text_lines_ + 1; }  // the text's line, from 1
    bool IsRefused() const {
        return refusal_.not_utf8 || refusal_.not_encoded || refusal_.too_many_lines;
    }

    Options options_;
    Reading reading_ = Reading::kStart;
    std::string start_;  // the first bytes, while a byte order mark may be coming
    std::unique_ptr<Decoder> decoder_;
    std::unique_ptr<Wrapper> wrapper_;  // with --wrap
    int rows_in_line_ = 0;              // rows the line being wrapped made so far
    std::vector<char32_t> decoded_;
    LineEnds line_ends_ = LineEnds::kUndecided;
    std::vector<std::pair<char32_t, std::size_t>> looked_at_;  // held while undecided
    bool ended_ = false;
    int text_lines_ = 0;
    Account account_;
    Refusal refusal_;
    std::string document_;
    std::string line_out_;  // the bytes of the line being written, for --wrap
    std::string pending_;   // the first bytes of a character the next piece ends
    int byte_in_line_ = 0;
    bool after_cr_ = false;  // an LF now is the second half of CR LF
    bool line_begun_ = false;
    bool line_cut_ = false;    // the line was written in pieces: it is no table
    std::u32string previous_;  // the last line's characters, for its columns
    // A line that starts a column where the line before it does not: it
    // waits, unwritten, for the line after it to say whether they are in
    // columns (without --wrap, where it is one row however it is written).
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

// A whole text at once.
struct Conversion {
    std::string document;
    Account account;
    Refusal refusal;
};
Conversion Convert(std::string_view text, const Options& options = {});

}  // namespace mkdoc
