// docview: shows the document in the current directory, a screen at a time.
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <string_view>

#include "console/console.hpp"
#include "console/platform.hpp"
#include "viewer/document_format.hpp"
#include "viewer/program.hpp"

namespace {

// Exit status when docview cannot run or go on: no usable terminal, no
// memory, or a fault of its own (an exception that nothing else caught).
// One line on standard error says which.
constexpr int kCannotRun = 1;

// The usage, with the document's name on disk and the platform's words.
std::string Usage() {
    const console::platform::Words& words = console::platform::WordsOfThisPlatform();
    return std::string(words.usage_line) + "Shows the document " +
           std::string(viewer::DocumentFileName) +
           " in the current directory on an 80 x 25 screen,\n"
           "21 lines at a time, between a title bar and a status bar.\n"
           "Keys: Down and Up move a line, Page Down and Page Up 20 lines, Home and End\n"
           "go to the first and the last page, Escape ends with the closing banner;\n" +
           std::string(words.ending_keys) + std::string(words.making_a_document) +
           std::string(words.reading_more);
}

// What is said after a run given arguments or refused for having no
// document: how a file becomes the document, in the platform's words.
std::string Hint(std::string_view why) {
    return "docview: " + std::string(why) + "; " +
           std::string(console::platform::WordsOfThisPlatform().showing_a_file);
}

// What the command line asks for: the usage, the version, or the run,
// which reads no argument.
enum class Request { kRun, kShowUsage, kShowVersion };

Request RequestOf(int argc, char** argv) {
    std::string_view version;
    std::string_view help_switch = console::platform::WordsOfThisPlatform().help_switch;
    for (int i = 1; i < argc; ++i) {
        std::string_view argument = argv[i];
        if (argument == "--help" || argument == "-h" ||
            (!help_switch.empty() && argument == help_switch)) {
            return Request::kShowUsage;
        }
        if (argument == "--version") {
            version = argument;
        }
    }
    return version.empty() ? Request::kRun : Request::kShowVersion;
}

// A line on standard error.
void Say(std::string_view line) {
    std::string error;
    console::platform::WriteText(console::platform::Stream::kError, line, error);
}

// The usage or the version on standard output; a write that fails is a
// failure, said on standard error.
int Print(std::string_view text) {
    std::string error;
    if (console::platform::WriteText(console::platform::Stream::kOutput, text, error)) {
        return 0;
    }
    Say("docview: cannot write to standard output: " + error + "\n");
    return kCannotRun;
}

// A run that cannot go on: the terminal handed back, and why on standard
// error.
int EndAtFault(console::Device& terminal, const std::string& why) {
    terminal.Release(false);
    Say("docview: " + why + "\n");
    return kCannotRun;
}

}  // namespace

int main(int argc, char** argv) {
    // The report goes to standard output whatever it is; a reader that has
    // gone away must not change the status, which is the error number. So
    // too the usage and the version: a write that fails says so and ends
    // with 1.
    console::platform::TakeOverProcess();
    switch (RequestOf(argc, argv)) {
        case Request::kShowUsage:
            return Print(Usage());
        case Request::kShowVersion:
            return Print("docview " DOCVIEW_VERSION "\n");
        case Request::kRun:
            break;
    }
    std::string error;
    std::unique_ptr<console::Device> terminal = console::platform::OpenDevice(error);
    if (!terminal) {
        Say("docview: " + error + "\n");
        return kCannotRun;
    }
    viewer::RunResult result{kCannotRun, {}};
    try {
        console::Console console(*terminal);
        result = viewer::RunProgram(console);
    } catch (const std::bad_alloc&) {
        return EndAtFault(*terminal, "out of memory");
    } catch (const std::exception& fault) {
        return EndAtFault(*terminal, "internal error: " + std::string(fault.what()));
    } catch (...) {
        return EndAtFault(*terminal, "internal error");
    }
    console::platform::NoteReportEndStatus(result.status);
    std::fwrite(result.report.data(), 1, result.report.size(), stdout);
    std::fflush(stdout);
    console::platform::ReportWritten();
    if (console::platform::HintFollowsTheScreen() && (argc > 1 || result.no_document)) {
        Say(Hint(argc > 1 ? "arguments are not read" : "there is no document here"));
    }
    return result.status;
}
