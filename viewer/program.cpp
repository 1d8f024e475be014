#include "viewer/program.hpp"

#include "viewer/document_format.hpp"
#include "viewer/navigation.hpp"

namespace viewer {
namespace {

using console::Console;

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
        int status = console.Finish(end.status, !end.report.empty());
        // An interrupt key still waiting at the end outranks the ending
        // thrown: the run then ends with its status, and a report meant for
        // the other ending is not written. Only the refusal for a missing
        // document comes before the count.
        bool kept = status == end.status;
        return RunResult{status, kept ? end.report : std::string(),
                         kept && status == 2 && state.LineCount == 0};
    }
}

}  // namespace viewer
