// The real program's endings under attack from outside: a terminal that
// stops reading, signals timed against the exit path, odd standard output,
// two viewers on one terminal, a second suspend, no memory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "console/signals.hpp"
#include "e2e_support.hpp"
#include "named_cases.hpp"
#include "portable_output.hpp"
#include "screen_text.hpp"

namespace {

using namespace testing_support;
using Clock = std::chrono::steady_clock;

// The output without a last glyph or sequence that the terminal's buffer
// took only in part when it stopped reading: nothing can complete it then.
std::string WithoutCutTail(const std::string& output) {
    std::size_t at = 0;
    while (at < output.size()) {
        std::size_t length = console::UnitLength(output, at);
        if (at + length > output.size()) {
            return output.substr(0, at);
        }
        at += length;
    }
    return output;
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
    session.StopReading();
    for (int key = 0; key < 160; ++key) {
        session.Send(key % 2 == 0 ? kPageDown : "\x1b[5~");
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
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
    TempDir dir;
    dir.WriteDocument(NumberedLines(1000));
    PtySession session(OptionsFor(dir));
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
    EXPECT_EQ("", NonPortable(WithoutCutTail(session.Output())));
}

INSTANTIATE_TEST_SUITE_P(Endings, StalledTerminal,
                         ::testing::Values(StallCase{"Term", SIGTERM, false},
                                           StallCase{"TermWithRegion", SIGTERM, true},
                                           StallCase{"Hangup", SIGHUP, false},
                                           StallCase{"HangupWithRegion", SIGHUP, true},
                                           StallCase{"Quit", SIGQUIT, false},
                                           StallCase{"QuitWithRegion", SIGQUIT, true}),
                         testing_support::ByName);

// Ctrl-Z while the terminal is stalled still stops the program with the
// modes handed back; resumed, it draws the screen again.
TEST(Endings, SuspendWhileStalledStopsWithTheModesHandedBack) {
    TempDir dir;
    dir.WriteDocument(NumberedLines(1000));
    PtySession session(OptionsFor(dir));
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
    TempDir dir;
    dir.WriteDocument(NumberedLines(1000));
    PtySession session(OptionsFor(dir));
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

// The first child of a process.
pid_t ChildOf(pid_t parent) {
    std::ifstream children("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) +
                           "/children");
    pid_t child = -1;
    children >> child;
    return child;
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
    options.rows = 24;
    PtySession session(options);
    ASSERT_TRUE(session.WaitForText("docview needs 80x25"));
    session.Send(kEscape);
    EXPECT_EQ(0, session.WaitExit());
    const std::string& output = session.Output();
    std::size_t grow = output.find("\x1b[8;25;80t");
    std::size_t back = output.rfind("\x1b[8;24;80t");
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

}  // namespace
