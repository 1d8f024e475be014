#include "posix/signals.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>

#include "posix/ending_signals.hpp"
#include "posix/tty.hpp"

namespace console {
namespace {

// The notes the handlers leave for the main loop, and the pipe that wakes
// it to look at them.
struct SignalNotes {
    std::array<int, 2> wake{-1, -1};
    sigset_t no_nesting{};  // blocked while any handler runs
    // The signals given a handler though they were ignored at start.
    sigset_t ignored_at_start{};
    // The stack the handlers run on, so that a stack overflow still hands
    // the terminal back before the program dies of SIGSEGV.
    alignas(16) std::array<char, std::size_t{64} * 1024> stack{};
    volatile sig_atomic_t break_noted = 0;
    volatile sig_atomic_t repaint = 0;
    volatile sig_atomic_t ending = 0;    // an ending signal came during a write
    volatile sig_atomic_t stopping = 0;  // Ctrl-Z came during a write
    volatile sig_atomic_t key_wait = 0;  // the main loop waits for a key
    // The status the run ends with, once only its report is left to write;
    // -1 until then.
    volatile sig_atomic_t report_end_status = -1;
};
SignalNotes g_notes;

// What each signal does to the run, and why. The signals a terminal
// program answers in its own way are listed; every other signal takes its
// role from what its default does (console/ending_signals): one that ends
// the process ends the run (a request to end from outside, or a limit
// reached: SIGTERM, SIGQUIT, SIGUSR1, SIGALRM, SIGXCPU, SIGIO, the real-time
// signals, ...), a fault's hands back and dies of it, and the rest keep
// their default (to be ignored, SIGCHLD, SIGURG; to stop, SIGTTIN and
// SIGTTOU: a background job that touches the terminal waits for the
// foreground; or they cannot be caught, SIGKILL and SIGSTOP). A signal that
// was ignored when the program started stays ignored, as shells expect of
// background jobs and nohup, unless it only asks for the screen to be drawn
// again, or it is the terminal's own (see OnlyTheTerminalsOwn).
enum class Role {
    kResize,     // noted; the main loop draws the screen again
    kContinue,   // raw modes again, in the foreground, and the screen drawn again
    kInterrupt,  // "^C" and 255: by the main loop when it looks soon, else at once
    kStop,       // the terminal handed back while stopped, taken again on resume
    kEnd,        // the terminal handed back, then status 255
    kCrash,      // the terminal handed back, then death by the same signal
    kIgnored,    // nothing happens
    kDefault,    // left as it is
};
struct SignalRule {
    int sig;
    Role role;  // cppcheck-suppress unusedStructMember ; read through RoleOf's search
};
constexpr std::array<SignalRule, 5> kOwnRules = {{
    {SIGWINCH, Role::kResize},
    {SIGCONT, Role::kContinue},  // after Ctrl-Z or SIGSTOP
    // The interrupt key: "^C" and 255. To a background job, or while the
    // terminal takes nothing, no "^C" can be shown: as SIGTERM.
    {SIGINT, Role::kInterrupt},
    {SIGTSTP, Role::kStop},  // Ctrl-Z
    // The report goes to standard output whatever it is: a write to a
    // reader that has gone fails with EPIPE, and the status stays the
    // error number. Also ignored from the very start of main.
    {SIGPIPE, Role::kIgnored},
}};

Role RoleOf(int sig) {
    const auto* rule = std::find_if(kOwnRules.begin(), kOwnRules.end(),
                                    [&](const SignalRule& r) { return r.sig == sig; });
    if (rule != kOwnRules.end()) {
        return rule->role;
    }
    switch (DefaultActionOf(sig)) {
        case DefaultAction::kEnd:
            return Role::kEnd;
        case DefaultAction::kFault:
            return Role::kCrash;
        default:
            return Role::kDefault;
    }
}

// The interrupt key and the terminal's hang-up: when the program was
// started with one of them ignored (a script's `cmd &`, nohup), the signal
// sent from outside stays ignored, but the terminal's own still acts
// (IgnoredAsAtStart).
bool OnlyTheTerminalsOwn(int sig) {
    return sig == SIGINT || sig == SIGHUP;
}

// Whether a signal that was ignored at start is to be ignored now: all
// but the terminal's own. The interrupt key is the user's own request: the
// terminal itself sends it (si_code SI_KERNEL), where kill sends SIGINT from
// outside. A hang-up counts when the terminal has gone, whoever sent the
// signal (the shell passes its own hang-up on to its jobs by kill): there
// is nothing left to view on.
bool IgnoredAsAtStart(int sig, const siginfo_t* info) {
    if (sigismember(&g_notes.ignored_at_start, sig) != 1) {
        return false;
    }
    return sig == SIGHUP ? !tty::Gone() : info == nullptr || info->si_code != SI_KERNEL;
}

void Wake() {
    char byte = 0;
    [[maybe_unused]] ssize_t n = write(g_notes.wake[1], &byte, 1);
}

using Handler = void (*)(int, siginfo_t*, void*);

void Install(int sig, Handler handler) {
    struct sigaction action {};
    action.sa_sigaction = handler;
    action.sa_mask = g_notes.no_nesting;
    action.sa_flags = SA_RESTART | SA_SIGINFO | SA_ONSTACK;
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
void EndNow() {
    if (EndReportNow() || tty::HandedBack()) {
        return;
    }
    if (tty::Writing()) {
        g_notes.ending = 1;
        Wake();
        return;
    }
    tty::HandBack(tty::After::kEnd, tty::kHandBackMs);
    _exit(255);
}

void OnTerminate(int sig, siginfo_t* info, void*) {
    int saved_errno = errno;
    if (!IgnoredAsAtStart(sig, info)) {
        EndNow();
    }
    errno = saved_errno;
}

// The interrupt key: "^C" and 255. The main loop shows it when it looks at
// the note soon (waiting for a key, or writing); anywhere else (a slow page
// load, a pause, a count) the handler ends the run at once, "^C" drawn
// after the last picture. Sent to a background job, it can show no "^C":
// it ends the run as SIGTERM does.
void OnInterruptKey(int sig, siginfo_t* info, void*) {
    int saved_errno = errno;
    if (IgnoredAsAtStart(sig, info) || EndReportNow() || tty::HandedBack()) {
        errno = saved_errno;
        return;
    }
    if (!tty::InForeground()) {
        EndNow();
    } else {
        tty::NoteInterruptKey();
        if (tty::Writing() || g_notes.key_wait) {
            g_notes.break_noted = 1;
            Wake();
        } else {
            tty::HandBack(tty::After::kInterrupt, tty::kHandBackMs);
            _exit(255);
        }
    }
    errno = saved_errno;
}

// A resize: the screen is drawn again.
void OnResize(int, siginfo_t*, void*) {
    int saved_errno = errno;
    g_notes.repaint = 1;
    Wake();
    errno = saved_errno;
}

// Continued: raw again and drawn again, when in the foreground.
void OnContinue(int, siginfo_t*, void*) {
    int saved_errno = errno;
    tty::NoteContinued();
    if (!tty::HandedBack() && tty::TakeBack()) {
        NoteRepaint();
    }
    errno = saved_errno;
}

// Ctrl-Z: the terminal handed back while stopped, taken again on resume.
void OnStop(int, siginfo_t*, void*) {
    int saved_errno = errno;
    if (tty::Writing()) {
        g_notes.stopping = 1;
        Wake();
    } else if (!tty::HandedBack()) {
        tty::Stop(tty::kHandBackMs);
    }
    errno = saved_errno;
}

// A crash: the terminal handed back, then death by the same signal.
void OnCrash(int sig, siginfo_t*, void*) {
    tty::HandBack(tty::After::kEnd, tty::kHandBackMs);
    signal(sig, SIG_DFL);
    raise(sig);
}

Handler HandlerFor(Role role) {
    switch (role) {
        case Role::kResize:
            return OnResize;
        case Role::kContinue:
            return OnContinue;
        case Role::kInterrupt:
            return OnInterruptKey;
        case Role::kStop:
            return OnStop;
        case Role::kEnd:
            return OnTerminate;
        case Role::kCrash:
            return OnCrash;
        case Role::kIgnored:
        case Role::kDefault:
            break;
    }
    return nullptr;
}

// Gives the signal the handler its role asks for; one ignored at start
// stays ignored, but for what only asks for a redraw and for the
// terminal's own signals.
void InstallFor(int sig) {
    Role role = RoleOf(sig);
    if (role == Role::kIgnored) {
        signal(sig, SIG_IGN);
        return;
    }
    Handler handler = HandlerFor(role);
    if (handler == nullptr) {
        return;
    }
    struct sigaction found {};
    bool ignored = sigaction(sig, nullptr, &found) == 0 && found.sa_handler == SIG_IGN;
    bool redraws = role == Role::kResize || role == Role::kContinue;
    if (ignored && !redraws) {
        if (!OnlyTheTerminalsOwn(sig)) {
            return;
        }
        sigaddset(&g_notes.ignored_at_start, sig);
    }
    Install(sig, handler);
}

}  // namespace

bool InstallSignalHandlers() {
    if (pipe2(g_notes.wake.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
        return false;
    }
    stack_t stack{};
    stack.ss_sp = g_notes.stack.data();
    stack.ss_size = g_notes.stack.size();
    sigaltstack(&stack, nullptr);
    // No handler runs inside another: none of them nests its writes.
    sigemptyset(&g_notes.no_nesting);
    sigemptyset(&g_notes.ignored_at_start);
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

void NoteKeyWait(bool waiting) {
    g_notes.key_wait = waiting ? 1 : 0;
}

void NoteReportEndStatus(int status) {
    g_notes.report_end_status = status;
}

}  // namespace console
