// What reading a text had to change, and how it was read: the account
// docview-mkdoc gives of every document it writes.
#pragma once

#include <optional>
#include <string>
#include <vector>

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
    bool text = true;  // false: the line draws (art, a table), which --wrap leaves whole
};

// A place in the text: its line (from 1) and the character in it (from 1).
struct Place {
    int line;
    int column;
    friend bool operator==(const Place&, const Place&) = default;
};

// How many places of one kind the account keeps to name; it counts the
// rest.
inline constexpr std::size_t kPlacesNamed = 5;

// Which characters end a line.
enum class LineEnds {
    kRead,  // decided from the text: LF (a CR inside a line writes over it) or CR
    kLf,    // LF and CR LF; a CR inside a line goes back to its start, as on a terminal
    kCr,    // CR, LF and CR LF, as a classic Mac text has them
    kCrLf,  // CR LF only; a lone CR goes back, a lone LF is left out
};

// What becomes of bytes that are not UTF-8 in a UTF-8 text.
enum class BadBytes {
    kRefuse,  // the text is refused
    kDrop,    // each left out
    kMark,    // each written as '?'
};

// What had to change.
struct Account {
    int lines = 0;
    Changes nearest;      // characters without a glyph written as the nearest glyphs
    Changes replaced;     // characters with no near glyph written as '?'
    Changes controls;     // control characters left out
    Changes escapes;      // escape sequences taken out
    Changes overstrikes;  // characters struck over, written once
    Changes returns;      // carriage returns inside a line, written over as a terminal does
    Changes obeyed;       // code page 437 bytes the viewer would obey, written as near glyphs
    Changes wrapped;      // long lines wrapped (--wrap); `count` is the rows they make
    Changes broken;       // words longer than a line, broken hard
    Changes moved;        // table lines whose columns moved, no spelling fitting
    Changes tabs;         // tabs expanded to blanks, to every kTabWidth-th column
    Changes nuls;         // NUL characters written as blanks
    Changes blank_bytes;  // -f cp437: NUL and 0xFF bytes, blank glyphs, written as blanks
    Changes bad_bytes;    // bytes that are not UTF-8, left out or marked (--bad-bytes)
    BadBytes bad_bytes_as = BadBytes::kRefuse;
    std::vector<Place> bad_places;  // the first kPlacesNamed of them
    std::optional<int> ctrl_z;      // the line of the code page 437 text's Ctrl-Z, its end
    std::string marked;             // the encoding a byte order mark named, but UTF-8
    std::string contradicted;       // the encoding a byte order mark named that -f overrode
    std::string byte_order;         // -f UTF-16 or UTF-32 without a mark: the order the text has
    LineEnds read_as = LineEnds::kRead;  // the line ends used, where the text allowed two
    bool line_ends_forced = false;       // --line-ends said them
    bool kanji_as_chinese = false;       // a Japanese text's kanji in pinyin: no dictionary
    std::vector<LongLine> long_lines;
};

}  // namespace mkdoc
