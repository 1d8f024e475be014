// docview: shows the document in the current directory, a screen at a time.
#include <cstdio>

#include "console/console.hpp"
#include "console/terminal.hpp"
#include "viewer/program.hpp"

int main() {
    std::string error;
    std::unique_ptr<console::TerminalDevice> terminal = console::TerminalDevice::Open(error);
    if (!terminal) {
        std::fprintf(stderr, "docview: %s\n", error.c_str());
        return 1;
    }
    console::Console console(*terminal);
    viewer::RunResult result = viewer::RunProgram(console);
    std::fwrite(result.report.data(), 1, result.report.size(), stdout);
    std::fflush(stdout);
    return result.status;
}
