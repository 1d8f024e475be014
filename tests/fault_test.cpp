// Failures injected at the system-call boundary into every operation on the
// document, end to end: the report, where it lands, the exit status, and the
// terminal handed back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "e2e_support.hpp"
#include "named_cases.hpp"

namespace {

using namespace testing_support;

void WriteFileAt(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

struct Fault {
    const char* name;
    std::string call;
    int when;      // which call of it fails
    int document;  // lines in the document
    std::string location;
    int row, column;  // where the report begins
};

struct Error {
    std::string name;
    int number;
};

PRINT_CASES_BY_NAME(Fault)
PRINT_CASES_BY_NAME(Error)

const Error kErrors[] = {{"ENOENT", 2}, {"EACCES", 5}, {"EMFILE", 4},
                         {"EBADF", 6},  {"EIO", 154},  {"ENXIO", 152}};

const Fault kFaults[] = {
    // The open before the count: the screen is still blank.
    {"Open", "openat", 1, 50, "0001:0000", 1, 1},
    // The first read of the count: the first progress line stands on row 1.
    {"FirstCountRead", "read", 1, 50, "0002:0000", 2, 1},
    // A later read of the count, after all 1000 lines came in the first.
    {"LaterCountRead", "read", 2, 1000, "0002:03E8", 2, 1},
    // The reopen of the first page load: the frame is drawn, and the cursor
    // stands after the end mark.
    {"PageReopen", "openat", 2, 50, "0001:0000", 24, 8},
    // The close of the count's handle inside that reopen.
    {"CloseInReopen", "close", 1, 50, "0003:0000", 24, 8},
};

class FaultMatrix : public ::testing::TestWithParam<std::tuple<Fault, Error>> {};

TEST_P(FaultMatrix, EndsWithTheReportAndItsNumber) {
    const auto& [fault, error] = GetParam();
    ViewerSession session(NumberedLines(fault.document),
                          Inject(fault.call, error.name, fault.when));
    EXPECT_EQ(error.number, session.WaitExit());
    char report[64];
    std::snprintf(report, sizeof report, "Runtime error %03d at %s.", error.number,
                  fault.location.c_str());
    EXPECT_EQ(report, RowBytes(session, fault.row)
                          .substr(static_cast<std::size_t>(fault.column - 1), std::strlen(report)));
    EXPECT_TRUE(SameModes(session.ModesBefore(), session.Modes()));
    EXPECT_TRUE(ModesLeftOn(session.Output()).empty());
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, FaultMatrix,
                         ::testing::Combine(::testing::ValuesIn(kFaults),
                                            ::testing::ValuesIn(kErrors)),
                         [](const auto& test) {
                             return std::string(std::get<0>(test.param).name) +
                                    std::get<1>(test.param).name;
                         });

// The error paths outside the document's own operations, each made to
// fail at the system-call boundary: docview-mkdoc given a directory, its
// temporary file that cannot be made, linked or renamed into place; the
// viewer with no descriptor left for its wake pipe, with its raw modes
// refused, and with the step over a sparse document's hole failing.
struct ErrorPath {
    const char* name;
    bool mkdoc;                      // else the viewer
    std::vector<std::string> words;  // after the program's name
    std::string call;                // made to fail; none when empty
    // Which of its calls: the first whose trace holds this; the first on
    // the document when empty.
    std::string marker;
    std::string error;
    std::vector<std::string> prefix;  // run under it
    int status;
    std::string said;  // on standard error; for a report, on the screen
    int when = 1;      // with no marker: which call on the document
};

PRINT_CASES_BY_NAME(ErrorPath)

const ErrorPath kErrorPaths[] = {
    {"MkdocGivenADirectory", true, {"adir"}, "", "", "", {}, 1, "cannot read adir: "},
    {"MkdocTemporaryFile",
     true,
     {"notes.txt"},
     "openat",
     ".THEDOC-",
     "EACCES",
     {},
     1,
     "cannot write in .: Permission denied"},
    {"MkdocLink", true, {"notes.txt"}, "link", "THEDOC", "EPERM", {}, 1, "cannot write "},
    {"MkdocRename",
     true,
     {"--force", "notes.txt"},
     "rename",
     "THEDOC",
     "EXDEV",
     {},
     1,
     "cannot write "},
    // Descriptors 0 to 2, and /dev/tty: no room for the pipe's two.
    {"ViewerWakePipe",
     false,
     {},
     "",
     "",
     "",
     {"/usr/bin/prlimit", "--nofile=5"},
     1,
     "docview: cannot make a pipe: Too many open files\n"},
    {"ViewerRawModes",
     false,
     {},
     "ioctl",
     "TCSETS",
     "EIO",
     {},
     1,
     "docview: /dev/tty is not a usable terminal: Input/output error\n"},
    // The document's first lseek looks for its data (a failure there only
    // means holes cannot be found: it is read whole); the second, for where
    // that data ends, must not fail.
    {"ViewerSparseHole",
     false,
     {},
     "lseek",
     "",
     "EIO",
     {},
     154,
     "Runtime error 154 at 0002:0000.",
     2},
};

// The strace that records one system call, or makes its nth call fail.
std::vector<std::string> Traced(const std::string& call, const std::string& trace, int fail = 0,
                                const std::string& error = "") {
    std::vector<std::string> words = {kStrace, "-f", "-qq", "-o", trace, "-e", "trace=" + call};
    if (fail > 0) {
        words.insert(words.end(), {"-e", "inject=" + call + ":error=" + error +
                                             ":when=" + std::to_string(fail)});
    }
    return words;
}

// Which call of its system call the case's marker names, from a trace.
int CallNumber(const std::string& trace, const std::string& marker) {
    std::istringstream lines(trace);
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.find('(') == std::string::npos || line.find("resumed>") != std::string::npos) {
            continue;
        }
        ++number;
        if (line.find(marker) != std::string::npos) {
            return number;
        }
    }
    return 0;
}

class ErrorPaths : public ::testing::TestWithParam<ErrorPath> {};

TEST_P(ErrorPaths, EndWithTheirStatusAndSaySo) {
    const ErrorPath& c = GetParam();
    TempDir dir;
    std::filesystem::create_directory(dir.PathOf("adir"));
    WriteFileAt(dir.PathOf("notes.txt"), "a note\n");
    // A sparse document: a page, a hole of 1 MiB, the rest.
    int document = open(dir.PathOf(kDocumentFileName).c_str(), O_WRONLY | O_CREAT, 0644);
    std::string page = NumberedLines(30);
    ASSERT_EQ(static_cast<ssize_t>(page.size()), write(document, page.data(), page.size()));
    ASSERT_EQ(static_cast<ssize_t>(page.size()),
              pwrite(document, page.data(), page.size(), 1 << 20));
    close(document);
    std::vector<std::string> program = c.prefix;
    program.push_back(c.mkdoc ? MKDOC_BINARY : kBinary);
    program.insert(program.end(), c.words.begin(), c.words.end());
    auto run = [&](std::vector<std::string> under) {
        PtySession::Options options = OptionsFor(dir);
        under.insert(under.end(), program.begin(), program.end());
        options.argv = under;
        options.stderr_file = dir.PathOf("stderr.txt");
        WriteFileAt(options.stderr_file, "");
        return std::make_unique<PtySession>(options);
    };
    if (c.mkdoc) {  // the document is docview-mkdoc's to make
        std::filesystem::remove(dir.PathOf(kDocumentFileName));
        if (c.words.front() == "--force") {
            WriteFileAt(dir.PathOf(kDocumentFileName), "old\r\n");
        }
    }
    std::vector<std::string> under;
    if (!c.call.empty() && c.marker.empty()) {
        under = Inject(c.call, c.error, c.when);
    } else if (!c.call.empty()) {
        std::string trace = dir.PathOf("trace");
        run(Traced(c.call, trace))->Settle(300);  // a run as far as it goes, then killed
        int number = CallNumber(ReadFile(trace), c.marker);
        ASSERT_GT(number, 0) << ReadFile(trace);
        under = Traced(c.call, dir.PathOf("trace2"), number, c.error);
        if (c.mkdoc && c.words.front() != "--force") {
            std::filesystem::remove(dir.PathOf(kDocumentFileName));  // made by the run traced
        }
    }
    std::unique_ptr<PtySession> session = run(under);
    EXPECT_EQ(c.status, session->WaitExit());
    std::string errors = ReadFile(dir.PathOf("stderr.txt"));
    if (c.status > 100) {
        EXPECT_NE(std::string::npos, session->Output().find(c.said)) << errors;
    } else {
        EXPECT_NE(std::string::npos, errors.find(c.said)) << errors;
        EXPECT_EQ(1, std::count(errors.begin(), errors.end(), '\n')) << errors;
    }
    EXPECT_TRUE(SameModes(session->ModesBefore(), session->Modes()));
    if (c.mkdoc) {  // nothing left behind
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
            EXPECT_FALSE(entry.path().filename().string().starts_with(".THEDOC-"));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, ErrorPaths, ::testing::ValuesIn(kErrorPaths),
                         testing_support::ByName);

}  // namespace
