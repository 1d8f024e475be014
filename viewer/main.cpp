// docview: shows the document in the current directory, a screen at a time.
#include <csignal>
#include <cstdio>
#include <new>

#include "console/console.hpp"
#include "console/terminal.hpp"
#include "viewer/program.hpp"

namespace {

// Exit status when docview cannot run at all: no usable terminal, or no
// memory. One line on standard error says which.
constexpr int kCannotRun = 1;

}  // namespace

int main() {
    // The report goes to standard output whatever it is; a reader that has
    // gone away must not change the status, which is the error number.
    std::signal(SIGPIPE, SIG_IGN);
    std::string error;
    std::unique_ptr<console::TerminalDevice> terminal = console::TerminalDevice::Open(error);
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
    console::TerminalDevice::EndWith(result.status);
    std::fwrite(result.report.data(), 1, result.report.size(), stdout);
    std::fflush(stdout);
    console::TerminalDevice::ReportWritten();
    return result.status;
}
