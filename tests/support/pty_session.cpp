/*
 * Runs a program in a pseudo-terminal for a test, which types to it, follows its screen and waits
 * for its stops and its end. Three processes take part: the test forks a small shell that leads
 * the terminal's session, and the shell forks the program into a process group of its own. The
 * shell reports start, stop and end over one pipe and, after a stop, waits for a command byte on
 * another. Once the constructor is done, output and reports are taken in by Pump alone, so what a
 * session knows moves on while WaitFor or Settle runs it.
 */
#include "pty_session.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace testing_support {
namespace {

using Clock = std::chrono::steady_clock;

// Messages from the shell process to the test.
constexpr char kStarted = 'P', kStopped = 'S', kEnded = 'E';
// Commands from the test to the shell process.
constexpr char kForeground = 'F', kBackground = 'B';

void WriteAll(int fd, const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = write(fd, bytes, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
}

// False when the other end closed before all of it came.
bool ReadAll(int fd, void* data, std::size_t size) {
    char* bytes = static_cast<char*>(data);
    while (size > 0) {
        ssize_t n = read(fd, bytes, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// The message is the kind byte and then the int as it lies in memory, which both ends read alike
// because one is a fork of the other. ReadReports must read exactly this size.
void Report(int fd, char kind, int value) {
    char message[1 + sizeof(int)];
    message[0] = kind;
    std::memcpy(message + 1, &value, sizeof value);
    WriteAll(fd, message, sizeof message);
}

// The program's process: its own group, in the foreground once the shell
// has put it there, then exec.
[[noreturn]] void RunProgram(const PtySession::Options& options, int ready) {
    // Blocks until the shell has settled who holds the foreground; a program that ran earlier
    // could touch the terminal from the background and be stopped for it.
    char go = 0;
    ReadAll(ready, &go, 1);
    close(ready);
    // Done before the chdir, so relative file names are taken from the test's directory and not
    // from the program's.
    for (auto [file, fd] : {std::pair{&options.stdout_file, 1}, {&options.stderr_file, 2}}) {
        if (!file->empty()) {
            int out = open(file->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(out, fd);
            close(out);
        }
    }
    if (chdir(options.directory.c_str()) != 0) {
        _exit(126);
    }
    std::vector<char*> argv;
    for (const std::string& a : options.argv) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    std::vector<char*> env;
    for (const std::string& e : options.env) {
        env.push_back(const_cast<char*>(e.c_str()));
    }
    env.push_back(nullptr);
    // Ignored signals stay ignored across execve, and the shell ignores five of them, SIGINT and
    // SIGTSTP among them. Without this the program would inherit that.
    for (int sig = 1; sig < NSIG; ++sig) {
        signal(sig, SIG_DFL);
    }
    closefrom(3);  // as a shell starts it: nothing of the test runner's
    execve(argv[0], argv.data(), env.data());
    // Reached when execve fails. _exit skips the exit handlers and stdio buffers copied from the
    // test runner, which would otherwise run or be written a second time.
    _exit(127);
}

// The shell: leads the session, starts the program in the foreground (or
// the background), says when it stops or ends, and continues it in the
// foreground or the background when told.
[[noreturn]] void RunShell(const PtySession::Options& options, const char* slave_name, int report,
                           int command) {
    // Must precede the open: a session leader without a terminal gets the first one it opens as
    // its controlling terminal, and tcsetpgrp needs that.
    setsid();
    int tty = open(slave_name, O_RDWR);
    dup2(tty, 0);
    dup2(tty, 1);
    dup2(tty, 2);
    // After a stop the shell calls tcsetpgrp from the background, which would stop the shell
    // itself if SIGTTOU were not ignored.
    signal(SIGTTOU, SIG_IGN);
    signal(SIGTSTP, SIG_IGN);
    signal(SIGINT, SIG_IGN);
    signal(SIGQUIT, SIG_IGN);
    signal(SIGHUP, SIG_IGN);  // outlive a closed terminal, to report the program's end
    int ready[2];
    if (pipe(ready) != 0) {
        _exit(125);
    }
    pid_t program = fork();
    if (program == 0) {
        close(ready[1]);
        close(report);
        close(command);
        setpgid(0, 0);
        RunProgram(options, ready[0]);
    }
    close(ready[0]);
    // Both sides set the group, so it exists before tcsetpgrp whichever process runs first.
    setpgid(program, program);
    if (!options.background) {
        tcsetpgrp(tty, program);
    }
    WriteAll(ready[1], "g", 1);
    close(ready[1]);
    Report(report, kStarted, program);
    for (;;) {
        int status = 0;
        // WUNTRACED makes waitpid return for a stop as well as for an end.
        if (waitpid(program, &status, WUNTRACED) < 0) {
            if (errno == EINTR) {
                continue;
            }
            _exit(0);
        }
        if (WIFSTOPPED(status)) {
            // Takes the terminal back, as a job-control shell does, then sleeps until the test
            // sends its command. If the pipe closes instead, c stays 0 and the program continues
            // in the background.
            tcsetpgrp(tty, getpgrp());
            Report(report, kStopped, WSTOPSIG(status));
            char c = 0;
            ReadAll(command, &c, 1);
            if (c == kForeground) {
                tcsetpgrp(tty, program);
            }
            kill(-program, SIGCONT);
            continue;
        }
        Report(report, kEnded, status);
        _exit(0);
    }
}

}  // namespace

PtySession::PtySession(const Options& options)
    : terminal_(std::make_unique<VtermScreen>(options.rows, options.columns)) {
    terminal_->cancel_draws_glyph = options.cancel_draws_glyph;
    if (options.linux_console) {
        linux_terminal_ = std::make_unique<VtermScreen>(options.rows, options.columns);
    }
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
        throw std::runtime_error("no pseudo-terminal");
    }
    const char* slave_name = ptsname(master_);
    // The size told to the program may differ from the emulator's: PeakAtSize reports 65535 x
    // 65535, the most these fields hold, while the emulator keeps options.rows and
    // options.columns. It is set before the fork, so the program finds it from the start.
    winsize size{};
    size.ws_row = static_cast<unsigned short>(options.reported_rows > 0 ? options.reported_rows
                                                                        : options.rows);
    size.ws_col = static_cast<unsigned short>(
        options.reported_columns > 0 ? options.reported_columns : options.columns);
    ioctl(master_, TIOCSWINSZ, &size);
    // The test keeps this end open too: the modes and the unread input can then still be asked for
    // after the program has ended. before_ is taken while nothing has changed the modes yet.
    slave_ = open(slave_name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    tcgetattr(slave_, &before_);
    int report[2], command[2];
    if (pipe2(report, O_CLOEXEC) != 0 || pipe2(command, O_CLOEXEC) != 0) {
        throw std::runtime_error("no pipe");
    }
    std::string name = slave_name;
    shell_ = fork();
    if (shell_ == 0) {
        // The terminal's own end is the test's alone: closing it must hang
        // the terminal up.
        close(master_);
        close(slave_);
        RunShell(options, name.c_str(), report[1], command[0]);
    }
    // With the test's copies closed, the shell alone holds the writing end of the reports, so its
    // exit shows as end of file in ReadReports.
    close(report[1]);
    close(command[0]);
    reports_ = report[0];
    commands_ = command[1];
    // Only the report is waited for: the program's first output stays
    // unread, so that a test can put what the terminal showed before it
    // (a shell's lines) ahead of it.
    while (pid_ <= 0 && reports_ >= 0) {
        pollfd report_ready{reports_, POLLIN, 0};
        if (poll(&report_ready, 1, 5000) <= 0) {
            break;
        }
        ReadReports();
    }
}

PtySession::~PtySession() {
    // SIGKILL ends even a stopped program, but the shell is then still waiting for a command;
    // Resume releases it so that it can collect the program and report the end.
    if (!exited_ && pid_ > 0) {
        kill(pid_, SIGKILL);
        if (stopped_) {
            Resume();
        }
        WaitExit(2000);
    }
    if (shell_ > 0) {
        kill(shell_, SIGKILL);
        waitpid(shell_, nullptr, 0);
    }
    for (int fd : {master_, slave_, reports_, commands_}) {
        if (fd >= 0) {
            close(fd);
        }
    }
}

void PtySession::Send(std::string_view bytes) {
    WriteAll(master_, bytes.data(), bytes.size());
}

void PtySession::ReadReports() {
    char message[1 + sizeof(int)];
    if (!ReadAll(reports_, message, sizeof message)) {
        close(reports_);  // the shell has gone: nothing more to hear
        reports_ = -1;
        return;
    }
    int value = 0;
    std::memcpy(&value, message + 1, sizeof value);
    switch (message[0]) {
        case kStarted:
            pid_ = value;
            break;
        case kStopped:
            stopped_ = true;
            break;
        case kEnded:
            exited_ = true;
            // One number for both kinds of end, as shells give it: exit code 255 stays 255, death
            // by SIGKILL (9) becomes 128 + 9 = 137.
            status_ = WIFEXITED(value) ? WEXITSTATUS(value) : 128 + WTERMSIG(value);
            break;
        default:
            break;
    }
}

// Both emulators have taken the same bytes, but for a sequence the filter
// still holds, which draws nothing: every cell must show alike.
void PtySession::CompareWithLinuxConsole(std::string_view bytes) {
    if (!linux_terminal_) {
        return;
    }
    linux_terminal_->Feed(linux_colours_.Translate(bytes));
    // Only the first difference is kept. The feed above comes before this check, so the second
    // emulator stays in step all the same.
    if (!linux_difference_.empty()) {
        return;
    }
    console::Frame emulator = terminal_->Read();
    console::Frame linux_console = linux_terminal_->Read();
    for (int row = 1; row <= console::kRows; ++row) {
        for (int column = 1; column <= console::kColumns; ++column) {
            console::Colours want = emulator.At(column, row).colours;
            console::Colours got = linux_console.At(column, row).colours;
            if (want != got) {
                linux_difference_ = "after " + std::to_string(output_.size()) + " bytes, (" +
                                    std::to_string(column) + ", " + std::to_string(row) +
                                    ") shows colours " + std::to_string(got) + " instead of " +
                                    std::to_string(want) + " in row: " + terminal_->RowText(row);
                return;
            }
        }
    }
}

void PtySession::Pump(int timeout_ms) {
    // With reading_ off no output is asked for, so it piles up in the terminal until the program
    // blocks. poll skips a negative descriptor, which covers a master closed by Hangup and reports
    // that have ended.
    short master_events = master_ >= 0 && reading_ ? short{POLLIN} : short{0};
    short report_events = reports_ >= 0 ? short{POLLIN} : short{0};
    pollfd fds[2] = {{master_, master_events, 0}, {reports_, report_events, 0}};
    if (poll(fds, 2, timeout_ms) <= 0) {
        return;
    }
    if (fds[0].revents & POLLIN) {
        char buffer[65536];
        ssize_t n = read(master_, buffer, sizeof buffer);
        if (n > 0) {
            output_.append(buffer, static_cast<std::size_t>(n));
            terminal_->Feed(std::string_view(buffer, static_cast<std::size_t>(n)));
            CompareWithLinuxConsole(std::string_view(buffer, static_cast<std::size_t>(n)));
        }
    }
    if (fds[1].revents & (POLLIN | POLLHUP)) {
        ReadReports();
    }
}

bool PtySession::WaitFor(const std::function<bool()>& done, int timeout_ms) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!done()) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return false;
        }
        // Slices of at most 50 ms, because a condition may change with no output at all, such as a
        // process state read from /proc. With 120 ms left and nothing arriving, the waits are
        // about 50, 50 and 20 ms.
        Pump(static_cast<int>(std::min<std::chrono::milliseconds::rep>(left.count(), 50)));
    }
    return true;
}

bool PtySession::WaitForText(const std::string& text, int timeout_ms) {
    return WaitFor(
        [&] {
            for (int row = 1; row <= 60; ++row) {
                if (terminal_->RowText(row).find(text) != std::string::npos) {
                    return true;
                }
            }
            return false;
        },
        timeout_ms);
}

// Each new piece of output starts the quiet time anew; it returns after the first Pump that adds
// none.
void PtySession::Settle(int quiet_ms) {
    for (;;) {
        std::size_t before = output_.size();
        Pump(quiet_ms);
        if (output_.size() == before) {
            return;
        }
    }
}

int PtySession::WaitExit(int timeout_ms) {
    if (!WaitFor([&] { return exited_; }, timeout_ms)) {
        return -1;
    }
    // The report can overtake output still in the terminal, such as the sequences that hand the
    // screen back, so the rest is gathered before a test looks at it.
    Settle(50);
    return status_;
}

bool PtySession::WaitStopped(int timeout_ms) {
    return WaitFor([&] { return stopped_; }, timeout_ms);
}

// The shell sends no report on continuing, so stopped_ is cleared here and the next WaitStopped
// waits for a new stop. Call it only while the program is stopped: otherwise the byte stays in the
// pipe and answers the next stop at once.
void PtySession::Resume() {
    stopped_ = false;
    WriteAll(commands_, &kForeground, 1);
}

void PtySession::ContinueInBackground() {
    stopped_ = false;
    WriteAll(commands_, &kBackground, 1);
}

// Goes to the one process and not to its group. Under strace that process is strace itself;
// ChildOf finds the viewer below it.
void PtySession::Signal(int sig) {
    kill(pid_, sig);
}

void PtySession::Resize(int rows, int columns, std::string_view litter) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    // The litter reaches the emulators but not output_, and lies there before the program's redraw
    // is read. The ioctl comes last, as a changed size makes the kernel send SIGWINCH.
    for (VtermScreen* terminal : {terminal_.get(), linux_terminal_.get()}) {
        if (terminal != nullptr) {
            terminal->Resize(rows, columns);
            terminal->Feed(litter);
        }
    }
    ioctl(master_, TIOCSWINSZ, &size);
}

int PtySession::TypedAndUnread() const {
    int count = 0;
    return ioctl(slave_, FIONREAD, &count) == 0 ? count : -1;
}

std::string PtySession::UnreadInput() {
    // Non-blocking for the moment, so that the loop ends once the queue is empty. The flag belongs
    // to this open of the terminal; the program uses the shell's own open and is not affected.
    // What is read here is gone for the program.
    int flags = fcntl(slave_, F_GETFL);
    fcntl(slave_, F_SETFL, flags | O_NONBLOCK);
    std::string input;
    char buffer[256];
    for (ssize_t n; (n = read(slave_, buffer, sizeof buffer)) > 0;) {
        input.append(buffer, static_cast<std::size_t>(n));
    }
    fcntl(slave_, F_SETFL, flags);
    return input;
}

void PtySession::HoldOutput() {
    tcflow(slave_, TCOOFF);
}

// The shell closed its copy of the master, so this close hangs the terminal up. The -1 values keep
// Pump and the destructor off the closed descriptors, while reports still come in and WaitExit
// works.
void PtySession::Hangup() {
    close(master_);
    master_ = -1;
    close(slave_);
    slave_ = -1;
}

// Modes belong to the terminal and not to a descriptor, so this end shows what the program has
// set.
termios PtySession::Modes() const {
    termios modes{};
    tcgetattr(slave_, &modes);
    return modes;
}

void PtySession::SetModes(const termios& modes) {
    tcsetattr(slave_, TCSANOW, &modes);
}

// Compared field by field, since padding in the structure could differ between equal modes.
bool SameModes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

}  // namespace testing_support
