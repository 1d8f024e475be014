// The run on a POSIX system: the controlling terminal (console/terminal).
#include "console/platform.hpp"

#include <langinfo.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/traits.hpp"
#include "posix/terminal.hpp"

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

namespace {

constexpr Words kTerminalWords{
    "",
    "Usage: docview [--help | --version]\n",
    "Ctrl-C ends at once, Ctrl-Z suspends, Ctrl-L draws the screen again.\n",
    "To show a text file of your own, make it the document first:\n"
    "  docview-mkdoc FILE && docview\n",
    "See docview(1) and docview-mkdoc(1).\n",
    "to show a file, make it the document first:\n"
    "  docview-mkdoc FILE && docview\n",
};

}  // namespace

const Words& WordsOfThisPlatform() {
    return kTerminalWords;
}

// The bytes as they are: the terminal reads UTF-8, and so does a file.
bool WriteText(Stream stream, std::string_view text, std::string& error) {
    std::FILE* file = stream == Stream::kOutput ? stdout : stderr;
    if (!text.empty()) {  // an empty view's data may be null, which fwrite must not get
        std::fwrite(text.data(), 1, text.size(), file);
    }
    if (std::fflush(file) == 0 && !std::ferror(file)) {
        return true;
    }
    error = std::strerror(errno);
    return false;
}

bool HintFollowsTheScreen() {
    return true;
}

}  // namespace platform
}  // namespace console
