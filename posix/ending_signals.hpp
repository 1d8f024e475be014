// What each signal does to a program that does not catch it, as signal(7)
// lists it: the one rule from which both programs take the signals they
// must act on before they end (docview hands the terminal back, and
// docview-mkdoc removes its temporary file), so that the two cannot
// disagree.
#pragma once

#include <csignal>

namespace console {

enum class DefaultAction {
    kEnd,       // ends the process: a request from outside, or a limit reached
    kFault,     // ends it as a fault in the program itself (or one sent as such)
    kStop,      // stops it (Ctrl-Z, a background job on the terminal)
    kContinue,  // continues it
    kNothing,   // ignored, or cannot be caught (SIGKILL, SIGSTOP), or no signal
};

// A fault's signal: the program cannot go on, and dies of it.
constexpr bool IsFault(int sig) {
    switch (sig) {
        case SIGSEGV:
        case SIGBUS:
        case SIGFPE:
        case SIGILL:
        case SIGTRAP:
        case SIGSYS:
        case SIGABRT:
            return true;
        default:
            return false;
    }
}

// Not constexpr: SIGRTMIN and SIGRTMAX are known only when the program runs.
inline DefaultAction DefaultActionOf(int sig) {
    if (IsFault(sig)) {
        return DefaultAction::kFault;
    }
    switch (sig) {
        case SIGKILL:
        case SIGSTOP:
        case SIGCHLD:
        case SIGURG:
        case SIGWINCH:
            return DefaultAction::kNothing;
        case SIGCONT:
            return DefaultAction::kContinue;
        case SIGTSTP:
        case SIGTTIN:
        case SIGTTOU:
            return DefaultAction::kStop;
        default:
            break;
    }
    // Every other standard signal ends the process (SIGHUP, SIGINT, SIGQUIT,
    // SIGPIPE, SIGTERM, SIGUSR1, SIGALRM, SIGXCPU, SIGIO, SIGSTKFLT, ...), and
    // so does every real-time signal. Numbers between the two ranges (the C
    // library's own) are no signal a program is sent.
    if ((sig >= 1 && sig < 32) || (sig >= SIGRTMIN && sig <= SIGRTMAX)) {
        return DefaultAction::kEnd;
    }
    return DefaultAction::kNothing;
}

// Whether the signal, left to its default, ends the program.
inline bool EndsAProgram(int sig) {
    DefaultAction action = DefaultActionOf(sig);
    return action == DefaultAction::kEnd || action == DefaultAction::kFault;
}

}  // namespace console
