// Failures injected at the system-call boundary into every operation on the
// document, end to end: the report, where it lands, the exit status, and the
// terminal handed back.
#include <gtest/gtest.h>

#include <cstring>

#include "e2e_support.hpp"
#include "named_cases.hpp"

namespace {

using namespace testing_support;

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

}  // namespace
