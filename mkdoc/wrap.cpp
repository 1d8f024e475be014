#include "mkdoc/wrap.hpp"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <stdexcept>

#include "mkdoc/encoding.hpp"

namespace mkdoc {
namespace {

// Where a row that ends at `end` ends without its blanks.
std::size_t WithoutBlanks(std::string_view glyphs, std::size_t start, std::size_t end) {
    while (end > start && glyphs[end - 1] == ' ') {
        --end;
    }
    return end;
}

}  // namespace

struct Wrapper::LineBreaks {
    std::unique_ptr<icu::BreakIterator> iterator;
};

Wrapper::Wrapper() : lines_(std::make_unique<LineBreaks>()) {
    UErrorCode status = U_ZERO_ERROR;
    lines_->iterator.reset(icu::BreakIterator::createLineInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !lines_->iterator) {
        throw std::runtime_error(std::string("line breaks: ") + u_errorName(status));
    }
}

Wrapper::~Wrapper() = default;

Rows Wrapper::Wrap(std::string_view glyphs, int width, bool whole) {
    // Every glyph is one UTF-16 unit, so a unit's place is its byte's.
    icu::UnicodeString text;
    for (char c : glyphs) {
        text.append(static_cast<UChar>(Cp437Glyph(static_cast<unsigned char>(c))));
    }
    icu::BreakIterator& breaks = *lines_->iterator;
    breaks.setText(text);
    auto cells = static_cast<std::size_t>(width);
    Rows made;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = WithoutBlanks(glyphs, start, glyphs.size());
        if (end - start <= cells) {
            if (whole) {
                made.rows.emplace_back(glyphs.substr(start, end - start));
                made.rest = glyphs.size();
            } else {
                made.rest = start;
            }
            return made;
        }
        std::size_t next = start;
        std::size_t row_end = start;
        for (int32_t b = breaks.following(static_cast<int32_t>(start));
             b != icu::BreakIterator::DONE; b = breaks.next()) {
            std::size_t trimmed = WithoutBlanks(glyphs, start, static_cast<std::size_t>(b));
            if (trimmed - start > cells) {
                break;
            }
            next = static_cast<std::size_t>(b);
            row_end = trimmed;
        }
        if (row_end == start) {  // a word longer than the row
            next = row_end = start + cells;
            ++made.hard_breaks;
        }
        made.rows.emplace_back(glyphs.substr(start, row_end - start));
        start = next;
    }
}

}  // namespace mkdoc
