// Runs a program in a pseudo-terminal the way a shell does (its own
// process group in the foreground of a new session) and reads what it
// shows through libvterm.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "linux_console.hpp"
#include "vterm_screen.hpp"

namespace testing_support {

class PtySession {
  public:
    struct Options {
        std::vector<std::string> argv;
        std::string directory = ".";
        std::vector<std::string> env = {"TERM=xterm-256color", "LC_ALL=C.UTF-8",
                                        "PATH=/usr/bin:/bin"};
        int rows = 25;
        int columns = 80;
        // The size the terminal reports, when larger than the emulator that
        // reads it (0: the emulator's).
        int reported_rows = 0;
        int reported_columns = 0;
        std::string stdout_file;  // when set, standard output goes there
        std::string stderr_file;  // when set, standard error goes there
        // Started as a background job (`program &`): the shell keeps the
        // terminal's foreground.
        bool background = false;
        // The output is also shown on a second emulator through the Linux
        // console's colour rules, and compared with the first.
        bool linux_console = false;
        // The terminal draws every CAN as a glyph (▒) and moves on, as
        // konsole does, instead of only abandoning a sequence.
        bool cancel_draws_glyph = false;
    };

    explicit PtySession(const Options& options);
    ~PtySession();
    PtySession(const PtySession&) = delete;
    PtySession& operator=(const PtySession&) = delete;

    void Send(std::string_view bytes);
    // Reads the program's output until `done` holds; false on time-out.
    bool WaitFor(const std::function<bool()>& done, int timeout_ms = 10000);
    bool WaitForText(const std::string& text, int timeout_ms = 10000);
    // Reads until nothing has come for `quiet_ms`.
    void Settle(int quiet_ms = 150);
    // The exit status, or 128 + the signal that ended it; -1 on time-out.
    int WaitExit(int timeout_ms = 10000);
    bool WaitStopped(int timeout_ms = 5000);
    // Puts the stopped program back in the foreground and continues it.
    void Resume();
    // Continues the stopped program where it is, in the background (`bg`).
    void ContinueInBackground();
    void Signal(int sig);
    // The window takes the new size, keeping what it showed; `litter` is
    // then drawn on it (as some terminals leave old rows or colours in the
    // new area) before the program hears of the change.
    void Resize(int rows, int columns, std::string_view litter = {});
    // How many typed bytes no one has read yet; the input stays.
    int TypedAndUnread() const;
    // What has been typed and not read by anyone, as the shell would get it.
    std::string UnreadInput();
    // Closes the terminal under the program, as when its window is closed.
    void Hangup();
    // The terminal stops reading what the program writes (a frozen link),
    // and starts again; the program's end is still heard meanwhile.
    void StopReading() { reading_ = false; }
    void ResumeReading() { reading_ = true; }
    // The terminal holds the program's output (Scroll Lock on the Linux
    // console, Ctrl-S), as tcflow(TCOOFF) does, while it keeps reading.
    void HoldOutput();

    // The terminal's modes now, and as they were before the program ran.
    termios Modes() const;
    // Sets the terminal's modes as another program on it does (the shell,
    // a foreground job).
    void SetModes(const termios& modes);
    const termios& ModesBefore() const { return before_; }
    VtermScreen& Terminal() { return *terminal_; }
    // With `linux_console`: the first place where the Linux console's
    // colours differed from the emulator's, at any moment of the run;
    // empty when they never did.
    const std::string& LinuxConsoleDifference() const { return linux_difference_; }
    const std::string& Output() const { return output_; }
    pid_t Pid() const { return pid_; }
    bool Exited() const { return exited_; }

  private:
    void Pump(int timeout_ms);
    void CompareWithLinuxConsole(std::string_view bytes);
    void ReadReports();

    int master_ = -1;
    int slave_ = -1;
    int reports_ = -1;
    int commands_ = -1;
    pid_t shell_ = -1;
    pid_t pid_ = -1;
    bool stopped_ = false;
    bool exited_ = false;
    bool reading_ = true;
    int status_ = -1;
    termios before_{};
    std::string output_;
    std::unique_ptr<VtermScreen> terminal_;
    std::unique_ptr<VtermScreen> linux_terminal_;
    LinuxConsoleColours linux_colours_;
    std::string linux_difference_;
};

// True when the two sets of modes are the same in every flag and control
// character that matters to a shell.
bool SameModes(const termios& a, const termios& b);

}  // namespace testing_support
