// Checks output against the portable set of control sequences: the ones
// every terminal docview supports implements (xterm, VTE, konsole, the
// Linux console, tmux, GNU screen). Emulators accept far more, so a test
// that reads only an emulator's screen cannot see a sequence another
// terminal lacks; this reads the sequences themselves.
#pragma once

#include <string>
#include <string_view>

namespace testing_support {

enum class Wire { kUtf8, kSevenBit };

// What in the output is outside the portable set (and, on a seven-bit
// wire, any byte from 0x80 up; on a UTF-8 wire, any malformed UTF-8 or C1
// control), with the offsets; empty when everything is in it.
std::string NonPortable(std::string_view output, Wire wire = Wire::kUtf8);

}  // namespace testing_support
