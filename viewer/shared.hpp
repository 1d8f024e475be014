// The values the whole run shares and the two ways a run ends, for every
// piece of the viewer: program flow, the document reader, the viewer
// screen, the navigation loop and the closing banner.
//
// The values keep the names the design gives them (TopLine, LineCount,
// Page); everything else follows the project's style.
#pragma once

#include <cstdint>
#include <string>

#include "console/console.hpp"
#include "viewer/document.hpp"

namespace viewer {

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

// The error number of a failed file operation, from the system's own error
// code (errno, or a Windows error code): one table for each platform, with
// its file calls (viewer/file_calls.hpp).
int ErrorNumberOf(int system_error);

// "Runtime error NNN at OOOO:LLLL." and CR LF: the operation and the number
// of document lines read before it in that pass, both in hexadecimal.
std::string RuntimeErrorReport(int error_number, FailedOperation operation, int lines_read);

// Ends the run by throwing console::ProgramEnd, which program flow catches
// to hand the console back; it neither clears nor restores the screen.
[[noreturn]] void EndWithRuntimeError(int error_number, FailedOperation operation, int lines_read);

}  // namespace viewer
