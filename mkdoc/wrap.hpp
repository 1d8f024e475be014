// Long lines of text broken into rows the viewer shows whole, at blanks,
// as a paragraph is filled: each row after the first indented as the
// first is (or under a list item's text, where the line is one), and a
// word longer than a row (a URL, a path) broken only where a row ends,
// into the fewest rows.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mkdoc {

struct Rows {
    std::vector<std::string> rows;  // each without the blanks it ended with
    int hard_breaks = 0;            // rows that end inside a word
    std::size_t rest = 0;           // where the text's last row begins, when it is not taken
};

class Wrapper {
  public:
    // The rows of at most `width` columns the code page 437 `glyphs` of a
    // line make. Without `whole` the line goes on after them: its last row
    // is left, from `rest`, for the text still to come. `first` says the
    // glyphs begin the line: their indent is then the rows' indent, for
    // this call and the calls that go on with the same line.
    Rows Wrap(std::string_view glyphs, int width, bool whole, bool first = true);

  private:
    std::size_t indent_ = 0;  // the blanks before each row after the line's first
};

// The indent the rows after a line's first take: the line's own blanks,
// and under a list item (a bullet, or a number or letter with . or ) after
// it, then a blank) as far as the item's text; none where that leaves
// less than half the row.
std::size_t HangingIndent(std::string_view glyphs, int width);

}  // namespace mkdoc
