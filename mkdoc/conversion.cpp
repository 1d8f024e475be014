#include "mkdoc/conversion.hpp"

#include <algorithm>
#include <utility>

#include "viewer/document_format.hpp"

namespace mkdoc {
namespace {

namespace utf8 = console::utf8;

// The most characters of a line held back for backspaces to reach and
// for composition to join; a longer line is written in pieces.
constexpr std::size_t kMostHeld = 4096;

bool IsControl(char32_t c) {
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F);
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

bool Converter::Feed(std::string_view bytes) {
    if (IsRefused()) {
        return false;
    }
    if (!pending_.empty()) {  // a character cut short by the last piece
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

bool Converter::Finish() {
    if (IsRefused()) {
        return false;
    }
    if (!pending_.empty()) {
        refusal_.not_utf8 = Position{Line(), byte_in_line_ + 1};
        return false;
    }
    if (line_begun_) {
        EndLine();  // a last line without a line end
    }
    // Escape sequences after the last line end belong to the last line.
    std::vector<int>& escaped = account_.escapes.lines;
    if (!escaped.empty() && escaped.back() == Line()) {
        escaped.pop_back();
        if (account_.lines > 0 && (escaped.empty() || escaped.back() != account_.lines)) {
            escaped.push_back(account_.lines);
        }
    }
    return true;
}

std::string Converter::TakeDocument() {
    return std::exchange(document_, {});
}

// One character read, or bytes that are none; false once refused.
bool Converter::Read(const utf8::Decoded& decoded) {
    if (decoded.kind != utf8::Decoded::Kind::kCharacter) {
        refusal_.not_utf8 = Position{Line(), byte_in_line_ + 1};
        return false;
    }
    byte_in_line_ += static_cast<int>(decoded.length);
    Character(decoded.character);
    return !IsRefused();
}

void Converter::Character(char32_t c) {
    if (after_cr_ && c == U'\n') {
        after_cr_ = false;
        byte_in_line_ = 0;
        return;
    }
    after_cr_ = false;
    bool started = false;
    if (escapes_.Take(c, started)) {
        if (started) {
            account_.escapes.Add(Line());
        }
        return;
    }
    if (account_.lines == viewer::MaxDocumentLines) {
        refusal_.too_many_lines = true;
        return;
    }
    line_begun_ = true;
    if (c == U'\n' || c == U'\r') {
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

void Converter::Text(char32_t c) {
    if (held_.Put(c)) {
        account_.overstrikes.Add(Line());
    }
    const std::u32string& cells = held_.Cells();
    if (held_.Writing() && cells.size() >= kMostHeld) {
        std::size_t split = cells.size() / 2;
        while (split > 1 && !StartsAGrapheme(cells[split])) {
            --split;
        }
        WriteHeld(split > 1 ? split : cells.size() / 2);
    }
}

// The viewer keeps the first MaxLineLength bytes of a line: the rest is
// counted (the account reports long lines) but not written, so that an
// endless line makes a bounded document.
void Converter::WriteHeld(std::size_t count) {
    std::size_t before = document_.size();
    glyphs_.Write(std::u32string_view(held_.Cells()).substr(0, count), document_, tally_);
    held_.Drop(count);
    std::size_t added = document_.size() - before;
    std::size_t room = viewer::MaxLineLength - std::min(line_bytes_, viewer::MaxLineLength);
    document_.resize(before + std::min(added, room));
    line_bytes_ += added;
}

void Converter::EndLine() {
    account_.controls.Add(Line(), held_.UnusedBackspaces());
    WriteHeld(held_.Cells().size());
    account_.nearest.Add(Line(), tally_.nearest);
    account_.replaced.Add(Line(), tally_.replaced);
    if (tally_.columns > viewer::ShownColumns) {
        account_.long_lines.push_back({Line(), tally_.columns});
    }
    document_ += viewer::kLineEnd;
    line_bytes_ = 0;
    ++account_.lines;
    tally_ = {};
    line_begun_ = false;
    escapes_.EndLine();
}

Conversion Convert(std::string_view text) {
    Converter converter;
    if (converter.Feed(text)) {
        converter.Finish();
    }
    return {converter.TakeDocument(), converter.Changed(), converter.Refused()};
}

}  // namespace mkdoc
