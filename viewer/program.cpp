#include "viewer/program.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>

#include "viewer/navigation.hpp"

namespace viewer {
namespace {

using console::Console;

// The system's error numbers for failed file operations: the DOS codes for
// what DOS knew, 150 plus a critical-error code for a failing device.
struct ErrorMapping {
    int system_error;
    int error_number;  // cppcheck-suppress unusedStructMember
};
constexpr std::array<ErrorMapping, 14> kErrorNumbers = {{
    {ENOENT, 2},
    {ENOTDIR, 3},
    {ENAMETOOLONG, 3},
    {ELOOP, 3},
    {EMFILE, 4},
    {ENFILE, 4},
    {EACCES, 5},
    {EPERM, 5},
    {EBADF, 6},
    {ENOMEM, 8},
    {ENXIO, 152},
    {ENODEV, 152},
    {ENOMEDIUM, 152},
    {EIO, 154},
}};
constexpr int kGeneralFailure = 162;

constexpr std::string_view kFirstProgress = " \xFE Reading File Length....";
constexpr std::string_view kSecondProgress = " \xFE Done!!";
const std::string kMissingBanner = " kElpS RoVURovUzA - eRRoR..." + std::string(49, ' ');
constexpr std::string_view kMissingMessage =
    "The File That This Version Of Vurazeda Displays Is Not There!..";
constexpr std::string_view kMissingHint = "Best Thing To Do : PKUNZIP <zip>.ZIP thedoc.* ";
const std::string kLimitBanner = " kElpS RoVURovUzA - LiMiT..." + std::string(49, ' ');
constexpr std::string_view kLimitMessage =
    "The Way This Works, Anything Over 1000 Lines Won't Go...";
constexpr std::string_view kLimitHint = "PROGRAM.EXE <fileunder1000lines> ";

// Start-up and the count pass, up to the hand-over to the viewer.
[[noreturn]] void Start(ViewerState& state) {
    Console& console = state.console;
    console.ClearScreen();
    state.TopLine = 0;
    state.LineCount = 0;
    BindDocument(state.document);
    if (!DocumentPresent(state.document)) {
        ShowRefusal(console, kMissingBanner, kMissingMessage, kMissingHint);
    }
    OpenDocument(state.document);
    console.ClearScreen();
    console::SetColors(console, console::kWhite, console::kBlack);
    console.WriteLine(kFirstProgress);
    console.Flush();  // the count may take a while
    state.LineCount = CountLines(state.document);
    console::SetColors(console, console::kLightBlue, console::kBlack);
    console.WriteLine(kSecondProgress);
    console.Flush();
    if (state.LineCount > MaxDocumentLines) {
        ShowRefusal(console, kLimitBanner, kLimitMessage, kLimitHint);
    }
    RunViewer(state);
}

}  // namespace

int ErrorNumberOf(int system_error) {
    auto found =
        std::find_if(kErrorNumbers.begin(), kErrorNumbers.end(),
                     [&](const ErrorMapping& m) { return m.system_error == system_error; });
    return found == kErrorNumbers.end() ? kGeneralFailure : found->error_number;
}

std::string RuntimeErrorReport(int error_number, FailedOperation operation, int lines_read) {
    std::array<char, 64> report{};
    std::snprintf(report.data(), report.size(), "Runtime error %03d at %04X:%04X.\r\n",
                  error_number, static_cast<unsigned>(operation),
                  static_cast<unsigned>(std::clamp(lines_read, 0, 0xFFFF)));
    return report.data();
}

void EndProgram(int status) {
    throw console::ProgramEnd{status, {}};
}

void EndWithRuntimeError(int error_number, FailedOperation operation, int lines_read) {
    throw console::ProgramEnd{error_number,
                              RuntimeErrorReport(error_number, operation, lines_read)};
}

void ShowRefusal(Console& console, std::string_view banner, std::string_view message,
                 std::string_view hint) {
    console.ClearScreen();
    console::SetColors(console, console::kWhite, console::kBlue);
    console.WriteText(banner);
    console::SetColors(console, console::kLightGrey, console::kBlack);
    console.MoveCursor(2, 3);
    console.WriteLine(message);
    console.WriteLine();
    console.WriteLine(hint);
    console.WriteLine();
    EndProgram(2);
}

RunResult RunProgram(Console& console, std::string directory) {
    ViewerState state{console, DocumentFile(std::move(directory)), 0, 0, {}};
    try {
        Start(state);
    } catch (const console::ProgramEnd& end) {
        int status = console.Finish(end.status);
        return RunResult{status, status == end.status ? end.report : std::string()};
    }
}

}  // namespace viewer
