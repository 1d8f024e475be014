// The keyboard: the bytes a terminal sends for keys, decoded into the PC's
// key codes, and the queue of keys the program reads them from.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>
#include <vector>

namespace console {

// A key as the PC reports it: a key with a character gives its code; a key
// without one gives code 0 and its scan code.
struct Key {
    std::uint8_t code = 0;
    std::uint8_t scan = 0;
    friend bool operator==(const Key&, const Key&) = default;
};

constexpr Key CharacterKey(std::uint8_t code) {
    return Key{code, 0};
}
constexpr Key SpecialKey(std::uint8_t scan) {
    return Key{0, scan};
}

// PC scan codes of the keys without a character.
namespace scan {
// A key press the PC has no code for: 0, then 0.
inline constexpr std::uint8_t kNone = 0;
inline constexpr std::uint8_t kUp = 72, kDown = 80, kLeft = 75, kRight = 77;
inline constexpr std::uint8_t kPageUp = 73, kPageDown = 81, kHome = 71, kEnd = 79;
inline constexpr std::uint8_t kInsert = 82, kDelete = 83;
inline constexpr std::uint8_t kF1 = 59, kF10 = 68, kF11 = 133, kF12 = 134;
inline constexpr std::uint8_t kCtrlAt = 3;
// With Ctrl held.
inline constexpr std::uint8_t kCtrlLeft = 115, kCtrlRight = 116, kCtrlEnd = 117;
inline constexpr std::uint8_t kCtrlPageDown = 118, kCtrlHome = 119, kCtrlPageUp = 132;
// F1-F10 with Shift, Ctrl and Alt; F11 and F12 likewise.
inline constexpr std::uint8_t kShiftF1 = 84, kCtrlF1 = 94, kAltF1 = 104;
inline constexpr std::uint8_t kShiftF11 = 135, kShiftF12 = 136, kCtrlF11 = 137, kCtrlF12 = 138;
inline constexpr std::uint8_t kAltF11 = 139, kAltF12 = 140;
// Alt with the digits 1 to 9 and 0, then with - and =.
inline constexpr std::uint8_t kAlt1 = 120, kAltMinus = 130, kAltEquals = 131;
}  // namespace scan

// Character codes the program acts on by name.
namespace code {
inline constexpr std::uint8_t kBackspace = 8;
inline constexpr std::uint8_t kRedraw = 12;  // Ctrl-L
inline constexpr std::uint8_t kEscape = 27;
}  // namespace code

// The xterm modifier parameter for the modifiers held: 1 plus 1 for
// Shift, 2 for Alt and 4 for Ctrl.
int ModifierParameter(bool shift, bool alt, bool ctrl);
// The PC scan code of the key without a character whose plain scan code is
// `plain`, with the modifiers of an xterm modifier parameter held: kNone
// where the PC has none (Ctrl-Up, Alt-Home and the like).
std::uint8_t WithModifiers(std::uint8_t plain, int modifier);

// Every key press that reaches the queue gives a code, as on the PC; one
// the PC has no code for (an unknown sequence, a character without a code
// page 437 glyph, Ctrl-Up) gives this one, which nothing acts on.
inline constexpr Key kUnknownKey = SpecialKey(scan::kNone);

// Alt with a character key: 0 and the letter key's scan code, by the rows
// of the PC keyboard; Alt with a digit, - or = the codes from 120 on; the
// unknown key for anything else.
Key AltKey(char c);

// No key's sequence comes near this length (the longest known here, a
// function key with its modifiers, takes 7 bytes): a control sequence that
// reaches it without its final byte is junk, dropped to its end, and gives
// no key.
inline constexpr std::size_t kLongestSequence = 32;

struct Decoded {
    std::vector<Key> keys;
    std::size_t consumed = 0;  // bytes taken; the rest start an unfinished sequence
    // The bytes end inside junk: the next bytes that could belong to the
    // sequence are dropped too. Only the start of an unfinished sequence,
    // shorter than kLongestSequence, is ever left unconsumed.
    bool in_junk = false;
};

// Decodes terminal input. Without `complete`, a sequence cut off at the end
// of the bytes is left for more input to finish; with it (no more bytes came
// in time) a lone Escape is the Escape key, any other unfinished sequence is
// one unknown key, and junk has ended. Every sequence, known or not, gives
// one key, but junk gives none; `in_junk` says the bytes continue junk that
// earlier bytes began. Each byte is looked at once, but for the start of an
// unfinished sequence, which is short.
Decoded DecodeKeys(std::string_view bytes, bool complete, bool in_junk = false);

// The keyboard queue: keys wait here until read, and the scan code of a key
// without a character waits for the read after its 0.
class Keyboard {
  public:
    bool Waiting() const { return pending_scan_.has_value() || !queue_.empty(); }
    void Push(const std::vector<Key>& keys) {
        queue_.insert(queue_.end(), keys.begin(), keys.end());
    }
    // The next code; only call while Waiting().
    std::uint8_t Take();
    void Discard();

  private:
    std::deque<Key> queue_;
    std::optional<std::uint8_t> pending_scan_;
};

}  // namespace console
