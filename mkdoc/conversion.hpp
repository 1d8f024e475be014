// Ordinary text turned into the document the viewer reads: UTF-8 with LF
// or CR LF line ends in, code page 437 bytes with CR LF line ends out, and
// an account of what had to change on the way.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mkdoc {

// What the viewer shows of a line, and the most lines it views.
inline constexpr int kShownColumns = 79;
inline constexpr int kMostLines = 1000;

// Columns between tab stops.
inline constexpr int kTabWidth = 8;

struct LongLine {
    int line;
    int columns;
};

// Where the input stops being UTF-8: the line (from 1) and the byte in it
// (from 1).
struct Position {
    int line;
    int byte;
};

struct Conversion {
    std::string document;  // code page 437 bytes, CR LF after every line
    int lines = 0;
    int transliterated = 0;          // characters written as their nearest glyphs
    int replaced = 0;                // characters with no near glyph, written as '?'
    int dropped = 0;                 // control characters left out
    std::vector<int> changed_lines;  // lines where any of those happened
    std::vector<LongLine> long_lines;
    std::optional<Position> not_utf8;  // set when the input is not UTF-8
};

Conversion Convert(std::string_view text);

}  // namespace mkdoc
