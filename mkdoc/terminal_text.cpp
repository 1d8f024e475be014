/*
 * Filters terminal text one character at a time through two separate state machines. Take moves
 * state_ on and returns whether the character belongs to an escape sequence; a character that
 * cannot continue the sequence is read again as if it came in plain text. Put, Backspace and
 * Return move a cursor over the cells of one line and count the backspaces that have struck over
 * nothing yet. Both keep their state between calls, so characters must arrive in order.
 */
#include "mkdoc/terminal_text.hpp"

#include <algorithm>

namespace mkdoc {
namespace {

constexpr char32_t kEscapeCharacter = 0x1B;
constexpr char32_t kBell = 0x07;
// The 8-bit openers: CSI, and those of the strings (OSC, DCS, SOS, PM,
// APC); ST ends a string.
constexpr char32_t kControlSequenceIntroducer = 0x9B;
constexpr char32_t kStringTerminator = 0x9C;

bool OpensAString8Bit(char32_t c) {
    return c == 0x9D || c == 0x90 || c == 0x98 || c == 0x9E || c == 0x9F;
}

// After ESC: the letters that open OSC, DCS, SOS, PM and APC.
bool OpensAString(char32_t c) {
    return c == U']' || c == U'P' || c == U'X' || c == U'^' || c == U'_';
}

bool Intermediate(char32_t c) {
    return c >= 0x20 && c <= 0x2F;
}
bool Parameter(char32_t c) {
    return c >= 0x30 && c <= 0x3F;
}
bool Final(char32_t c) {
    return c >= 0x40 && c <= 0x7E;
}

}  // namespace

bool EscapeSequences::Take(char32_t c, bool& started) {
    started = false;
    switch (state_) {
        case State::kText:
            if (c == kEscapeCharacter || c == kControlSequenceIntroducer || OpensAString8Bit(c)) {
                state_ = c == kEscapeCharacter             ? State::kEscape
                         : c == kControlSequenceIntroducer ? State::kControlSequence
                                                           : State::kString;
                started = true;
                return true;
            }
            return false;
        case State::kEscape:
            return AfterEscape(c, started);
        case State::kIntermediate:
            if (Intermediate(c)) {
                return true;
            }
            state_ = State::kText;
            // These sequences may also end in 0x30 to 0x3F: ESC ( 0 is complete at the 0. Anything
            // else is read again, and since state_ is already kText, that second Take goes no
            // deeper.
            return Parameter(c) || Final(c) || Take(c, started);
        case State::kControlSequence:
            if (Parameter(c) || Intermediate(c)) {
                return true;
            }
            state_ = State::kText;
            // ESC [ 3 1 m ends at the m. A character that fits nowhere, such as another ESC,
            // breaks the sequence off and may open the next.
            return Final(c) || Take(c, started);
        case State::kString:
            if (c == kBell || c == kStringTerminator) {
                state_ = State::kText;
            } else if (c == kEscapeCharacter) {
                state_ = State::kStringEscape;
            }
            return true;
        case State::kStringEscape:
            if (c == U'\\') {
                state_ = State::kText;
                return true;
            }
            return AfterEscape(c, started);  // ESC ended the string and opens another
    }
    return false;
}

bool EscapeSequences::AfterEscape(char32_t c, bool& started) {
    if (c == U'[') {
        state_ = State::kControlSequence;
    } else if (OpensAString(c)) {
        state_ = State::kString;
    } else if (Intermediate(c)) {
        state_ = State::kIntermediate;
    } else {
        state_ = State::kText;
        // ESC and a final character is a whole sequence; anything else
        // leaves the lone ESC out and is text again.
        return Parameter(c) || Final(c) || Take(c, started);
    }
    return true;
}

bool StruckLine::Backspace() {
    if (cursor_ == 0) {
        return false;
    }
    --cursor_;
    ++stepped_back_;
    return true;
}

void StruckLine::Return() {
    cursor_ = 0;
    // Moved out of stepped_back_, or the next Put would report kByBackspace for a strike that the
    // return caused.
    returned_over_ += stepped_back_;
    stepped_back_ = 0;
}

StruckLine::Struck StruckLine::Put(char32_t c) {
    if (cursor_ == cells_.size()) {
        cells_.push_back(c);
        ++cursor_;
        return Struck::kNothing;
    }
    if (c != U'_') {
        cells_[cursor_] = c;
    }
    ++cursor_;
    // Each strike uses up one backspace: after ab and two backspaces, c leaves stepped_back_ at 1.
    if (stepped_back_ > 0) {
        --stepped_back_;
        return Struck::kByBackspace;
    }
    return Struck::kAfterReturn;
}

void StruckLine::Clear() {
    cells_.clear();
    cursor_ = 0;
    stepped_back_ = 0;
    returned_over_ = 0;
}

void StruckLine::Drop(std::size_t count) {
    cells_.erase(0, count);
    // The cursor is unsigned, so the subtraction is clamped: dropping 5 takes it from 7 to 2, but
    // from 3 to 0.
    cursor_ -= std::min(cursor_, count);
}

}  // namespace mkdoc
