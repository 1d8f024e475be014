// The real program in a pseudo-terminal, read through libvterm.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "console/sequences.hpp"
#include "e2e_support.hpp"
#include "named_cases.hpp"
#include "portable_output.hpp"
#include "screen_text.hpp"

namespace {

using namespace testing_support;

const std::string kDocument = kDocumentFileName;

std::string Row(PtySession& session, int row) {
    return session.Terminal().RowText(row);
}

// The refusal's picture; the line on standard error after it is below.
TEST(EndToEnd, MissingDocumentIsRefused) {
    TempDir dir;
    PtySession::Options options = OptionsFor(dir);
    options.stderr_file = dir.PathOf("stderr.txt");
    PtySession session(options);
    EXPECT_EQ(2, session.WaitExit());
    EXPECT_TERMINAL_SCREEN(session.Terminal(), "refusal_missing");
    EXPECT_TRUE(SameModes(session.ModesBefore(), session.Modes()));
}

TEST(EndToEnd, LongDocumentsAreRefused) {
    for (int lines : {1001, 40000}) {
        ViewerSession session(lines);
        EXPECT_EQ(2, session.WaitExit()) << lines;
        EXPECT_TERMINAL_SCREEN(session.Terminal(), "refusal_limit");
    }
}

// Only the refusal for a missing document says, after the hand-back, how a
// file becomes the document; the screen is the refusal's all the same.
TEST(EndToEnd, OnlyTheMissingDocumentsRefusalNamesTheTool) {
    for (bool missing : {true, false}) {
        TempDir dir;
        if (!missing) {
            dir.WriteDocument(NumberedLines(1001));
        }
        PtySession::Options options = OptionsFor(dir);
        options.stderr_file = dir.PathOf("stderr.txt");
        PtySession session(options);
        EXPECT_EQ(2, session.WaitExit());
        EXPECT_TERMINAL_SCREEN(session.Terminal(), missing ? "refusal_missing" : "refusal_limit");
        EXPECT_EQ(missing ? "docview: there is no document here; to show a file, make it the "
                            "document first:\n  docview-mkdoc FILE && docview\n"
                          : "",
                  ReadFile(options.stderr_file));
    }
}

// On the terminal the hint lands below the refusal, in the 80-column
// window: broken at a word, before the command, which stands whole on the
// row after, and no row of it reaching column 80.
TEST(EndToEnd, TheHintBelowTheRefusalBreaksAtAWord) {
    for (bool arguments : {false, true}) {
        TempDir dir;
        PtySession::Options options = OptionsFor(dir);
        if (arguments) {
            options.argv.push_back("notes.txt");
        }
        PtySession session(options);
        EXPECT_EQ(2, session.WaitExit());
        session.Settle(50);
        std::string first = arguments ? "docview: arguments are not read; "
                                      : "docview: there is no document here; ";
        auto shown = [&](int row) {
            std::string text = Row(session, row);
            return text.erase(text.find_last_not_of(' ') + 1);
        };
        EXPECT_EQ(first + "to show a file, make it the document first:", shown(7));
        EXPECT_EQ("  docview-mkdoc FILE && docview", shown(8));
        EXPECT_EQ("", shown(9));
    }
}

struct ColourCase {
    const char* name;
    std::vector<std::string> env;
};

PRINT_CASES_BY_NAME(ColourCase)

class Viewing : public ::testing::TestWithParam<ColourCase> {};

// The whole road: first screen, paging, the last page, Escape and the banner.
TEST_P(Viewing, PagesAndClosesInEveryColourMode) {
    TempDir dir;
    dir.WriteDocument(NumberedLines(1000));
    PtySession::Options options = OptionsFor(dir);
    options.env = GetParam().env;
    options.env.push_back("LC_ALL=C.UTF-8");
    PtySession session(options);
    ASSERT_TRUE(ViewerWaiting(session, "[0021] oF [1000]"));
    EXPECT_TERMINAL_SCREEN(session.Terminal(), "viewer_top");
    session.Send(kPageDown);
    ASSERT_TRUE(ViewerWaiting(session, "[0041] oF [1000]"));
    EXPECT_TERMINAL_SCREEN(session.Terminal(), "viewer_between");
    session.Send(kEnd);
    ASSERT_TRUE(ViewerWaiting(session, "[1000] oF [1000]"));
    EXPECT_TERMINAL_SCREEN(session.Terminal(), "viewer_end");
    session.Send(kUp);
    ASSERT_TRUE(ViewerWaiting(session, "[0999] oF [1000]"));
    session.Send(kEscape);
    EXPECT_EQ(0, session.WaitExit());
    EXPECT_TERMINAL_SCREEN(session.Terminal(), "closing_banner");
    EXPECT_TRUE(SameModes(session.ModesBefore(), session.Modes()));
    EXPECT_TRUE(session.Terminal().requests.empty()) << session.Terminal().requests.front();
    EXPECT_EQ("", session.Terminal().answers);
    EXPECT_FALSE(ScrollRegionLeft(session));
}

INSTANTIATE_TEST_SUITE_P(
    EndToEnd, Viewing,
    ::testing::Values(ColourCase{"TrueColour", {"TERM=xterm-256color", "COLORTERM=truecolor"}},
                      ColourCase{"Xterm256", {"TERM=xterm-256color"}},
                      ColourCase{"Ansi16", {"TERM=xterm"}},
                      ColourCase{"LinuxConsole", {"TERM=linux"}},
                      ColourCase{"Direct", {"TERM=xterm-direct"}}),
    testing_support::ByName);

TEST(EndToEnd, KeysTypedDuringTheClosingBannerStayForTheShell) {
    ViewerSession session(50);
    ASSERT_TRUE(ViewerWaiting(session, "oF [0050]"));
    session.Send(kEscape);
    // The banner has begun once the viewer's title row is cleared.
    ASSERT_TRUE(session.WaitFor(
        [&] { return RowBytes(session, 1).find("TeXTFiLe") == std::string::npos; }));
    session.Send("ls\r");
    EXPECT_EQ(0, session.WaitExit());
    // Nothing discarded them: they wait for the shell as typed (they came
    // in while the terminal was raw, so the CR is still a CR).
    EXPECT_EQ("ls\r", session.UnreadInput());
}

TEST(EndToEnd, KeysInTheirTerminalForms) {
    ViewerSession session(100);
    ASSERT_TRUE(ViewerWaiting(session, "[0021] oF [0100]"));
    struct Step {
        std::string keys;
        std::string status;
    };
    for (const Step& step :
         {Step{"\x1bOB", "[0022]"}, Step{"\x1b[1;2B", "[0023]"}, Step{"P", "[0024]"},
          Step{"\x1b[5~", "[0021]"}, Step{"\x1bOF", "[0100]"}, Step{"\x1b[1~", "[0021]"},
          Step{"Q", "[0041]"}, Step{"x", "[0041]"},
          // typed ahead in one go: only the last key acts
          Step{kDown + kDown + kDown, "[0042]"},
          // a turn of the wheel on the alternate screen: three cursor keys
          // at once, collapsed like any typed ahead
          Step{kUp + kUp + kUp, "[0041]"}, Step{"\x1bOA\x1bOA\x1bOA", "[0040]"}}) {
        session.Send(step.keys);
        EXPECT_TRUE(ViewerWaiting(session, step.status + " oF [0100]")) << step.status;
    }
}

TEST(EndToEnd, FoundButUnreadableDocumentEndsWithTheReportOnRow1) {
    ViewerSession session("text\r\n", Inject("openat", "EACCES"));
    EXPECT_EQ(5, session.WaitExit());
    EXPECT_EQ(0u, Row(session, 1).find("Runtime error 005 at 0001:0000."));
    for (int row = 2; row <= 25; ++row) {
        EXPECT_EQ(std::string(80, ' '), Row(session, row)) << row;
    }
}

TEST(EndToEnd, ReadFailureDuringTheCountEndsWithTheReportOnRow2) {
    ViewerSession session(10, Inject("read", "EIO"));
    EXPECT_EQ(154, session.WaitExit());
    EXPECT_EQ(0u, Row(session, 1).find(" \u25A0 Reading File Length...."));
    EXPECT_EQ(0u, Row(session, 2).find("Runtime error 154 at 0002:0000."));
    EXPECT_EQ(std::string::npos, session.Output().find("Done!!"));
}

// However a run ends, once its last byte is out the terminal's default
// colours are in force for the shell, and every cell keeps its colours; a
// report still appears in the console's colours (checked below).
struct HandBackColoursCase {
    const char* name;
    int lines;
    std::vector<std::string> prefix;  // a fault to inject
    std::vector<std::string> keys;
    int sig;  // sent after the keys; 0 for none
};

PRINT_CASES_BY_NAME(HandBackColoursCase)

class HandBackColours : public ::testing::TestWithParam<HandBackColoursCase> {};

TEST_P(HandBackColours, TheShellWritesInTheTerminalsDefaultColours) {
    const HandBackColoursCase& c = GetParam();
    TempDir dir;
    dir.WriteNumberedDocument(c.lines);
    PtySession session(OptionsFor(dir, c.prefix));
    if (!c.keys.empty() || c.sig != 0) {
        ASSERT_TRUE(ViewerWaiting(session, "[0021] oF [0050]"));
    }
    for (const std::string& key : c.keys) {
        if (key == "remove") {
            std::filesystem::remove(dir.PathOf(kDocument));
        } else {
            session.Send(key);
        }
    }
    if (c.sig != 0) {
        session.Signal(c.sig);
    }
    EXPECT_NE(-1, session.WaitExit());
    session.Settle(50);
    // The run drew on the alternate screen and left its last picture on
    // the normal one (the expected screens of each ending are checked by
    // the other tests, on the normal screen).
    EXPECT_EQ(1, session.Terminal().alternate_screen_entered);
    EXPECT_FALSE(session.Terminal().OnAlternateScreen());
    // Left once: the last picture is drawn on the normal screen once, not
    // again by the hand-back after the ending drew it.
    const std::string leave = "\x1b[?1049l";
    std::size_t left = 0;
    for (std::size_t at = session.Output().find(leave); at != std::string::npos;
         at = session.Output().find(leave, at + 1)) {
        ++left;
    }
    EXPECT_EQ(1u, left);
    EXPECT_TRUE(session.Terminal().DefaultPen());
    console::Frame before = session.Terminal().Read();
    session.Terminal().Feed("$ ");  // the shell's prompt
    console::Frame after = session.Terminal().Read();
    EXPECT_EQ('$', after.At(before.cursor_column, before.cursor_row).character);
    after.At(before.cursor_column, before.cursor_row) =
        before.At(before.cursor_column, before.cursor_row);
    after.At(before.cursor_column + 1, before.cursor_row) =
        before.At(before.cursor_column + 1, before.cursor_row);
    after.cursor_column = before.cursor_column;
    EXPECT_EQ(ScreenText(before), ScreenText(after)) << "only the prompt changed";
}

INSTANTIATE_TEST_SUITE_P(
    EndToEnd, HandBackColours,
    ::testing::Values(HandBackColoursCase{"CountReadFails", 10, Inject("read", "EIO"), {}, 0},
                      HandBackColoursCase{"PageLoadFails", 50, {}, {"remove", kDown}, 0},
                      HandBackColoursCase{"Escape", 50, {}, {kEscape}, 0},
                      HandBackColoursCase{"InterruptKey", 50, {}, {kInterrupt}, 0},
                      HandBackColoursCase{"Refusal", 0, {}, {}, 0},
                      HandBackColoursCase{"Terminate", 50, {}, {kDown}, SIGTERM},
                      HandBackColoursCase{"Hangup", 50, {}, {}, SIGHUP},
                      HandBackColoursCase{"Quit", 50, {}, {kPageDown}, SIGQUIT},
                      HandBackColoursCase{"Crash", 50, {}, {}, SIGSEGV}),
    testing_support::ByName);

TEST(EndToEnd, ReportsAppearInTheConsolesColours) {
    ViewerSession session(10, Inject("read", "EIO"));
    EXPECT_EQ(154, session.WaitExit());
    session.Settle(50);
    console::Frame frame = session.Terminal().Read();
    ASSERT_EQ(0u, Row(session, 2).find("Runtime error 154"));
    for (int column = 1; column <= 31; ++column) {
        EXPECT_EQ(console::MakeColours(console::kWhite, console::kBlack),
                  frame.At(column, 2).colours)
            << column;
    }
}

TEST(EndToEnd, DocumentRemovedWhileViewingEndsAtTheNextKey) {
    for (bool redirected : {false, true}) {
        TempDir dir;
        dir.WriteDocument(NumberedLines(50));
        PtySession::Options options = OptionsFor(dir);
        std::string out = dir.PathOf("stdout.txt");
        if (redirected) {
            options.stdout_file = out;
        }
        PtySession session(options);
        ASSERT_TRUE(ViewerWaiting(session, "[0021] oF [0050]"));
        std::string separator = Row(session, 24);
        std::filesystem::remove(dir.PathOf(kDocument));
        session.Send(kDown);
        EXPECT_EQ(2, session.WaitExit()) << redirected;
        const std::string report = "Runtime error 002 at 0001:0000.";
        if (redirected) {
            EXPECT_EQ(report + "\r\n", ReadFile(out));
            EXPECT_EQ(separator, Row(session, 24));
        } else {
            // The report starts where the last output (the end mark in
            // columns 3 to 7) left the cursor.
            EXPECT_EQ(report, RowBytes(session, 24).substr(7, report.size()));
        }
        EXPECT_TRUE(SameModes(session.ModesBefore(), session.Modes()));
    }
}

TEST(EndToEnd, InterruptKeyShowsCaretCAndEndsWith255) {
    ViewerSession session(50);
    ASSERT_TRUE(ViewerWaiting(session, "[0021] oF [0050]"));
    session.Send(kDown);
    ASSERT_TRUE(ViewerWaiting(session, "[0022] oF [0050]"));
    session.Send(kInterrupt);
    EXPECT_EQ(255, session.WaitExit());
    EXPECT_EQ(0u, Row(session, 24).find("^C"));
    console::Frame frame = session.Terminal().Read();
    EXPECT_EQ(1, frame.cursor_column);
    EXPECT_EQ(25, frame.cursor_row);
    EXPECT_TRUE(SameModes(session.ModesBefore(), session.Modes()));
    EXPECT_FALSE(ScrollRegionLeft(session));
}

struct SignalCase {
    const char* name;
    int sig;
    int status;
};

PRINT_CASES_BY_NAME(SignalCase)

class EndingSignals : public ::testing::TestWithParam<SignalCase> {};

TEST_P(EndingSignals, TerminalModesAreHandedBack) {
    ViewerSession session(50);
    ASSERT_TRUE(ViewerWaiting(session, "[0021] oF [0050]"));
    session.Send(kDown);  // a one-line move leaves a scroll region set
    ASSERT_TRUE(ViewerWaiting(session, "[0022] oF [0050]"));
    session.Settle(50);
    std::size_t shown = session.Output().size();
    ASSERT_TRUE(session.Terminal().OnAlternateScreen());
    std::string picture = ScreenText(session.Terminal().Read());
    session.Signal(GetParam().sig);
    EXPECT_EQ(GetParam().status, session.WaitExit());
    // Nothing of the program's own is written on the way out, and the most
    // important first: the alternate screen left, the default pen, the
    // scroll region reset; then the last picture drawn again on the normal
    // screen, and the terminal's default colours. Nothing was cut short, so
    // no CAN, which some terminals draw as a glyph.
    std::string way_out = session.Output().substr(shown);
    using namespace console::sequence;
    EXPECT_EQ(0u, way_out.find(std::string(kLeaveAlternateScreen) + std::string(kDefaultColours) +
                               std::string(kResetRegion)))
        << way_out;
    EXPECT_EQ(std::string::npos, way_out.find(kCancel)) << way_out;
    EXPECT_TRUE(way_out.ends_with("\x1b[0m"));
    EXPECT_FALSE(session.Terminal().OnAlternateScreen());
    EXPECT_EQ(picture, ScreenText(session.Terminal().Read()));
    EXPECT_EQ("", NonPortable(way_out));
    EXPECT_FALSE(ScrollRegionLeft(session));
    EXPECT_TRUE(SameModes(session.ModesBefore(), session.Modes()));
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, EndingSignals,
                         ::testing::Values(SignalCase{"Term", SIGTERM, 255},
                                           SignalCase{"Hangup", SIGHUP, 255},
                                           SignalCase{"Quit", SIGQUIT, 255},
                                           SignalCase{"Crash", SIGSEGV, 128 + SIGSEGV}),
                         testing_support::ByName);

TEST(EndToEnd, SuspendHandsTheTerminalBackAndResumeRepaints) {
    ViewerSession session(1000);
    ASSERT_TRUE(ViewerWaiting(session, "[0021] oF [1000]"));
    ASSERT_TRUE(MoveDownAndBack(session, "[0021] oF [1000]"));
    session.Send(kSuspend);
    ASSERT_TRUE(session.WaitStopped());
    session.Settle(50);
    EXPECT_TRUE(SameModes(session.ModesBefore(), session.Modes()));
    // Stopped, the normal screen shows the viewer's picture, for the shell
    // to write under.
    EXPECT_FALSE(session.Terminal().OnAlternateScreen()) << "while stopped";
    EXPECT_TERMINAL_SCREEN(session.Terminal(), "viewer_top");
    EXPECT_FALSE(ScrollRegionLeft(session)) << "while stopped";
    session.Terminal().Feed("\x1b[H\x1b[2Jshell output");
    session.Resume();
    ASSERT_TRUE(ViewerWaiting(session, "[0021] oF [1000]"));
    session.Settle(100);
    EXPECT_TRUE(session.Terminal().OnAlternateScreen()) << "taken again";
    EXPECT_EQ(2, session.Terminal().alternate_screen_entered);
    EXPECT_TERMINAL_SCREEN(session.Terminal(), "viewer_top");
    EXPECT_FALSE(SameModes(session.ModesBefore(), session.Modes())) << "raw again";
    session.Send(kEscape);
    EXPECT_EQ(0, session.WaitExit());
    EXPECT_TRUE(SameModes(session.ModesBefore(), session.Modes()));
}

// A resize forgets the terminal's picture: a scroll region left set by a
// one-line move is reset before the whole screen is drawn again, or the
// drawing's line feeds would scroll the region.
TEST(EndToEnd, ResizeWithAScrollRegionSetRedrawsExactly) {
    ViewerSession session(1000);
    ASSERT_TRUE(ViewerWaiting(session, "[0021] oF [1000]"));
    ASSERT_TRUE(MoveDownAndBack(session, "[0021] oF [1000]"));
    session.Settle(50);
    session.Signal(SIGWINCH);
    session.Settle(150);
    EXPECT_TERMINAL_SCREEN(session.Terminal(), "viewer_top");
    EXPECT_FALSE(ScrollRegionLeft(session));
    session.Send(kEscape);
    EXPECT_EQ(0, session.WaitExit());
}

TEST(EndToEnd, SmallTerminalShowsANoticeUntilItIsBigEnough) {
    TempDir dir;
    dir.WriteDocument(NumberedLines(1000));
    PtySession::Options options = OptionsFor(dir);
    options.rows = 23;
    PtySession session(options);
    ASSERT_TRUE(session.WaitForText("docview needs 80x25"));
    EXPECT_NE(std::string::npos, session.Output().find("\x1b[8;25;80t"));
    EXPECT_NE(std::string::npos, Row(session, 23).find("Terminal is 80x23"));
    session.Resize(25, 80);
    ASSERT_TRUE(ViewerWaiting(session, "[0021] oF [1000]"));
    session.Settle(100);
    EXPECT_TERMINAL_SCREEN(session.Terminal(), "viewer_top");
}

TEST(EndToEnd, LargeTerminalShowsTheScreenTopLeftAndClearsTheRest) {
    TempDir dir;
    dir.WriteDocument(NumberedLines(1000));
    PtySession::Options options = OptionsFor(dir);
    options.rows = 30;
    options.columns = 100;
    PtySession session(options);
    ASSERT_TRUE(ViewerWaiting(session, "[0021] oF [1000]"));
    session.Settle(100);
    EXPECT_TERMINAL_SCREEN(session.Terminal(), "viewer_top");
    for (auto [column, row] : {std::pair{81, 1}, {100, 25}, {1, 26}, {100, 30}}) {
        EXPECT_EQ(console::MakeColours(console::kLightGrey, console::kBlack),
                  session.Terminal().ColoursAt(column, row))
            << column << "," << row;
    }
}

// The first cell outside the 80 x 25 that is not a blank in the colours of
// the screen's clear (light grey on black, as a run started at that size
// shows them); empty when there is none.
std::string OutsideNotBlank(VtermScreen& terminal, int rows, int columns) {
    const console::Colours clear = console::MakeColours(console::kLightGrey, console::kBlack);
    for (int row = 1; row <= rows; ++row) {
        for (int column = row <= 25 ? 81 : 1; column <= columns; ++column) {
            if (terminal.CellAt(column, row) != console::Cell{' ', clear}) {
                std::ostringstream where;
                where << "(" << column << ", " << row << ") in row " << terminal.RowText(row);
                return where.str();
            }
        }
    }
    return "";
}

// What a window that grew may show in its new area: old rows, a status bar
// again, other colours (drawn with the cursor and colours saved around it).
std::string Litter(int rows, int columns) {
    std::string litter =
        "\x1b"
        "7\x1b[46;30m";
    for (int row = 1; row <= rows; ++row) {
        int from = row <= 25 ? 81 : 1;
        litter += "\x1b[" + std::to_string(row) + ";" + std::to_string(from) + "H";
        litter += std::string(static_cast<std::size_t>(columns - from + 1), '#');
    }
    return litter +
           "\x1b"
           "8";
}

struct GrowCase {
    const char* name;
    std::string term;
};

PRINT_CASES_BY_NAME(GrowCase)

class Growing : public ::testing::TestWithParam<GrowCase> {};

// A window that grows while viewing, and Ctrl-L after it, leave everything
// outside the 80 x 25 blank in the colours of a run started at that size,
// on terminals that erase in colour and on those that do not.
TEST_P(Growing, LeavesTheNewAreaBlank) {
    TempDir dir;
    dir.WriteDocument(NumberedLines(1000));
    PtySession::Options options = OptionsFor(dir);
    options.env[0] = "TERM=" + GetParam().term;
    PtySession session(options);
    ASSERT_TRUE(ViewerWaiting(session, "[0021] oF [1000]"));
    ASSERT_TRUE(MoveDownAndBack(session, "[0021] oF [1000]"));
    session.Settle(50);
    session.Resize(30, 100, Litter(30, 100));
    session.Settle(150);
    EXPECT_TERMINAL_SCREEN(session.Terminal(), "viewer_top");
    EXPECT_EQ("", OutsideNotBlank(session.Terminal(), 30, 100));
    session.Terminal().Feed(Litter(30, 100));
    session.Send("\x0c");
    session.Settle(150);
    EXPECT_TERMINAL_SCREEN(session.Terminal(), "viewer_top");
    EXPECT_EQ("", OutsideNotBlank(session.Terminal(), 30, 100)) << "after Ctrl-L";
    session.Send(kEscape);
    EXPECT_EQ(0, session.WaitExit());
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, Growing,
                         ::testing::Values(GrowCase{"ErasingInColour", "xterm-256color"},
                                           GrowCase{"NotErasingInColour", "screen"}),
                         testing_support::ByName);

long CpuNanoseconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/schedstat");
    long on_cpu = -1;
    stat >> on_cpu;
    return on_cpu;
}

TEST(EndToEnd, WaitingForAKeyUsesNoCpu) {
    ViewerSession session(1000);
    ASSERT_TRUE(ViewerWaiting(session, "oF [1000]"));
    long before = CpuNanoseconds(session.Pid());
    ASSERT_GE(before, 0);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    long used = CpuNanoseconds(session.Pid()) - before;
    EXPECT_LT(used, 10'000'000) << used << " ns of CPU while idle";
}

// The system calls a turn makes from reading the key to the next wait for
// one (poll, or ppoll where the C library or the system has no poll of its
// own, as on arm64 and under qemu), the answer's write among them, by their
// names ("newfstatat" and "statx" as "fstat").
std::vector<std::string> CallsBeforeTheAnswer(const std::string& trace, const std::string& key) {
    std::istringstream lines(trace);
    std::vector<std::string> calls;
    bool answering = false;
    for (std::string line; std::getline(lines, line);) {
        std::string name = line.substr(0, line.find('('));
        if (!answering) {
            answering = name == "read" && line.find(", \"" + key + "\",") != std::string::npos;
            continue;
        }
        if (name == "poll" || name == "ppoll") {
            break;
        }
        calls.push_back(name == "newfstatat" || name == "statx" ? "fstat" : name);
    }
    return calls;
}

// A one-line move asks nothing of the system but the key, the document
// opened again and read in one piece from its first byte, and the answer
// in one write:
// no second look at a terminal just read to its end, and no read in pieces
// smaller than what the page before needed. The document is 80 KB.
TEST(EndToEnd, AOneLineMoveWaitsOnNoNeedlessSystemCall) {
    TempDir dir;
    std::string document;
    for (int n = 1; n <= 1000; ++n) {
        std::string line = "line " + std::to_string(n) + " ";
        line.resize(78, 'x');
        document += line + "\r\n";
    }
    dir.WriteDocument(document);
    std::string trace = dir.PathOf("trace");
    PtySession session(OptionsFor(dir, {kStrace, "-qq", "-o", trace}));
    ASSERT_TRUE(ViewerWaiting(session, "oF [1000]"));
    session.Send(kEnd);
    ASSERT_TRUE(ViewerWaiting(session, "[1000] oF [1000]"));
    session.Send(kUp);
    ASSERT_TRUE(ViewerWaiting(session, "[0999] oF [1000]"));
    session.Send(kDown);
    ASSERT_TRUE(ViewerWaiting(session, "[1000] oF [1000]"));
    session.Send(kEscape);
    ASSERT_EQ(0, session.WaitExit());
    // Then, before the wait, one look at the modes (TCGETS), in case another
    // program on the terminal changed them.
    const std::vector<std::string> expected = {"close", "openat", "fstat",
                                               "read",  "write",  "ioctl"};
    std::string calls = ReadFile(trace);
    EXPECT_EQ(expected, CallsBeforeTheAnswer(calls, "\\33[A"));
    EXPECT_EQ(expected, CallsBeforeTheAnswer(calls, "\\33[B"));
}

// Every key press is a turn, as on the PC, even one with no PC code: a
// document whose first page rings the bell once shows each turn as one
// bell, and none of these keys moves the page.
TEST(EndToEnd, EveryKeyPressGivesOneTurn) {
    ViewerSession session("ring\a\r\n" + NumberedLines(49));
    ASSERT_TRUE(ViewerWaiting(session, "[0021] oF [0050]"));
    session.Settle(50);
    console::Frame first = session.Terminal().Read();
    ASSERT_EQ(1, session.Terminal().bells);
    struct Press {
        const char* name;
        std::string bytes;
    };
    int bells = 1;
    for (const Press& press :
         {Press{"Alt-x", "\x1bx"}, Press{"unknown sequence", "\x1b[99~"},
          Press{"no code page 437 glyph", "\xE2\x82\xAC"}, Press{"Ctrl-Home", "\x1b[1;5H"},
          Press{"Ctrl-Up", "\x1b[1;5A"}, Press{"Ctrl-L", "\x0c"}, Press{"stray byte", "\xFF"}}) {
        session.Send(press.bytes);
        ++bells;
        EXPECT_TRUE(session.WaitFor([&] { return session.Terminal().bells >= bells; }))
            << press.name;
        session.Settle(50);
        EXPECT_EQ(bells, session.Terminal().bells) << press.name;
        EXPECT_EQ(ScreenText(first), ScreenText(session.Terminal().Read())) << press.name;
    }
    session.Send(kEscape);
    EXPECT_EQ(0, session.WaitExit());
}

// However many bells a page holds, one update rings three at most:
// terminals merge bells that come close together anyway.
TEST(EndToEnd, OneUpdateRingsThreeBellsAtMost) {
    ViewerSession session("ring " + std::string(10, '\a') + "\r\n" + NumberedLines(49));
    ASSERT_TRUE(ViewerWaiting(session, "[0021] oF [0050]"));
    session.Settle(50);
    EXPECT_EQ(3, session.Terminal().bells);
    session.Send(kEscape);
    EXPECT_EQ(0, session.WaitExit());
}

// The deadlines of the pauses the closing banner sleeps to, from a trace
// of clock_nanosleep, in nanoseconds.
std::vector<long long> PauseDeadlines(const std::string& trace) {
    std::vector<long long> deadlines;
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        std::size_t sec = line.find("tv_sec=");
        std::size_t nsec = line.find("tv_nsec=");
        if (line.find("TIMER_ABSTIME") == std::string::npos || sec == std::string::npos ||
            nsec == std::string::npos) {
            continue;
        }
        deadlines.push_back(std::stoll(line.substr(sec + 7)) * 1'000'000'000LL +
                            std::stoll(line.substr(nsec + 8)));
    }
    return deadlines;
}

// The banner's frames are 13 ms apart however long each takes to draw:
// each pause counts from where the one before ended, so the deadlines
// slept to are exactly one frame's pause apart. (A frame drawn later than
// a whole pause, on a busy machine, starts the count again; so most, not
// all, steps must be exact.)
TEST(EndToEnd, BannerFramesAreOnePauseApartHoweverLongTheyTakeToDraw) {
    TempDir dir;
    dir.WriteDocument(NumberedLines(50));
    std::string trace = dir.PathOf("trace");
    PtySession session(OptionsFor(
        dir, {kStrace, "-qq", "-e", "trace=clock_nanosleep", "-e", "verbose=all", "-o", trace}));
    ASSERT_TRUE(ViewerWaiting(session, "oF [0050]"));
    session.Send(kEscape);
    ASSERT_EQ(0, session.WaitExit());
    std::vector<long long> deadlines = PauseDeadlines(ReadFile(trace));
    constexpr long long kFramePause = 13'000'000;
    int frame_steps = 0;
    int exact = 0;
    for (std::size_t i = 1; i < deadlines.size(); ++i) {
        long long step = deadlines[i] - deadlines[i - 1];
        if (step >= kFramePause && step < 2 * kFramePause) {
            ++frame_steps;
            exact += step == kFramePause ? 1 : 0;
        }
    }
    ASSERT_GT(frame_steps, 100) << ReadFile(trace).substr(0, 2000);
    EXPECT_GT(exact, frame_steps * 9 / 10) << exact << " of " << frame_steps;
}

// The banner's pauses are short; the usual timer slack (50 µs a wake-up)
// would add up to a visible delay, so the program asks for the least.
TEST(EndToEnd, TheProgramSleepsWithTheLeastTimerSlack) {
    ViewerSession session(50);
    ASSERT_TRUE(ViewerWaiting(session, "oF [0050]"));
    std::string slack = ReadFile("/proc/" + std::to_string(session.Pid()) + "/timerslack_ns");
    EXPECT_EQ(1, std::stoll(slack)) << slack;
    session.Send(kEscape);
    EXPECT_EQ(0, session.WaitExit());
}

// The document is opened without waiting: a FIFO or a device put in its
// place after it was found would otherwise hold the open for ever.
TEST(EndToEnd, TheDocumentIsOpenedWithoutWaiting) {
    TempDir dir;
    dir.WriteDocument(NumberedLines(50));
    std::string trace = dir.PathOf("trace");
    PtySession session(OptionsFor(dir, {kStrace, "-qq", "-e", "trace=openat", "-o", trace}));
    ASSERT_TRUE(ViewerWaiting(session, "oF [0050]"));
    session.Send(kDown);
    ASSERT_TRUE(ViewerWaiting(session, "[0022] oF [0050]"));
    session.Send(kEscape);
    ASSERT_EQ(0, session.WaitExit());
    std::istringstream lines(ReadFile(trace));
    int opens = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.find("THEDOC") != std::string::npos && line.find("= -1") == std::string::npos) {
            ++opens;
            EXPECT_NE(std::string::npos, line.find("O_NONBLOCK")) << line;
        }
    }
    EXPECT_GE(opens, 3);  // the count, the first page, the move
}

// The holes of a sparse document are stepped over, not read: the count
// and the page loads together read a few KiB of data, not the 64 MiB the
// file holds.
TEST(EndToEnd, TheHolesOfASparseDocumentAreNotRead) {
    TempDir dir;
    std::string path = dir.PathOf(kDocumentFileName);
    {
        std::ofstream file(path, std::ios::binary);
        file << NumberedLines(50);
        file.seekp(std::streamoff{32} << 20);
        file << NumberedLines(50, 51);
    }
    constexpr long long kSize = 64LL << 20;
    std::filesystem::resize_file(path, kSize);
    if (!HasHoles(path)) {
        GTEST_SKIP() << "this file system keeps no holes";
    }
    std::string trace = dir.PathOf("trace");
    PtySession session(OptionsFor(dir, {kStrace, "-qq", "-s", "0", "-e", "trace=read", "-o", trace,
                                        "-P", kDocumentFileName}));
    // The NUL bytes of the hole at the end are a line of their own.
    ASSERT_TRUE(ViewerWaiting(session, "[0021] oF [0101]"));
    session.Send(kEnd);
    ASSERT_TRUE(ViewerWaiting(session, "[0101] oF [0101]"));
    EXPECT_EQ(NumberedLine(100), Row(session, 22).substr(0, NumberedLine(100).size()));
    session.Send(kEscape);
    ASSERT_EQ(0, session.WaitExit());
    std::istringstream lines(ReadFile(trace));
    int reads = 0;
    long long read_bytes = 0;
    for (std::string line; std::getline(lines, line);) {
        std::size_t equals = line.rfind("= ");
        ASSERT_NE(std::string::npos, equals) << line;
        read_bytes += std::stoll(line.substr(equals + 2));
        ++reads;
    }
    // The count and two page loads, each through the data to its end; one
    // read of each may go on a little way into the hole after the data.
    EXPECT_GE(reads, 3);
    EXPECT_LT(read_bytes, kSize / 64) << reads << " reads";
}

// Keys typed after Ctrl-C, while the run is still on its way to its end,
// are not left for the shell: the interrupt ends the run with the queue
// emptied. The count is held up by a slow document read, so that the
// keys come in after Ctrl-C and before the run acts on it.
TEST(EndToEnd, KeysTypedBeforeCtrlCAreDiscarded) {
    // The interrupt key, and SIGINT sent from outside, which the line
    // discipline does not answer by throwing the typed keys away.
    for (bool typed : {true, false}) {
        TempDir dir;
        dir.WriteDocument(NumberedLines(50));
        PtySession session(
            OptionsFor(dir, {kStrace, "-f", "-qq", "-o", "/dev/null", "-e", "trace=read", "-e",
                             "inject=read:delay_enter=400000", "-P", kDocumentFileName}));
        ASSERT_TRUE(session.WaitForText("Reading File Length"));
        session.Send("ls\r");
        session.Settle(50);
        if (typed) {
            session.Send(kInterrupt);
        } else {
            kill(ChildOf(session.Pid()), SIGINT);
        }
        EXPECT_EQ(255, session.WaitExit()) << typed;
        EXPECT_EQ("", session.UnreadInput()) << typed;
        EXPECT_EQ("^C", RowBytes(session, 2).substr(0, 2)) << typed;
    }
}

// Another program on the terminal that sets it back to cooked modes while
// the viewer runs does not take the keys away: at its next key wait the
// viewer takes its raw modes again, and draws the whole screen again, since
// the terminal echoed what was typed meanwhile, which moved the cursor.
TEST(EndToEnd, RawModesAreTakenBackAfterAnotherProgramChangesThem) {
    ViewerSession session(1000);
    ASSERT_TRUE(ViewerWaiting(session, "[0021] oF [1000]"));
    termios raw = session.Modes();
    session.SetModes(session.ModesBefore());
    // In cooked modes only a whole line comes through: one turn that moves
    // nothing (its last key is the line end).
    session.Send("x\r");
    session.Settle(100);
    EXPECT_TRUE(SameModes(raw, session.Modes()));
    EXPECT_TERMINAL_SCREEN(session.Terminal(), "viewer_top");
    session.Send(kDown);
    EXPECT_TRUE(ViewerWaiting(session, "[0022] oF [1000]"));
    session.Send(kUp);
    EXPECT_TRUE(ViewerWaiting(session, "[0021] oF [1000]"));
    EXPECT_TERMINAL_SCREEN(session.Terminal(), "viewer_top");
    session.Send(kEscape);
    EXPECT_EQ(0, session.WaitExit());
    EXPECT_TRUE(SameModes(session.ModesBefore(), session.Modes()));
}

struct ModesCase {
    const char* name;
    void (*change)(termios&);  // cppcheck-suppress unusedStructMember ; called in the test
};

PRINT_CASES_BY_NAME(ModesCase)

class ModesChangedInPart : public ::testing::TestWithParam<ModesCase> {};

// Another program changes only some of the modes: the local flags (line
// editing and echo back on), the output flags, the input flags or the
// control characters. Whichever it was, the viewer takes its raw modes
// back at its next key wait, and a cursor key is a key again, not text
// echoed onto the picture.
TEST_P(ModesChangedInPart, AreTakenBack) {
    ViewerSession session(1000);
    ASSERT_TRUE(ViewerWaiting(session, "[0021] oF [1000]"));
    const termios raw = session.Modes();
    termios changed = raw;
    GetParam().change(changed);
    ASSERT_FALSE(SameModes(raw, changed));
    session.SetModes(changed);
    session.Send("x\n");  // one turn that moves nothing, a whole line too
    ASSERT_TRUE(session.WaitFor([&] { return SameModes(raw, session.Modes()); }));
    session.Send(kDown);
    EXPECT_TRUE(ViewerWaiting(session, "[0022] oF [1000]"));
    session.Send(kUp);
    EXPECT_TRUE(ViewerWaiting(session, "[0021] oF [1000]"));
    session.Settle(50);
    EXPECT_TERMINAL_SCREEN(session.Terminal(), "viewer_top");
}

INSTANTIATE_TEST_SUITE_P(
    EndToEnd, ModesChangedInPart,
    ::testing::Values(
        ModesCase{"LocalFlags", [](termios& modes) { modes.c_lflag |= ICANON | ECHO; }},
        ModesCase{"OutputFlags", [](termios& modes) { modes.c_oflag |= OPOST | ONLCR; }},
        ModesCase{"InputFlags", [](termios& modes) { modes.c_iflag |= ICRNL; }},
        ModesCase{"LeastCharacters", [](termios& modes) { modes.c_cc[VMIN] = 0; }},
        ModesCase{"ReadTime", [](termios& modes) { modes.c_cc[VTIME] = 5; }}),
    testing_support::ByName);

// On a terminal whose locale is not UTF-8, only 7-bit bytes go out: the
// frame's lines through the line-drawing set, every glyph of a document
// holding all 256 bytes as ASCII or a line-drawing character.
TEST(EndToEnd, OutsideAUtf8LocaleOnlySevenBitBytesGoOut) {
    TempDir dir;
    std::string every_byte;
    for (int byte = 0; byte < 256; ++byte) {
        // The bytes that act (bell, backspace, line feed, line end, the
        // document's end) are left out.
        bool acts = std::string_view("\a\b\n\r\x1a").find(static_cast<char>(byte)) !=
                    std::string_view::npos;
        every_byte += acts ? '.' : static_cast<char>(byte);
        if (byte % 64 == 63) {
            every_byte += "\r\n";
        }
    }
    dir.WriteDocument(every_byte + NumberedLines(40));
    PtySession::Options options = OptionsFor(dir);
    options.env = {"TERM=xterm", "LC_ALL=C"};
    PtySession session(options);
    ASSERT_TRUE(ViewerWaiting(session, "[0021] oF [0044]"));
    session.Send(kDown);
    ASSERT_TRUE(ViewerWaiting(session, "[0022] oF [0044]"));
    session.Send(kEscape);
    EXPECT_EQ(0, session.WaitExit());
    const std::string& output = session.Output();
    EXPECT_EQ("", NonPortable(output, Wire::kSevenBit));
    EXPECT_NE(std::string::npos, output.find("\x1b(0qqqqqqqqqq")) << "lines are line drawing";
}

// The Linux console ignores the line-drawing set in its UTF-8 mode, which
// it runs in whatever the user's locale: outside a UTF-8 locale the lines
// go out as plain ASCII, never as a row of q.
TEST(EndToEnd, LinuxConsoleOutsideAUtf8LocaleDrawsLinesInAscii) {
    TempDir dir;
    dir.WriteDocument(NumberedLines(1000));
    PtySession::Options options = OptionsFor(dir);
    options.env = {"TERM=linux", "LC_ALL=C"};
    PtySession session(options);
    ASSERT_TRUE(ViewerWaiting(session, "[0021] oF [1000]"));
    session.Settle(50);
    EXPECT_EQ("", CompareWithExpected(ScreenText(session.Terminal().Read()), "viewer_top_ascii"));
    session.Send(kDown);
    ASSERT_TRUE(ViewerWaiting(session, "[0022] oF [1000]"));
    session.Send(kEscape);
    EXPECT_EQ(0, session.WaitExit());
    EXPECT_EQ("", NonPortable(session.Output(), Wire::kSevenBit));
    EXPECT_EQ(std::string::npos, session.Output().find(console::sequence::kLineDrawingSet));
}

TEST(EndToEnd, SevenBitViewerScreen) {
    TempDir dir;
    dir.WriteDocument(NumberedLines(1000));
    PtySession::Options options = OptionsFor(dir);
    options.env = {"TERM=xterm", "LANG=C"};
    PtySession session(options);
    ASSERT_TRUE(ViewerWaiting(session, "[0021] oF [1000]"));
    session.Settle(50);
    EXPECT_EQ("",
              CompareWithExpected(ScreenText(session.Terminal().Read()), "viewer_top_seven_bit"));
    session.Send(kEscape);
    EXPECT_EQ(0, session.WaitExit());
}

// The glyphs follow the user's locale, also when it cannot be loaded (only
// C, C.UTF-8 and POSIX are installed here), in the statically linked
// program too, whose C library may not read this system's locale files.
struct LocaleCase {
    const char* name;
    bool static_binary;
    std::vector<std::string> env;
    bool utf8;
};

PRINT_CASES_BY_NAME(LocaleCase)

class Locale : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(Locale, GlyphsFollowTheLocaleOrItsName) {
    const LocaleCase& c = GetParam();
    std::string binary = c.static_binary ? DOCVIEW_STATIC_BINARY : kBinary;
    if (binary.empty()) {
        GTEST_SKIP() << "no statically linked program in this build";
    }
    TempDir dir;
    dir.WriteDocument(NumberedLines(1000));
    PtySession::Options options = OptionsFor(dir);
    options.argv = {binary};
    options.env = c.env;
    options.env.push_back("TERM=xterm-256color");
    PtySession session(options);
    ASSERT_TRUE(ViewerWaiting(session, "[0021] oF [1000]"));
    session.Settle(50);
    EXPECT_EQ("", CompareWithExpected(ScreenText(session.Terminal().Read()),
                                      c.utf8 ? "viewer_top" : "viewer_top_seven_bit", true));
    EXPECT_EQ(c.utf8, session.Output().find("\xE2\x94\x80") != std::string::npos) << "─ in UTF-8";
    session.Send(kInterrupt);
    EXPECT_EQ(255, session.WaitExit());
}

INSTANTIATE_TEST_SUITE_P(
    EndToEnd, Locale,
    ::testing::Values(
        LocaleCase{"Installed", false, {"LC_ALL=C.UTF-8"}, true},
        LocaleCase{"LangNotInstalled", false, {"LANG=en_US.UTF-8"}, true},
        LocaleCase{"CtypeNotInstalled", false, {"LC_CTYPE=de_DE.utf8", "LANG=C"}, true},
        LocaleCase{
            "AllNotInstalledFirst", false, {"LC_ALL=xx_XX.ISO-8859-1", "LANG=en_US.UTF-8"}, false},
        LocaleCase{"C", false, {"LANG=C"}, false}, LocaleCase{"Nothing", false, {}, false},
        LocaleCase{"StaticLangNotInstalled", true, {"LANG=en_US.UTF-8"}, true},
        LocaleCase{"StaticInstalled", true, {"LC_ALL=C.UTF-8"}, true},
        LocaleCase{"StaticC", true, {"LC_ALL=C"}, false}),
    testing_support::ByName);

// The command line: --help and --version answer on standard output without
// touching the terminal; any other argument changes nothing of the run, and
// one line on standard error says so once the terminal is handed back.
struct ArgumentCase {
    const char* name;
    std::vector<std::string> arguments;
    int status;
    const char* out;    // standard output, whole
    const char* error;  // standard error
    bool runs;          // the run happens (the refusal screen: no document here)
};

PRINT_CASES_BY_NAME(ArgumentCase)

class Arguments : public ::testing::TestWithParam<ArgumentCase> {};

TEST_P(Arguments, AnswerOrChangeNothing) {
    const ArgumentCase& c = GetParam();
    TempDir dir;
    PtySession::Options options = OptionsFor(dir);
    options.argv.insert(options.argv.end(), c.arguments.begin(), c.arguments.end());
    options.stdout_file = dir.PathOf("stdout.txt");
    options.stderr_file = dir.PathOf("stderr.txt");
    PtySession session(options);
    EXPECT_EQ(c.status, session.WaitExit());
    session.Settle(50);
    EXPECT_EQ(c.out, ReadFile(options.stdout_file));
    EXPECT_EQ(c.error, ReadFile(options.stderr_file));
    if (c.runs) {
        EXPECT_TERMINAL_SCREEN(session.Terminal(), "refusal_missing");
    } else {
        EXPECT_EQ("", session.Output()) << "nothing is written to the terminal";
    }
    EXPECT_TRUE(SameModes(session.ModesBefore(), session.Modes()));
}

// Without arguments, the refusal for a missing document says the same way
// to a document.
const char* const kNoDocument =
    "docview: there is no document here; to show a file, make it the document first:\n"
    "  docview-mkdoc FILE && docview\n";

const char* const kUsage =
    "Usage: docview [--help | --version]\n"
    "Shows the document THEDOC.\u25A0\u2261\u25A0 in the current directory on an 80 x 25 screen,\n"
    "21 lines at a time, between a title bar and a status bar.\n"
    "Keys: Down and Up move a line, Page Down and Page Up 20 lines, Home and End\n"
    "go to the first and the last page, Escape ends with the closing banner;\n"
    "Ctrl-C ends at once, Ctrl-Z suspends, Ctrl-L draws the screen again.\n"
    "To show a text file of your own, make it the document first:\n"
    "  docview-mkdoc FILE && docview\n"
    "See docview(1) and docview-mkdoc(1).\n";

const char* const kArgumentsNotRead =
    "docview: arguments are not read; to show a file, make it the document first:\n"
    "  docview-mkdoc FILE && docview\n";

INSTANTIATE_TEST_SUITE_P(
    EndToEnd, Arguments,
    ::testing::Values(ArgumentCase{"Help", {"--help"}, 0, kUsage, "", false},
                      ArgumentCase{"ShortHelp", {"-h"}, 0, kUsage, "", false},
                      ArgumentCase{
                          "HelpAfterAnother", {"notes.txt", "--help"}, 0, kUsage, "", false},
                      ArgumentCase{"Version", {"--version"}, 0, "docview 1.0.0\n", "", false},
                      ArgumentCase{"None", {}, 2, "", kNoDocument, true},
                      ArgumentCase{"AFile", {"notes.txt"}, 2, "", kArgumentsNotRead, true},
                      ArgumentCase{"AnUnknownOption", {"-x"}, 2, "", kArgumentsNotRead, true},
                      ArgumentCase{"WindowsHelpSwitch", {"/?"}, 2, "", kArgumentsNotRead, true}),
    testing_support::ByName);

TEST(EndToEnd, TerminalWithoutCursorAddressingIsRefusedWithOneLine) {
    TempDir dir;
    dir.WriteDocument(NumberedLines(50));
    PtySession::Options options = OptionsFor(dir);
    options.env = {"TERM=dumb"};
    options.stderr_file = dir.PathOf("stderr.txt");
    PtySession session(options);
    EXPECT_EQ(1, session.WaitExit());
    session.Settle(50);
    EXPECT_EQ("", session.Output()) << "nothing is written to the terminal";
    EXPECT_EQ("docview: this terminal (TERM=dumb) cannot show a full screen\n",
              ReadFile(options.stderr_file));
    EXPECT_TRUE(SameModes(session.ModesBefore(), session.Modes()));
}

// What the shell showed before the viewer started is still there after it
// ends: moved up into the scrollback before the first clear.
TEST(EndToEnd, TheUsersScreenIsKeptInTheScrollback) {
    ViewerSession session(50);
    std::string shell_output;
    for (int line = 1; line <= 40; ++line) {
        shell_output += std::to_string(line) + "\r\n";
    }
    session.Terminal().Feed(shell_output + "$ docview");  // before any output of the program
    ASSERT_TRUE(ViewerWaiting(session, "[0021] oF [0050]"));
    session.Send(kEscape);
    EXPECT_EQ(0, session.WaitExit());
    const std::vector<std::string>& kept = session.Terminal().scrollback;
    std::vector<std::string> expected;
    for (int line = 1; line <= 40; ++line) {
        expected.push_back(std::to_string(line));
    }
    expected.push_back("$ docview");
    ASSERT_GE(kept.size(), expected.size());
    EXPECT_EQ(expected, std::vector<std::string>(kept.begin(), kept.begin() + 41));
    EXPECT_TERMINAL_SCREEN(session.Terminal(), "closing_banner");
}

// Output written behind the program's back stays until Ctrl-L, which draws
// the whole screen again; the key itself is a turn that changes nothing.
TEST(EndToEnd, CtrlLDrawsTheScreenAgain) {
    ViewerSession session(1000);
    ASSERT_TRUE(ViewerWaiting(session, "[0021] oF [1000]"));
    session.Send(kPageDown);
    ASSERT_TRUE(ViewerWaiting(session, "[0041] oF [1000]"));
    session.Send(kDown);
    ASSERT_TRUE(ViewerWaiting(session, "[0042] oF [1000]"));
    session.Send(kUp);  // a scroll region is left set
    ASSERT_TRUE(ViewerWaiting(session, "[0041] oF [1000]"));
    session.Settle(50);
    // A background job's output: text, colours, a moved cursor.
    session.Terminal().Feed("\x1b[1;1H\x1b[41mjob output\r\nmore\x1b[10;30Hhere\x1b[0m");
    session.Send("\x0c");
    session.Settle(150);
    EXPECT_TERMINAL_SCREEN(session.Terminal(), "viewer_between");
    EXPECT_EQ("", NonPortable(session.Output()));
    session.Send(kEscape);
    EXPECT_EQ(0, session.WaitExit());
}

TEST(EndToEnd, WithoutATerminalSaysSoAndEndsWith1) {
    int errors[2];
    ASSERT_EQ(0, pipe(errors));
    pid_t child = fork();
    if (child == 0) {
        setsid();  // no controlling terminal
        dup2(errors[1], 2);
        execl(kBinary.c_str(), kBinary.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(errors[1]);
    std::string message = ReadToEnd(errors[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(1, WEXITSTATUS(status));
    EXPECT_NE(std::string::npos, message.find("terminal")) << message;
    EXPECT_EQ(1, std::count(message.begin(), message.end(), '\n')) << message;
}

// The usage or the version that cannot be written is a failure, and says
// so in one line: standard output on a full disk, closed, or a pipe whose
// reader has gone (not a death by SIGPIPE).
TEST(EndToEnd, HelpThatCannotBeWrittenFailsAndSaysSo) {
    enum class Out { kFull, kClosed, kReaderGone };
    for (Out out : {Out::kFull, Out::kClosed, Out::kReaderGone}) {
        for (const char* argument : {"--help", "-h", "--version"}) {
            int errors[2], pipe_out[2];
            ASSERT_EQ(0, pipe(errors));
            ASSERT_EQ(0, pipe(pipe_out));
            if (out == Out::kReaderGone) {
                close(pipe_out[0]);
            }
            pid_t child = fork();
            if (child == 0) {
                if (out == Out::kClosed) {
                    close(1);
                } else if (out == Out::kFull) {
                    dup2(open("/dev/full", O_WRONLY), 1);
                } else {
                    dup2(pipe_out[1], 1);
                }
                dup2(errors[1], 2);
                signal(SIGPIPE, SIG_DFL);
                execl(kBinary.c_str(), kBinary.c_str(), argument, static_cast<char*>(nullptr));
                _exit(127);
            }
            close(errors[1]);
            close(pipe_out[1]);
            if (out != Out::kReaderGone) {
                close(pipe_out[0]);
            }
            std::string message = ReadToEnd(errors[0]);
            int status = 0;
            waitpid(child, &status, 0);
            std::string name = std::string(argument) + " " + std::to_string(static_cast<int>(out));
            ASSERT_TRUE(WIFEXITED(status)) << name << ": signal " << WTERMSIG(status);
            EXPECT_EQ(1, WEXITSTATUS(status)) << name;
            EXPECT_EQ(0u, message.find("docview: cannot write to standard output: ")) << message;
            EXPECT_EQ(1, std::count(message.begin(), message.end(), '\n')) << message;
        }
    }
}

// Everything the program sends, in every kind of run, is in the portable
// set: every key on a long document, the banner, the refusals, the
// endings, a small and a large terminal.
struct WireCase {
    const char* name;
    int lines;  // 0: no document
    int rows, columns;
    std::vector<std::string> keys;
    int sig;                               // sent after the keys; 0 for none
    std::vector<std::string> prefix = {};  // a fault to inject
};

PRINT_CASES_BY_NAME(WireCase)

// One run of a case, on a terminal of the given type; gives the session
// once it has ended.
std::unique_ptr<PtySession> RunWireCase(const WireCase& c, const TempDir& dir,
                                        const std::string& term, bool linux_console) {
    PtySession::Options options = OptionsFor(dir, c.prefix);
    options.rows = c.rows;
    options.columns = c.columns;
    options.env[0] = "TERM=" + term;
    options.linux_console = linux_console;
    auto session = std::make_unique<PtySession>(options);
    if (c.lines > 0 && c.lines <= 1000 && c.prefix.empty()) {
        EXPECT_TRUE(session->WaitForText(c.rows < 25 ? "needs 80x25" : "oF ["));
    }
    for (const std::string& key : c.keys) {
        session->Send(key);
        session->Settle(30);
    }
    if (c.sig != 0) {
        session->Signal(c.sig);
    }
    EXPECT_NE(-1, session->WaitExit());
    return session;
}

class PortableOutput : public ::testing::TestWithParam<WireCase> {};

TEST_P(PortableOutput, EverySequenceIsInThePortableSet) {
    TempDir dir;
    dir.WriteNumberedDocument(GetParam().lines);
    std::unique_ptr<PtySession> session = RunWireCase(GetParam(), dir, "xterm-256color", false);
    EXPECT_EQ("", NonPortable(session->Output()));
}

// The same runs on the Linux console, in 16 colours: at every moment of
// each, every cell shows the colours it shows on an emulator that takes
// 30-37 as dark colours whatever came before (checked against the
// expected screens by the other tests).
class LinuxConsole : public ::testing::TestWithParam<WireCase> {};

TEST_P(LinuxConsole, EveryCellShowsItsOwnColours) {
    TempDir dir;
    dir.WriteNumberedDocument(GetParam().lines);
    std::unique_ptr<PtySession> session = RunWireCase(GetParam(), dir, "linux", true);
    EXPECT_EQ("", session->LinuxConsoleDifference());
    EXPECT_EQ("", NonPortable(session->Output()));
}

const std::vector<std::string> kEveryKey = {
    kDown, kDown, kDown, kUp, kUp, kUp, kPageDown, kPageDown, "\x1b[5~", kDown,  kEnd,
    kUp,   kDown, kHome, "Q", "P", "H", "x",       "\x1bOB",  kUp,       kEscape};

const auto kWireCases =
    ::testing::Values(WireCase{"EveryKeyAndTheBanner", 1000, 25, 80, kEveryKey, 0},
                      WireCase{"Missing", 0, 25, 80, {}, 0}, WireCase{"Limit", 1001, 25, 80, {}, 0},
                      WireCase{"InterruptKey", 1000, 25, 80, {kDown, kInterrupt}, 0},
                      WireCase{"Terminate", 1000, 25, 80, {kDown}, SIGTERM},
                      WireCase{"Hangup", 1000, 25, 80, {kDown, kPageDown}, SIGHUP},
                      WireCase{"SmallTerminal", 1000, 23, 80, {kDown}, SIGTERM},
                      WireCase{"RowShortTerminal", 1000, 24, 80, kEveryKey, 0},
                      WireCase{"LargeTerminal", 1000, 30, 100, kEveryKey, 0},
                      WireCase{"Report", 10, 25, 80, {}, 0, Inject("read", "EIO")});

INSTANTIATE_TEST_SUITE_P(EndToEnd, PortableOutput, kWireCases, testing_support::ByName);
INSTANTIATE_TEST_SUITE_P(EndToEnd, LinuxConsole, kWireCases, testing_support::ByName);

}  // namespace
