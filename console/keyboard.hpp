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
inline constexpr std::uint8_t kUp = 72, kDown = 80, kLeft = 75, kRight = 77;
inline constexpr std::uint8_t kPageUp = 73, kPageDown = 81, kHome = 71, kEnd = 79;
inline constexpr std::uint8_t kInsert = 82, kDelete = 83;
inline constexpr std::uint8_t kF1 = 59, kF10 = 68, kF11 = 133, kF12 = 134;
inline constexpr std::uint8_t kCtrlAt = 3;
}  // namespace scan

struct Decoded {
    std::vector<Key> keys;
    std::size_t consumed = 0;  // bytes taken; the rest start an unfinished sequence
};

// Decodes terminal input. Without `complete`, a sequence cut off at the end
// of the bytes is left for more input to finish; with it (no more bytes came
// in time) a lone Escape is the Escape key and any other unfinished sequence
// is dropped. Sequences that mean no key are consumed whole and yield nothing.
Decoded DecodeKeys(std::string_view bytes, bool complete);

// The keyboard queue: keys wait here until read, and the scan code of a key
// without a character waits for the read after its 0.
class Keyboard {
  public:
    bool Waiting() const { return pending_scan_.has_value() || !queue_.empty(); }
    bool ScanPending() const { return pending_scan_.has_value(); }
    void Push(Key key) { queue_.push_back(key); }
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
