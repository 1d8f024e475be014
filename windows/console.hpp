// The console's screen and keyboard on the Win32 console: the screen drawn
// as cells into a screen buffer of its own, keys read as console input
// events. Only the Windows build has it (windows/console.cpp); the
// key rule is here for its tests.
#pragma once

#include <cstdint>
#include <optional>

#include "console/keyboard.hpp"

namespace console::windows {

// A key-down event as the console reports it: the virtual-key code, the
// character (UTF-16, 0 for none) and the control-key state's bits.
struct KeyDown {
    std::uint16_t virtual_key = 0;
    char16_t character = 0;
    std::uint32_t control_state = 0;
};

// The PC key codes of a key-down event, as the terminal's bytes for the
// same key give them; nothing for a key that is only a modifier or a lock
// (Shift, Ctrl, Alt, Caps Lock...), which the console reports on its own.
std::optional<Key> KeyOf(const KeyDown& event);

}  // namespace console::windows
