// docview in a web page: the viewer on the document that the page put in
// its file system (web/page.js), ending through exit, which hands the
// status to the page.
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "console/console.hpp"
#include "console/platform.hpp"
#include "viewer/program.hpp"

namespace {

// Exit status when docview cannot run at all: no canvas, or no memory.
constexpr int kCannotRun = 1;

[[noreturn]] void CannotRun(const std::string& why) {
    std::fprintf(stderr, "docview: %s\n", why.c_str());
    std::exit(kCannotRun);
}

}  // namespace

int main() {
    console::platform::TakeOverProcess();
    std::string error;
    std::unique_ptr<console::Device> canvas = console::platform::OpenDevice(error);
    if (!canvas) {
        CannotRun(error);
    }
    viewer::RunResult result{kCannotRun, {}};
    try {
        console::Console console(*canvas);
        result = viewer::RunProgram(console);
    } catch (const std::bad_alloc&) {
        canvas->Release(false);
        CannotRun("out of memory");
    }
    // The report is written onto the last picture, as on a terminal.
    std::fwrite(result.report.data(), 1, result.report.size(), stdout);
    std::fflush(stdout);
    std::exit(result.status);
}
