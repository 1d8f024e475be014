// The numbered document, apart from the temporary directories, whose
// making differs between the platforms the tests run on.
#include <cstdio>

#include "temp_dir.hpp"

namespace testing_support {

std::string NumberedLine(int n) {
    char line[64];
    std::snprintf(line, sizeof line, "Line %04d of the numbered document", n);
    return line;
}

std::string NumberedLines(int count, int first) {
    std::string text;
    for (int n = first; n < first + count; ++n) {
        text += NumberedLine(n) + "\r\n";
    }
    return text;
}

}  // namespace testing_support
