// The one look at every byte a page load and the count need: how many line
// ends (CRs) a stretch of the document holds, and whether the Ctrl-Z that
// ends the document is among them.
#pragma once

#include <cstddef>

namespace viewer {

struct StretchScan {
    std::size_t crs = 0;
    bool ctrl_z = false;  // cppcheck-suppress unusedStructMember
};

// The CRs among the bytes, all of them, and whether a Ctrl-Z is there.
StretchScan ScanStretch(const char* bytes, std::size_t size);

}  // namespace viewer
