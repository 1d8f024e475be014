// Program flow: the run from start to the hand-over to the viewer, and
// every way a run ends.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/console.hpp"
#include "viewer/document.hpp"

namespace viewer {

inline constexpr std::int16_t MaxDocumentLines = 1000;

// The values the whole run shares.
struct ViewerState {
    console::Console& console;
    DocumentFile document;
    std::int16_t TopLine = 0;
    std::int16_t LineCount = 0;
    PageText Page;
};

// The operation that failed, as the runtime error report names it.
enum class FailedOperation { kOpen = 1, kRead = 2, kClose = 3 };

// The error number of a failed file operation, from the system's errno.
int ErrorNumberOf(int system_error);

// "Runtime error NNN at OOOO:LLLL." and CR LF: the operation and the number
// of document lines read before it in that pass, both in hexadecimal.
std::string RuntimeErrorReport(int error_number, FailedOperation operation, int lines_read);

[[noreturn]] void EndProgram(int status);
[[noreturn]] void EndWithRuntimeError(int error_number, FailedOperation operation, int lines_read);
[[noreturn]] void ShowRefusal(console::Console& console, std::string_view banner,
                              std::string_view message, std::string_view hint);

struct RunResult {
    int status;
    std::string report;  // for standard output
};

// The whole run, on the document in `directory`. The console has been
// handed back when it returns.
RunResult RunProgram(console::Console& console, std::string directory = ".");

}  // namespace viewer
