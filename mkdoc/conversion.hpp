// Ordinary text turned into the document the viewer reads: UTF-8 (or the
// encoding -f names, or a byte order mark) with LF, CR LF or CR line ends
// in, code page 437 bytes with CR LF line ends out, and an account of what
// had to change on the way. The text is converted as it is read, a piece
// at a time, and refused as soon as it passes the most lines the viewer
// views.
//
// Carriage returns are read one of two ways, both followed at once until
// the text says which fits: as a terminal shows them, where a CR inside a
// line goes back to its start and what follows writes over it (as `col -b`
// does), or as the line ends of a classic Mac text. A text with no LF is
// read the second way; at the first LF, the first way is chosen unless the
// lines written over so far look like lines of their own (most of them
// shorter than what they would write over). --line-ends decides instead.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/utf8.hpp"
#include "mkdoc/account.hpp"
#include "mkdoc/encoding.hpp"
#include "mkdoc/line_writer.hpp"

namespace mkdoc {

// How the text is read.
struct Options {
    std::string encoding{};  // as -f names it; empty: UTF-8, or what a byte order mark says
    bool wrap = false;       // --wrap: long lines of text broken at blanks
    LineEnds line_ends = LineEnds::kRead;    // --line-ends
    BadBytes bad_bytes = BadBytes::kRefuse;  // --bad-bytes, for UTF-8 text
};

// Where the input stops being UTF-8: the line (from 1), the byte in it
// and the character in it (each from 1).
struct Position {
    int line;
    int byte;
    int column;
};

// Bytes that are no character in the encoding the text was read in, or
// a C1 control from a single-byte encoding (a sign it is another one).
struct NotEncoded {
    std::string encoding;
    int line;
    DecodeError error;
    int column = 0;
};

// Why a text is refused.
struct Refusal {
    std::optional<Position> not_utf8;
    bool nul = false;  // not_utf8 is a NUL byte, as UTF-16 and UTF-32 have
    std::optional<NotEncoded> not_encoded;
    bool binary = false;  // a program, an archive, a picture: no text at all
    bool too_many_lines = false;
    // With --wrap: the line of the text in which the document passed the
    // most lines, so that the text's lines before it fit.
    int text_line = 0;
    // The bytes of the text's lines that fit, and whether `head -n` counts
    // its lines as the document's are counted (LF line ends, in an
    // encoding where an LF is that one byte).
    std::int64_t fitting_bytes = 0;
    bool lines_by_lf = true;
};

class Converter {
  public:
    // Throws std::runtime_error when no converter can read the encoding
    // (main checks the name first).
    explicit Converter(Options options = {});
    ~Converter();
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts the next bytes of the text; false once it is refused, when
    // nothing more need be read.
    bool Feed(std::string_view bytes);
    // The text has ended; false when it is refused.
    bool Finish();
    // The document's bytes made since the last call (none while the kind
    // of line ends is still open).
    std::string TakeDocument();

    const Account& Changed() const { return Current().Changed(); }
    const Refusal& Refused() const { return refusal_; }

  private:
    enum class Reading { kStart, kUtf8, kDecoder, kGlyphBytes };
    bool FeedStart(bool complete);
    void ReadWith(const std::optional<ByteOrderMark>& mark, std::string_view& first);
    bool FeedBytes(std::string_view bytes, bool last);
    bool FeedUtf8(std::string_view bytes);
    bool FeedDecoded(std::string_view bytes, bool last);
    bool FeedCp437(std::string_view bytes);
    bool TakeCp437(char c);
    bool Read(const console::utf8::Decoded& decoded);
    void Take(char32_t c, std::size_t length);
    void Look(char32_t c);
    void Choose(LineEnds ends);
    void ChooseAtTheEnd();
    void Refuse(std::optional<Position> not_utf8, bool nul);
    void EndText();
    void NoteRefusal();
    template <typename Change>
    void ForEachWriter(Change change);
    LineWriter& Current() const;
    bool IsRefused() const {
        return refusal_.not_utf8 || refusal_.not_encoded || refusal_.too_many_lines ||
               refusal_.binary;
    }

    Options options_;
    Reading reading_ = Reading::kStart;
    bool nul_is_text_ = false;  // -f UTF-8: a NUL is a blank
    std::string start_;         // the first bytes, while they are looked at
    std::unique_ptr<Decoder> decoder_;
    std::vector<char32_t> decoded_;
    std::vector<std::int64_t> decoded_at_;
    // The two readings of the line ends while the text has not chosen,
    // the one it chose after.
    std::unique_ptr<LineWriter> by_lf_;
    std::unique_ptr<LineWriter> by_cr_;
    LineWriter* chosen_ = nullptr;
    bool saw_cr_ = false;
    // What the lone CRs before the first LF wrote over: how many segments
    // followed one, and how many of those were shorter than the line.
    bool after_cr_ = false;
    bool in_rewrite_ = false;
    int segment_ = 0;
    int longest_ = 0;
    int rewrites_ = 0;
    int short_rewrites_ = 0;
    bool ended_ = false;
    Refusal refusal_;
    std::string pending_;  // the first bytes of a character the next piece ends
};

// A whole text at once.
struct Conversion {
    std::string document;
    Account account;
    Refusal refusal;
};
Conversion Convert(std::string_view text, const Options& options = {});

}  // namespace mkdoc
