// The browser's key events as the PC's keys: the page's keyboard, as the
// terminal's bytes and the Win32 console's events give them. Portable, so
// that its tests run with the others.
#pragma once

#include <optional>
#include <string_view>

#include "console/keyboard.hpp"

namespace console::web {

// A keydown event as the page reports it: its `key` value ("ArrowUp",
// "a", "F5"...) and the modifiers held.
struct KeyDown {
    std::string_view key;
    bool shift = false;
    bool alt = false;
    bool ctrl = false;
};

// What a key press is to the console: a key for the queue, the interrupt
// (Ctrl-C, as a terminal's line discipline makes it a signal, and
// Ctrl-Break, as on the PC), or nothing
// (a modifier or lock pressed on its own).
struct KeyAction {
    enum class Kind { kKey, kInterrupt, kNone };
    Kind kind = Kind::kNone;
    Key key{};
};

KeyAction ActionOf(const KeyDown& event);

}  // namespace console::web
