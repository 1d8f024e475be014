#include "console/terminal.hpp"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "console/console.hpp"
#include "console/sequences.hpp"

namespace console {
namespace {

// What the signal handlers need; set once when the terminal is taken over.
struct SignalState {
    int fd = -1;
    termios saved{};
    termios raw{};
    std::array<int, 2> wake{-1, -1};
    volatile sig_atomic_t break_noted = 0;
    volatile sig_atomic_t repaint = 0;
    volatile sig_atomic_t region_set = 0;  // the renderer left a scroll region set
    // The console's current colours, to be left in force when a signal ends
    // the run; -1 when there are none to set (nothing drawn yet, or they
    // have been set already).
    volatile sig_atomic_t colours = -1;
    // Glyphs go out as 7-bit bytes; a frame cut short may have left the
    // line-drawing set in force.
    volatile sig_atomic_t seven_bit = 0;
    // The SGR of every colour pair, made at start, so that a handler only
    // copies bytes.
    struct Sgr {
        std::array<char, 48> bytes;
        std::size_t size;
    };
    std::array<Sgr, 128> pen_sgr{};
};
SignalState g_signals;

// Writes all of the bytes to the terminal, waiting for room when its
// buffer is full (the descriptor does not block); stops when the terminal
// is gone. Safe in a signal handler.
void WriteAll(int fd, const char* bytes, std::size_t size) {
    std::size_t sent = 0;
    while (sent < size) {
        ssize_t n = write(fd, bytes + sent, size - sent);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EAGAIN) {
            pollfd room{fd, POLLOUT, 0};
            poll(&room, 1, -1);
        } else if (n == 0 || errno != EINTR) {
            return;  // the terminal is gone; output has nowhere to go
        }
    }
}

void Wake() {
    char byte = 0;
    [[maybe_unused]] ssize_t n = write(g_signals.wake[1], &byte, 1);
}

// Hands the terminal back: no scroll region, the console's current colours
// in force (so that a report and then the shell's prompt appear in them, as
// on the PC), and the modes it had. Safe in a signal handler.
void RestoreModes() {
    if (g_signals.region_set) {
        WriteAll(g_signals.fd, sequence::kResetRegion.data(), sequence::kResetRegion.size());
        g_signals.region_set = 0;
    }
    if (g_signals.seven_bit) {
        WriteAll(g_signals.fd, sequence::kAsciiSet.data(), sequence::kAsciiSet.size());
    }
    int colours = g_signals.colours;
    if (colours >= 0) {
        const SignalState::Sgr& sgr = g_signals.pen_sgr[static_cast<std::size_t>(colours)];
        WriteAll(g_signals.fd, sgr.bytes.data(), sgr.size);
        g_signals.colours = -1;
    }
    tcsetattr(g_signals.fd, TCSADRAIN, &g_signals.saved);
}

void OnInterruptKey(int) {
    int saved_errno = errno;
    g_signals.break_noted = 1;
    Wake();
    errno = saved_errno;
}

void OnRepaintSignal(int) {
    int saved_errno = errno;
    g_signals.repaint = 1;
    Wake();
    errno = saved_errno;
}

// The operating system asks the run to end: modes back, status 255.
void OnTerminate(int) {
    RestoreModes();
    _exit(255);
}

// A crash: modes back, then die of the same signal.
void OnCrash(int sig) {
    RestoreModes();
    signal(sig, SIG_DFL);
    raise(sig);
}

void OnStop(int);

void Install(int sig, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(sig, &action, nullptr);
}

// Ctrl-Z: hand the terminal back while stopped, take it again on resume.
void OnStop(int) {
    int saved_errno = errno;
    RestoreModes();
    signal(SIGTSTP, SIG_DFL);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    raise(SIGTSTP);  // stops here until continued
    // cppcheck-suppress unreachableCode
    Install(SIGTSTP, OnStop);
    tcsetattr(g_signals.fd, TCSADRAIN, &g_signals.raw);
    g_signals.repaint = 1;
    Wake();
    errno = saved_errno;
}

void OnContinue(int sig) {
    int saved_errno = errno;
    tcsetattr(g_signals.fd, TCSADRAIN, &g_signals.raw);
    OnRepaintSignal(sig);
    errno = saved_errno;
}

constexpr std::array<int, 3> kTerminateSignals = {SIGTERM, SIGHUP, SIGQUIT};
constexpr std::array<int, 4> kCrashSignals = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE};

void InstallHandlers() {
    Install(SIGINT, OnInterruptKey);
    Install(SIGWINCH, OnRepaintSignal);
    Install(SIGCONT, OnContinue);
    Install(SIGTSTP, OnStop);
    for (int sig : kTerminateSignals) {
        Install(sig, OnTerminate);
    }
    for (int sig : kCrashSignals) {
        Install(sig, OnCrash);
    }
}

void RemoveHandlers() {
    for (int sig : {SIGINT, SIGWINCH, SIGCONT, SIGTSTP}) {
        signal(sig, SIG_DFL);
    }
    for (int sig : kTerminateSignals) {
        signal(sig, SIG_DFL);
    }
    for (int sig : kCrashSignals) {
        signal(sig, SIG_DFL);
    }
}

// No echo, no line editing, no output processing, bytes as they come; the
// interrupt, suspend and quit keys still raise their signals.
termios RawModes(termios modes) {
    modes.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INPCK | ISTRIP | IXON | INLCR | IGNCR);
    modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    modes.c_cflag |= CS8;
    modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN);
    modes.c_lflag |= ISIG;
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    return modes;
}

winsize SizeOf(int fd) {
    winsize size{};
    if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) {
        size.ws_row = kRows;
        size.ws_col = kColumns;
    }
    return size;
}

// Ctrl-L: the Unix convention for "draw the screen again".
constexpr std::uint8_t kRedrawKey = 12;

// Terminal types known to have no cursor addressing, on which a full
// screen cannot be shown.
constexpr std::array<std::string_view, 1> kLineOnlyTerminals = {"dumb"};

std::string_view Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The terminal's traits from TERM and COLORTERM; glyphs follow the locale,
// as Unix programs do: UTF-8 when its character set is UTF-8, 7-bit bytes
// otherwise.
TerminalTraits TraitsOfThisTerminal(std::string_view term) {
    std::setlocale(LC_CTYPE, "");
    return TraitsFor(term, Environment("COLORTERM"), nl_langinfo(CODESET));
}

// What the terminal shows, moved up into its scrollback before the first
// clear, so that nothing the user had is lost: from the last row, one line
// feed per row of the terminal (with no scroll region, each scrolls the
// whole screen). Harmless on a terminal without a scrollback.
std::string PushIntoScrollback(int rows) {
    std::string bytes(sequence::kWholeScreenRegion);
    bytes += sequence::Csi(rows, sequence::kCursorPosition);  // row `rows`, column 1
    bytes.append(static_cast<std::size_t>(rows), sequence::kLineFeed);
    return bytes;
}

// The notice shown on the last row while a too small terminal awaits a key.
void AddSizeNotice(Frame& frame, int rows, int columns) {
    std::string notice = " Terminal is " + std::to_string(columns) + "x" + std::to_string(rows) +
                         "; docview needs 80x25 ";
    int row = std::min(rows, kRows);
    int width = std::min(columns, kColumns);
    for (int i = 0; i < width && i < static_cast<int>(notice.size()); ++i) {
        frame.At(i + 1, row) = Cell{static_cast<std::uint8_t>(notice[static_cast<std::size_t>(i)]),
                                    MakeColours(15, 4)};
    }
}

}  // namespace

std::unique_ptr<TerminalDevice> TerminalDevice::Open(std::string& error) {
    std::string_view term = Environment("TERM");
    if (std::find(kLineOnlyTerminals.begin(), kLineOnlyTerminals.end(), term) !=
        kLineOnlyTerminals.end()) {
        error = "this terminal (TERM=" + std::string(term) + ") cannot show a full screen";
        return nullptr;
    }
    // Reads never block: a read tells at once whether keys are waiting, and
    // only an idle program waits, in poll.
    int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error =
            std::string("no terminal to show the document on: /dev/tty: ") + std::strerror(errno);
        return nullptr;
    }
    if (tcgetattr(fd, &g_signals.saved) != 0) {
        error = std::string("/dev/tty is not a usable terminal: ") + std::strerror(errno);
        close(fd);
        return nullptr;
    }
    if (pipe2(g_signals.wake.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
        error = std::string("cannot make a pipe: ") + std::strerror(errno);
        close(fd);
        return nullptr;
    }
    g_signals.fd = fd;
    g_signals.raw = RawModes(g_signals.saved);
    TerminalTraits traits = TraitsOfThisTerminal(term);
    g_signals.seven_bit = traits.charset == Charset::kSevenBit ? 1 : 0;
    for (std::size_t colours = 0; colours < g_signals.pen_sgr.size(); ++colours) {
        std::string sgr = PenSgr(static_cast<Colours>(colours), traits.colour_mode);
        SignalState::Sgr& kept = g_signals.pen_sgr[colours];
        kept.size = std::min(sgr.size(), kept.bytes.size());
        std::copy_n(sgr.begin(), kept.size, kept.bytes.begin());
    }
    // The closing banner is some 160 short pauses; the usual timer slack
    // (50 µs a wake-up) would add up to a visible delay.
    prctl(PR_SET_TIMERSLACK, 1UL);
    InstallHandlers();
    tcsetattr(fd, TCSADRAIN, &g_signals.raw);
    return std::unique_ptr<TerminalDevice>(new TerminalDevice(fd, traits));
}

TerminalDevice::TerminalDevice(int fd, const TerminalTraits& traits) : fd_(fd), traits_(traits) {
    winsize size = SizeOf(fd_);
    picture_ = Picture::Unknown(size.ws_row, size.ws_col);
    std::string start(sequence::kShowCursor);  // the cursor is always shown
    if (size.ws_row < kRows || size.ws_col < kColumns) {
        start += sequence::kAskFor80x25;
    }
    start += PushIntoScrollback(size.ws_row);
    Send(start);
}

TerminalDevice::~TerminalDevice() {
    HandBack();
    close(fd_);
}

void TerminalDevice::Show(const Screen& screen, bool awaiting_key) {
    bool unchanged = painted_ && screen == shown_ && awaiting_key == awaiting_key_ && bells_ == 0 &&
                     !clear_outside_ && !g_signals.repaint && !redraw_;
    if (unchanged) {
        return;
    }
    shown_ = screen;
    redraw_ = false;
    TakeSignalNotes();
    Paint(awaiting_key);
}

void TerminalDevice::Paint(bool awaiting_key) {
    awaiting_key_ = awaiting_key;
    painted_ = true;
    RenderRequest request{Frame::Of(shown_), bells_, clear_outside_};
    if (awaiting_key && (picture_.rows < kRows || picture_.columns < kColumns)) {
        AddSizeNotice(request.frame, picture_.rows, picture_.columns);
    }
    std::string bytes = RenderOnto(picture_, request, traits_);
    g_signals.region_set = picture_.region_top != 0 ? 1 : 0;
    g_signals.colours = shown_.CurrentColours();
    bells_ = 0;
    clear_outside_.reset();
    Send(bytes);
}

// A resize, or a return from being stopped: the terminal's picture is no
// longer known, and the whole screen is drawn again.
void TerminalDevice::TakeSignalNotes() {
    if (g_signals.repaint) {
        g_signals.repaint = 0;
        if (picture_.region_top != 0) {
            Send(std::string(sequence::kResetRegion));
        }
        ForgetPicture();
    }
}

// Nothing of what the terminal shows is trusted any more: the next paint
// draws every cell, and clears what lies outside the 80 x 25 again.
void TerminalDevice::ForgetPicture() {
    winsize size = SizeOf(fd_);
    if (!clear_outside_) {
        clear_outside_ = picture_.outside;
    }
    picture_ = Picture::Unknown(size.ws_row, size.ws_col);
    g_signals.region_set = 0;
}

// Ctrl-L asks for the screen to be drawn again, after output written behind
// the program's back. That output may have left a scroll region or the
// line-drawing set in force, so both are reset before the picture is
// forgotten. The key still goes to the program.
void TerminalDevice::Redraw() {
    std::string reset(sequence::kResetRegion);
    reset += sequence::kAsciiSet;
    Send(reset);
    ForgetPicture();
    redraw_ = true;
}

void TerminalDevice::Send(const std::string& bytes) const {
    WriteAll(fd_, bytes.data(), bytes.size());
}

// Without `wait`, one read takes what has been typed. With it, the program
// sleeps in poll until input comes; poll returns at once when some has.
void TerminalDevice::CollectKeys(Keyboard& keyboard, bool wait) {
    if (!wait) {
        ReadAvailable();
        DecodeTyped(keyboard, false);
        return;
    }
    while (!keyboard.Waiting() && !BreakNoted()) {
        // An unfinished sequence gets 50 ms to complete; a lone Escape is
        // the Escape key.
        bool unfinished = !typed_.empty();
        bool woken = WaitForInput(unfinished ? 50 : -1);
        ReadAvailable();
        DecodeTyped(keyboard, unfinished && !woken);
    }
}

void TerminalDevice::DecodeTyped(Keyboard& keyboard, bool complete) {
    Decoded decoded = DecodeKeys(typed_, complete);
    if (std::find(decoded.keys.begin(), decoded.keys.end(), CharacterKey(kRedrawKey)) !=
        decoded.keys.end()) {
        Redraw();
    }
    keyboard.Push(decoded.keys);
    typed_.erase(0, decoded.consumed);
}

// Reads until the terminal has nothing more: a short read or EAGAIN. The
// end of input or a read error means the terminal hung up.
void TerminalDevice::ReadAvailable() {
    std::array<char, 4096> buffer;
    for (;;) {
        ssize_t n = read(fd_, buffer.data(), buffer.size());
        if (n > 0) {
            typed_.append(buffer.data(), static_cast<std::size_t>(n));
            if (static_cast<std::size_t>(n) < buffer.size()) {
                return;
            }
        } else if (n < 0 && errno == EAGAIN) {
            return;
        } else if (n == 0 || errno != EINTR) {
            throw ProgramEnd{255, {}};
        }
    }
}

bool TerminalDevice::WaitForInput(int timeout_ms) {
    std::array<pollfd, 2> fds = {{{fd_, POLLIN, 0}, {g_signals.wake[0], POLLIN, 0}}};
    int ready = poll(fds.data(), fds.size(), timeout_ms);
    if (ready <= 0) {
        return ready < 0;  // interrupted counts as woken, not as timed out
    }
    if (fds[1].revents & POLLIN) {
        std::array<char, 64> drain;
        while (read(g_signals.wake[0], drain.data(), drain.size()) > 0) {
        }
        if (g_signals.repaint) {
            TakeSignalNotes();
            Paint(true);
        }
    }
    return true;
}

bool TerminalDevice::BreakNoted() const {
    return g_signals.break_noted != 0;
}

void TerminalDevice::ClearBreakNote() {
    g_signals.break_noted = 0;
}

void TerminalDevice::DiscardTypedKeys() {
    tcflush(fd_, TCIFLUSH);
    typed_.clear();
}

void TerminalDevice::Pause(std::uint16_t milliseconds) {
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    long nanoseconds = deadline.tv_nsec + static_cast<long>(milliseconds) * 1'000'000L;
    deadline.tv_sec += nanoseconds / 1'000'000'000L;
    deadline.tv_nsec = nanoseconds % 1'000'000'000L;
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}

void TerminalDevice::Release() {
    HandBack();
}

void TerminalDevice::HandBack() {
    if (released_) {
        return;
    }
    released_ = true;
    RemoveHandlers();
    RestoreModes();
}

}  // namespace console
