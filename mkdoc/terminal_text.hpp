// Text written for a terminal: the escape sequences that set its colours
// or its title are taken out whole, as a terminal would read them, and
// text struck over with backspaces is written once, as `col -b` does.
#pragma once

#include <string>

namespace mkdoc {

// Reads the characters of a text one at a time and tells which belong to
// an escape sequence: ESC and what follows it (CSI, OSC and the other
// strings, and the short ones), and the 8-bit CSI and string openers.
class EscapeSequences {
  public:
    // Whether `c` is part of an escape sequence. `started` is set when it
    // opens one.
    bool Take(char32_t c, bool& started);
    // A line end ends any sequence.
    void EndLine() { state_ = State::kText; }

  private:
    enum class State { kText, kEscape, kIntermediate, kControlSequence, kString, kStringEscape };
    bool AfterEscape(char32_t c, bool& started);

    State state_ = State::kText;
};

// A line as it ends up after backspaces and carriage returns: a backspace
// steps back one character, a carriage return goes back to the start, and
// the next character strikes over the one there. Of the two, the one that
// is not an underscore is kept (X\bX is X, _\bX is X, X\b_ is X).
class StruckLine {
  public:
    enum class Struck { kNothing, kByBackspace, kAfterReturn };
    // False at the line's start, where there is nothing to step back to.
    bool Backspace();
    // Back to the line's start (or to the start of what is still held).
    void Return();
    // What the character struck over, if anything.
    Struck Put(char32_t c);
    // Backspaces that stepped back with nothing struck over since.
    int UnusedBackspaces() const { return stepped_back_ + returned_over_; }
    // Whether the line is being written at its end, where no backspace is
    // waiting for a character to strike over.
    bool Writing() const { return cursor_ == cells_.size(); }
    const std::u32string& Cells() const { return cells_; }
    // Takes the first `count` characters away.
    void Drop(std::size_t count);
    // The line has ended: the next begins empty.
    void Clear();

  private:
    std::u32string cells_;
    std::size_t cursor_ = 0;
    int stepped_back_ = 0;   // backspaces not yet struck over
    int returned_over_ = 0;  // backspaces a carriage return went past
};

}  // namespace mkdoc
