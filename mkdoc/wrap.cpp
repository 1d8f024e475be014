#include "mkdoc/wrap.hpp"

#include <algorithm>
#include <array>

namespace mkdoc {
namespace {

// The code page 437 bytes a list item may begin with: - * + • ∙ · ■ ►.
constexpr std::string_view kBullets = "-*+\x07\xF9\xFA\xFE\x10";

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The length of a list item's marker at `at` (a bullet, "12." or "b)"),
// 0 when there is none.
std::size_t MarkerLength(std::string_view glyphs, std::size_t at) {
    constexpr std::size_t kLongestNumber = 3;
    if (at < glyphs.size() && kBullets.find(glyphs[at]) != std::string_view::npos) {
        return 1;
    }
    std::size_t end = at;
    while (end < glyphs.size() && end - at < kLongestNumber && IsDigit(glyphs[end])) {
        ++end;
    }
    if (end == at && end < glyphs.size() && IsLetter(glyphs[end])) {
        ++end;  // a single letter, as in a) or b.
    }
    if (end == at || end >= glyphs.size() || (glyphs[end] != '.' && glyphs[end] != ')')) {
        return 0;
    }
    return end + 1 - at;
}

std::size_t BlanksFrom(std::string_view glyphs, std::size_t at) {
    std::size_t end = at;
    while (end < glyphs.size() && glyphs[end] == ' ') {
        ++end;
    }
    return end - at;
}

// Where a row that ends at `end` ends without its blanks.
std::size_t WithoutBlanks(std::string_view glyphs, std::size_t start, std::size_t end) {
    while (end > start && glyphs[end - 1] == ' ') {
        --end;
    }
    return end;
}

}  // namespace

std::size_t HangingIndent(std::string_view glyphs, int width) {
    std::size_t indent = BlanksFrom(glyphs, 0);
    if (std::size_t marker = MarkerLength(glyphs, indent); marker > 0) {
        std::size_t gap = BlanksFrom(glyphs, indent + marker);
        if (gap > 0 && indent + marker + gap < glyphs.size()) {
            indent += marker + gap;
        }
    }
    return indent * 2 > static_cast<std::size_t>(width) ? 0 : indent;
}

namespace {

// Where the row from `start` with `room` columns ends, in text longer
// than that: at the last blank before the word that passes its end, or
// inside that word where it is longer than a row of `row` columns (or no
// blank comes before it), filling the row; `hard` says which.
std::size_t RowEnd(std::string_view glyphs, std::size_t start, std::size_t room, std::size_t row,
                   bool& hard) {
    std::size_t limit = start + room;
    hard = false;
    if (glyphs[limit] == ' ' || glyphs[limit - 1] == ' ') {  // the row ends between words
        std::size_t end = WithoutBlanks(glyphs, start, limit);
        if (end > start) {
            return end;
        }
    }
    std::size_t blank = glyphs.rfind(' ', limit);
    std::size_t word_start = blank == std::string_view::npos || blank < start ? start : blank + 1;
    std::size_t word_end = std::max(std::min(glyphs.find(' ', limit), glyphs.size()), word_start);
    std::size_t end = WithoutBlanks(glyphs, start, word_start);
    if (end == start || word_end - word_start > row) {
        hard = true;
        return limit;
    }
    return end;
}

}  // namespace

Rows Wrapper::Wrap(std::string_view glyphs, int width, bool whole, bool first) {
    auto cells = static_cast<std::size_t>(width);
    std::size_t start = 0;
    if (first) {
        // Blanks that leave no text on the first row are no indent.
        if (std::size_t blanks = BlanksFrom(glyphs, 0); blanks >= cells) {
            start = blanks;
        }
        indent_ = HangingIndent(glyphs.substr(start), width);
    }
    Rows made;
    bool first_row = first;
    for (;;) {
        if (!first_row) {
            start += BlanksFrom(glyphs, start);  // the blanks a row was broken at
        }
        std::size_t room = first_row ? cells : cells - indent_;
        std::string indent = first_row ? std::string() : std::string(indent_, ' ');
        std::size_t end = WithoutBlanks(glyphs, start, glyphs.size());
        if (end - start <= room) {
            if (whole) {
                if (end > start || first_row) {
                    made.rows.push_back(indent + std::string(glyphs.substr(start, end - start)));
                }
                made.rest = glyphs.size();
            } else {
                made.rest = start;
            }
            return made;
        }
        bool hard = false;
        std::size_t row_end = RowEnd(glyphs, start, room, cells - indent_, hard);
        made.hard_breaks += hard ? 1 : 0;
        made.rows.push_back(indent + std::string(glyphs.substr(start, row_end - start)));
        start = row_end;
        first_row = false;
    }
}

}  // namespace mkdoc
