#include "viewer/program.hpp"

#include <utility>

#include "viewer/document_format.hpp"
#include "viewer/navigation.hpp"

namespace viewer {
namespace {

using console::Console;

constexpr std::string_view kFirstProgress = " \xFE Reading File Length....";
constexpr std::string_view kSecondProgress = " \xFE Done!!";
// The 28 characters of text and 49 blanks make a coloured bar 77 columns wide; the limit banner
// has the same widths.
const std::string kMissingBanner = " kElpS RoVURovUzA - eRRoR..." + std::string(49, ' ');
constexpr std::string_view kMissingMessage =
    "The File That This Version Of Vurazeda Displays Is Not There!..";
constexpr std::string_view kMissingHint = "Best Thing To Do : PKUNZIP <zip>.ZIP thedoc.* ";
const std::string kLimitBanner = " kElpS RoVURovUzA - LiMiT..." + std::string(49, ' ');
constexpr std::string_view kLimitMessage =
    "The Way This Works, Anything Over 1000 Lines Won't Go...";
constexpr std::string_view kLimitHint = "PROGRAM.EXE <fileunder1000lines> ";

// Start-up and the count pass, then the hand-over to the viewer: gives
// the status the run ends with, after a refusal or the closing banner.
int Start(ViewerState& state) {
    Console& console = state.console;
    console.ClearScreen();
    state.TopLine = 0;
    state.LineCount = 0;
    BindDocument(state.document);
    if (!DocumentPresent(state.document)) {
        return ShowRefusal(console, kMissingBanner, kMissingMessage, kMissingHint);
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
        return ShowRefusal(console, kLimitBanner, kLimitMessage, kLimitHint);
    }
    return RunViewer(state);
}

// The console handed back at the run's end. An interrupt key still
// waiting at the end outranks the ending: the run then ends with its
// status, and a report meant for the other ending is not written. Only the
// refusal for a missing document comes before the count.
RunResult Finished(Console& console, const ViewerState& state, int status, std::string report) {
    int final_status = console.Finish(status, !report.empty());
    bool kept = final_status == status;
    return RunResult{final_status, kept ? std::move(report) : std::string(),
                     kept && final_status == kStatusAfterRefusal && state.LineCount == 0};
}

}  // namespace

int ShowRefusal(Console& console, std::string_view banner, std::string_view message,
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
    return kStatusAfterRefusal;
}

RunResult RunProgram(Console& console, std::string directory) {
    ViewerState state{console, DocumentFile(std::move(directory)), 0, 0, {}};
    int status = 0;
    try {
        status = Start(state);
    } catch (const console::ProgramEnd& end) {
        return Finished(console, state, end.status, end.report);
    }
    return Finished(console, state, status, {});
}

}  // namespace viewer
