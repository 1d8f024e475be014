// Helpers shared by the end-to-end tests of the real program.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "pty_session.hpp"
#include "screen_text.hpp"
#include "temp_dir.hpp"

namespace testing_support {

// The viewer built with the tests, and the one the suites run: the same,
// unless DOCVIEW_TEST_BINARY names another (make cross names this
// viewer built for another architecture, run under qemu).
inline const std::string kNativeBinary = DOCVIEW_BINARY;
inline std::string BinaryUnderTest() {
    const char* other = std::getenv("DOCVIEW_TEST_BINARY");
    // Made absolute: each run starts in a directory of its own.
    return other != nullptr && *other != '\0' ? std::filesystem::absolute(other).string()
                                              : kNativeBinary;
}
inline const std::string kBinary = BinaryUnderTest();
inline const std::string kStrace = STRACE_BINARY;

inline const std::string kUp = "\x1b[A", kDown = "\x1b[B", kPageDown = "\x1b[6~", kHome = "\x1b[H",
                         kEnd = "\x1b[F", kEscape = "\x1b", kInterrupt = "\x03", kSuspend = "\x1a";

inline PtySession::Options OptionsFor(const TempDir& dir, std::vector<std::string> prefix = {}) {
    PtySession::Options options;
    options.argv = std::move(prefix);
    options.argv.push_back(kBinary);
    options.directory = dir.Path();
    return options;
}

// A directory that holds the document before anything runs in it.
struct DocumentDir : TempDir {
    explicit DocumentDir(const std::string& document) { WriteDocument(document); }
};

// Holds the directory ahead of the session, which starts in it.
struct WithDocument {
    DocumentDir dir;
    explicit WithDocument(const std::string& document) : dir(document) {}
};

// The real viewer on a document, in a pseudo-terminal of its own: the
// end-to-end side's counterpart of the unit tests' ViewerRun. The prefix
// runs it under another program (strace, valgrind).
class ViewerSession : public WithDocument, public PtySession {
  public:
    explicit ViewerSession(const std::string& document, std::vector<std::string> prefix = {})
        : WithDocument(document), PtySession(OptionsFor(dir, std::move(prefix))) {}
    // A document of that many numbered lines.
    explicit ViewerSession(int lines, std::vector<std::string> prefix = {})
        : ViewerSession(NumberedLines(lines), std::move(prefix)) {}
};

// The strace command that makes the nth call of one system call on the
// document fail.
inline std::vector<std::string> Inject(const std::string& call, const std::string& error,
                                       int when = 1) {
    return {kStrace,
            "-f",
            "-qq",
            "-o",
            "/dev/null",
            "-e",
            "trace=" + call,
            "-e",
            "inject=" + call + ":error=" + error + ":when=" + std::to_string(when),
            "-P",
            kDocumentFileName};
}

// The first child of a process: the viewer run under strace.
inline pid_t ChildOf(pid_t parent) {
    std::ifstream children("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) +
                           "/children");
    pid_t child = -1;
    children >> child;
    return child;
}

// The process state as /proc gives it: 'S' sleeping, 'R' running, 'T'
// stopped, ...; '?' when it is gone.
inline char ProcessState(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    std::size_t end = line.rfind(')');
    return end == std::string::npos || end + 2 >= line.size() ? '?' : line[end + 2];
}

// How many bytes the process has read so far, from files and the terminal.
inline long long BytesRead(pid_t pid) {
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    for (std::string line; std::getline(io, line);) {
        if (line.rfind("rchar:", 0) == 0) {
            return std::stoll(line.substr(6));
        }
    }
    return -1;
}

// Sends a key and waits until the program has read it and, done with it,
// sleeps: waiting for the next key, or for room on the terminal.
inline bool SendAndAwaitTaken(PtySession& session, const std::string& key) {
    long long before = BytesRead(session.Pid());
    session.Send(key);
    return session.WaitFor([&] {
        return BytesRead(session.Pid()) > before && session.TypedAndUnread() == 0 &&
               ProcessState(session.Pid()) == 'S';
    });
}

// With the terminal no longer reading, answers `keys` page keys (Page Down
// and Page Up in turn, 5 ms apart) so that their frames fill its buffer,
// then gives the program a tenth of a second to block in the middle of one.
inline void FillTheHeldBuffer(PtySession& session, int keys) {
    session.StopReading();
    for (int key = 0; key < keys; ++key) {
        session.Send(key % 2 == 0 ? kPageDown : "\x1b[5~");  // Page Up
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

// The code page 437 bytes of a row as the terminal shows it.
inline std::string RowBytes(PtySession& session, int row) {
    return RowBytes(session.Terminal().Read(), row);
}

// The viewer's screen is complete and waits for a key: the status bar on
// the terminal's last row, the cursor at the start of the row above. A
// terminal of 24 rows shows the screen shifted up a row.
inline bool ViewerWaiting(PtySession& session, const std::string& status,
                          int rows = console::kRows) {
    return session.WaitFor([&] {
        console::Frame frame = session.Terminal().Read();
        return frame.cursor_column == 1 && frame.cursor_row == rows - 1 &&
               RowBytes(session, rows).find(status) != std::string::npos;
    });
}

// Down and Up again, back where the viewer was (its status bar shows
// `status`): a one-line move leaves a scroll region set.
inline bool MoveDownAndBack(PtySession& session, const std::string& status) {
    session.Send(kDown);
    session.WaitFor([&] { return RowBytes(session, 25).find(status) == std::string::npos; });
    session.Send(kUp);
    return ViewerWaiting(session, status);
}

// Whether the program left a scroll region set: two line feeds from row 23
// then stay on row 23, where they would otherwise reach row 25.
inline bool ScrollRegionLeft(PtySession& session) {
    session.Terminal().Feed("\x1b[23;1H\n\n");
    return session.Terminal().Read().cursor_row != 25;
}

// Private modes the output left turned on at its end (only showing the
// cursor is allowed), or the cursor hidden.
inline std::vector<std::string> ModesLeftOn(const std::string& output) {
    std::map<std::string, bool> on;
    for (std::size_t at = output.find("\x1b[?"); at != std::string::npos;
         at = output.find("\x1b[?", at + 1)) {
        std::size_t end = output.find_first_of("hl", at + 3);
        if (end == std::string::npos) {
            continue;
        }
        on[output.substr(at + 3, end - at - 3)] = output[end] == 'h';
    }
    std::vector<std::string> left;
    for (const auto& [mode, set] : on) {
        if (mode == "25" ? !set : set) {
            left.push_back(mode == "25" ? "cursor hidden" : mode);
        }
    }
    return left;
}

}  // namespace testing_support
