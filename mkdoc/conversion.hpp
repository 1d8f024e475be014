// Ordinary text turned into the document the viewer reads: UTF-8 with LF,
// CR LF or CR line ends in, code page 437 bytes with CR LF line ends out,
// and an account of what had to change on the way. The text is converted
// as it is read, a piece at a time, and refused as soon as it passes the
// most lines the viewer views.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/utf8.hpp"
#include "mkdoc/glyphs.hpp"
#include "mkdoc/terminal_text.hpp"

namespace mkdoc {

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
};

// What had to change.
struct Account {
    int lines = 0;
    Changes nearest;      // characters without a glyph written as the nearest glyphs
    Changes replaced;     // characters with no near glyph written as '?'
    Changes controls;     // control characters left out
    Changes escapes;      // escape sequences taken out
    Changes overstrikes;  // characters struck over, written once
    std::vector<LongLine> long_lines;
};

// Where the input stops being UTF-8: the line (from 1) and the byte in it
// (from 1).
struct Position {
    int line;
    int byte;
};

// Why a text is refused.
struct Refusal {
    std::optional<Position> not_utf8;
    bool too_many_lines = false;
};

class Converter {
  public:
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
    bool Read(const console::utf8::Decoded& decoded);
    void Character(char32_t c);
    void Text(char32_t c);
    void WriteHeld(std::size_t count);
    void EndLine();
    int Line() const { return account_.lines + 1; }
    bool IsRefused() const { return refusal_.not_utf8 || refusal_.too_many_lines; }

    Account account_;
    Refusal refusal_;
    std::string document_;
    std::string pending_;  // the first bytes of a character the next piece ends
    int byte_in_line_ = 0;
    bool after_cr_ = false;  // an LF now is the second half of CR LF
    bool line_begun_ = false;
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
Conversion Convert(std::string_view text);

}  // namespace mkdoc
