#include "windows/system_text.hpp"

#include <windows.h>

#include <algorithm>
#include <array>

namespace console::windows {
namespace {

// The longest message taken, in UTF-16 units.
constexpr std::size_t kMessageUnits = 512;

bool TrailsAMessage(wchar_t c) {
    return c == L'\n' || c == L'\r' || c == L' ' || c == L'.';
}

}  // namespace

std::wstring Utf16(std::string_view text) {
    auto bytes = static_cast<int>(text.size());
    int units = MultiByteToWideChar(CP_UTF8, 0, text.data(), bytes, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(std::max(units, 0)), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), bytes, wide.data(), units);
    return wide;
}

std::string Utf8(std::wstring_view text) {
    auto units = static_cast<int>(text.size());
    int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), units, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(std::max(bytes, 0)), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), units, narrow.data(), bytes, nullptr, nullptr);
    return narrow;
}

// In UTF-16, as the system keeps its messages: the ANSI code page's form
// would show wrongly on a console of the OEM code page.
std::string SystemMessage(unsigned long error) {
    std::array<wchar_t, kMessageUnits> text{};
    DWORD units =
        FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                       0, text.data(), static_cast<DWORD>(text.size()), nullptr);
    std::wstring_view message(text.data(), units);
    while (!message.empty() && TrailsAMessage(message.back())) {
        message.remove_suffix(1);
    }
    return message.empty() ? "error " + std::to_string(error) : Utf8(message);
}

}  // namespace console::windows
