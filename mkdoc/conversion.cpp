#include "mkdoc/conversion.hpp"

#include <algorithm>
#include <utility>

namespace mkdoc {
namespace {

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
    return std::all_of(bytes.begin(), bytes.end(),
                       [this](char byte) { return Byte(static_cast<unsigned char>(byte)); });
}

bool Converter::Finish() {
    if (IsRefused()) {
        return false;
    }
    if (awaited_ > 0) {
        refusal_.not_utf8 = Position{Line(), start_byte_};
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

// One byte of UTF-8: a character once its last byte is there.
bool Converter::Byte(unsigned char byte) {
    ++byte_in_line_;
    if (awaited_ > 0) {
        if (byte < lowest_ || byte > highest_) {
            refusal_.not_utf8 = Position{Line(), start_byte_};
            return false;
        }
        partial_ = (partial_ << 6) | (byte & 0x3Fu);
        lowest_ = 0x80;
        highest_ = 0xBF;
        if (--awaited_ == 0) {
            Character(partial_);
        }
        return !IsRefused();
    }
    start_byte_ = byte_in_line_;
    if (byte < 0x80) {
        Character(byte);
        return !IsRefused();
    }
    // The lead byte says how many follow, and the range of the first of
    // them rules out overlong forms, surrogates and values past U+10FFFF.
    if (byte >= 0xC2 && byte <= 0xDF) {
        awaited_ = 1;
        partial_ = byte & 0x1Fu;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
        awaited_ = 2;
        partial_ = byte & 0x0Fu;
        lowest_ = byte == 0xE0 ? 0xA0 : 0x80;
        highest_ = byte == 0xED ? 0x9F : 0xBF;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
        awaited_ = 3;
        partial_ = byte & 0x07u;
        lowest_ = byte == 0xF0 ? 0x90 : 0x80;
        highest_ = byte == 0xF4 ? 0x8F : 0xBF;
    } else {
        refusal_.not_utf8 = Position{Line(), start_byte_};
        return false;
    }
    return true;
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
    if (account_.lines == kMostLines) {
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

void Converter::WriteHeld(std::size_t count) {
    glyphs_.Write(std::u32string_view(held_.Cells()).substr(0, count), document_, tally_);
    held_.Drop(count);
}

void Converter::EndLine() {
    account_.controls.Add(Line(), held_.UnusedBackspaces());
    WriteHeld(held_.Cells().size());
    account_.nearest.Add(Line(), tally_.nearest);
    account_.replaced.Add(Line(), tally_.replaced);
    if (tally_.columns > kShownColumns) {
        account_.long_lines.push_back({Line(), tally_.columns});
    }
    document_ += "\r\n";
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
