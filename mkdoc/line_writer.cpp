#include "mkdoc/line_writer.hpp"

#include <algorithm>
#include <utility>

#include "mkdoc/wrap.hpp"
#include "viewer/document_format.hpp"

namespace mkdoc {
namespace {

// The most characters of a line held back for backspaces to reach and
// for composition to join; a longer line is written in pieces.
constexpr std::size_t kMostHeld = 4096;

// The most bytes of a long line held for --wrap before its first rows are
// written.
constexpr std::size_t kMostWrapHeld = 8192;

// What a byte that is not UTF-8 becomes under --bad-bytes=mark.
constexpr char32_t kBadByteMark = U'?';

bool IsControl(char32_t c) {
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F);
}

// The viewer keeps the first MaxLineLength bytes of a line: the rest of a
// line written since `before` is counted in `line_bytes` (the account
// reports long lines) but not kept, so that an endless line makes a
// bounded document. Wrapped rows are short by themselves.
void KeepLineLength(std::string& out, std::size_t before, std::size_t& line_bytes) {
    std::size_t added = out.size() - before;
    std::size_t room = viewer::MaxLineLength - std::min(line_bytes, viewer::MaxLineLength);
    out.resize(before + std::min(added, room));
    line_bytes += added;
}

}  // namespace

void Changes::Add(int line, int times) {
    if (times <= 0) {
        return;
    }
    count += times;
    if (lines.empty() || lines.back() != line) {
        lines.push_back(line);
    }
}

LineWriter::LineWriter(LineEnds ends, bool wrap) : ends_(ends) {
    if (wrap) {
        wrapper_ = std::make_unique<Wrapper>();
    }
}

LineWriter::~LineWriter() = default;

void LineWriter::Put(char32_t c, std::size_t length) {
    if (too_many_lines_) {
        return;
    }
    byte_in_line_ += static_cast<int>(length);
    bytes_ += static_cast<std::int64_t>(length);
    ++column_;
    Character(c);
}

void LineWriter::PutBadByte(BadBytes as) {
    if (too_many_lines_) {
        return;
    }
    account_.bad_bytes.Add(Line());
    account_.bad_bytes_as = as;
    if (account_.bad_places.size() < kPlacesNamed) {
        account_.bad_places.push_back({Line(), Column()});
    }
    if (as == BadBytes::kMark) {
        Put(kBadByteMark, 1);
    } else {
        ++byte_in_line_;
        ++bytes_;
        ++column_;
    }
}

void LineWriter::PutNul(std::size_t length) {
    if (!too_many_lines_ && account_.lines < viewer::MaxDocumentLines) {
        account_.nuls.Add(Line());
    }
    Put(U' ', length);
}

// Whether `c`, not after a CR, ends a line.
bool LineWriter::EndsLine(char32_t c) {
    return c == U'\r' || (c == U'\n' && ends_ != LineEnds::kCrLf);
}

void LineWriter::Character(char32_t c) {
    bool returns = ends_ != LineEnds::kCr;  // a lone CR goes back to the line's start
    if (after_cr_) {
        after_cr_ = false;
        if (c == U'\n') {
            byte_in_line_ = 0;
            column_ = 0;
            if (returns) {
                EndLine();
            }
            return;
        }
        if (returns) {
            held_.Return();
            account_.returns.Add(Line());
        }
    }
    bool started = false;
    if (escapes_.Take(c, started)) {
        if (started) {
            account_.escapes.Add(Line());
        }
        return;
    }
    if (account_.lines == viewer::MaxDocumentLines) {
        RefuseTooMany();
        return;
    }
    line_begun_ = true;
    if (c == U'\r' && returns) {
        after_cr_ = true;
    } else if (EndsLine(c)) {
        EndLine();
        after_cr_ = c == U'\r';
        byte_in_line_ = 0;
        column_ = 0;
    } else if (c == U'\b') {
        if (!held_.Backspace()) {
            account_.controls.Add(Line());
        }
    } else if (c != U'\t' && IsControl(c)) {
        account_.controls.Add(Line());
    } else {
        Text(c);
    }
}

void LineWriter::RefuseTooMany() {
    too_many_lines_ = true;
    text_line_ = text_lines_ + 1;
}

void LineWriter::Text(char32_t c) {
    StruckLine::Struck struck = held_.Put(c);
    if (struck == StruckLine::Struck::kByBackspace) {
        account_.overstrikes.Add(Line());
    }
    const std::u32string& cells = held_.Cells();
    if (held_.Writing() && cells.size() >= kMostHeld) {
        std::size_t split = cells.size() / 2;
        while (split > 1 && !StartsAGrapheme(cells[split])) {
            --split;
        }
        line_cut_ = true;
        if (waiting_) {
            WriteWaiting(false);
        }
        WriteHeld(split > 1 ? split : cells.size() / 2, false);
    }
}

void LineWriter::WriteHeld(std::size_t count, bool table) {
    WriteText(std::u32string_view(held_.Cells()).substr(0, count), table, wrapper_ != nullptr,
              Line());
    held_.Drop(count);
}

// The text's `line` as glyphs: into the rows to be wrapped, or into the
// document as one line.
void LineWriter::WriteText(std::u32string_view text, bool table, bool rows, int line) {
    std::string& out = rows ? line_out_ : document_;
    std::size_t before = out.size();
    glyphs_.Write(text, out, tally_, table);
    if (!rows) {
        KeepLineLength(document_, before, line_bytes_);
    } else if (line_out_.size() > kMostWrapHeld) {
        WriteRows(false, line);
    }
}

// The rows of a wrapped line, or of the part of it that is complete; the
// account names the text's `line`.
void LineWriter::WriteRows(bool whole, int line) {
    Rows made = wrapper_->Wrap(line_out_, viewer::ShownColumns, whole, rows_in_line_ == 0);
    account_.broken.Add(line, made.hard_breaks);
    if (made.rows.size() > 1 || !whole || rows_in_line_ > 0) {
        if (rows_in_line_ == 0) {
            account_.wrapped.lines.push_back(line);
        }
        account_.wrapped.count += static_cast<int>(made.rows.size());
    }
    rows_in_line_ += static_cast<int>(made.rows.size());
    line_out_.erase(0, made.rest);
    for (const std::string& row : made.rows) {
        if (account_.lines == viewer::MaxDocumentLines) {
            RefuseTooMany();
            return;
        }
        document_ += row;
        document_ += viewer::kLineEnd;
        ++account_.lines;
    }
}

void LineWriter::EndLine() {
    account_.controls.Add(Line(), held_.UnusedBackspaces());
    int tabs = 0;
    // A line written in pieces keeps its tabs, each to the next stop of
    // the columns written.
    std::u32string cells = line_cut_ ? held_.Cells() : ExpandedTabs(held_.Cells(), tabs);
    account_.tabs.Add(Line(), tabs);
    if (waiting_) {
        WriteWaiting(!line_cut_ && InColumns(waiting_->cells, cells));
    }
    bool table = !line_cut_ && KeepsColumns(previous_, cells);
    // A line that draws (a table, box, block or line art) is never
    // wrapped; under --wrap, one that may be the first of a table waits
    // for the next line to say.
    bool draws = !line_cut_ && (table || Draws(cells));
    bool waits = !line_cut_ && !draws && (wrapper_ ? StartsAColumn(cells) : MayKeepColumns(cells));
    previous_ = line_cut_ ? std::u32string() : cells;
    int line = Line();
    ++text_lines_;
    if (waits) {
        waiting_ = WaitingLine{cells, line};
        ++account_.lines;
    } else if (wrapper_ && !draws) {
        WriteText(cells, table, true, line);
        Tally(line, tally_, false);
        WriteRows(true, line);
        rows_in_line_ = 0;
    } else {
        WriteText(cells, table, false, line);
        Tally(line, tally_, draws);
        document_ += viewer::kLineEnd;
        line_bytes_ = 0;
        ++account_.lines;
    }
    held_.Clear();
    tally_ = {};
    if (!too_many_lines_) {
        ended_bytes_ = bytes_;
    }
    line_begun_ = false;
    line_cut_ = false;
    escapes_.EndLine();
}

// The line that waited, written now that the line after it is known:
// under --wrap, wrapped unless it is a table's.
void LineWriter::WriteWaiting(bool table) {
    if (wrapper_ && !table) {
        LineTally kept = std::exchange(tally_, {});
        glyphs_.Write(waiting_->cells, line_out_, tally_, false);
        Tally(waiting_->line, tally_, false);
        --account_.lines;  // counted when it began to wait; each row counts now
        WriteRows(true, waiting_->line);
        rows_in_line_ = 0;
        tally_ = kept;
        waiting_.reset();
        return;
    }
    LineTally tally;
    std::size_t before = document_.size();
    std::size_t line_bytes = 0;
    glyphs_.Write(waiting_->cells, document_, tally, table);
    KeepLineLength(document_, before, line_bytes);
    Tally(waiting_->line, tally, table);
    document_ += viewer::kLineEnd;
    waiting_.reset();
}

void LineWriter::Tally(int line, const LineTally& tally, bool draws) {
    account_.nearest.Add(line, tally.nearest);
    account_.replaced.Add(line, tally.replaced);
    if (tally.moved) {
        account_.moved.Add(line);
    }
    if ((!wrapper_ || draws) && tally.columns > viewer::ShownColumns) {
        account_.long_lines.push_back({line, tally.columns, !draws});
    }
}

void LineWriter::End() {
    if (line_begun_ && !too_many_lines_) {
        EndLine();  // a last line without a line end
    }
    if (waiting_ && !too_many_lines_) {
        WriteWaiting(false);
    }
    // Escape sequences after the last line end belong to the last line.
    std::vector<int>& escaped = account_.escapes.lines;
    if (!escaped.empty() && escaped.back() == Line()) {
        escaped.pop_back();
        if (text_lines_ > 0 && (escaped.empty() || escaped.back() != text_lines_)) {
            escaped.push_back(text_lines_);
        }
    }
    account_.kanji_as_chinese = glyphs_.LackedJapaneseReadings();
}

std::string LineWriter::TakeDocument() {
    return std::exchange(document_, {});
}

}  // namespace mkdoc
