// Program flow: the run from start to the hand-over to the viewer, and
// every way a run ends:
//
//   Escape               0     ShowClosingBanner, which gives it back to
//                              RunViewer and program flow
//   refusal              2     ShowRefusal, which gives it back to program
//                              flow
//   report               NNN   EndWithRuntimeError: the document's open or a
//                              read failed; the report goes to standard output
//   interrupt key        255   the console, at its next key read or write or
//                              at the end (Console::ActOnBreak, Finish)
//   operating-system     255   SIGTERM, SIGHUP, SIGQUIT and every other
//   interrupt                  signal whose default ends a process: the
//                              handlers (kSignalRules in console/signals)
//   terminal hang-up     255   the console's read of the terminal
//                              (TerminalDevice::ReadAvailable)
//   crash signal         the signal's own, after the hand-back (OnCrash,
//                              through console/tty's one hand-back)
//   no terminal, no      1     main, before or around the run
//   memory
//
// The two normal endings, Escape and a refusal, give their status back to
// RunProgram, which hands the console back (Console::Finish) and returns
// it; the report, the interrupt key and the hang-up end by throwing
// console::ProgramEnd, which RunProgram catches to do the same. Neither
// clears or restores the screen.
//
// The values the whole run shares and the ending by a runtime error are in
// viewer/shared.hpp; only main includes this header.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/console.hpp"
#include "viewer/shared.hpp"

namespace viewer {

// The refusal screen: the run's end, whose status it gives.
inline constexpr int kStatusAfterRefusal = 2;
int ShowRefusal(console::Console& console, std::string_view banner, std::string_view message,
                std::string_view hint);

struct RunResult {
    int status;
    std::string report;        // for standard output
    bool no_document = false;  // it ended with the refusal for a missing document
};

// The whole run, on the document in `directory`. The console has been
// handed back when it returns.
RunResult RunProgram(console::Console& console, std::string directory = ".");

}  // namespace viewer
