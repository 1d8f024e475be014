// The real viewer under a real interactive bash and its job control, in a
// pseudo-terminal: run directly, under `sh -c` and under make (parents
// that stop at once on Ctrl-Z, so that the shell takes the terminal back
// while the viewer is still handing it back), suspended and brought back
// again and again, continued in the background, started in the background.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "e2e_support.hpp"
#include "named_cases.hpp"

namespace {

using namespace testing_support;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kPrompt = "jc> ";

// bash -i on a pseudo-terminal of its own, as a terminal window runs it;
// what it and its jobs write is read through libvterm.
class InteractiveBash {
  public:
    explicit InteractiveBash(const std::string& directory) {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
            throw std::runtime_error("no pseudo-terminal");
        }
        winsize size{};
        size.ws_row = console::kRows;
        size.ws_col = console::kColumns;
        ioctl(master_, TIOCSWINSZ, &size);
        std::string slave = ptsname(master_);
        shell_ = fork();
        if (shell_ == 0) {
            setsid();
            int tty = open(slave.c_str(), O_RDWR);  // the controlling terminal
            dup2(tty, 0);
            dup2(tty, 1);
            dup2(tty, 2);
            if (chdir(directory.c_str()) != 0) {
                _exit(126);
            }
            for (int sig = 1; sig < NSIG; ++sig) {
                signal(sig, SIG_DFL);
            }
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            const char* argv[] = {BASH_BINARY, "--norc", "--noprofile", "-i", nullptr};
            const char* env[] = {"TERM=xterm-256color",
                                 "LC_ALL=C.UTF-8",
                                 "PATH=/usr/bin:/bin",
                                 "INPUTRC=/dev/null",
                                 "PS1=jc> ",
                                 "HISTFILE=/dev/null",
                                 nullptr};
            execve(argv[0], const_cast<char* const*>(argv), const_cast<char* const*>(env));
            _exit(127);
        }
        // Job changes are told at once, not only before the next prompt.
        Command("set -b");
    }
    ~InteractiveBash() {
        kill(shell_, SIGKILL);
        waitpid(shell_, nullptr, 0);
        close(master_);
    }
    InteractiveBash(const InteractiveBash&) = delete;
    InteractiveBash& operator=(const InteractiveBash&) = delete;

    void Send(std::string_view bytes) {
        [[maybe_unused]] ssize_t n = write(master_, bytes.data(), bytes.size());
    }
    // Types a command line and waits for the prompt that follows it.
    bool Command(const std::string& line) {
        std::size_t from = output_.size();
        Send(line + "\r");
        return WaitForAfter(from, std::string(kPrompt));
    }
    bool WaitFor(const std::function<bool()>& done, int timeout_ms = 5000) {
        auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
        while (!done()) {
            if (Clock::now() > end) {
                return false;
            }
            Pump(10);
        }
        return true;
    }
    // Waits until `text` appears in what came after `from`.
    bool WaitForAfter(std::size_t from, const std::string& text, int timeout_ms = 5000) {
        return WaitFor([&] { return output_.find(text, from) != std::string::npos; }, timeout_ms);
    }
    void Settle(int quiet_ms) {
        while (Pump(quiet_ms)) {
        }
    }
    // Reads for that long, however much comes.
    void Watch(int ms) {
        auto end = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < end) {
            Pump(10);
        }
    }
    // The exit status of the last foreground job, as bash says it.
    std::string LastStatus() {
        std::size_t from = output_.size();
        Command("echo status=$?");
        std::size_t at = output_.find("status=", output_.find("status=", from) + 1);
        return at == std::string::npos ? ""
                                       : output_.substr(at + 7, output_.find('\r', at) - at - 7);
    }
    VtermScreen& Terminal() { return terminal_; }
    const std::string& Output() const { return output_; }
    // The viewer running in this shell's session, found in /proc by its
    // name; -1 when there is none.
    pid_t Viewer() const {
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            std::ifstream stat(entry.path() / "stat");
            std::string line;
            std::getline(stat, line);
            std::size_t open = line.find(" (");
            std::size_t close = line.rfind(')');
            if (open == std::string::npos || close == std::string::npos ||
                line.substr(open + 2, close - open - 2) != "docview") {
                continue;
            }
            std::istringstream fields(line.substr(close + 2));
            char state = 0;
            pid_t parent = 0, group = 0, session = 0;
            fields >> state >> parent >> group >> session;
            if (session == shell_) {
                return static_cast<pid_t>(std::stol(line.substr(0, open)));
            }
        }
        return -1;
    }

  private:
    bool Pump(int timeout_ms) {
        pollfd ready{master_, POLLIN, 0};
        if (poll(&ready, 1, timeout_ms) <= 0) {
            return false;
        }
        std::array<char, 4096> buffer;
        ssize_t n = read(master_, buffer.data(), buffer.size());
        if (n <= 0) {
            return false;
        }
        std::string_view bytes(buffer.data(), static_cast<std::size_t>(n));
        output_.append(bytes);
        terminal_.Feed(bytes);
        return true;
    }

    int master_ = -1;
    pid_t shell_ = -1;
    std::string output_;
    VtermScreen terminal_;
};

// The viewer's own bytes, which a background job must never write: its
// alternate screen, its colours, its status bar.
bool ViewerWrote(const std::string& bytes) {
    return bytes.find("\x1b[?1049h") != std::string::npos ||
           bytes.find("38;5;") != std::string::npos || bytes.find("oF [") != std::string::npos;
}

bool ViewerShows(InteractiveBash& bash, const std::string& status) {
    return bash.WaitFor([&] {
        return bash.Terminal().OnAlternateScreen() &&
               RowBytes(bash.Terminal().Read(), 25).find(status) != std::string::npos &&
               bash.Terminal().Cursor().row == 24;
    });
}

// Ctrl-Z: the job is reported stopped, the prompt is back, and the viewer
// itself has stopped, its hand-back read. Under a parent that stops at
// once the shell reports the job stopped while the viewer may still be
// handing the terminal back.
bool Suspend(InteractiveBash& bash) {
    std::size_t from = bash.Output().size();
    pid_t viewer = bash.Viewer();
    bash.Send(kSuspend);
    bool reported = bash.WaitForAfter(from, "Stopped") && bash.WaitFor([&] {
        std::size_t stopped = bash.Output().find("Stopped", from);
        return bash.Output().find(kPrompt, stopped) != std::string::npos;
    });
    bool stopped = bash.WaitFor([&] { return ProcessState(viewer) == 'T'; });
    bash.Settle(50);
    return reported && stopped;
}

struct Parent {
    const char* name;
    // The command line that runs the viewer, from the viewer's path.
    std::string (*command)(const std::string& viewer);
};

PRINT_CASES_BY_NAME(Parent)

const Parent kParents[] = {
    {"Direct", [](const std::string& viewer) { return "'" + viewer + "'"; }},
    // A shell that waits for the viewer (`; :` keeps it from exec'ing).
    {"ShC", [](const std::string& viewer) { return "sh -c \"'" + viewer + "'; :\""; }},
    // make, as the README's `make demo` runs it.
    {"Make", [](const std::string&) { return std::string(MAKE_BINARY) + " -s -f view.mk"; }},
};

class JobControl : public ::testing::TestWithParam<Parent> {
  protected:
    JobControl() : dir_(NumberedLines(1000)), bash_(dir_.Path()) {
        dir_.WriteDocument("view:\n\t'" + kBinary + "'\n", "view.mk");
    }
    // Starts the viewer and pages down once.
    void Start() {
        bash_.Send(GetParam().command(kBinary) + "\r");
        ASSERT_TRUE(ViewerShows(bash_, "[0021] oF [1000]"));
        bash_.Send(kPageDown);
        ASSERT_TRUE(ViewerShows(bash_, "[0041] oF [1000]"));
        bash_.Settle(50);
        picture_ = ScreenText(bash_.Terminal().Read());
    }
    // `fg`: the whole screen is drawn again, exactly as it was.
    void BringBack(int time) {
        bash_.Send("fg\r");
        EXPECT_TRUE(bash_.WaitFor([&] {
            return bash_.Terminal().OnAlternateScreen() &&
                   ScreenText(bash_.Terminal().Read()) == picture_;
        })) << "not drawn again, time "
            << time << ":\n"
            << ScreenText(bash_.Terminal().Read());
    }
    void EndWithEscape() {
        std::size_t from = bash_.Output().size();
        bash_.Send(kEscape);
        ASSERT_TRUE(bash_.WaitForAfter(from, std::string(kPrompt), 10000));
        EXPECT_EQ("0", bash_.LastStatus());
    }

    DocumentDir dir_;
    InteractiveBash bash_;
    std::string picture_;
};

// Ctrl-Z then `fg`, twenty times: the viewer stops once each time, and
// every `fg` draws the screen again and finds it answering keys.
TEST_P(JobControl, SuspendAndBringBackTwentyTimes) {
    Start();
    for (int time = 1; time <= 20; ++time) {
        ASSERT_TRUE(Suspend(bash_)) << "time " << time;
        // Run directly, it has handed the terminal back. Under a parent
        // that stopped at once the shell may have taken the terminal first:
        // then the viewer, in the background, writes nothing and only stops.
        if (std::string(GetParam().name) == "Direct") {
            EXPECT_FALSE(bash_.Terminal().OnAlternateScreen()) << time;
        }
        BringBack(time);
    }
    bash_.Send(kDown);
    EXPECT_TRUE(ViewerShows(bash_, "[0042] oF [1000]"));
    EndWithEscape();
}

// Ctrl-Z, `bg`: in the background the viewer writes nothing, and a resize
// makes it stop for the terminal (SIGTTOU) instead of drawing; `fg` draws
// the whole screen again.
TEST_P(JobControl, SuspendThenBackgroundThenForeground) {
    Start();
    ASSERT_TRUE(Suspend(bash_));
    ASSERT_TRUE(bash_.Command("bg"));
    std::size_t from = bash_.Output().size();
    ASSERT_TRUE(bash_.Command("kill -WINCH %1"));
    EXPECT_TRUE(bash_.WaitForAfter(from, "Stopped")) << bash_.Output().substr(from);
    bash_.Settle(300);
    EXPECT_FALSE(ViewerWrote(bash_.Output().substr(from))) << bash_.Output().substr(from);
    BringBack(1);
    EndWithEscape();
}

// Ctrl-Z, `bg`, `fg` with nothing in between: bash sends no SIGCONT to a
// job that is running, it only gives it the terminal, and the viewer, idle
// in the background, still takes its modes again, draws the whole screen
// and answers keys.
TEST_P(JobControl, BackgroundThenForegroundWithoutAStop) {
    Start();
    ASSERT_TRUE(Suspend(bash_));
    ASSERT_TRUE(bash_.Command("bg"));
    bash_.Settle(300);
    BringBack(1);
    bash_.Send(kDown);
    EXPECT_TRUE(ViewerShows(bash_, "[0042] oF [1000]"));
    EndWithEscape();
}

// Ctrl-Z during the closing banner, then `bg`: the banner does not play on
// over the shell; after `fg` its frames go on and the run ends with 0.
TEST_P(JobControl, BannerWaitsInTheBackground) {
    Start();
    bash_.Send(kEscape);
    bash_.Watch(500);  // well into the sweep, which takes seconds
    ASSERT_TRUE(Suspend(bash_));
    std::size_t from = bash_.Output().size();
    ASSERT_TRUE(bash_.Command("bg"));
    EXPECT_TRUE(bash_.WaitForAfter(from, "Stopped")) << bash_.Output().substr(from);
    bash_.Settle(500);
    EXPECT_FALSE(ViewerWrote(bash_.Output().substr(from))) << bash_.Output().substr(from);
    from = bash_.Output().size();
    bash_.Send("fg\r");
    ASSERT_TRUE(bash_.WaitForAfter(from, "kElpS TeXT VieWeR", 10000));
    ASSERT_TRUE(bash_.WaitForAfter(from, std::string(kPrompt), 10000));
    EXPECT_EQ("0", bash_.LastStatus());
}

INSTANTIATE_TEST_SUITE_P(JobControl, JobControl, ::testing::ValuesIn(kParents),
                         testing_support::ByName);

// `docview &`: it stops before it takes the terminal over, having written
// nothing; `fg` shows the screen.
TEST(JobControlStart, StartedInTheBackgroundThenForeground) {
    DocumentDir dir(NumberedLines(1000));
    InteractiveBash bash(dir.Path());
    std::size_t from = bash.Output().size();
    bash.Send("'" + kBinary + "' &\r");
    ASSERT_TRUE(bash.WaitForAfter(from, "Stopped"));
    bash.Settle(200);
    EXPECT_FALSE(ViewerWrote(bash.Output().substr(from))) << bash.Output().substr(from);
    bash.Send("fg\r");
    ASSERT_TRUE(ViewerShows(bash, "[0021] oF [1000]"));
    bash.Settle(50);
    EXPECT_TERMINAL_SCREEN(bash.Terminal(), "viewer_top");
    std::size_t end = bash.Output().size();
    bash.Send(kEscape);
    ASSERT_TRUE(bash.WaitForAfter(end, std::string(kPrompt), 10000));
    EXPECT_EQ("0", bash.LastStatus());
}

}  // namespace
