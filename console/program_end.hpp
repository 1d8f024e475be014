// How an operation ends the run: it throws ProgramEnd, which unwinds to
// the one place that hands the console back and leaves with the status.
#pragma once

#include <string>

namespace console {

// Thrown to end the run with an exit status; `report` is the text for
// standard output, written once the terminal has been handed back.
struct ProgramEnd {
    int status;
    std::string report;
};

}  // namespace console
