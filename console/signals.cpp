#include "console/signals.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>

#include "console/tty.hpp"

namespace console {
namespace {

// The notes the handlers leave for the main loop, and the pipe that wakes
// it to look at them.
struct SignalNotes {
    std::array<int, 2> wake{-1, -1};
    sigset_t no_nesting{};  // blocked while any handler runs
    volatile sig_atomic_t break_noted = 0;
    volatile sig_atomic_t repaint = 0;
    volatile sig_atomic_t ending = 0;    // an ending signal came during a write
    volatile sig_atomic_t stopping = 0;  // Ctrl-Z came during a write
    // The status the run ends with, once only its report is left to write;
    // -1 until then.
    volatile sig_atomic_t report_end_status = -1;
};
SignalNotes g_notes;

// What each signal does to the run, and why. A signal not listed keeps
// its default: to be ignored (SIGCHLD, SIGURG), to stop (SIGTTIN, SIGTTOU:
// a background job that touches the terminal waits for the foreground),
// or it cannot be caught (SIGKILL, SIGSTOP). A signal that was ignored
// when the program started stays ignored, as shells expect of background
// jobs and nohup, unless it only asks for the screen to be drawn again.
enum class Role {
    kResize,     // noted; the main loop draws the screen again
    kContinue,   // raw modes again, in the foreground, and the screen drawn again
    kInterrupt,  // noted; the main loop ends the run at its next key read or write
    kStop,       // the terminal handed back while stopped, taken again on resume
    kEnd,        // the terminal handed back, then status 255
    kCrash,      // the terminal handed back, then death by the same signal
    kIgnored,    // nothing happens
    kDefault,    // not listed: left as it is
};
struct SignalRule {
    int sig;
    Role role;  // cppcheck-suppress unusedStructMember ; read through RoleOf's search
};
constexpr std::array<SignalRule, 25> kSignalRules = {{
    {SIGWINCH, Role::kResize},
    {SIGCONT, Role::kContinue},  // after Ctrl-Z or SIGSTOP
    // The interrupt key: "^C" and 255. To a background job, or while the
    // terminal takes nothing, no "^C" can be shown: as SIGTERM.
    {SIGINT, Role::kInterrupt},
    {SIGTSTP, Role::kStop},  // Ctrl-Z
    // Asked to end: the operating system's interrupt request.
    {SIGTERM, Role::kEnd},
    {SIGHUP, Role::kEnd},  // the terminal hung up, or nohup's signal
    {SIGQUIT, Role::kEnd},
    // Signals the program never asks for, whose default is to end the
    // process: each is a request to end from outside, or a limit reached
    // (CPU time, file size), and ends the run the same way.
    {SIGUSR1, Role::kEnd},
    {SIGUSR2, Role::kEnd},
    {SIGALRM, Role::kEnd},
    {SIGVTALRM, Role::kEnd},
    {SIGPROF, Role::kEnd},
    {SIGXCPU, Role::kEnd},
    {SIGXFSZ, Role::kEnd},
    {SIGSTKFLT, Role::kEnd},
    {SIGPWR, Role::kEnd},
    {SIGIO, Role::kEnd},
    // A fault in the program itself (or one sent from outside): the status
    // and any core dump say which.
    {SIGSEGV, Role::kCrash},
    {SIGBUS, Role::kCrash},
    {SIGFPE, Role::kCrash},
    {SIGILL, Role::kCrash},
    {SIGTRAP, Role::kCrash},
    {SIGSYS, Role::kCrash},
    {SIGABRT, Role::kCrash},
    // The report goes to standard output whatever it is: a write to a
    // reader that has gone fails with EPIPE, and the status stays the
    // error number. Also ignored from the very start of main.
    {SIGPIPE, Role::kIgnored},
}};

// A signal's role: its row, or for a real-time signal (never asked for,
// ending the process by default) kEnd.
Role RoleOf(int sig) {
    const auto* rule = std::find_if(kSignalRules.begin(), kSignalRules.end(),
                                    [&](const SignalRule& r) { return r.sig == sig; });
    if (rule != kSignalRules.end()) {
        return rule->role;
    }
    if (sig >= SIGRTMIN && sig <= SIGRTMAX) {
        return Role::kEnd;
    }
    return Role::kDefault;
}

void Wake() {
    char byte = 0;
    [[maybe_unused]] ssize_t n = write(g_notes.wake[1], &byte, 1);
}

void Install(int sig, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_mask = g_notes.no_nesting;
    action.sa_flags = SA_RESTART;
    sigaction(sig, &action, nullptr);
}

// Once only the report is left to write: the run ends at once with the
// report's status, a report that cannot be written dropped. False before.
bool EndReportNow() {
    if (!tty::HandedBack() || g_notes.report_end_status < 0) {
        return false;
    }
    tty::HandBackDefaultColours(0);
    _exit(g_notes.report_end_status);
}

// The operating system asks the run to end: status 255, nothing of the
// program's own written.
void OnTerminate(int) {
    int saved_errno = errno;
    if (EndReportNow() || tty::HandedBack()) {
        errno = saved_errno;
        return;
    }
    if (tty::Writing()) {
        g_notes.ending = 1;
        Wake();
        errno = saved_errno;
        return;
    }
    tty::HandBack(tty::After::kEnd, 0);
    _exit(255);
}

// The interrupt key: noted, and acted on by the console at its next key
// read or write. Sent to a background job, it can show no "^C": it ends the
// run as SIGTERM does.
void OnInterruptKey(int sig) {
    int saved_errno = errno;
    if (EndReportNow()) {
        return;
    }
    if (!tty::HandedBack() && !tty::InForeground()) {
        OnTerminate(sig);
    } else if (!tty::HandedBack()) {
        g_notes.break_noted = 1;
        Wake();
    }
    errno = saved_errno;
}

// A resize: the screen is drawn again.
void OnResize(int) {
    int saved_errno = errno;
    g_notes.repaint = 1;
    Wake();
    errno = saved_errno;
}

// Continued after a stop that was not ours (SIGSTOP): raw again, drawn again.
void OnContinue(int) {
    int saved_errno = errno;
    if (!tty::HandedBack() && tty::TakeBack()) {
        NoteRepaint();
    }
    errno = saved_errno;
}

// Ctrl-Z: the terminal handed back while stopped, taken again on resume.
void OnStop(int) {
    int saved_errno = errno;
    if (tty::Writing()) {
        g_notes.stopping = 1;
        Wake();
    } else if (!tty::HandedBack()) {
        tty::Stop(0);
    }
    errno = saved_errno;
}

// A crash: the terminal handed back, then death by the same signal.
void OnCrash(int sig) {
    tty::HandBack(tty::After::kEnd, 0);
    signal(sig, SIG_DFL);
    raise(sig);
}

// Gives the signal the handler its role asks for; one ignored at start
// stays ignored.
void InstallFor(int sig) {
    Role role = RoleOf(sig);
    struct sigaction found {};
    bool redraws = role == Role::kResize || role == Role::kContinue;
    if (sigaction(sig, nullptr, &found) == 0 && found.sa_handler == SIG_IGN && !redraws) {
        return;
    }
    switch (role) {
        case Role::kResize:
            Install(sig, OnResize);
            break;
        case Role::kContinue:
            Install(sig, OnContinue);
            break;
        case Role::kInterrupt:
            Install(sig, OnInterruptKey);
            break;
        case Role::kStop:
            Install(sig, OnStop);
            break;
        case Role::kEnd:
            Install(sig, OnTerminate);
            break;
        case Role::kCrash:
            Install(sig, OnCrash);
            break;
        case Role::kIgnored:
            signal(sig, SIG_IGN);
            break;
        case Role::kDefault:
            break;
    }
}

}  // namespace

bool InstallSignalHandlers() {
    if (pipe2(g_notes.wake.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
        return false;
    }
    // No handler runs inside another: none of them nests its writes.
    sigemptyset(&g_notes.no_nesting);
    for (int sig = 1; sig < NSIG; ++sig) {
        Role role = RoleOf(sig);
        if (role != Role::kCrash && role != Role::kIgnored && role != Role::kDefault) {
            sigaddset(&g_notes.no_nesting, sig);
        }
    }
    for (int sig = 1; sig < NSIG; ++sig) {
        InstallFor(sig);
    }
    return true;
}

int WakeDescriptor() {
    return g_notes.wake[0];
}

void DrainWakes() {
    std::array<char, 64> drain{};
    while (read(g_notes.wake[0], drain.data(), drain.size()) > 0) {
    }
}

void WakeIfNoted() {
    if (g_notes.break_noted || g_notes.repaint) {
        Wake();
    }
}

bool BreakNoted() {
    return g_notes.break_noted != 0;
}

void ClearBreakNote() {
    g_notes.break_noted = 0;
}

bool TakeRepaintNote() {
    bool noted = g_notes.repaint != 0;
    g_notes.repaint = 0;
    return noted;
}

bool RepaintNoted() {
    return g_notes.repaint != 0;
}

void NoteRepaint() {
    g_notes.repaint = 1;
    Wake();
}

bool EndingNoted() {
    return g_notes.ending != 0;
}

void NoteEnding() {
    g_notes.ending = 1;
}

bool StopNoted() {
    return g_notes.stopping != 0;
}

bool TakeStopNote() {
    bool noted = g_notes.stopping != 0;
    g_notes.stopping = 0;
    return noted;
}

void NoteReportEndStatus(int status) {
    g_notes.report_end_status = status;
}

}  // namespace console
