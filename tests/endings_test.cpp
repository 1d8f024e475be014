// The real program's endings under attack from outside: a terminal that
// stops reading, signals timed against the exit path, odd standard output,
// two viewers on one terminal, a second suspend, no memory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "console/sequences.hpp"
#include "e2e_support.hpp"
#include "named_cases.hpp"
#include "portable_output.hpp"
#include "posix/tty.hpp"
#include "screen_text.hpp"

namespace {

using namespace testing_support;
using Clock = std::chrono::steady_clock;

// The output without the glyphs and sequences that a stall cut short and a
// CAN then ended: what is left must be whole, to its last byte.
std::string WithoutCancelledUnits(const std::string& output) {
    std::string kept;
    std::size_t at = 0;
    while (at < output.size()) {
        std::size_t length = std::min(console::tty::UnitLength(output, at), output.size() - at);
        std::size_t cancel = output.find(console::sequence::kCancel, at + 1);
        if (output[at] != console::sequence::kCancel && cancel < at + length) {
            at = cancel;
            continue;
        }
        kept.append(output, at, length);
        at += length;
    }
    return kept;
}

// Answers keys until the terminal's buffer is full and the program waits
// for room in the middle of a frame; with `region`, a one-line move first
// leaves a scroll region set.
void StallMidFrame(PtySession& session, bool region) {
    ASSERT_TRUE(ViewerWaiting(session, "[0021] oF [1000]"));
    if (region) {
        session.Send(kDown);
        ASSERT_TRUE(ViewerWaiting(session, "[0022] oF [1000]"));
    }
    FillTheHeldBuffer(session, 160);
}

struct StallCase {
    const char* name;
    int sig;
    bool region;
};

PRINT_CASES_BY_NAME(StallCase)

class StalledTerminal : public ::testing::TestWithParam<StallCase> {};

// A terminal that stops reading cannot hold the run: the signal ends it at
// once with 255 and the modes handed back, and nothing foreign lands inside
// a glyph or a sequence.
TEST_P(StalledTerminal, EndingSignalEndsTheRunAtOnce) {
    ViewerSession session(1000);
    StallMidFrame(session, GetParam().region);
    ASSERT_FALSE(session.Exited());
    auto start = Clock::now();
    session.Signal(GetParam().sig);
    int status = session.WaitExit(2000);
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    EXPECT_EQ(255, status);
    EXPECT_LT(took.count(), 100) << "ms to end";
    EXPECT_TRUE(SameModes(session.ModesBefore(), session.Modes()));
    session.ResumeReading();
    session.Settle(100);
    EXPECT_EQ("", NonPortable(WithoutCancelledUnits(session.Output())));
}

INSTANTIATE_TEST_SUITE_P(Endings, StalledTerminal,
                         ::testing::Values(StallCase{"Term", SIGTERM, false},
                                           StallCase{"TermWithRegion", SIGTERM, true},
                                           StallCase{"Hangup", SIGHUP, false},
                                           StallCase{"HangupWithRegion", SIGHUP, true},
                                           StallCase{"Quit", SIGQUIT, false},
                                           StallCase{"QuitWithRegion", SIGQUIT, true},
                                           StallCase{"Interrupt", SIGINT, false},
                                           StallCase{"InterruptWithRegion", SIGINT, true}),
                         testing_support::ByName);

// Whether G0 is left as the line-drawing set: a 'q' written then shows
// as a line.
bool LineDrawingLeft(PtySession& session) {
    session.Terminal().Feed("\x1b[25;80Hq");
    return session.Terminal().RowText(25).find('q') == std::string::npos;
}

// A document of 1000 lines whose text is mostly glyphs of more than one
// byte in UTF-8, each line its own: a stall cuts a glyph short most often.
std::string GlyphLine(int n) {
    std::string line = NumberedLines(1, n).substr(0, 9) + " ";
    line.append(60, static_cast<char>(0xB0 + n % 40));
    return line;
}

std::string GlyphLines() {
    std::string document;
    for (int n = 1; n <= 1000; ++n) {
        document += GlyphLine(n) + "\r\n";
    }
    return document;
}

// What the normal screen must show once the stalled terminal has read
// everything: the viewer's whole last picture, whichever page it was (the
// status bar names its last line), with no glyph that a cut left behind.
std::string WholeLastPicture(PtySession& session, bool glyphs) {
    std::string status = RowBytes(session, 25);
    std::size_t at = status.find("LiNe [");
    if (at == std::string::npos) {
        return "no status bar: " + status;
    }
    int last = std::stoi(status.substr(at + 6, 4));
    std::string wrong;
    for (int row = 3; row <= 23; ++row) {
        int n = last - 23 + row;
        std::string line = glyphs ? GlyphLine(n) : NumberedLines(1, n).substr(0, 34);
        std::string shown = RowBytes(session, row);
        if (shown.substr(0, line.size()) != line) {
            wrong += "row " + std::to_string(row) + ": " + shown + "\n";
        }
    }
    for (int row = 1; row <= 25; ++row) {
        if (session.Terminal().RowText(row).find("\xEF\xBF\xBD") != std::string::npos) {
            wrong += "a glyph cut short on row " + std::to_string(row) + "\n";
        }
    }
    return wrong;
}

struct StallEndCase {
    const char* name;
    int sig;
    int status;      // -1: stopped
    bool seven_bit;  // else UTF-8, on a document of glyphs, where the stall cuts one
    // The terminal draws CAN as a glyph (konsole): the CAN that abandons
    // what the stall cut must land where nothing of it stays in sight.
    bool cancel_draws_glyph = false;
};

PRINT_CASES_BY_NAME(StallEndCase)

class StallThenEnd : public ::testing::TestWithParam<StallEndCase> {};

// The terminal stops reading while page keys are typed, and the run ends
// (or stops): once the terminal reads again, every byte written leaves it
// on the normal screen with the last picture, the default pen, no scroll
// region and the ASCII set, and no glyph or sequence is left cut short:
// the hand-back threw away what the terminal had not taken, and began by
// ending what the stall had cut.
TEST_P(StallThenEnd, TheTerminalReadingAgainGetsTheWholeHandBack) {
    const StallEndCase& c = GetParam();
    TempDir dir;
    dir.WriteDocument(c.seven_bit ? NumberedLines(1000) : GlyphLines());
    PtySession::Options options = OptionsFor(dir);
    if (c.seven_bit) {
        options.env = {"TERM=xterm", "LC_ALL=C"};
    }
    options.cancel_draws_glyph = c.cancel_draws_glyph;
    PtySession session(options);
    StallMidFrame(session, true);
    ASSERT_FALSE(session.Exited());
    kill(session.Pid(), c.sig == 0 ? SIGRTMIN : c.sig);
    if (c.status < 0) {
        ASSERT_TRUE(session.WaitStopped(2000));
    } else {
        EXPECT_EQ(c.status, session.WaitExit(2000));
    }
    session.ResumeReading();
    session.Settle(200);
    EXPECT_FALSE(session.Terminal().OnAlternateScreen());
    EXPECT_EQ("", WholeLastPicture(session, !c.seven_bit));
    for (int row = 1; row <= 25 && c.cancel_draws_glyph; ++row) {
        EXPECT_EQ(std::string::npos, session.Terminal().RowText(row).find("\u2592")) << row;
    }
    EXPECT_TRUE(session.Terminal().DefaultPen());
    EXPECT_EQ("", NonPortable(WithoutCancelledUnits(session.Output()),
                              c.seven_bit ? Wire::kSevenBit : Wire::kUtf8));
    EXPECT_TRUE(SameModes(session.ModesBefore(), session.Modes()));
    EXPECT_FALSE(ScrollRegionLeft(session));
    EXPECT_FALSE(LineDrawingLeft(session));
}

INSTANTIATE_TEST_SUITE_P(
    Endings, StallThenEnd,
    ::testing::Values(
        StallEndCase{"Term", SIGTERM, 255, false}, StallEndCase{"Hangup", SIGHUP, 255, false},
        StallEndCase{"Quit", SIGQUIT, 255, false}, StallEndCase{"Interrupt", SIGINT, 255, false},
        StallEndCase{"User1", SIGUSR1, 255, false}, StallEndCase{"Alarm", SIGALRM, 255, false},
        StallEndCase{"RealTime", 0, 255, false}, StallEndCase{"Suspend", SIGTSTP, -1, false},
        StallEndCase{"Crash", SIGSEGV, 128 + SIGSEGV, false},
        StallEndCase{"TermSevenBit", SIGTERM, 255, true},
        StallEndCase{"SuspendSevenBit", SIGTSTP, -1, true},
        StallEndCase{"CrashSevenBit", SIGSEGV, 128 + SIGSEGV, true},
        StallEndCase{"TermCancelDrawn", SIGTERM, 255, true, true},
        StallEndCase{"SuspendCancelDrawn", SIGTSTP, -1, true, true}),
    testing_support::ByName);

class FlushedRegionReset : public ::testing::TestWithParam<StallEndCase> {};

// Ctrl-L resets the scroll region that a one-line move left set, and
// two whole pages follow, which set none; the terminal stops reading
// before any of it is shown, and the run ends. The hand-back's flush throws that
// reset away with the rest, so the hand-back sends it again: the shell's
// output scrolls the whole screen.
TEST_P(FlushedRegionReset, IsSentAgain) {
    const StallEndCase& c = GetParam();
    ViewerSession session(1000);
    ASSERT_TRUE(ViewerWaiting(session, "[0021] oF [1000]"));
    session.Send(kDown);
    ASSERT_TRUE(ViewerWaiting(session, "[0022] oF [1000]"));
    session.StopReading();
    for (const std::string& key : {std::string("\x0c"), kEnd, kHome}) {
        ASSERT_TRUE(SendAndAwaitTaken(session, key));
    }
    if (c.sig == SIGINT) {
        session.Send(kInterrupt);
    } else {
        session.Signal(c.sig);
    }
    EXPECT_EQ(c.status, session.WaitExit(2000));
    session.ResumeReading();
    session.Settle(200);
    EXPECT_FALSE(ScrollRegionLeft(session));
    EXPECT_FALSE(session.Terminal().OnAlternateScreen());
    EXPECT_TRUE(SameModes(session.ModesBefore(), session.Modes()));
}

INSTANTIATE_TEST_SUITE_P(Endings, FlushedRegionReset,
                         ::testing::Values(StallEndCase{"Term", SIGTERM, 255, false},
                                           StallEndCase{"Interrupt", SIGINT, 255, false}),
                         testing_support::ByName);

// The interrupt key while a long write waits on a terminal that has
// stopped reading, which then reads again at once: the key throws none of
// the output away (NOFLSH), so nothing that reaches the terminal begins
// inside a glyph or a sequence, and nothing needs a CAN. Five runs, as the
// key may fall anywhere.
TEST(Endings, InterruptKeyInsideALongWriteCutsNothing) {
    for (int run = 1; run <= 5; ++run) {
        TempDir dir;
        dir.WriteDocument(GlyphLines());
        PtySession session(OptionsFor(dir));
        StallMidFrame(session, false);
        session.Send(kInterrupt);
        session.ResumeReading();
        EXPECT_EQ(255, session.WaitExit()) << "run " << run;
        EXPECT_EQ("", NonPortable(WithoutCancelledUnits(session.Output()))) << "run " << run;
        // Nothing was thrown away, so nothing needed abandoning.
        EXPECT_EQ(std::string::npos, session.Output().find(console::sequence::kCancel))
            << "run " << run;
        EXPECT_FALSE(session.Terminal().OnAlternateScreen()) << "run " << run;
    }
}

// Ctrl-Z while the terminal is stalled still stops the program with the
// modes handed back; resumed, it draws the screen again.
TEST(Endings, SuspendWhileStalledStopsWithTheModesHandedBack) {
    ViewerSession session(1000);
    StallMidFrame(session, true);
    session.Signal(SIGTSTP);
    auto start = Clock::now();
    ASSERT_TRUE(session.WaitStopped(2000));
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    EXPECT_LT(took.count(), 100) << "ms to stop";
    EXPECT_TRUE(SameModes(session.ModesBefore(), session.Modes()));
    session.ResumeReading();
    session.Resume();
    session.Settle(200);
    session.Send(kHome);
    ASSERT_TRUE(ViewerWaiting(session, "[0021] oF [1000]"));
    session.Settle(100);
    EXPECT_TERMINAL_SCREEN(session.Terminal(), "viewer_top");
    session.Send(kEscape);
    EXPECT_EQ(0, session.WaitExit());
    EXPECT_TRUE(SameModes(session.ModesBefore(), session.Modes()));
    // A glyph cut short by the stall was finished after the resume, before
    // anything else: the whole wire is whole.
    EXPECT_EQ("", NonPortable(session.Output()));
}

TEST(Endings, SuspendAndResumeTwice) {
    ViewerSession session(1000);
    ASSERT_TRUE(ViewerWaiting(session, "[0021] oF [1000]"));
    for (int time = 1; time <= 2; ++time) {
        session.Send(kSuspend);
        ASSERT_TRUE(session.WaitStopped()) << time;
        EXPECT_TRUE(SameModes(session.ModesBefore(), session.Modes())) << time;
        session.Terminal().Feed("\x1b[H\x1b[2Jshell output");
        session.Resume();
        ASSERT_TRUE(ViewerWaiting(session, "[0021] oF [1000]")) << time;
        session.Settle(100);
        EXPECT_TERMINAL_SCREEN(session.Terminal(), "viewer_top");
        EXPECT_FALSE(SameModes(session.ModesBefore(), session.Modes())) << "raw again " << time;
    }
    session.Send(kEscape);
    EXPECT_EQ(0, session.WaitExit());
    EXPECT_TRUE(SameModes(session.ModesBefore(), session.Modes()));
}

// Signals delivered at many points of a run's way out always find the
// terminal handed back, and the status 255, or the run's own (2) when the
// signal came after the hand-back. The run is a refusal, slowed under
// strace (every system call delayed), and each signal comes at a random
// moment after the program has taken the terminal over.
TEST(Endings, SignalsAcrossTheExitPathAlwaysHandBack) {
    const std::vector<std::string> slowed = {kStrace,     "-f",        "-qq",
                                             "-o",        "/dev/null", "-e",
                                             "trace=all", "-e",        "inject=all:delay_exit=300"};
    std::mt19937 random(5);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        int ended_by_signal = 0;
        for (int round = 0; round < 40; ++round) {
            TempDir dir;
            PtySession session(OptionsFor(dir, slowed));
            ASSERT_TRUE(session.WaitFor([&] { return !session.Output().empty(); }));
            pid_t viewer = ChildOf(session.Pid());
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 6000));
            if (viewer > 0) {
                kill(viewer, sig);
            }
            int status = session.WaitExit();
            EXPECT_TRUE(status == 255 || status == 2)
                << sig << " round " << round << ": " << status;
            EXPECT_TRUE(SameModes(session.ModesBefore(), session.Modes())) << sig << " " << round;
            ended_by_signal += status == 255 ? 1 : 0;
        }
        // Some of the signals came early enough to end the run.
        EXPECT_GT(ended_by_signal, 0) << sig;
    }
}

// The failing document's report goes only where standard output points,
// and the status is the error number whether or not it could be written.
TEST(Endings, ReportGoesOnlyWhereStandardOutputPoints) {
    struct Case {
        const char* name;
        std::string redirect;
    };
    for (const Case& c : {Case{"closed", ">&-"}, Case{"full", ">/dev/full"},
                          Case{"reader gone", "| (exec 0<&-; sleep 0.2)"}}) {
        TempDir dir;
        dir.WriteDocument(NumberedLines(10));
        std::string command;
        for (const std::string& word : Inject("read", "EIO")) {
            command += "'" + word + "' ";
        }
        command += "'" + kBinary + "' " + c.redirect;
        PtySession::Options options = OptionsFor(dir);
        options.argv = {"/bin/bash", "-c", command + "; echo ${PIPESTATUS[0]} > status"};
        PtySession session(options);
        EXPECT_EQ(0, session.WaitExit()) << c.name;
        EXPECT_EQ("154\n", ReadFile(dir.PathOf("status"))) << c.name;
        EXPECT_EQ(std::string::npos, session.Output().find("Runtime error")) << c.name;
        EXPECT_TRUE(SameModes(session.ModesBefore(), session.Modes())) << c.name;
    }
}

// The report goes to a standard output that takes nothing more (a pipe
// whose reader has stopped): a terminating signal still ends the run at
// once, with the error number as its status.
TEST(Endings, ReportToAStalledOutputStillEndsOnASignal) {
    TempDir dir;
    dir.WriteDocument(NumberedLines(10));
    std::string fifo = dir.PathOf("out");
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    int filler = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ASSERT_GE(filler, 0);
    const std::string block(4096, 'x');
    while (write(filler, block.data(), block.size()) > 0) {
    }
    [[maybe_unused]] ssize_t one = write(filler, "x", 1);  // down to the last byte
    PtySession::Options options = OptionsFor(dir, Inject("read", "EIO"));
    options.stdout_file = fifo;
    PtySession session(options);
    ASSERT_TRUE(session.WaitForText("Reading File Length"));
    session.Settle(300);  // the report now waits for room that never comes
    ASSERT_FALSE(session.Exited());
    kill(ChildOf(session.Pid()), SIGTERM);
    EXPECT_EQ(154, session.WaitExit(2000));
    EXPECT_TRUE(SameModes(session.ModesBefore(), session.Modes()));
    close(filler);
    close(reader);
}

// The processes named docview in the process group, oldest first.
std::vector<pid_t> Viewers(pid_t group) {
    std::vector<std::pair<long, pid_t>> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream stat(entry.path() / "stat");
        std::string pid, comm, state;
        long field = 0, start = 0, pgrp = 0;
        stat >> pid >> comm >> state;
        for (int i = 4; i <= 22 && stat >> field; ++i) {
            pgrp = i == 5 ? field : pgrp;
            start = field;  // the 22nd field: when it started
        }
        if (comm == "(docview)" && state != "Z" && pgrp == group) {
            found.push_back({start, std::stoi(pid)});
        }
    }
    std::sort(found.begin(), found.end());
    std::vector<pid_t> pids;
    for (auto [start, pid] : found) {
        pids.push_back(pid);
    }
    return pids;
}

// Two viewers on one terminal: the second finds the first's raw modes. In
// either order of ending the terminal is cooked and echoing afterwards.
TEST(Endings, TwoViewersOnOneTerminalLeaveItCooked) {
    for (bool first_ends_first : {true, false}) {
        TempDir dir;
        dir.WriteDocument(NumberedLines(100));
        PtySession::Options options = OptionsFor(dir);
        options.argv = {"/bin/sh", "-c", "'" + kBinary + "' | (sleep 0.3; '" + kBinary + "')"};
        PtySession session(options);
        std::vector<pid_t> viewers;
        ASSERT_TRUE(session.WaitFor(
            [&] {
                viewers = Viewers(session.Pid());
                return viewers.size() == 2;
            },
            5000));
        session.Settle(200);
        pid_t first = viewers[first_ends_first ? 0 : 1];
        pid_t second = viewers[first_ends_first ? 1 : 0];
        kill(first, SIGTERM);
        session.Settle(200);
        kill(second, SIGTERM);
        int status = session.WaitExit();
        EXPECT_EQ(255, status) << first_ends_first;
        if (status == -1) {
            ADD_FAILURE() << "still running: " << Viewers(session.Pid()).size();
        }
        termios modes = session.Modes();
        EXPECT_TRUE(modes.c_lflag & ICANON) << first_ends_first;
        EXPECT_TRUE(modes.c_lflag & ECHO) << first_ends_first;
        EXPECT_TRUE(modes.c_oflag & OPOST) << first_ends_first;
        EXPECT_TRUE(modes.c_iflag & ICRNL) << first_ends_first;
    }
}

// A terminal smaller than 80 x 25 was asked to grow: at the end it is
// asked for the size it had.
TEST(Endings, TheSizeFoundIsAskedBack) {
    TempDir dir;
    dir.WriteDocument(NumberedLines(100));
    PtySession::Options options = OptionsFor(dir);
    options.rows = 23;
    PtySession session(options);
    ASSERT_TRUE(session.WaitForText("docview needs 80x25"));
    session.Send(kEscape);
    EXPECT_EQ(0, session.WaitExit());
    const std::string& output = session.Output();
    std::size_t grow = output.find("\x1b[8;25;80t");
    std::size_t back = output.rfind("\x1b[8;23;80t");
    ASSERT_NE(std::string::npos, grow);
    ASSERT_NE(std::string::npos, back);
    EXPECT_LT(grow, back);
    EXPECT_EQ("", NonPortable(output));
}

// With no memory left for the document's read buffer, the terminal is
// handed back, one line says why, and the status is 1.
TEST(Endings, OutOfMemoryHandsBackAndSaysSo) {
    TempDir dir;
    dir.WriteDocument(NumberedLines(100));
    PtySession::Options options = OptionsFor(dir);
    options.env.push_back(std::string("LD_PRELOAD=") + NO_BIG_ALLOCATIONS_LIBRARY);
    options.stderr_file = dir.PathOf("stderr.txt");
    PtySession session(options);
    EXPECT_EQ(1, session.WaitExit());
    EXPECT_EQ("docview: out of memory\n", ReadFile(options.stderr_file));
    EXPECT_TRUE(SameModes(session.ModesBefore(), session.Modes()));
}

// How the process ends on a signal by default, as signal(7) lists it; only
// those it ends matter here.
bool DefaultEndsTheProcess(int sig) {
    constexpr std::array left_alone = {SIGKILL, SIGSTOP,                    // cannot be caught
                                       SIGCHLD, SIGCONT, SIGURG, SIGWINCH,  // ignored
                                       SIGTSTP, SIGTTIN, SIGTTOU};          // stop
    return std::find(left_alone.begin(), left_alone.end(), sig) == left_alone.end();
}

// How a run ends on a signal: a fault dies of it; a broken pipe is nothing
// to a viewer, whose report is written after the hand-back; any other asks
// the run to end.
enum class Outcome { kEnds, kCrashes, kIgnored };

Outcome OutcomeOf(int sig) {
    const std::vector<int> faults = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT};
    if (std::find(faults.begin(), faults.end(), sig) != faults.end()) {
        return Outcome::kCrashes;
    }
    return sig == SIGPIPE ? Outcome::kIgnored : Outcome::kEnds;
}

// The status a signal that ends the run gives it.
int StatusOn(int sig) {
    return OutcomeOf(sig) == Outcome::kCrashes ? 128 + sig : 255;
}

struct SignalCase {
    const char* name;
    int sig;
};

PRINT_CASES_BY_NAME(SignalCase)

std::vector<SignalCase> EndingSignalsOneToThirtyOne() {
    std::vector<SignalCase> cases;
    for (int sig = 1; sig <= 31; ++sig) {
        if (DefaultEndsTheProcess(sig)) {
            cases.push_back({sigabbrev_np(sig), sig});
        }
    }
    return cases;
}

// The milliseconds from `start` until the session's program has ended.
long MsUntilExit(PtySession& session, Clock::time_point start) {
    session.WaitFor([&] { return session.Exited(); }, 3000);
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

class EverySignal : public ::testing::TestWithParam<SignalCase> {};

// An idle viewer with a scroll region set gets the signal: it ends with
// the terminal handed back whole (status 255, or death by a fault's
// signal), or it ignores it and goes on.
TEST_P(EverySignal, IdleViewerHandsTheTerminalBack) {
    int sig = GetParam().sig;
    ViewerSession session(50);
    ASSERT_TRUE(ViewerWaiting(session, "[0021] oF [0050]"));
    session.Send(kDown);  // a one-line move leaves a scroll region set
    ASSERT_TRUE(ViewerWaiting(session, "[0022] oF [0050]"));
    session.Settle(50);
    console::Frame before = session.Terminal().Read();
    session.Signal(sig);
    if (OutcomeOf(sig) == Outcome::kIgnored) {
        session.Settle(300);
        ASSERT_FALSE(session.Exited());
        session.Send(kUp);
        EXPECT_TRUE(ViewerWaiting(session, "[0021] oF [0050]"));
        session.Send(kEscape);
        EXPECT_EQ(0, session.WaitExit());
    } else {
        EXPECT_EQ(StatusOn(sig), session.WaitExit(3000));
        // Nothing of the program's own is added on the way out, but the
        // interrupt key's "^C": the last picture is drawn again on the
        // normal screen as it was on the alternate one.
        EXPECT_FALSE(session.Terminal().OnAlternateScreen());
        console::Frame after = session.Terminal().Read();
        if (sig == SIGINT) {
            EXPECT_EQ("^C", RowBytes(after, 24).substr(0, 2));
            after.At(1, 24) = before.At(1, 24);
            after.At(2, 24) = before.At(2, 24);
            after.cursor_column = before.cursor_column;
            after.cursor_row = before.cursor_row;
        }
        EXPECT_EQ(ScreenText(before), ScreenText(after));
    }
    EXPECT_FALSE(ScrollRegionLeft(session));
    EXPECT_TRUE(SameModes(session.ModesBefore(), session.Modes()));
    EXPECT_EQ("", NonPortable(session.Output()));
}

// The ending signals from 1 to 31, and the real-time ones at both ends of
// their range and one inside it, none of which the program asks for.
std::vector<SignalCase> EndingSignalsAndRealTimeOnes() {
    std::vector<SignalCase> cases = EndingSignalsOneToThirtyOne();
    cases.push_back({"RTMIN", SIGRTMIN});
    cases.push_back({"RTMIN1", SIGRTMIN + 1});
    cases.push_back({"RTMAX", SIGRTMAX});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Endings, EverySignal, ::testing::ValuesIn(EndingSignalsAndRealTimeOnes()),
                         testing_support::ByName);

class SignalWhileBusy : public ::testing::TestWithParam<SignalCase> {};

// During the closing banner, the signal ends the run at once with 255 and
// the terminal handed back.
TEST_P(SignalWhileBusy, DuringTheBannerEndsTheRun) {
    ViewerSession session(50);
    ASSERT_TRUE(ViewerWaiting(session, "[0021] oF [0050]"));
    session.Send(kEscape);
    session.Settle(400);  // well into the sweep, which takes seconds
    ASSERT_FALSE(session.Exited());
    auto start = Clock::now();
    session.Signal(GetParam().sig);
    EXPECT_LT(MsUntilExit(session, start), 100);
    EXPECT_EQ(255, session.WaitExit());
    EXPECT_FALSE(ScrollRegionLeft(session));
    EXPECT_TRUE(SameModes(session.ModesBefore(), session.Modes()));
}

// While a page loads from a slow disk (every read of the document delayed),
// the signal ends the run with 255 and the terminal handed back.
TEST_P(SignalWhileBusy, DuringAPageLoadEndsTheRun) {
    TempDir dir;
    dir.WriteDocument(NumberedLines(1000));
    const std::vector<std::string> slow_reads = {kStrace,
                                                 "-f",
                                                 "-qq",
                                                 "-o",
                                                 "/dev/null",
                                                 "-e",
                                                 "trace=read",
                                                 "-e",
                                                 "inject=read:delay_exit=150000",
                                                 "-P",
                                                 kDocumentFileName};
    PtySession session(OptionsFor(dir, slow_reads));
    ASSERT_TRUE(ViewerWaiting(session, "[0021] oF [1000]"));
    session.Send(kPageDown);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));  // inside the first read
    session.Settle(20);
    ASSERT_FALSE(session.Exited());
    ASSERT_NE(std::string::npos, RowBytes(session, 25).find("[0021] oF [1000]")) << "loaded";
    kill(ChildOf(session.Pid()), GetParam().sig);
    EXPECT_EQ(255, session.WaitExit());
    EXPECT_TRUE(SameModes(session.ModesBefore(), session.Modes()));
}

INSTANTIATE_TEST_SUITE_P(Endings, SignalWhileBusy,
                         ::testing::Values(SignalCase{"USR1", SIGUSR1},
                                           SignalCase{"ALRM", SIGALRM}),
                         testing_support::ByName);

// The viewer started with `signals` ignored, as nohup starts it.
PtySession::Options IgnoringAtStart(const TempDir& dir, const std::string& signals) {
    PtySession::Options options = OptionsFor(dir);
    options.argv = {"/bin/sh", "-c", "trap '' " + signals + "; exec '" + kBinary + "'"};
    return options;
}

// Signals that were ignored when the program started stay ignored, as
// under nohup; the viewer goes on and ends as usual.
TEST(Endings, SignalsIgnoredAtStartStayIgnored) {
    TempDir dir;
    dir.WriteDocument(NumberedLines(50));
    PtySession session(IgnoringAtStart(dir, "HUP USR1 INT"));
    ASSERT_TRUE(ViewerWaiting(session, "[0021] oF [0050]"));
    for (int sig : {SIGHUP, SIGUSR1, SIGINT}) {
        session.Signal(sig);
    }
    session.Settle(300);
    ASSERT_FALSE(session.Exited());
    session.Send(kDown);
    EXPECT_TRUE(ViewerWaiting(session, "[0022] oF [0050]"));
    session.Send(kEscape);
    EXPECT_EQ(0, session.WaitExit());
    EXPECT_TRUE(SameModes(session.ModesBefore(), session.Modes()));
}

// Under nohup the terminal's closing sends no signal that counts; the
// read that finds it gone still ends the run.
TEST(Endings, UnderNohupTheTerminalClosingEndsTheRun) {
    TempDir dir;
    dir.WriteDocument(NumberedLines(50));
    PtySession session(IgnoringAtStart(dir, "HUP"));
    ASSERT_TRUE(ViewerWaiting(session, "[0021] oF [0050]"));
    session.Hangup();
    EXPECT_EQ(255, session.WaitExit(3000));
}

// A document of long lines, and every read of it slowed: a page load
// far into it takes seconds.
struct SlowDocument {
    TempDir dir;
    SlowDocument() {
        std::string document;
        for (int n = 1; n <= 400; ++n) {
            document += NumberedLine(n) + std::string(16 * 1024, '.') + "\r\n";
        }
        dir.WriteDocument(document);
    }
    PtySession::Options Options(const std::string& ignored = "") const {
        std::vector<std::string> slow = {kStrace,
                                         "-f",
                                         "-qq",
                                         "-o",
                                         "/dev/null",
                                         "-e",
                                         "trace=read",
                                         "-e",
                                         "inject=read:delay_exit=40000",
                                         "-P",
                                         kDocumentFileName};
        PtySession::Options options = OptionsFor(dir, slow);
        if (!ignored.empty()) {
            std::string command = "trap '' " + ignored + "; exec";
            for (const std::string& word : options.argv) {
                command += " '" + word + "'";
            }
            options.argv = {"/bin/sh", "-c", command};
        }
        return options;
    }
};

// Starts a page load that takes seconds: End, far into the slow document.
void StartSlowPageLoad(PtySession& session) {
    ASSERT_TRUE(session.WaitFor(
        [&] { return RowBytes(session, 25).find("[0021] oF [0400]") != std::string::npos; },
        20000));
    session.Settle(50);
    session.Send(kEnd);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    session.Settle(20);
    ASSERT_FALSE(session.Exited());
    ASSERT_NE(std::string::npos, RowBytes(session, 25).find("[0021] oF [0400]")) << "loaded";
}

// During a slow page load the interrupt key, or SIGINT from outside, ends
// the run within 100 ms, with "^C" after the last picture and 255.
TEST(Endings, InterruptEndsASlowPageLoadAtOnce) {
    for (bool typed : {true, false}) {
        SlowDocument slow;
        PtySession session(slow.Options());
        StartSlowPageLoad(session);
        auto start = Clock::now();
        if (typed) {
            session.Send(kInterrupt);
        } else {
            kill(ChildOf(session.Pid()), SIGINT);
        }
        EXPECT_LT(MsUntilExit(session, start), 100) << typed;
        EXPECT_EQ(255, session.WaitExit()) << typed;
        EXPECT_FALSE(session.Terminal().OnAlternateScreen()) << typed;
        EXPECT_EQ("^C", RowBytes(session, 24).substr(0, 2)) << typed;
        EXPECT_NE(std::string::npos, RowBytes(session, 25).find("[0021] oF [0400]")) << typed;
        EXPECT_TRUE(SameModes(session.ModesBefore(), session.Modes())) << typed;
    }
}

// Started with SIGINT ignored (a script's `cmd &`, some launchers), the
// interrupt key still ends the run with "^C" and 255: it is the user's own
// request. SIGINT sent from outside stays ignored (above).
TEST(Endings, InterruptKeyEndsTheRunThoughSigintWasIgnoredAtStart) {
    TempDir dir;
    dir.WriteDocument(NumberedLines(50));
    PtySession session(IgnoringAtStart(dir, "INT"));
    ASSERT_TRUE(ViewerWaiting(session, "[0021] oF [0050]"));
    session.Signal(SIGINT);
    session.Settle(200);
    ASSERT_FALSE(session.Exited()) << "SIGINT from outside stays ignored";
    session.Send(kInterrupt);
    EXPECT_EQ(255, session.WaitExit(2000));
    EXPECT_EQ("^C", RowBytes(session, 24).substr(0, 2));
    EXPECT_TRUE(SameModes(session.ModesBefore(), session.Modes()));
}

// Under nohup (SIGHUP ignored at start), the terminal's hang-up still ends
// the run at once with 255, during the closing banner (its next write
// finds the terminal gone) and during a slow page load (the shell's
// SIGHUP, which counts once the terminal is gone) alike: there is no
// terminal left to view on.
TEST(Endings, UnderNohupAHangUpEndsTheBannerAndAPageLoadAtOnce) {
    {
        TempDir dir;
        dir.WriteDocument(NumberedLines(50));
        PtySession session(IgnoringAtStart(dir, "HUP"));
        ASSERT_TRUE(ViewerWaiting(session, "[0021] oF [0050]"));
        session.Send(kEscape);
        std::this_thread::sleep_for(std::chrono::milliseconds(400));  // into the sweep
        ASSERT_FALSE(session.Exited());
        auto start = Clock::now();
        session.Hangup();
        EXPECT_LT(MsUntilExit(session, start), 100) << "banner";
        EXPECT_EQ(255, session.WaitExit()) << "banner";
    }
    {
        SlowDocument slow;
        PtySession session(slow.Options("HUP"));
        StartSlowPageLoad(session);
        auto start = Clock::now();
        session.Hangup();
        kill(ChildOf(session.Pid()), SIGHUP);  // as a shell passes its hang-up on
        EXPECT_LT(MsUntilExit(session, start), 100) << "page load";
        EXPECT_EQ(255, session.WaitExit()) << "page load";
    }
}

// The modes a shell at its prompt may have set meanwhile: its own line
// editing, no echo, no canonical input. A background job's end must leave
// them as they are.
termios ShellPromptModes(termios modes) {
    modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    modes.c_cc[VMIN] = 1;
    return modes;
}

// The signals from 1 to 31 that end a run.
std::vector<SignalCase> SignalsThatEndARun() {
    std::vector<SignalCase> cases = EndingSignalsOneToThirtyOne();
    std::erase_if(cases, [](const SignalCase& c) { return OutcomeOf(c.sig) == Outcome::kIgnored; });
    return cases;
}

class BackgroundJob : public ::testing::TestWithParam<SignalCase> {};

// Started as `docview &`, it stops when it would take the terminal over
// (SIGTTOU). `kill %1` (the signal, then SIGCONT, as a shell sends it to a
// stopped job) ends it at once, leaving the foreground job's modes alone.
TEST_P(BackgroundJob, StartedInTheBackgroundEndsOnTheSignal) {
    TempDir dir;
    dir.WriteDocument(NumberedLines(50));
    PtySession::Options options = OptionsFor(dir);
    options.background = true;
    PtySession session(options);
    ASSERT_TRUE(session.WaitStopped());
    termios shell = ShellPromptModes(session.ModesBefore());
    session.SetModes(shell);
    auto start = Clock::now();
    session.Signal(GetParam().sig);
    session.ContinueInBackground();
    EXPECT_LT(MsUntilExit(session, start), 100);
    EXPECT_EQ(StatusOn(GetParam().sig), session.WaitExit());
    EXPECT_TRUE(SameModes(shell, session.Modes()));
    EXPECT_EQ("", session.Output());
}

// Ctrl-Z, then `bg`: it runs on in the background without stopping again,
// and the signal ends it at once, leaving the foreground job's modes alone.
TEST_P(BackgroundJob, SuspendedThenContinuedInTheBackgroundEndsOnTheSignal) {
    ViewerSession session(50);
    ASSERT_TRUE(ViewerWaiting(session, "[0021] oF [0050]"));
    session.Send(kSuspend);
    ASSERT_TRUE(session.WaitStopped());
    ASSERT_TRUE(SameModes(session.ModesBefore(), session.Modes()));
    session.ContinueInBackground();
    EXPECT_FALSE(session.WaitStopped(300)) << "stopped again in the background";
    termios shell = ShellPromptModes(session.ModesBefore());
    session.SetModes(shell);
    std::size_t shown = session.Output().size();
    auto start = Clock::now();
    session.Signal(GetParam().sig);
    EXPECT_LT(MsUntilExit(session, start), 100);
    EXPECT_EQ(StatusOn(GetParam().sig), session.WaitExit());
    EXPECT_TRUE(SameModes(shell, session.Modes()));
    EXPECT_EQ("", session.Output().substr(shown)) << "wrote from the background";
}

INSTANTIATE_TEST_SUITE_P(Endings, BackgroundJob, ::testing::ValuesIn(SignalsThatEndARun()),
                         testing_support::ByName);

// Brought to the foreground (`fg`) after starting in the background, or
// after Ctrl-Z and `bg`, it takes the terminal over, shows the screen and
// ends as usual.
TEST(Endings, BackgroundJobBroughtToTheForegroundRunsAsUsual) {
    for (bool started_in_background : {true, false}) {
        TempDir dir;
        dir.WriteDocument(NumberedLines(50));
        PtySession::Options options = OptionsFor(dir);
        options.background = started_in_background;
        PtySession session(options);
        if (!started_in_background) {
            ASSERT_TRUE(ViewerWaiting(session, "[0021] oF [0050]"));
            session.Send(kSuspend);
            ASSERT_TRUE(session.WaitStopped());
            session.ContinueInBackground();
            // Running again in the background, then stopped: the harness's
            // shell brings only a stopped job back. A stop sent before the
            // shell's continue would be undone by it.
            ASSERT_TRUE(session.WaitFor([&] { return ProcessState(session.Pid()) != 'T'; }));
            session.Signal(SIGSTOP);
        }
        ASSERT_TRUE(session.WaitStopped()) << started_in_background;
        session.Terminal().Feed("\x1b[H\x1b[2Jshell output");  // the screen must be drawn again
        session.Resume();
        ASSERT_TRUE(ViewerWaiting(session, "[0021] oF [0050]")) << started_in_background;
        EXPECT_FALSE(SameModes(session.ModesBefore(), session.Modes()))
            << "raw " << started_in_background;
        session.Send(kDown);
        EXPECT_TRUE(ViewerWaiting(session, "[0022] oF [0050]")) << started_in_background;
        session.Send(kEscape);
        EXPECT_EQ(0, session.WaitExit()) << started_in_background;
        EXPECT_TRUE(SameModes(session.ModesBefore(), session.Modes())) << started_in_background;
    }
}

}  // namespace
