#include "mkdoc/temporary_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>

#include "posix/ending_signals.hpp"

namespace mkdoc {
namespace {

// The name the signal handler removes, or none; set and cleared with the
// signals blocked, so that a signal never finds it half made.
std::atomic<const char*> removed_on_signal{nullptr};
static_assert(std::atomic<const char*>::is_always_lock_free);

extern "C" void RemoveAndEnd(int sig) {
    const char* path = removed_on_signal.load();
    if (path != nullptr) {
        unlink(path);
    }
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(sig, &fallback, nullptr);
    sigset_t self;
    sigemptyset(&self);
    sigaddset(&self, sig);
    sigprocmask(SIG_UNBLOCK, &self, nullptr);
    raise(sig);
}

// Every signal whose default ends the program, by the rule the viewer's
// signals follow too (console/ending_signals): the user's keys, the
// session and kill, the user's limits (SIGXFSZ from ulimit -f, SIGXCPU
// from ulimit -t), a closed standard error (SIGPIPE), the timers, the user
// and real-time signals, and the faults (SIGSEGV, SIGABRT, ...), which then
// end the program as they would have.
sigset_t RemovingSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig = 1; sig < NSIG; ++sig) {
        if (console::EndsAProgram(sig) && sig != SIGKILL) {
            sigaddset(&set, sig);
        }
    }
    return set;
}

// Holds the signals back while it lives.
class SignalsHeld {
  public:
    SignalsHeld() {
        sigset_t set = RemovingSignals();
        sigprocmask(SIG_BLOCK, &set, &before_);
    }
    ~SignalsHeld() {
        int error = errno;
        sigprocmask(SIG_SETMASK, &before_, nullptr);
        errno = error;
    }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

  private:
    sigset_t before_{};
};

}  // namespace

void TemporaryFile::RemoveOnSignals() {
    struct sigaction action {};
    action.sa_handler = RemoveAndEnd;
    action.sa_mask = RemovingSignals();
    for (int sig = 1; sig < NSIG; ++sig) {
        struct sigaction before {};
        if (sigismember(&action.sa_mask, sig) == 1 && sigaction(sig, nullptr, &before) == 0 &&
            before.sa_handler != SIG_IGN) {
            sigaction(sig, &action, nullptr);
        }
    }
}

bool TemporaryFile::Create(const std::string& directory) {
    path_ = directory + "/.THEDOC-XXXXXX";
    {
        SignalsHeld held;
        fd_ = mkstemp(path_.data());
        if (fd_ < 0) {
            path_.clear();
            return false;
        }
        removed_on_signal.store(path_.c_str());
    }
    // mkstemp makes it readable by its owner alone; the document is
    // readable as the umask allows.
    mode_t mask = umask(0);
    umask(mask);
    return fchmod(fd_, 0666 & ~mask) == 0;
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (n == 0) {
                errno = EIO;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool TemporaryFile::Write(std::string_view bytes) const {
    return WriteAll(fd_, bytes);
}

bool TemporaryFile::MoveTo(const std::string& target, bool replace) {
    if (fsync(fd_) != 0) {
        return false;
    }
    int closed = close(fd_);
    fd_ = -1;
    if (closed != 0) {
        return false;
    }
    SignalsHeld held;
    bool moved = replace ? rename(path_.c_str(), target.c_str()) == 0
                         : link(path_.c_str(), target.c_str()) == 0;
    if (!moved) {
        return false;
    }
    if (!replace) {
        unlink(path_.c_str());
    }
    removed_on_signal.store(nullptr);
    path_.clear();
    return true;
}

void TemporaryFile::Remove() {
    int error = errno;
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
    if (!path_.empty()) {
        SignalsHeld held;
        unlink(path_.c_str());
        removed_on_signal.store(nullptr);
        path_.clear();
    }
    errno = error;
}

}  // namespace mkdoc
