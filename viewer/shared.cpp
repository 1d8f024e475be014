/*
 * Turns failures into the program's own error numbers and report text, and ends the run by
 * throwing. The number looked up from errno serves both as the exit status and as the first figure
 * of the report.
 */
#include "viewer/shared.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>

namespace viewer {
namespace {

// The system's error numbers for failed file operations: the DOS codes for
// what DOS knew, 150 plus a critical-error code for a failing device.
struct ErrorMapping {
    int system_error;
    int error_number;  // cppcheck-suppress unusedStructMember
};
// The size must match the number of rows: a larger one would add rows of zeros. Each errno appears
// once, so the order of rows does not matter.
constexpr std::array<ErrorMapping, 14> kErrorNumbers = {{
    {ENOENT, 2},
    {ENOTDIR, 3},
    {ENAMETOOLONG, 3},
    {ELOOP, 3},
    {EMFILE, 4},
    {ENFILE, 4},
    {EACCES, 5},
    {EPERM, 5},
    {EBADF, 6},
    {ENOMEM, 8},
    {ENXIO, 152},
    {ENODEV, 152},
    {ENOMEDIUM, 152},
    {EIO, 154},
}};
constexpr int kGeneralFailure = 162;

}  // namespace

int ErrorNumberOf(int system_error) {
    auto found =
        std::find_if(kErrorNumbers.begin(), kErrorNumbers.end(),
                     [&](const ErrorMapping& m) { return m.system_error == system_error; });
    return found == kErrorNumbers.end() ? kGeneralFailure : found->error_number;
}

std::string RuntimeErrorReport(int error_number, FailedOperation operation, int lines_read) {
    std::array<char, 64> report{};
    // An EIO during a read after 300 lines gives "Runtime error 154 at 0002:012C."; the clamp
    // keeps the line count to four hexadecimal digits.
    std::snprintf(report.data(), report.size(), "Runtime error %03d at %04X:%04X.\r\n",
                  error_number, static_cast<unsigned>(operation),
                  static_cast<unsigned>(std::clamp(lines_read, 0, 0xFFFF)));
    return report.data();
}

void EndProgram(int status) {
    throw console::ProgramEnd{status, {}};
}

void EndWithRuntimeError(int error_number, FailedOperation operation, int lines_read) {
    throw console::ProgramEnd{error_number,
                              RuntimeErrorReport(error_number, operation, lines_read)};
}

}  // namespace viewer
