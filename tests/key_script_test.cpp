// A fixed key script, run by the viewer under test and by the viewer
// built here: the bytes written and the screen after every key must be
// the same. make cross runs it with the viewer of another architecture
// (big-endian, 32-bit) under qemu, so that what the renderer writes is
// proved the same on every byte order and word size; here the two runs
// also prove the output does not depend on the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "e2e_support.hpp"
#include "named_cases.hpp"
#include "screen_text.hpp"

namespace {

using namespace testing_support;

const std::string kPageUp = "\x1b[5~";

struct Step {
    std::string key;
    std::string status;  // the status bar's count once the key is answered
};

// Every move the viewer has, over a long document: each changes the
// screen, the scrolling moves and the page moves both ways.
const std::vector<Step> kScript = {
    {kDown, "[0022] oF [1000]"}, {kPageDown, "[0042] oF [1000]"}, {kPageDown, "[0062] oF [1000]"},
    {kUp, "[0061] oF [1000]"},   {kEnd, "[1000] oF [1000]"},      {kPageUp, "[0980] oF [1000]"},
    {kUp, "[0979] oF [1000]"},   {kHome, "[0021] oF [1000]"},     {kPageDown, "[0041] oF [1000]"},
};

struct ScriptRun {
    std::string output;
    std::vector<std::string> screens;  // the first, after each key, the last
    int status = -1;
};

ScriptRun RunScript(const std::string& binary, const std::string& term) {
    TempDir dir;
    dir.WriteDocument(NumberedLines(1000));
    PtySession::Options options = OptionsFor(dir);
    options.argv = {binary};
    options.env = {"TERM=" + term, "LC_ALL=C.UTF-8", "PATH=/usr/bin:/bin"};
    PtySession session(options);
    ScriptRun run;
    auto answered = [&](const std::string& status) {
        bool shown = ViewerWaiting(session, status);
        session.Settle();
        run.screens.push_back(shown ? ScreenText(session.Terminal().Read())
                                    : "not shown: " + status);
        return shown;
    };
    if (answered("[0021] oF [1000]")) {
        for (const Step& step : kScript) {
            session.Send(step.key);
            if (!answered(step.status)) {
                break;
            }
        }
    }
    session.Send(kEscape);
    run.status = session.WaitExit(60000);
    run.screens.push_back(ScreenText(session.Terminal().Read()));
    run.output = session.Output();
    return run;
}

// Where two outputs first differ, with the bytes around it escaped.
std::string FirstDifference(const std::string& expected, const std::string& actual) {
    auto [e, a] = std::mismatch(expected.begin(), expected.end(), actual.begin(), actual.end());
    if (e == expected.end() && a == actual.end()) {
        return "";
    }
    const std::size_t at = static_cast<std::size_t>(e - expected.begin());
    auto around = [at](const std::string& bytes) {
        std::string shown;
        const std::size_t from = at < 24 ? 0 : at - 24;
        for (std::size_t i = from; i < std::min(bytes.size(), at + 24); ++i) {
            const auto byte = static_cast<unsigned char>(bytes[i]);
            if (byte < 0x20 || byte >= 0x7f) {
                char hex[5];
                std::snprintf(hex, sizeof hex, "\\x%02x", byte);
                shown += hex;
            } else {
                shown += static_cast<char>(byte);
            }
        }
        return shown;
    };
    return "sizes " + std::to_string(expected.size()) + " and " + std::to_string(actual.size()) +
           ", first difference at byte " + std::to_string(at) + ":\n  here:  " + around(expected) +
           "\n  there: " + around(actual);
}

struct TermCase {
    const char* name;
    std::string term;
};

PRINT_CASES_BY_NAME(TermCase)

class KeyScript : public ::testing::TestWithParam<TermCase> {};

TEST_P(KeyScript, WritesTheSameBytesAndScreensAsTheViewerBuiltHere) {
    const ScriptRun here = RunScript(kNativeBinary, GetParam().term);
    const ScriptRun there = RunScript(kBinary, GetParam().term);
    ASSERT_EQ(0, here.status);
    EXPECT_EQ(0, there.status);
    ASSERT_EQ(kScript.size() + 2, here.screens.size());
    EXPECT_EQ("", CompareWithExpected(here.screens.front(), "viewer_top", true));
    EXPECT_EQ("", CompareWithExpected(here.screens.back(), "closing_banner", true));
    ASSERT_EQ(here.screens.size(), there.screens.size());
    for (std::size_t i = 0; i < here.screens.size(); ++i) {
        EXPECT_EQ(here.screens[i], there.screens[i]) << "screen " << i;
    }
    EXPECT_EQ("", FirstDifference(here.output, there.output));
}

INSTANTIATE_TEST_SUITE_P(Terminals, KeyScript,
                         ::testing::Values(TermCase{"Xterm256", "xterm-256color"},
                                           TermCase{"Ansi16", "xterm"},
                                           TermCase{"LinuxConsole", "linux"}),
                         ByName);

}  // namespace
