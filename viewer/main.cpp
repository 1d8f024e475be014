// docview: shows the document in the current directory, a screen at a time.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "console/console.hpp"
#include "console/platform.hpp"
#include "viewer/document_format.hpp"
#include "viewer/program.hpp"

namespace {

// Exit status when docview cannot run at all: no usable terminal, or no
// memory. One line on standard error says which.
constexpr int kCannotRun = 1;

// The usage, with the document's name on disk.
std::string Usage() {
    return "Usage: docview [--help | --version]\n"
           "Shows the document " +
           std::string(viewer::DocumentFileName) +
           " in the current directory on an 80 x 25 screen,\n"
           "21 lines at a time, between a title bar and a status bar.\n"
           "Keys: Down and Up move a line, Page Down and Page Up 20 lines, Home and End\n"
           "go to the first and the last page, Escape ends with the closing banner;\n"
           "Ctrl-C ends at once, Ctrl-Z suspends, Ctrl-L draws the screen again.\n"
           "To show a text file of your own, make it the document first:\n"
           "  docview-mkdoc FILE && docview\n"
           "See docview(1) and docview-mkdoc(1).\n";
}

// How a file becomes the document, said after a run given arguments or
// refused for having no document.
const std::string kShowAFile =
    "to show a file, make it the document first: docview-mkdoc FILE && docview\n";
const std::string kArgumentsNotRead = "docview: arguments are not read; " + kShowAFile;
const std::string kNoDocument = "docview: there is no document here; " + kShowAFile;

// What the command line asks for: the usage, the version, or the run,
// which reads no argument.
enum class Request { kRun, kShowUsage, kShowVersion };

Request RequestOf(int argc, char** argv) {
    std::string_view version;
    for (int i = 1; i < argc; ++i) {
        std::string_view argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            return Request::kShowUsage;
        }
        if (argument == "--version") {
            version = argument;
        }
    }
    return version.empty() ? Request::kRun : Request::kShowVersion;
}

// The usage or the version on standard output; a write that fails is a
// failure, said on standard error.
int Print(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) {
        return 0;
    }
    std::fprintf(stderr, "docview: cannot write to standard output: %s\n", std::strerror(errno));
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
        std::fprintf(stderr, "docview: %s\n", error.c_str());
        return kCannotRun;
    }
    viewer::RunResult result{kCannotRun, {}};
    try {
        console::Console console(*terminal);
        result = viewer::RunProgram(console);
    } catch (const std::bad_alloc&) {
        terminal->Release(false);
        std::fputs("docview: out of memory\n", stderr);
        return kCannotRun;
    }
    console::platform::NoteReportEndStatus(result.status);
    std::fwrite(result.report.data(), 1, result.report.size(), stdout);
    std::fflush(stdout);
    console::platform::ReportWritten();
    std::string_view said = argc > 1             ? kArgumentsNotRead
                            : result.no_document ? kNoDocument
                                                 : std::string_view();
    if (!said.empty()) {  // an empty view's data may be null, which fwrite must not get
        std::fwrite(said.data(), 1, said.size(), stderr);
    }
    return result.status;
}
