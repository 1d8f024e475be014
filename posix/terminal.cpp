#include "posix/terminal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <utility>

#include "console/notices.hpp"
#include "console/program_end.hpp"
#include "console/sequences.hpp"
#include "console/terminal_rows.hpp"
#include "console/traits.hpp"
#include "posix/kept_picture.hpp"
#include "posix/signals.hpp"
#include "posix/tty.hpp"

namespace console {
namespace {

// No echo, no line editing, no output processing, bytes as they come; the
// interrupt, suspend and quit keys still raise their signals, and throw
// away no output (NOFLSH): a flush could cut a write anywhere.
termios RawModes(termios modes) {
    modes.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INPCK | ISTRIP | IXON | INLCR | IGNCR);
    modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    modes.c_cflag |= CS8;
    modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN);
    modes.c_lflag |= ISIG | NOFLSH;
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    return modes;
}

// More than any screen shows in a legible font: a larger size reported (a
// pseudo-terminal may report up to 65535 x 65535) is taken as this one, so
// that the work and memory spent beyond the 80 x 25 stay bounded where
// the cells there are written as blanks (GNU screen).
constexpr unsigned short kMostRows = 500;
constexpr unsigned short kMostColumns = 1000;

winsize SizeOf(int fd) {
    winsize size{};
    if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) {
        size.ws_row = kRows;
        size.ws_col = kColumns;
    }
    size.ws_row = std::min(size.ws_row, kMostRows);
    size.ws_col = std::min(size.ws_col, kMostColumns);
    return size;
}

std::string_view Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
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

// Descriptors 0, 1 and 2 are opened on /dev/null where they are closed, so
// that the terminal never lands on one of them: a report meant for a closed
// standard output must go nowhere, not onto the screen.
void KeepStandardDescriptorsOpen() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
            open("/dev/null", O_RDWR);  // takes the lowest free descriptor: this one
        }
    }
}

// Marks the key wait while it lasts, however it ends: there the interrupt
// key's note is looked at at once.
struct KeyWait {
    KeyWait() { NoteKeyWait(true); }
    ~KeyWait() { NoteKeyWait(false); }
    KeyWait(const KeyWait&) = delete;
    KeyWait& operator=(const KeyWait&) = delete;
};

bool TooSmall(winsize size) {
    return size.ws_row < kRows || size.ws_col < kColumns;
}

// A terminal smaller than 80 x 25 is asked to grow, and at the end to take
// the size it had again; one only a row short is left as it is, since it
// shows all of the viewer but its title (console/terminal_rows).
bool AskedToGrow(winsize size) {
    return TooSmall(size) && !OneRowShort(size.ws_row, size.ws_col);
}

}  // namespace

std::unique_ptr<TerminalDevice> TerminalDevice::Open(std::string& error) {
    KeepStandardDescriptorsOpen();
    std::string_view term = Environment("TERM");
    if (LineOnly(term)) {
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
    termios found{};
    if (tcgetattr(fd, &found) != 0) {
        error = std::string("/dev/tty is not a usable terminal: ") + std::strerror(errno);
        close(fd);
        return nullptr;
    }
    TerminalTraits traits = TraitsOfThisTerminal(term);
    winsize size = SizeOf(fd);
    std::string size_back =
        AskedToGrow(size) ? sequence::SizeRequest(size.ws_row, size.ws_col) : std::string();
    termios raw = RawModes(found);
    tty::Hold(tty::TerminalSetup{fd, found, raw, traits, size_back});
    if (!InstallSignalHandlers()) {
        error = std::string("cannot make a pipe: ") + std::strerror(errno);
        close(fd);
        return nullptr;
    }
    // The closing banner is some 160 short pauses; the usual timer slack
    // (50 µs a wake-up) would add up to a visible delay.
    prctl(PR_SET_TIMERSLACK, 1UL);
    if (tcsetattr(fd, TCSANOW, &raw) != 0) {
        error = std::string("/dev/tty is not a usable terminal: ") + std::strerror(errno);
        tty::HandBack(tty::After::kEnd, tty::kHandBackMs);
        close(fd);
        return nullptr;
    }
    return std::unique_ptr<TerminalDevice>(new TerminalDevice(traits, size));
}

TerminalDevice::TerminalDevice(const TerminalTraits& traits, winsize size)
    : traits_(traits), picture_(Picture::Unknown(size.ws_row, size.ws_col)) {
    std::string start(sequence::kShowCursor);  // the cursor is always shown
    if (AskedToGrow(size)) {
        start += sequence::SizeRequest(kRows, kColumns);
    }
    start += PushIntoScrollback(size.ws_row);
    // The viewer draws on the alternate screen, where terminals turn the
    // wheel into cursor keys; every ending draws the last picture again on
    // the normal screen (Release, or a signal's hand-back: tty::HandBack).
    start += sequence::kEnterAlternateScreen;
    tty::NotePictureOwed(true);
    tty::Write(start);
}

TerminalDevice::~TerminalDevice() {
    TerminalDevice::Release(false);
    close(tty::Descriptor());
}

void TerminalDevice::Show(const Screen& screen, bool awaiting_key) {
    bool unchanged = painted_ && screen == shown_ && awaiting_key == awaiting_key_ && bells_ == 0 &&
                     !clear_outside_ && !RepaintNoted() && !redraw_;
    if (unchanged) {
        return;
    }
    shown_ = screen;
    redraw_ = false;
    Paint(awaiting_key);
}

// A background job draws nothing: it stops until it is in the foreground
// again, and then draws the whole screen.
void TerminalDevice::Paint(bool awaiting_key) {
    tty::AwaitForeground();
    TakeSignalNotes();
    awaiting_key_ = awaiting_key;
    painted_ = true;
    RenderRequest request{Frame::Of(shown_), bells_, clear_outside_};
    FitRows(request.frame, picture_.rows, picture_.columns);
    // Kept as the terminal shows it, without the size notice, which the
    // normal screen is not left with.
    KeepPicture(request.frame, picture_.rows, picture_.columns, last_clear_);
    if (awaiting_key && (picture_.rows < kRows || picture_.columns < kColumns)) {
        AddSizeNotice(request.frame, picture_.rows, picture_.columns);
    }
    std::string bytes = RenderOnto(picture_, request, traits_);
    tty::NoteShown(picture_.region.has_value(), shown_.CurrentColours());
    bells_ = 0;
    clear_outside_.reset();
    tty::Write(bytes);
}

// A resize, or a return from being stopped: the terminal's picture is no
// longer known, and the whole screen is drawn again; after a stop, which
// left the alternate screen, on the alternate screen taken again.
void TerminalDevice::TakeSignalNotes() {
    if (TakeRepaintNote()) {
        std::string reset(picture_.region.has_value() ? sequence::kResetRegion : "");
        if (!tty::PictureOwed()) {
            reset += sequence::kEnterAlternateScreen;
            tty::NotePictureOwed(true);
        }
        if (!reset.empty()) {
            tty::Write(reset);
        }
        ForgetPicture();
    }
}

// The last picture, drawn again on the normal screen once the alternate
// screen is left, so that the run leaves it as it would without one.
void TerminalDevice::DrawOnNormalScreen() {
    std::string leave(picture_.region.has_value() ? sequence::kResetRegion : "");
    leave += sequence::kLeaveAlternateScreen;
    tty::Write(leave);
    ForgetPicture();
    Paint(false);
    tty::NotePictureOwed(false);
}

// Nothing of what the terminal shows is trusted any more: the next paint
// draws every cell, and clears what lies outside the 80 x 25 again in the
// colours of the last clear, as a run started at this size would have it
// (a window that grew may show old rows or colours there).
void TerminalDevice::ForgetPicture() {
    winsize size = SizeOf(tty::Descriptor());
    if (!clear_outside_) {
        clear_outside_ = last_clear_;
    }
    picture_ = Picture::Unknown(size.ws_row, size.ws_col);
    tty::NoteShown(false, shown_.CurrentColours());
}

// Ctrl-L asks for the screen to be drawn again, after output written behind
// the program's back. That output may have left a scroll region or the
// line-drawing set in force, so both are reset before the picture is
// forgotten. The key still goes to the program.
void TerminalDevice::Redraw() {
    std::string reset(sequence::kResetRegion);
    reset += sequence::kAsciiSet;
    tty::Write(reset);
    ForgetPicture();
    redraw_ = true;
}

// Without `wait`, one read takes what has been typed, unless the terminal
// was read to its end a moment ago, waiting for the key just taken: a read
// then finds nothing, and the answer would wait on it. With `wait`, the
// program sleeps in poll until input comes; poll returns at once when some
// has.
void TerminalDevice::CollectKeys(Keyboard& keyboard, bool wait) {
    if (!wait) {
        if (!std::exchange(just_read_, false)) {
            ReadAvailable(keyboard);
            DecodeTyped(keyboard, false);
        }
        return;
    }
    if (tty::RetakeRawIfChanged()) {
        // Another program had the terminal: what it wrote, or echoed of
        // what was typed, may have moved the cursor or drawn over the
        // picture.
        Redraw();
        Show(shown_, true);
    }
    KeyWait waiting;
    while (!keyboard.Waiting() && !BreakNoted()) {
        // An unfinished sequence gets 50 ms to complete; a lone Escape is
        // the Escape key.
        bool unfinished = !typed_.empty() || in_junk_;
        bool woken = WaitForInput(unfinished ? 50 : -1);
        if (RepaintNoted()) {
            Show(shown_, true);  // drawn again after a resize or a resume
        }
        ReadAvailable(keyboard);
        just_read_ = true;
        DecodeTyped(keyboard, unfinished && !woken);
    }
}

void TerminalDevice::DecodeTyped(Keyboard& keyboard, bool complete) {
    Decoded decoded = DecodeKeys(typed_, complete, in_junk_);
    in_junk_ = decoded.in_junk;
    if (std::find(decoded.keys.begin(), decoded.keys.end(), CharacterKey(code::kRedraw)) !=
        decoded.keys.end()) {
        Redraw();
    }
    keyboard.Push(decoded.keys);
    typed_.erase(0, decoded.consumed);
}

// Reads until the terminal has nothing more: a short read or EAGAIN. The
// end of input or a read error means the terminal hung up. A background
// job reads nothing: the input is the foreground job's. A flood is decoded
// as it comes, so that only the start of one unfinished sequence is kept.
void TerminalDevice::ReadAvailable(Keyboard& keyboard) {
    std::array<char, 4096> buffer;
    while (tty::InForeground()) {
        ssize_t n = read(tty::Descriptor(), buffer.data(), buffer.size());
        if (n > 0) {
            typed_.append(buffer.data(), static_cast<std::size_t>(n));
            if (static_cast<std::size_t>(n) < buffer.size()) {
                return;
            }
            DecodeTyped(keyboard, false);
        } else if (n < 0 && errno == EAGAIN) {
            return;
        } else if (n == 0 || errno != EINTR) {
            throw ProgramEnd{255, {}};
        }
    }
}

bool TerminalDevice::WaitForInput(int timeout_ms) {
    // In the background a handler's note wakes it (SIGCONT on `fg` of a
    // stopped job), and it looks now and then whether the terminal is its
    // own again: `fg` of a job that `bg` left running sends no SIGCONT.
    bool foreground = tty::InForeground();
    short keys = foreground ? short{POLLIN} : short{0};
    int wait_ms = foreground || (timeout_ms >= 0 && timeout_ms < kBackgroundLookMs)
                      ? timeout_ms
                      : kBackgroundLookMs;
    std::array<pollfd, 2> fds = {{{tty::Descriptor(), keys, 0}, {WakeDescriptor(), POLLIN, 0}}};
    int ready = poll(fds.data(), fds.size(), wait_ms);
    if (!foreground && tty::TakeBack()) {
        NoteRepaint();
        return true;
    }
    if (ready <= 0) {
        return ready < 0;  // interrupted counts as woken, not as timed out
    }
    if (fds[0].revents & (POLLHUP | POLLERR)) {
        tty::LookForForeground();  // a terminal gone is the program's to read to its end
    }
    if (fds[1].revents & POLLIN) {
        DrainWakes();
    }
    return true;
}

bool TerminalDevice::BreakNoted() const {
    return console::BreakNoted();
}

void TerminalDevice::ClearBreakNote() {
    console::ClearBreakNote();
}

void TerminalDevice::DiscardTypedKeys() {
    tcflush(tty::Descriptor(), TCIFLUSH);
    typed_.clear();
    in_junk_ = false;
}

namespace {

long long Nanoseconds(const timespec& time) {
    return time.tv_sec * 1'000'000'000LL + time.tv_nsec;
}

}  // namespace

// A pause that follows another within its own length counts from where the
// other ended, so that drawing between the frames of a sweep does not
// stretch it; one that starts late does not wait to make up for it.
void TerminalDevice::Pause(std::uint16_t milliseconds) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    long long length = milliseconds * 1'000'000LL;
    long long from = Nanoseconds(now) - pause_end_ < length ? pause_end_ : Nanoseconds(now);
    pause_end_ = std::max(from + length, Nanoseconds(now));
    timespec deadline{static_cast<time_t>(pause_end_ / 1'000'000'000LL),
                      static_cast<long>(pause_end_ % 1'000'000'000LL)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}

void TerminalDevice::NoteReportEndStatus(int status) {
    console::NoteReportEndStatus(status);
}

void TerminalDevice::ReportWritten() {
    tty::HandBackDefaultColours(tty::kHandBackMs);
}

// The one way the device hands the terminal back: the last picture drawn
// on the normal screen by the renderer, then tty::HandBack, which a
// signal's ending calls as well.
void TerminalDevice::Release(bool report_follows) {
    if (tty::HandedBack()) {
        return;
    }
    if (tty::PictureOwed()) {
        try {
            DrawOnNormalScreen();
        } catch (const std::bad_alloc&) {
            // tty::HandBack draws the kept picture, which needs no memory.
        }
    }
    tty::HandBack(report_follows ? tty::After::kReport : tty::After::kEnd, tty::kHandBackMs);
}

}  // namespace console
