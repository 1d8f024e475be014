// The document's line rules, written plainly, to check the reader against.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

// The lines of a document as the reader must see them: a line ends at CR
// (with an LF right after it), the document at the first Ctrl-Z, and each
// line keeps its first 255 bytes.
inline std::vector<std::string> ReferenceLines(const std::string& bytes) {
    std::string document = bytes.substr(0, bytes.find('\x1a'));
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < document.size(); ++i) {
        if (document[i] != '\r') {
            line += document[i];
            continue;
        }
        lines.push_back(line.substr(0, 255));
        line.clear();
        if (i + 1 < document.size() && document[i + 1] == '\n') {
            ++i;
        }
    }
    if (!line.empty() || lines.empty()) {
        lines.push_back(line.substr(0, 255));
    }
    return lines;
}

}  // namespace testing_support
