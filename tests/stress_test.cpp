// Stress, end to end: floods of keys and signals, interrupts at any moment,
// and runs under valgrind's memcheck.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <random>
#include <thread>

#include "e2e_support.hpp"
#include "screen_text.hpp"

namespace {

using namespace testing_support;

// Gives the peak resident memory of a process in kB, from the VmHWM line that Linux keeps in its
// status file. The peak does not fall when memory is freed, so it also shows a passing rise. The
// result is -1 when the file can't be read or has no such line, as after the process has gone.
long PeakKilobytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

TEST(Stress, TenThousandKeysAtOnceAreDrainedAndMemoryStaysFlat) {
    ViewerSession session(1000);
    ASSERT_TRUE(ViewerWaiting(session, "[0021] oF [1000]"));
    session.Settle(50);
    // Taken once the first page is up and settled, so start-up memory is not counted as growth.
    long before = PeakKilobytes(session.Pid());
    std::string flood;
    for (int i = 0; i < 10000; ++i) {
        flood += i % 2 ? kUp : kDown;
    }
    // The flood is about 30,000 bytes and sending it may block until the viewer reads, so a second
    // thread sends while this one watches the screen.
    std::thread typist([&] { session.Send(flood + kEnd); });
    ASSERT_TRUE(ViewerWaiting(session, "[1000] oF [1000]"));
    // Joined before Home is sent, so that key can't land in the middle of the flood.
    typist.join();
    session.Settle(100);
    session.Send(kHome);
    ASSERT_TRUE(ViewerWaiting(session, "[0021] oF [1000]"));
    session.Settle(50);
    EXPECT_TERMINAL_SCREEN(session.Terminal(), "viewer_top");
    long after = PeakKilobytes(session.Pid());
    EXPECT_LT(after - before, 256) << before << " kB before, " << after << " kB after";
}

// The viewer's peak memory once it has drawn its first screen at a size
// the terminal reports, under GNU screen, where the cells beyond the
// 80 x 25 are written as blanks, and Ctrl-L has cleared them again; the
// bytes it wrote. -1 when it did not get there within `most_kilobytes`.
std::pair<long, std::size_t> PeakAtSize(int rows, int columns, long most_kilobytes) {
    TempDir dir;
    dir.WriteDocument(NumberedLines(1000));
    PtySession::Options options = OptionsFor(dir);
    options.env = {"TERM=screen", "LC_ALL=C.UTF-8", "PATH=/usr/bin:/bin"};
    options.reported_rows = rows;
    options.reported_columns = columns;
    PtySession session(options);
    bool drawn = session.WaitFor([&] {
        return (!session.Output().empty() && ProcessState(session.Pid()) == 'S') ||
               PeakKilobytes(session.Pid()) > most_kilobytes;
    });
    session.Settle(100);
    // Ctrl-L clears what lies beyond the 80 x 25 again.
    if (!drawn || PeakKilobytes(session.Pid()) > most_kilobytes ||
        !SendAndAwaitTaken(session, "\x0c")) {
        return {-1, 0};
    }
    session.Settle(50);
    long peak = PeakKilobytes(session.Pid());
    return {peak > most_kilobytes ? -1 : peak, session.Output().size()};
}

// A terminal may report any size up to 65535 x 65535; one larger than any
// screen shows is taken as a large one, so that the memory and the output
// do not grow with it.
TEST(Stress, AnyReportedSizeKeepsMemoryAndOutputBounded) {
    constexpr long kMostKilobytes = 64 * 1024;
    auto [usual, usual_bytes] = PeakAtSize(50, 200, kMostKilobytes);
    auto [huge, huge_bytes] = PeakAtSize(65535, 65535, kMostKilobytes);
    ASSERT_GT(usual, 0);
    ASSERT_GT(huge, 0) << "over " << kMostKilobytes << " kB";
    EXPECT_LT(huge - usual, 4096) << usual << " kB at 200x50, " << huge << " kB at 65535x65535";
    EXPECT_LT(huge_bytes, std::size_t{4} << 20) << usual_bytes << " bytes written at 200x50";
}

TEST(Stress, StormOfResizeSignalsWhilePaging) {
    ViewerSession session(1000);
    ASSERT_TRUE(ViewerWaiting(session, "[0021] oF [1000]"));
    for (int i = 0; i < 1000; ++i) {
        session.Signal(SIGWINCH);
        // Twenty page downs are spread among the signals. Pending signals of one kind merge, so
        // the viewer may see fewer than 1000.
        if (i % 50 == 0) {
            session.Send(kPageDown);
        }
    }
    session.Send(kHome);
    ASSERT_TRUE(ViewerWaiting(session, "[0021] oF [1000]"));
    session.Settle(200);
    EXPECT_TERMINAL_SCREEN(session.Terminal(), "viewer_top");
}

TEST(Stress, InterruptsAtRandomMomentsAlwaysEndWith255AndHandBack) {
    std::mt19937 random(11);
    for (int round = 0; round < 12; ++round) {
        ViewerSession session(1000);
        ASSERT_TRUE(ViewerWaiting(session, "[0021] oF [1000]"));
        // Even rounds interrupt the closing banner, odd ones the drawing of pages.
        bool in_banner = round % 2 == 0;
        // Either during the closing banner, or while pages are being drawn.
        session.Send(in_banner ? kEscape : kDown + kPageDown + kDown + kEnd + kUp);
        // Up to three seconds within the banner, but only up to three milliseconds while drawing.
        auto delay = std::chrono::microseconds(random() % (in_banner ? 3000000 : 3000));
        std::this_thread::sleep_for(delay);
        bool terminate = random() % 2 == 0;
        if (terminate) {
            session.Signal(SIGTERM);
        } else {
            session.Send(kInterrupt);
        }
        int status = session.WaitExit();
        // An interrupt that comes after the banner's last pause is too late.
        if (!(in_banner && status == 0)) {
            EXPECT_EQ(255, status) << round;
        }
        // Checked whatever the exit status: the terminal must come back clean even when the
        // program ended by itself.
        EXPECT_TRUE(SameModes(session.ModesBefore(), session.Modes())) << round;
        EXPECT_FALSE(ScrollRegionLeft(session)) << round;
        EXPECT_TRUE(ModesLeftOn(session.Output()).empty()) << round;
    }
}

TEST(Stress, TerminalClosingUnderTheProgramEndsIt) {
    ViewerSession session(50);
    ASSERT_TRUE(ViewerWaiting(session, "oF [0050]"));
    session.Hangup();
    EXPECT_EQ(255, session.WaitExit());
}

// The program under valgrind's memcheck: every way through it ends without
// a memory error (valgrind's own exit status 99 says there was one).
TEST(Stress, MemcheckFindsNoError) {
    std::vector<std::string> valgrind = {VALGRIND_BINARY, "--quiet", "--error-exitcode=99",
                                         "--leak-check=full", "--errors-for-leak-kinds=definite"};
    if (const std::string suppressions = MEMCHECK_SUPPRESSIONS; !suppressions.empty()) {
        valgrind.push_back("--suppressions=" + suppressions);
    }
    struct Road {
        const char* name;
        int lines;
        std::vector<std::string> keys;
        int status;
    };
    for (const Road& road :
         {Road{"view and close", 1000, {kDown, kPageDown, kEnd, kUp, kEscape}, 0},
          Road{"refusal", 1001, {}, 2}, Road{"missing", 0, {}, 2},
          Road{"interrupt", 30, {kDown, kInterrupt}, 255}}) {
        TempDir dir;
        if (road.lines > 0) {
            dir.WriteDocument(NumberedLines(road.lines));
        }
        PtySession session(OptionsFor(dir, valgrind));
        for (const std::string& key : road.keys) {
            session.WaitFor([&] { return RowBytes(session, 25).find("oF [") != std::string::npos; },
                            20000);
            session.Settle(300);
            session.Send(key);
        }
        EXPECT_EQ(road.status, session.WaitExit(60000)) << road.name;
    }
}

}  // namespace
