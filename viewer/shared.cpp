/*
 * Turns a failed document operation into a fixed-format report and throws it together with the
 * error number, which becomes the status to end with.
 */
#include "viewer/shared.hpp"

#include <algorithm>
#include <array>
#include <cstdio>

namespace viewer {

std::string RuntimeErrorReport(int error_number, FailedOperation operation, int lines_read) {
    std::array<char, 64> report{};
    std::snprintf(report.data(), report.size(), "Runtime error %03d at %04X:%04X.\r\n",
                  error_number, static_cast<unsigned>(operation),
                  static_cast<unsigned>(std::clamp(lines_read, 0, 0xFFFF)));
    return report.data();
}

void EndWithRuntimeError(int error_number, FailedOperation operation, int lines_read) {
    throw console::ProgramEnd{error_number,
                              RuntimeErrorReport(error_number, operation, lines_read)};
}

}  // namespace viewer
