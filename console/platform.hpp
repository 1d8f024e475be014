// What the run needs of the operating system it is built for: the console
// device and the process's start-up and ending. One implementation per
// platform, chosen by the build: posix/platform.cpp (the terminal),
// windows/console.cpp (the Win32 console) and web/canvas_console.cpp (a
// canvas in a web page).
#pragma once

#include <memory>
#include <string>

#include "console/device.hpp"

namespace console::platform {

// What the process takes over before the run: a reader of standard output
// that has gone away must not change the status, and the report goes out
// byte for byte.
void TakeOverProcess();

// The platform's console device; on failure nothing, and why in `error`.
std::unique_ptr<Device> OpenDevice(std::string& error);

// The run ends with this status: an interrupt while the report is still
// being written ends it so at once.
void NoteReportEndStatus(int status);

// The report is out: the user's own colours are put in force again.
void ReportWritten();

}  // namespace console::platform
