// The exit statuses of the viewer as built, the sanitizers' build among
// them, where a report of undefined behaviour or a leak would end the run
// with 1: the closing banner 0, the interrupt key 255, each refusal 2, and
// nothing said on standard error but the refusal's own words.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "e2e_support.hpp"
#include "named_cases.hpp"

namespace {

using namespace testing_support;

struct StatusCase {
    const char* name;
    int lines;         // the document's; 0: none
    std::string keys;  // typed once the viewer waits; empty: none
    int status;
    const char* said;  // all that standard error says; empty: nothing
};

PRINT_CASES_BY_NAME(StatusCase)

std::string Contents(const std::string& path) {
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

class ExitStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(ExitStatus, IsTheOneTheEndingGives) {
    const StatusCase& c = GetParam();
    TempDir dir;
    if (c.lines > 0) {
        dir.WriteDocument(NumberedLines(c.lines));
    }
    TempDir elsewhere;
    PtySession::Options options = OptionsFor(dir);
    options.stderr_file = elsewhere.Path() + "/stderr";
    PtySession session(options);
    if (!c.keys.empty()) {
        ASSERT_TRUE(ViewerWaiting(session, "[0021] oF [0050]"));
        session.Send(c.keys);
    }
    EXPECT_EQ(c.status, session.WaitExit(30000));
    std::string said = Contents(options.stderr_file);
    EXPECT_EQ(c.said, said);
}

INSTANTIATE_TEST_SUITE_P(
    ExitStatus, ExitStatus,
    ::testing::Values(StatusCase{"Escape", 50, kEscape, 0, ""},
                      StatusCase{"InterruptKey", 50, kInterrupt, 255, ""},
                      StatusCase{"NoDocument",
                                 0,
                                 {},
                                 2,
                                 "docview: there is no document here; to show a file, make it "
                                 "the document first:\n"
                                 "  docview-mkdoc FILE && docview\n"},
                      StatusCase{"OverTheLimit", 1001, {}, 2, ""}),
    testing_support::ByName);

}  // namespace
