/*
 * Turns output meant for the Linux console into bytes that show the same colours on other
 * emulators. Translate splits the stream into text and CSI sequences, passes the parameters of
 * those ending in 'm' to Apply, and writes Sgr's statement of the resulting colours in their
 * place. Colours and unfinished bytes carry over between calls, so one object must get the whole
 * stream in order.
 */
#include "linux_console.hpp"

#include <charconv>
#include <vector>

namespace testing_support {
namespace {

// An empty part counts as 0, so "" gives one 0 and a bare ESC[m resets the colours.
std::vector<int> Numbers(std::string_view parameters) {
    std::vector<int> numbers;
    std::size_t at = 0;
    for (;;) {
        std::size_t end = parameters.find(';', at);
        std::string_view part =
            parameters.substr(at, end == std::string_view::npos ? end : end - at);
        int n = 0;
        std::from_chars(part.data(), part.data() + part.size(), n);
        numbers.push_back(n);
        if (end == std::string_view::npos) {
            return numbers;
        }
        at = end + 1;
    }
}

// Where the CSI sequence that starts at `at` ends (one past its final
// byte), or npos when it is cut short.
std::size_t CsiEnd(std::string_view bytes, std::size_t at) {
    // Starts past the '[', which is itself in the range of final bytes.
    for (std::size_t end = at + 2; end < bytes.size(); ++end) {
        auto c = static_cast<unsigned char>(bytes[end]);
        if (c >= 0x40 && c <= 0x7E) {
            return end + 1;
        }
    }
    return std::string_view::npos;
}

}  // namespace

// Brightness is kept apart from the colour, so 91 followed by 32 gives bright green. A colour of
// -1 is the default.
void LinuxConsoleColours::Apply(std::string_view parameters) {
    for (int n : Numbers(parameters)) {
        if (n == 0) {
            intense_ = false;
            foreground_ = background_ = -1;
        } else if (n == 1) {
            intense_ = true;
        } else if (n == 22) {
            intense_ = false;
        } else if (n >= 30 && n <= 37) {
            foreground_ = n - 30;
        } else if (n == 39) {
            foreground_ = -1;
        } else if (n >= 40 && n <= 47) {
            background_ = n - 40;
        } else if (n == 49) {
            background_ = -1;
        } else if (n >= 90 && n <= 97) {
            foreground_ = n - 90;
            intense_ = true;
        }
    }
}

// The console's colours as any emulator takes them: bright foregrounds as
// 90-97, a bright default foreground as bold.
std::string LinuxConsoleColours::Sgr() const {
    // Starting with 0 makes each result complete in itself: bright red on the default background
    // is ESC[0;91;49m.
    std::string sgr = "\x1b[0;";
    if (foreground_ < 0) {
        sgr += intense_ ? "1;39" : "39";
    } else {
        sgr += std::to_string((intense_ ? 90 : 30) + foreground_);
    }
    sgr += ';';
    sgr += background_ < 0 ? "49" : std::to_string(40 + background_);
    return sgr + "m";
}

std::string LinuxConsoleColours::Translate(std::string_view bytes) {
    held_.append(bytes);
    // A view into held_, which must not change until the loop is done.
    std::string_view in = held_;
    std::string out;
    std::size_t at = 0;
    while (at < in.size()) {
        std::size_t escape = in.find("\x1b[", at);
        if (escape == std::string_view::npos) {
            // A last ESC may be the first half of "ESC [", so it waits for the next call.
            bool cut = in.back() == '\x1b';
            std::size_t end = cut ? in.size() - 1 : in.size();
            out.append(in.substr(at, end - at));
            at = end;
            break;
        }
        out.append(in.substr(at, escape - at));
        std::size_t end = CsiEnd(in, escape);
        if (end == std::string_view::npos) {
            at = escape;
            break;
        }
        if (in[end - 1] == 'm') {
            Apply(in.substr(escape + 2, end - 1 - (escape + 2)));
            out += Sgr();
        } else {
            out.append(in.substr(escape, end - escape));
        }
        at = end;
    }
    // Drops what was written out and keeps a cut sequence: "ab" with ESC[3 gives "ab", and "1m"
    // then completes it as red.
    held_.erase(0, at);
    return out;
}

}  // namespace testing_support
