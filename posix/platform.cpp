// The run on a POSIX system: the controlling terminal (console/terminal).
#include <langinfo.h>

#include <clocale>
#include <csignal>
#include <cstdlib>

#include "console/platform.hpp"
#include "posix/terminal.hpp"
#include "console/traits.hpp"

namespace console {
namespace {

std::string_view Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

}  // namespace

TerminalTraits TraitsOfThisTerminal(std::string_view term) {
    std::string_view codeset =
        std::setlocale(LC_CTYPE, "") != nullptr
            ? std::string_view(nl_langinfo(CODESET))
            : CodesetNamed({Environment("LC_ALL"), Environment("LC_CTYPE"), Environment("LANG")});
    return TraitsFor(term, Environment("COLORTERM"), codeset);
}

namespace platform {

void TakeOverProcess() {
    std::signal(SIGPIPE, SIG_IGN);
}

std::unique_ptr<Device> OpenDevice(std::string& error) {
    return TerminalDevice::Open(error);
}

void NoteReportEndStatus(int status) {
    TerminalDevice::NoteReportEndStatus(status);
}

void ReportWritten() {
    TerminalDevice::ReportWritten();
}

}  // namespace platform
}  // namespace console
