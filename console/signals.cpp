#include "console/signals.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <span>
#include <string>

#include "console/kept_picture.hpp"
#include "console/sequences.hpp"
#include "console/utf8.hpp"

namespace console {
namespace {

// A few bytes a handler can copy out: no allocation, no destructor.
struct Bytes {
    std::array<char, 48> data{};
    std::size_t size = 0;

    void Set(std::string_view bytes) {
        size = std::min(bytes.size(), data.size());
        std::copy_n(bytes.begin(), size, data.begin());
    }
};

// What the handlers share with the main loop: set once at start, and the
// notes each side leaves for the other.
struct SignalState {
    int fd = -1;
    termios hand_back{};  // the modes to hand back
    termios raw{};
    std::array<int, 2> wake{-1, -1};
    sigset_t no_nesting{};             // blocked while any handler runs
    std::array<Bytes, 128> pen_sgr{};  // the SGR of every colour pair
    Bytes size_back;
    volatile sig_atomic_t seven_bit = 0;  // the line-drawing set may be in force
    // Left by the main loop after each paint.
    volatile sig_atomic_t region_set = 0;
    volatile sig_atomic_t colours = -1;  // the console's current colours; -1 none
    volatile sig_atomic_t writing = 0;   // the main loop is writing to the terminal
    // A glyph or sequence the terminal took only part of before it stopped
    // reading: no byte may follow it until its rest has gone out.
    volatile sig_atomic_t unit_cut = 0;
    volatile sig_atomic_t handed_back = 0;
    // The terminal shows the alternate screen, or the normal screen does not
    // show the last picture yet.
    volatile sig_atomic_t picture_owed = 0;
    // The console's colours were left in force for the report.
    volatile sig_atomic_t colours_kept = 0;
    // The status the run ends with, once only its report is left to write;
    // -1 until then.
    volatile sig_atomic_t end_status = -1;
    // Left by the handlers.
    volatile sig_atomic_t break_noted = 0;
    volatile sig_atomic_t repaint = 0;
    volatile sig_atomic_t ending = 0;    // an ending signal came during a write
    volatile sig_atomic_t stopping = 0;  // Ctrl-Z came during a write
};
SignalState g_signals;

// How long the main loop waits for the terminal to take the rest of the
// glyph or sequence it was writing when the run is to end, and then the
// hand-back's own bytes. A terminal that has stopped reading gets no more.
constexpr int kFinishUnitMs = 20;
constexpr int kHandBackMs = 50;
// What follows the picture in the hand-back: the colours, the size.
constexpr std::size_t kRoomAfterPicture = 128;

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

// Writes what the terminal takes within `timeout_ms` (0: only what it takes
// at once); the count written. Safe in a signal handler.
std::size_t WriteWithin(const char* bytes, std::size_t size, int timeout_ms) {
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    std::size_t sent = 0;
    while (sent < size) {
        ssize_t n = write(g_signals.fd, bytes + sent, size - sent);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n == 0 || errno != EAGAIN) {
            break;  // the terminal is gone
        }
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        long waited =
            (now.tv_sec - start.tv_sec) * 1000L + (now.tv_nsec - start.tv_nsec) / 1'000'000L;
        if (waited >= timeout_ms) {
            break;
        }
        pollfd room{g_signals.fd, POLLOUT, 0};
        poll(&room, 1, static_cast<int>(timeout_ms - waited));
    }
    return sent;
}

// The hand-back's bytes, the last picture among them: room for a whole
// screen whose every cell changes colour in 24-bit SGR.
std::array<char, std::size_t{1} << 17> g_hand_back_bytes;

void Append(std::span<char> out, std::size_t& size, std::string_view bytes) {
    std::size_t n = std::min(bytes.size(), out.size() - size);
    std::copy_n(bytes.begin(), n, out.begin() + static_cast<std::ptrdiff_t>(size));
    size += n;
}

// Undoes what the program changed on the terminal: the scroll region, the
// line-drawing set, the alternate screen (the last picture drawn again on
// the normal screen, when it does not show it yet), the colours (the
// terminal's default ones, or, when a report follows, the console's current
// colours, so that it appears in them, as on the PC), the size it asked
// for; and sets the modes back. Safe in a signal handler.
void HandBackNow(int timeout_ms, bool report_follows = false) {
    if (!InForeground()) {
        return;  // the foreground job owns the terminal, its modes and its screen
    }
    std::span<char> bytes(g_hand_back_bytes);
    std::size_t size = 0;
    if (g_signals.region_set) {
        Append(bytes, size, sequence::kResetRegion);
    }
    if (g_signals.seven_bit) {
        Append(bytes, size, sequence::kAsciiSet);
    }
    if (g_signals.picture_owed && !g_signals.unit_cut) {
        Append(bytes, size, sequence::kLeaveAlternateScreen);
        std::size_t room = bytes.size() - size - kRoomAfterPicture;
        size += WriteKeptPicture(bytes.subspan(size, room));
        g_signals.picture_owed = 0;
    }
    int colours = g_signals.colours;
    if (colours >= 0 && report_follows) {
        const Bytes& sgr = g_signals.pen_sgr[static_cast<std::size_t>(colours)];
        Append(bytes, size, std::string_view(sgr.data.data(), sgr.size));
        g_signals.colours_kept = 1;
    } else if (colours >= 0) {
        Append(bytes, size, sequence::kDefaultColours);
    }
    Append(bytes, size,
           std::string_view(g_signals.size_back.data.data(), g_signals.size_back.size));
    if (!g_signals.unit_cut) {
        WriteWithin(bytes.data(), size, timeout_ms);
    }
    g_signals.region_set = 0;
    g_signals.colours = -1;
    tcsetattr(g_signals.fd, TCSANOW, &g_signals.hand_back);
}

// The terminal's default colours after a report the console's were kept
// for. Safe in a signal handler.
void RestoreDefaultColours(int timeout_ms) {
    if (g_signals.colours_kept) {
        g_signals.colours_kept = 0;
        WriteWithin(sequence::kDefaultColours.data(), sequence::kDefaultColours.size(), timeout_ms);
    }
}

void Wake() {
    char byte = 0;
    [[maybe_unused]] ssize_t n = write(g_signals.wake[1], &byte, 1);
}

void Install(int sig, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_mask = g_signals.no_nesting;
    action.sa_flags = SA_RESTART;
    sigaction(sig, &action, nullptr);
}

void OnStop(int);
void OnTerminate(int);

// Raw again after a stop, and the screen drawn again; continued in the
// background (`bg`), nothing: that waits for the foreground, whose SIGCONT
// comes then. Safe in a signal handler.
void TakeRawAgain() {
    if (InForeground()) {
        tcsetattr(g_signals.fd, TCSANOW, &g_signals.raw);
        g_signals.repaint = 1;
        Wake();
    }
}

// Ctrl-Z: the terminal handed back while stopped, taken again on resume,
// and the screen drawn again. Safe in a signal handler.
void Suspend(int timeout_ms) {
    HandBackNow(timeout_ms);
    signal(SIGTSTP, SIG_DFL);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    raise(SIGTSTP);  // stops here until continued
    // cppcheck-suppress unreachableCode
    Install(SIGTSTP, OnStop);
    TakeRawAgain();
}

// The interrupt key: noted, and acted on by the console at its next key
// read or write. Sent to a background job, it can show no "^C": it ends the
// run as SIGTERM does.
void OnInterruptKey(int sig) {
    int saved_errno = errno;
    if (g_signals.handed_back && g_signals.end_status >= 0) {
        RestoreDefaultColours(0);
        _exit(g_signals.end_status);  // a report that cannot be written is dropped
    }
    if (!g_signals.handed_back && !InForeground()) {
        OnTerminate(sig);
    } else if (!g_signals.handed_back) {
        g_signals.break_noted = 1;
        Wake();
    }
    errno = saved_errno;
}

// A resize: the screen is drawn again.
void OnResize(int) {
    int saved_errno = errno;
    g_signals.repaint = 1;
    Wake();
    errno = saved_errno;
}

// Continued after a stop that was not ours (SIGSTOP): raw again, drawn again.
void OnContinue(int) {
    int saved_errno = errno;
    if (!g_signals.handed_back) {
        TakeRawAgain();
    }
    errno = saved_errno;
}

// The operating system asks the run to end: status 255, nothing of the
// program's own written.
void OnTerminate(int) {
    int saved_errno = errno;
    if (g_signals.handed_back) {
        if (g_signals.end_status >= 0) {
            RestoreDefaultColours(0);
            _exit(g_signals.end_status);  // a report that cannot be written is dropped
        }
        errno = saved_errno;
        return;
    }
    if (g_signals.writing) {
        g_signals.ending = 1;
        Wake();
        errno = saved_errno;
        return;
    }
    HandBackNow(0);
    _exit(255);
}

void OnStop(int) {
    int saved_errno = errno;
    if (g_signals.writing) {
        g_signals.stopping = 1;
        Wake();
    } else if (!g_signals.handed_back) {
        Suspend(0);
    }
    errno = saved_errno;
}

// A crash: the terminal handed back, then death by the same signal.
void OnCrash(int sig) {
    if (!g_signals.handed_back) {
        HandBackNow(0);
    }
    signal(sig, SIG_DFL);
    raise(sig);
}

// The end of the run that a terminating signal asked for, from the main
// loop: the hand-back marked as a write, so that a second signal only notes.
[[noreturn]] void EndRunForSignal() {
    g_signals.writing = 1;
    HandBackNow(kHandBackMs);
    _exit(255);
}

// Waits until the terminal has room or a handler leaves a note. The
// interrupt key noted while the terminal takes nothing ends the run as
// SIGTERM does: no "^C" could reach the terminal.
void WaitForRoom() {
    std::array<pollfd, 2> fds = {{{g_signals.fd, POLLOUT, 0}, {g_signals.wake[0], POLLIN, 0}}};
    poll(fds.data(), fds.size(), -1);
    if (fds[1].revents & POLLIN) {
        DrainWakes();
    }
    if (g_signals.break_noted && (fds[0].revents & POLLOUT) == 0) {
        g_signals.ending = 1;
    }
}

// Where a frame cut short after `from` bytes may stop: the end of the
// glyph or control sequence that the byte before belongs to.
std::size_t UnitEnd(std::string_view bytes, std::size_t from) {
    std::size_t at = 0;
    while (at < from) {
        at += UnitLength(bytes, at);
    }
    return std::min(at, bytes.size());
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

bool InstallSignalHandlers(const TakeOver& take_over) {
    if (pipe2(g_signals.wake.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
        return false;
    }
    g_signals.fd = take_over.fd;
    g_signals.hand_back = ModesToHandBack(take_over.found);
    g_signals.raw = take_over.raw;
    g_signals.seven_bit = take_over.traits.charset == Charset::kSevenBit ? 1 : 0;
    for (std::size_t colours = 0; colours < g_signals.pen_sgr.size(); ++colours) {
        g_signals.pen_sgr[colours].Set(
            PenSgr(static_cast<Colours>(colours), take_over.traits.colour_mode));
    }
    g_signals.size_back.Set(take_over.size_back);
    PrepareKeptPicture(take_over.traits);
    // No handler runs inside another: none of them nests its writes.
    sigemptyset(&g_signals.no_nesting);
    for (int sig = 1; sig < NSIG; ++sig) {
        Role role = RoleOf(sig);
        if (role != Role::kCrash && role != Role::kIgnored && role != Role::kDefault) {
            sigaddset(&g_signals.no_nesting, sig);
        }
    }
    for (int sig = 1; sig < NSIG; ++sig) {
        InstallFor(sig);
    }
    return true;
}

termios ModesToHandBack(termios found) {
    if ((found.c_lflag & (ICANON | ECHO)) != 0) {
        return found;
    }
    // What `stty sane` sets, but for the control characters and speeds.
    found.c_iflag |= BRKINT | ICRNL | IXON | IMAXBEL;
    found.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | INLCR | IGNCR | IXOFF | IXANY | ISTRIP);
    found.c_oflag |= OPOST | ONLCR;
    found.c_oflag &= ~static_cast<tcflag_t>(OCRNL | ONOCR | ONLRET | OFILL);
    found.c_cflag |= CREAD;
    found.c_lflag |= ISIG | ICANON | IEXTEN | ECHO | ECHOE | ECHOK | ECHOCTL | ECHOKE;
    found.c_lflag &= ~static_cast<tcflag_t>(ECHONL | NOFLSH | TOSTOP | ECHOPRT);
    return found;
}

int WakeDescriptor() {
    return g_signals.wake[0];
}

void DrainWakes() {
    std::array<char, 64> drain{};
    while (read(g_signals.wake[0], drain.data(), drain.size()) > 0) {
    }
}

bool InForeground() {
    pid_t foreground = tcgetpgrp(g_signals.fd);
    // A terminal that hung up has no foreground job: what is left of it is
    // the program's, and its reads say that it has gone.
    return foreground < 0 || foreground == getpgrp();
}

bool BreakNoted() {
    return g_signals.break_noted != 0;
}

void ClearBreakNote() {
    g_signals.break_noted = 0;
}

bool TakeRepaintNote() {
    bool noted = g_signals.repaint != 0;
    g_signals.repaint = 0;
    return noted;
}

bool RepaintNoted() {
    return g_signals.repaint != 0;
}

void NoteShown(bool region_set, Colours current_colours) {
    g_signals.region_set = region_set ? 1 : 0;
    g_signals.colours = current_colours;
}

void NotePictureOwed(bool owed) {
    g_signals.picture_owed = owed ? 1 : 0;
}

bool PictureOwed() {
    return g_signals.picture_owed != 0;
}

// Writes bytes from `sent` on, waiting for room as long as it takes,
// until all are written or a handler notes an end or a stop; the count
// written in all.
std::size_t WriteUntilNoted(std::string_view bytes, std::size_t sent) {
    while (sent < bytes.size() && !g_signals.ending && !g_signals.stopping) {
        ssize_t n = write(g_signals.fd, bytes.data() + sent, bytes.size() - sent);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EAGAIN) {
            WaitForRoom();
        } else if (n == 0 || errno != EINTR) {
            return bytes.size();  // the terminal is gone; output has nowhere to go
        }
    }
    return sent;
}

void SendToTerminal(std::string_view bytes) {
    g_signals.writing = 1;
    std::size_t sent = WriteUntilNoted(bytes, 0);
    std::size_t unit_end = sent;
    if (g_signals.ending || g_signals.stopping) {
        unit_end = UnitEnd(bytes, sent);
        sent += WriteWithin(bytes.data() + sent, unit_end - sent, kFinishUnitMs);
        g_signals.unit_cut = sent < unit_end ? 1 : 0;
    }
    if (g_signals.ending) {
        EndRunForSignal();
    }
    g_signals.writing = 0;
    if (g_signals.stopping) {
        g_signals.stopping = 0;
        Suspend(kHandBackMs);
        // Resumed: the rest of a glyph cut short goes out before anything
        // else; the screen is drawn again anyway.
        g_signals.writing = 1;
        WriteUntilNoted(bytes.substr(0, unit_end), sent);
        g_signals.unit_cut = 0;
        g_signals.writing = 0;
    }
    if (g_signals.break_noted || g_signals.repaint) {
        Wake();  // the key wait looks at the notes when woken
    }
}

void RetakeRawIfChanged() {
    termios now{};
    if (!InForeground() || tcgetattr(g_signals.fd, &now) != 0) {
        return;
    }
    const termios& raw = g_signals.raw;
    bool same = now.c_iflag == raw.c_iflag && now.c_oflag == raw.c_oflag &&
                now.c_lflag == raw.c_lflag && now.c_cc[VMIN] == raw.c_cc[VMIN] &&
                now.c_cc[VTIME] == raw.c_cc[VTIME];
    if (!same) {
        tcsetattr(g_signals.fd, TCSANOW, &raw);
    }
}

void HandBackTerminal(bool report_follows) {
    g_signals.writing = 1;
    HandBackNow(kHandBackMs, report_follows);
    if (g_signals.ending) {
        _exit(255);
    }
    g_signals.handed_back = 1;
    g_signals.writing = 0;
}

void HandBackDefaultColours() {
    RestoreDefaultColours(kHandBackMs);
}

void EndSignalsWith(int status) {
    g_signals.end_status = status;
}

std::size_t UnitLength(std::string_view bytes, std::size_t at) {
    auto lead = static_cast<unsigned char>(bytes[at]);
    if (lead == sequence::kEscape) {
        if (at + 1 >= bytes.size()) {
            return 2;  // cut short: at least one more byte
        }
        char next = bytes[at + 1];
        if (next == sequence::kControlIntroducer) {
            std::size_t end = at + 2;
            while (end < bytes.size() && !sequence::IsFinal(bytes[end])) {
                ++end;
            }
            return end + 1 - at;
        }
        return next == sequence::kDesignateG0 ? 3 : 2;
    }
    return std::max<std::size_t>(utf8::LengthOf(lead), 1);
}

}  // namespace console
