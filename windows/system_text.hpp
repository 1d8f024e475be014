// Text between the program's UTF-8 and the system's UTF-16, and the
// system's own message for an error code, on Windows.
#pragma once

#include <string>
#include <string_view>

namespace console::windows {

std::wstring Utf16(std::string_view text);
std::string Utf8(std::wstring_view text);

// The system's message for the error code, in a line of UTF-8 without the
// full stop; its number where the system has none.
std::string SystemMessage(unsigned long error);

}  // namespace console::windows
