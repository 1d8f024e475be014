// The handlers as installed: which signals each blocks while it runs, the
// stack they run on, and the rule both programs take their signals from.
#include "posix/signals.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>

#include "posix/ending_signals.hpp"

namespace {

// Runs `check` in a child process, whose handlers it may install; the
// child's exit status says whether it held: 0, or the first failed
// check's number.
int InChild(const std::function<int()>& check) {
    pid_t child = fork();
    if (child == 0) {
        _exit(check());
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

// No handler that writes runs inside another: each blocks every signal
// the others answer (the ending ones, the real-time ones, Ctrl-Z, the
// interrupt key, continue and resize), and none blocks a fault's, which
// must still kill at once. All run on their own stack.
TEST(Signals, HandlersBlockEachOtherAndRunOnTheirOwnStack) {
    EXPECT_EQ(
        0, InChild([] {
            if (!console::InstallSignalHandlers()) {
                return 1;
            }
            const int answered[] = {SIGINT,   SIGTERM, SIGHUP,  SIGQUIT, SIGTSTP,  SIGCONT,
                                    SIGWINCH, SIGUSR1, SIGALRM, SIGIO,   SIGRTMIN, SIGRTMAX};
            for (int handled : {SIGTERM, SIGINT, SIGTSTP, SIGCONT, SIGWINCH, SIGRTMIN, SIGSEGV}) {
                struct sigaction action {};
                sigaction(handled, nullptr, &action);
                if ((action.sa_flags & SA_ONSTACK) == 0 || action.sa_handler == SIG_DFL) {
                    return 2;
                }
                for (int sig : answered) {
                    if (sigismember(&action.sa_mask, sig) != 1) {
                        return 3;
                    }
                }
                for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
                    if (sigismember(&action.sa_mask, fault) != 0) {
                        return 4;
                    }
                }
            }
            stack_t stack{};
            if (sigaltstack(nullptr, &stack) != 0 || (stack.ss_flags & SS_DISABLE) != 0 ||
                stack.ss_size < 16 * 1024) {
                return 5;
            }
            return 0;
        }));
}

// What signal(7) says each signal does by default.
TEST(Signals, EndingSignalsFollowTheDefaults) {
    for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
                    SIGPROF, SIGXCPU, SIGXFSZ, SIGSTKFLT, SIGIO, SIGPWR}) {
        EXPECT_EQ(console::DefaultAction::kEnd, console::DefaultActionOf(sig)) << sig;
    }
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT}) {
        EXPECT_EQ(console::DefaultAction::kFault, console::DefaultActionOf(sig)) << sig;
    }
    for (int sig : {SIGTSTP, SIGTTIN, SIGTTOU}) {
        EXPECT_EQ(console::DefaultAction::kStop, console::DefaultActionOf(sig)) << sig;
    }
    EXPECT_EQ(console::DefaultAction::kContinue, console::DefaultActionOf(SIGCONT));
    for (int sig : {SIGKILL, SIGSTOP, SIGCHLD, SIGURG, SIGWINCH, 0, SIGRTMIN - 1}) {
        EXPECT_EQ(console::DefaultAction::kNothing, console::DefaultActionOf(sig)) << sig;
    }
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) {
        EXPECT_TRUE(console::EndsAProgram(sig)) << sig;
    }
}

}  // namespace
