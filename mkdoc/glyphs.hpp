// Characters written as code page 437 glyphs: each grapheme as its own
// glyph after canonical composition, otherwise as the nearest glyphs (our
// table, then a transliteration to Latin letters), otherwise as '?'.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace mkdoc {

// Columns between tab stops.
inline constexpr int kTabWidth = 8;

// What writing a line's characters came to so far.
struct LineTally {
    int columns = 0;
    int nearest = 0;     // characters written as the nearest glyphs
    int replaced = 0;    // characters written as '?'
    bool moved = false;  // a table's columns moved: no spelling fitted its cells
};

// The Unicode library's parts that spell other scripts in Latin letters.
struct Transliterators;

class GlyphWriter {
  public:
    GlyphWriter();
    ~GlyphWriter();
    GlyphWriter(const GlyphWriter&) = delete;
    GlyphWriter& operator=(const GlyphWriter&) = delete;

    // Appends the code page 437 bytes of part of a line to `out`: text
    // without line ends, escape sequences or controls other than tab. A
    // `table` line keeps its columns: each spelling takes the cells its
    // text took on a terminal (East Asian Width; an emoji takes two).
    void Write(std::u32string_view text, std::string& out, LineTally& tally, bool table = false);

    // Whether kanji of a Japanese text were spelled as Chinese: the
    // dictionary that gives their readings is missing.
    bool LackedJapaneseReadings() const;

  private:
    Transliterators& Latin();

    std::unique_ptr<Transliterators> latin_;  // made when first needed
};

// The line with each tab expanded to blanks, up to the next column that
// is a multiple of kTabWidth (in the columns its text takes on a
// terminal); `tabs` counts the tabs expanded.
std::u32string ExpandedTabs(std::u32string_view line, int& tabs);

// Whether two lines are in columns: the text of one starts a column, after
// a gap of two blanks or more or a tab, where the other's does too.
bool InColumns(std::u32string_view one, std::u32string_view other);
// Whether a line keeps its columns: it draws a table (box lines in it), or
// is in columns with the line before it. (One in columns with the line
// after it keeps them too: the document tool waits for that line.)
bool KeepsColumns(std::u32string_view previous, std::u32string_view line);
// Whether a line that does not keep its columns by the line before it may
// by the line after it: it starts a column, and it is not all ASCII, the
// same either way.
bool MayKeepColumns(std::u32string_view line);

// Whether a line starts a column: text after a gap of two blanks or more.
bool StartsAColumn(std::u32string_view line);
// Whether a line draws: box lines, blocks or shades in it.
bool Draws(std::u32string_view line);

// Whether a run of held characters may end just before `c`: neither
// composition nor a grapheme joins `c` to what comes before it.
bool StartsAGrapheme(char32_t c);

}  // namespace mkdoc
