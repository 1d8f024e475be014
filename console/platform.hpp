// What the run needs of the operating system it is built for: the console
// device and the process's start-up and ending. One implementation per
// platform, chosen by the build: posix/platform.cpp (the terminal),
// windows/console.cpp (the Win32 console) and web/canvas_console.cpp (a
// canvas in a web page).
#pragma once

#include <memory>
#include <string>
#include <string_view>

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

// The platform's own words in the usage and the hints: its own way to ask
// for the usage beside --help and -h (none where it is empty), the usage's
// first line, its keys that end (or suspend, or redraw) the run, how a
// text file becomes the document there, where more is said, and the
// hint's way to a document of one's own. Each text is whole lines, none
// of 80 columns or more.
struct Words {
    std::string_view help_switch;
    std::string_view usage_line;
    std::string_view ending_keys;
    std::string_view making_a_document;
    std::string_view reading_more;
    std::string_view showing_a_file;
};
const Words& WordsOfThisPlatform();

enum class Stream { kOutput, kError };

// Writes UTF-8 text (lines ended by LF) to standard output or error as its
// reader reads it; false and why in `error` when the write fails.
bool WriteText(Stream stream, std::string_view text, std::string& error);

// Whether a hint written after the run shows below the last screen, as a
// terminal's next lines do; not where it would land on that screen itself.
bool HintFollowsTheScreen();

}  // namespace console::platform
