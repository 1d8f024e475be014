// The platform's texts on Windows (console/platform.hpp): its own words,
// and text written to a console as UTF-16 characters, which show right
// whatever the console's code page, or to a file or pipe as UTF-8 bytes,
// each line ended by CR LF as Windows's files have them.
#include <windows.h>

#include <cstdio>

#include "console/platform.hpp"
#include "windows/system_text.hpp"

namespace console::platform {
namespace {

constexpr Words kConsoleWords{
    "/?",
    "Usage: docview [/? | --help | --version]\n",
    "Ctrl-C or Ctrl-Break ends at once, Ctrl-L draws the screen again.\n",
    "To show a text file of your own (in code page 437) in place of the sample,\n"
    "copy it over the document at a Command Prompt in the document's folder:\n"
    "  for %f in (THEDOC.*) do copy /y FILE \"%f\"\n",
    "README.txt, beside docview.exe, says more.\n",
    "README.txt says how to show a file\n",
};

std::string WithCrLf(std::string_view text) {
    std::string lines;
    for (char c : text) {
        if (c == '\n') {
            lines += '\r';
        }
        lines += c;
    }
    return lines;
}

bool IsConsole(HANDLE handle) {
    DWORD mode = 0;
    return GetConsoleMode(handle, &mode) != 0;
}

bool WriteToConsole(HANDLE console, const std::wstring& text) {
    for (std::size_t done = 0; done < text.size();) {
        DWORD written = 0;
        if (!WriteConsoleW(console, text.data() + done, static_cast<DWORD>(text.size() - done),
                           &written, nullptr) ||
            written == 0) {
            return false;
        }
        done += written;
    }
    return true;
}

bool WriteToFile(HANDLE file, const std::string& text) {
    for (std::size_t done = 0; done < text.size();) {
        DWORD written = 0;
        if (!WriteFile(file, text.data() + done, static_cast<DWORD>(text.size() - done), &written,
                       nullptr) ||
            written == 0) {
            return false;
        }
        done += written;
    }
    return true;
}

HANDLE HandleOf(Stream stream) {
    return GetStdHandle(stream == Stream::kOutput ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

}  // namespace

const Words& WordsOfThisPlatform() {
    return kConsoleWords;
}

bool WriteText(Stream stream, std::string_view text, std::string& error) {
    std::fflush(stream == Stream::kOutput ? stdout : stderr);  // what the C library holds first
    HANDLE handle = HandleOf(stream);
    std::string lines = WithCrLf(text);
    bool written = IsConsole(handle) ? WriteToConsole(handle, windows::Utf16(lines))
                                     : WriteToFile(handle, lines);
    if (!written) {
        error = windows::SystemMessage(GetLastError());
    }
    return written;
}

// A hint on the console would land on the last screen, which the run
// leaves as it drew it; README.txt says what the hint would.
bool HintFollowsTheScreen() {
    return !IsConsole(HandleOf(Stream::kError));
}

}  // namespace console::platform
