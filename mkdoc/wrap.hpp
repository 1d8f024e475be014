// Long lines broken into rows the viewer shows whole, at the line-break
// opportunities of the Unicode line breaking algorithm (UAX #14, through
// the Unicode library's line break iterator), a word longer than a row
// broken hard.
#pragma once

#include <memory>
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
    Wrapper();
    ~Wrapper();
    Wrapper(const Wrapper&) = delete;
    Wrapper& operator=(const Wrapper&) = delete;

    // The rows of at most `width` columns the code page 437 `glyphs` of a
    // line make. Without `whole` the line goes on after them: its last row
    // is left, from `rest`, for the text still to come.
    Rows Wrap(std::string_view glyphs, int width, bool whole);

  private:
    struct LineBreaks;  // the Unicode library's line break iterator
    std::unique_ptr<LineBreaks> lines_;
};

}  // namespace mkdoc
