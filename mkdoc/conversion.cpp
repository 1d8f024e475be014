#include "mkdoc/conversion.hpp"

#include <algorithm>
#include <utility>

#include "mkdoc/wrap.hpp"
#include "viewer/document_format.hpp"

namespace mkdoc {
namespace {

namespace utf8 = console::utf8;

// The most characters of a line held back for backspaces to reach and
// for composition to join; a longer line is written in pieces.
constexpr std::size_t kMostHeld = 4096;

// The most bytes of a long line held for --wrap before its first rows are
// written.
constexpr std::size_t kMostWrapHeld = 8192;

// Code page 437 bytes the viewer obeys, and the glyphs nearest to theirs:
// the bell's • as ∙, backspace's ◘ as ■.
constexpr unsigned char kBell = 7;
constexpr char kTab = '\t';  // expanded to blanks, as in any text
constexpr unsigned char kBackspace = 8;
constexpr unsigned char kSmallDot = 0xF9;
constexpr unsigned char kSquare = 0xFE;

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

Converter::Converter(Options options) : options_(std::move(options)) {
    if (NamesCp437(options_.encoding)) {
        reading_ = Reading::kGlyphBytes;
    } else if (!options_.encoding.empty()) {
        decoder_ = std::make_unique<Decoder>(options_.encoding);
        reading_ = Reading::kDecoder;
    }
    if (options_.wrap) {
        wrapper_ = std::make_unique<Wrapper>();
    }
}

Converter::~Converter() = default;

bool Converter::Feed(std::string_view bytes) {
    if (IsRefused() || ended_) {
        return false;
    }
    if (reading_ == Reading::kStart) {
        start_ += bytes;
        return FeedStart(false) || !IsRefused();
    }
    return FeedBytes(bytes, false);
}

// The first bytes, once they tell whether a byte order mark begins the
// text; true when they were fed on.
bool Converter::FeedStart(bool complete) {
    std::optional<ByteOrderMark> mark;
    if (!FindByteOrderMark(start_, complete, mark)) {
        return false;
    }
    reading_ = Reading::kUtf8;
    if (mark && !mark->encoding.empty()) {
        decoder_ = std::make_unique<Decoder>(mark->encoding);
        reading_ = Reading::kDecoder;
        account_.marked = mark->encoding;
    }
    std::string first = std::exchange(start_, {});
    return FeedBytes(std::string_view(first).substr(mark ? mark->length : 0), complete);
}

bool Converter::FeedBytes(std::string_view bytes, bool last) {
    switch (reading_) {
        case Reading::kStart:
        case Reading::kUtf8:
            return FeedUtf8(bytes);
        case Reading::kDecoder:
            return FeedDecoded(bytes, last);
        case Reading::kGlyphBytes:
            return FeedCp437(bytes);
    }
    return false;
}

bool Converter::FeedUtf8(std::string_view bytes) {
    if (!pending_.empty() && !bytes.empty()) {  // a character cut short by the last piece
        std::size_t taken = std::min(utf8::kLongest - pending_.size(), bytes.size());
        std::string joined = pending_ + std::string(bytes.substr(0, taken));
        utf8::Decoded first = utf8::Decode(joined);
        if (first.kind == utf8::Decoded::Kind::kCutShort) {
            pending_ = joined;
            return true;
        }
        std::size_t held = pending_.size();
        pending_.clear();
        if (!Read(first)) {
            return false;
        }
        bytes.remove_prefix(first.length - held);
    }
    while (!bytes.empty()) {
        utf8::Decoded next = utf8::Decode(bytes);
        if (next.kind == utf8::Decoded::Kind::kCutShort) {
            pending_ = std::string(bytes);
            return true;
        }
        if (!Read(next)) {
            return false;
        }
        bytes.remove_prefix(next.length);
    }
    return true;
}

bool Converter::FeedDecoded(std::string_view bytes, bool last) {
    decoded_.clear();
    bool read = decoder_->Decode(bytes, last, decoded_);
    for (char32_t c : decoded_) {
        Take(c, 1);
        if (IsRefused()) {
            return false;
        }
    }
    if (!read) {
        Decide(LineEnds::kCr);
        refusal_.not_encoded = NotEncoded{decoder_->Name(), Line(), *decoder_->Error()};
    }
    return read;
}

// Code page 437 bytes as their glyphs, but for the line ends and the
// bytes the viewer obeys; a Ctrl-Z ends the text, as it ends a DOS file.
bool Converter::FeedCp437(std::string_view bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [this](char c) { return TakeCp437(c); });
}

// One byte of a code page 437 text; false once the text has ended.
bool Converter::TakeCp437(char c) {
    auto byte = static_cast<unsigned char>(c);
    if (c == viewer::kCtrlZ) {
        Decide(LineEnds::kCr);
        account_.ctrl_z = line_begun_ ? Line() : std::max(text_lines_, 1);
        EndText();
        return false;
    }
    if (c == viewer::kCr || c == viewer::kLf || c == kTab) {
        Take(static_cast<char32_t>(byte), 1);
    } else if (byte == kBell || byte == kBackspace) {
        Take(Cp437Glyph(byte == kBell ? kSmallDot : kSquare), 1);
        account_.obeyed.Add(Line());
    } else {
        Take(Cp437Glyph(byte), 1);
    }
    return !IsRefused();
}

bool Converter::Finish() {
    if (IsRefused()) {
        return false;
    }
    if (ended_) {
        return true;
    }
    if (reading_ == Reading::kStart) {
        FeedStart(true);
    } else if (reading_ == Reading::kDecoder) {
        FeedDecoded({}, true);
    }
    if (!IsRefused() && !pending_.empty()) {
        Decide(LineEnds::kCr);
        refusal_.not_utf8 = Position{Line(), byte_in_line_ + 1};
    }
    if (IsRefused()) {
        return false;
    }
    Decide(LineEnds::kCr);  // no LF in the whole text
    EndText();
    return !IsRefused();
}

void Converter::EndText() {
    if (line_begun_ && !IsRefused()) {
        EndLine();  // a last line without a line end
    }
    if (waiting_ && !IsRefused()) {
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
    ended_ = true;
}

std::string Converter::TakeDocument() {
    return std::exchange(document_, {});
}

// One character read, or bytes that are none; false once refused. A NUL
// is no text either: UTF-16 and UTF-32 hold them, UTF-8 text does not.
bool Converter::Read(const utf8::Decoded& decoded) {
    if (decoded.kind != utf8::Decoded::Kind::kCharacter || decoded.character == 0) {
        Decide(LineEnds::kCr);
        if (!IsRefused()) {
            refusal_.not_utf8 = Position{Line(), byte_in_line_ + 1};
            refusal_.nul = decoded.kind == utf8::Decoded::Kind::kCharacter;
        }
        return false;
    }
    Take(decoded.character, decoded.length);
    return !IsRefused();
}

// A character and its length in bytes, held while the kind of line ends
// is still open.
void Converter::Take(char32_t c, std::size_t length) {
    if (line_ends_ != LineEnds::kUndecided) {
        byte_in_line_ += static_cast<int>(length);
        Character(c);
        return;
    }
    looked_at_.emplace_back(c, length);
    if (c == U'\n') {
        Decide(LineEnds::kLf);
    } else if (looked_at_.size() >= kLineEndLook) {
        Decide(LineEnds::kCr);
    }
}

// The kind of line ends, once an LF is seen, or none in the first
// characters or the whole text; the characters held are read then.
void Converter::Decide(LineEnds ends) {
    if (line_ends_ != LineEnds::kUndecided) {
        return;
    }
    line_ends_ = ends;
    std::vector<std::pair<char32_t, std::size_t>> held = std::exchange(looked_at_, {});
    for (const auto& [c, length] : held) {
        if (IsRefused()) {
            return;
        }
        Take(c, length);
    }
}

void Converter::Character(char32_t c) {
    if (after_cr_) {
        after_cr_ = false;
        if (c == U'\n') {
            byte_in_line_ = 0;
            if (line_ends_ == LineEnds::kLf) {
                EndLine();
            }
            return;
        }
        if (line_ends_ == LineEnds::kLf) {  // a CR inside a line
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
    if (c == U'\r' && line_ends_ == LineEnds::kLf) {
        after_cr_ = true;
    } else if (c == U'\n' || c == U'\r') {
        EndLine();
        after_cr_ = c == U'\r';
        byte_in_line_ = 0;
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

void Converter::RefuseTooMany() {
    refusal_.too_many_lines = true;
    refusal_.text_line = text_lines_ + 1;
}

void Converter::Text(char32_t c) {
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

void Converter::WriteHeld(std::size_t count, bool table) {
    WriteText(std::u32string_view(held_.Cells()).substr(0, count), table, wrapper_ != nullptr,
              Line());
    held_.Drop(count);
}

// The text's `line` as glyphs: into the rows to be wrapped, or into the
// document as one line.
void Converter::WriteText(std::u32string_view text, bool table, bool rows, int line) {
    std::string& out = rows ? line_out_ : document_;
    std::size_t before = out.size();
    glyphs_.Write(text, out, tally_, table);
    if (!rows) {
        KeepLineLength(document_, before, line_bytes_);
    } else if (line_out_.size() > kMostWrapHeld) {
        WriteRows(false, line);
    }
}

// The rows of a wrapped line (the text's `line`), or of the part of it
// that is complete.
void Converter::WriteRows(bool whole, int line) {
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

void Converter::EndLine() {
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
    line_begun_ = false;
    line_cut_ = false;
    escapes_.EndLine();
}

// The line that waited, written now that the line after it is known:
// under --wrap, wrapped unless it is a table's.
void Converter::WriteWaiting(bool table) {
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

void Converter::Tally(int line, const LineTally& tally, bool draws) {
    account_.nearest.Add(line, tally.nearest);
    account_.replaced.Add(line, tally.replaced);
    if (tally.moved) {
        account_.moved.Add(line);
    }
    if ((!wrapper_ || draws) && tally.columns > viewer::ShownColumns) {
        account_.long_lines.push_back({line, tally.columns, !draws});
    }
}

Conversion Convert(std::string_view text, const Options& options) {
    Converter converter(options);
    if (converter.Feed(text)) {
        converter.Finish();
    }
    return {converter.TakeDocument(), converter.Changed(), converter.Refused()};
}

}  // namespace mkdoc
