#include "posix/tty.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <span>

#include "console/fixed_bytes.hpp"
#include "console/sequences.hpp"
#include "console/utf8.hpp"
#include "posix/kept_picture.hpp"
#include "posix/signals.hpp"

namespace console::tty {
namespace {

// The terminal and what the program changed on it. Set once by Hold, then
// kept up by the main loop; the handlers read it, and change it only in
// HandBack, Stop and TakeBack.
struct HeldTerminal {
    int fd = -1;
    termios hand_back{};  // the modes to hand back
    termios raw{};
    FixedBytes size_back;
    volatile sig_atomic_t seven_bit = 0;  // the line-drawing set may be in force
    volatile sig_atomic_t region_set = 0;
    volatile sig_atomic_t colours = -1;  // the console's current colours; -1 none
    // The terminal shows the alternate screen, or the normal screen does not
    // show the last picture yet.
    volatile sig_atomic_t picture_owed = 0;
    // The console's colours were left in force for the report.
    volatile sig_atomic_t colours_kept = 0;
    volatile sig_atomic_t writing = 0;  // a write or a hand-back is under way
    volatile sig_atomic_t handed_back = 0;
    // A hand-back is under way: no handler may set the raw modes again.
    volatile sig_atomic_t handing_back = 0;
    volatile sig_atomic_t foreground = 1;  // as InForeground says
    // A write has begun a glyph or sequence and not yet written its end.
    volatile sig_atomic_t mid_unit = 0;
    // What the terminal was sent last was cut short inside a glyph or
    // sequence: the next bytes begin by abandoning it (CAN).
    volatile sig_atomic_t output_cut = 0;
    // The output the terminal had not shown yet may have been thrown away
    // (a flush): no reset written before can be known to have arrived.
    volatile sig_atomic_t flushed = 0;
    volatile sig_atomic_t continues = 0;  // how many times SIGCONT came
};
HeldTerminal g_held;

// How long the main loop waits for the terminal to take the rest of the
// glyph or sequence it was writing when the run is to end or stop.
constexpr int kFinishUnitMs = 20;
// What follows the picture in the hand-back: the colours, the size.
constexpr std::size_t kRoomAfterPicture = 128;

// The most a hand-back waits on a terminal that keeps taking bytes slowly.
constexpr int kHandBackMostMs = 2000;

long long MillisecondsSince(const timespec& start) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Seconds are 64 bits on every target, the 32-bit ones too.
    return (now.tv_sec - start.tv_sec) * 1000LL + (now.tv_nsec - start.tv_nsec) / 1'000'000L;
}

// Writes what the terminal takes, for as long as it keeps taking bytes: it
// stops once the terminal has taken nothing for `idle_ms` (0: only what it
// takes at once), or after kHandBackMostMs in all; the count written. Safe
// in a signal handler.
std::size_t WriteWithin(const char* bytes, std::size_t size, int idle_ms) {
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    timespec last_taken = start;
    std::size_t sent = 0;
    while (sent < size) {
        ssize_t n = write(g_held.fd, bytes + sent, size - sent);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            clock_gettime(CLOCK_MONOTONIC, &last_taken);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n == 0 || errno != EAGAIN) {
            break;  // the terminal is gone
        }
        long long idle = MillisecondsSince(last_taken);
        if (idle >= idle_ms || MillisecondsSince(start) >= kHandBackMostMs) {
            break;
        }
        pollfd room{g_held.fd, POLLOUT, 0};
        poll(&room, 1, static_cast<int>(idle_ms - idle));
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

// The interrupt key's mark, as the console writes it.
constexpr std::string_view kBreakMark = "^C\r\n";

// How much of what the program changed the hand-back undoes.
enum class Undo {
    kAsNoted,  // what the notes say is in force
    // Everything, the last picture drawn again: a glyph or sequence was
    // cut short, or a flush may have thrown away resets already written.
    kEverything,
};

// The bytes that undo what the program changed, the most important first,
// so that a terminal that takes only a little gets those: the end of any
// glyph or sequence cut short (only when one was: a lone CAN draws a glyph
// on some terminals, and here it lands on the alternate screen or on the
// picture drawn again), the normal screen, the default pen, no scroll
// region, the ASCII set; then the last picture drawn again on the normal
// screen when it does not show it yet, the colours (the terminal's default
// ones, or, when a report follows, the console's current colours, so that
// it appears in them, as on the PC; after the interrupt key, "^C" and a
// line break in them first), and the size it asked for. Safe in a signal
// handler.
std::size_t HandBackBytes(std::span<char> bytes, After after, Undo undo) {
    std::size_t size = 0;
    bool everything = undo == Undo::kEverything;
    bool picture = g_held.picture_owed != 0 || everything;
    if (everything) {
        Append(bytes, size, sequence::kEndCutShort);
    }
    if (picture) {
        Append(bytes, size, sequence::kLeaveAlternateScreen);
    }
    Append(bytes, size, sequence::kDefaultColours);
    if (g_held.region_set || everything) {
        Append(bytes, size, sequence::kResetRegion);
    }
    if (g_held.seven_bit) {
        Append(bytes, size, sequence::kAsciiSet);
    }
    if (picture) {
        std::size_t room = bytes.size() - size - kRoomAfterPicture;
        size += WriteKeptPicture(bytes.subspan(size, room));
    }
    int colours = g_held.colours;
    if (colours >= 0 && after == After::kReport) {
        Append(bytes, size, PenSgrOf(static_cast<Colours>(colours)));
    } else {
        if (after == After::kInterrupt) {
            if (colours >= 0) {
                Append(bytes, size, PenSgrOf(static_cast<Colours>(colours)));
            }
            Append(bytes, size, kBreakMark);
        }
        Append(bytes, size, sequence::kDefaultColours);
    }
    Append(bytes, size, g_held.size_back.View());
    return size;
}

// Sets the terminal's modes, or flushes its output, only while this
// process's group has the terminal: a background job's call is refused (a
// handler that does nothing catches the SIGTTOU, and the call is not
// restarted), so it is never stopped inside a hand-back and never changes
// what is now the foreground job's. SIGTTOU blocked or ignored would let
// the call through instead, whoever has the terminal. False when refused.
// Safe in a signal handler.
template <typename Call>
bool InForegroundOnly(Call call) {
    struct sigaction refuse {};
    refuse.sa_handler = [](int) {};
    struct sigaction before {};
    sigaction(SIGTTOU, &refuse, &before);
    sigset_t ttou;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    sigset_t mask{};
    sigprocmask(SIG_UNBLOCK, &ttou, &mask);
    int done = -1;
    do {
        LookForForeground();
        done = InForeground() ? call() : -1;
    } while (done != 0 && errno == EINTR && InForeground());
    sigprocmask(SIG_SETMASK, &mask, nullptr);
    sigaction(SIGTTOU, &before, nullptr);
    return done == 0;
}

bool SetModes(const termios& modes) {
    return InForegroundOnly([&] { return tcsetattr(g_held.fd, TCSANOW, &modes); });
}

// A terminal that takes nothing may be held rather than stalled (Scroll
// Lock on the Linux console, Ctrl-S where the user's modes obey it): its
// output is restarted, and what it takes then is written within the
// bound; the count written. Safe in a signal handler.
std::size_t WriteAfterRelease(const char* bytes, std::size_t size, int idle_ms) {
    InForegroundOnly([] { return tcflow(g_held.fd, TCOON); });
    std::size_t sent = WriteWithin(bytes, size, 0);
    if (sent > 0 && sent < size) {
        sent += WriteWithin(bytes + sent, size - sent, idle_ms);
    }
    return sent;
}

// Writes the hand-back: to a terminal that reads, whole; a held one is
// released first; to one that has stopped reading, what it has not shown
// yet is thrown away (as the line discipline does on an interrupt) and the
// hand-back goes in after it, undoing everything, since the flush may have
// thrown away resets already written. Whether it went in whole. Safe in a
// signal handler.
bool WriteHandBack(After after, int timeout_ms) {
    bool cut = g_held.output_cut || g_held.mid_unit || g_held.flushed;
    Undo undo = cut ? Undo::kEverything : Undo::kAsNoted;
    std::size_t size = HandBackBytes(g_hand_back_bytes, after, undo);
    const char* bytes = g_hand_back_bytes.data();
    std::size_t sent = WriteWithin(bytes, size, timeout_ms);
    if (sent < size) {
        sent += WriteAfterRelease(bytes + sent, size - sent, timeout_ms);
    }
    if (sent < size) {
        InForegroundOnly([] { return tcflush(g_held.fd, TCOFLUSH); });
        g_held.flushed = 1;
        size = HandBackBytes(g_hand_back_bytes, after, Undo::kEverything);
        sent = WriteWithin(bytes, size, timeout_ms);
    }
    return sent == size;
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

// Waits until the terminal has room or a handler leaves a note. The
// interrupt key noted while the terminal takes nothing ends the run as
// SIGTERM does: no "^C" could reach the terminal.
void WaitForRoom() {
    std::array<pollfd, 2> fds = {{{g_held.fd, POLLOUT, 0}, {WakeDescriptor(), POLLIN, 0}}};
    poll(fds.data(), fds.size(), -1);
    if (fds[1].revents & POLLIN) {
        DrainWakes();
    }
    if (BreakNoted() && (fds[0].revents & POLLOUT) == 0) {
        NoteEnding();
    }
}

// Writes bytes from `sent` on, waiting for room as long as it takes,
// until all are written or a handler notes an end or a stop; the count
// written in all.
std::size_t WriteUntilNoted(std::string_view bytes, std::size_t sent) {
    while (sent < bytes.size() && !EndingNoted() && !StopNoted()) {
        ssize_t n = write(g_held.fd, bytes.data() + sent, bytes.size() - sent);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EAGAIN) {
            WaitForRoom();
        } else if (n == 0 || errno != EINTR) {
            // The terminal is gone (hung up, under nohup too): nothing is
            // left to view on, and the run ends as on SIGHUP.
            NoteEnding();
            return sent;
        }
    }
    return sent;
}

// The end a handler noted during a write, acted on by the main loop.
[[noreturn]] void EndForNotedSignal() {
    HandBack(After::kEnd, kHandBackMs);
    _exit(255);
}

}  // namespace

void Hold(const TerminalSetup& setup) {
    g_held.fd = setup.fd;
    g_held.hand_back = ModesToHandBack(setup.found);
    g_held.raw = setup.raw;
    g_held.seven_bit = setup.traits.charset == Charset::kSevenBit ? 1 : 0;
    g_held.size_back.Set(setup.size_back);
    LookForForeground();
    PrepareKeptPicture(setup.traits);
}

int Descriptor() {
    return g_held.fd;
}

bool InForeground() {
    return g_held.foreground != 0;
}

bool Gone() {
    pollfd terminal{g_held.fd, POLLOUT, 0};
    return poll(&terminal, 1, 0) > 0 && (terminal.revents & (POLLHUP | POLLERR)) != 0;
}

void LookForForeground() {
    pid_t foreground = tcgetpgrp(g_held.fd);
    // A terminal that hung up has no foreground job: what is left of it is
    // the program's, and its reads say that it has gone.
    g_held.foreground = foreground < 0 || foreground == getpgrp() ? 1 : 0;
}

void NoteShown(bool region_set, Colours current_colours) {
    g_held.region_set = region_set ? 1 : 0;
    g_held.colours = current_colours;
}

void NotePictureOwed(bool owed) {
    g_held.picture_owed = owed ? 1 : 0;
}

bool PictureOwed() {
    return g_held.picture_owed != 0;
}

// A background job writes nothing: before it would, it stops as terminal
// programs do when output is not theirs to make (SIGTTOU to its process
// group, so that the shell reports it as stopped), until it is continued in
// the foreground; SIGCONT's handler then notes that the screen is to be
// drawn whole. False when it cannot be stopped (SIGTTOU ignored, or no
// shell left to continue it: an orphaned group): it then writes nothing.
bool AwaitForeground() {
    while (!InForeground()) {
        sig_atomic_t continues = g_held.continues;
        kill(0, SIGTTOU);  // stops here until continued
        if (g_held.continues == continues) {
            return false;
        }
    }
    return true;
}

void Write(std::string_view bytes) {
    if (!AwaitForeground()) {
        return;
    }
    g_held.writing = 1;
    if (g_held.output_cut) {
        g_held.output_cut = 0;
        WriteUntilNoted(sequence::kCancelAll, 0);
    }
    g_held.mid_unit = 1;
    std::size_t sent = WriteUntilNoted(bytes, 0);
    if (EndingNoted() || StopNoted()) {
        std::size_t unit_end = UnitEnd(bytes, sent);
        sent += WriteWithin(bytes.data() + sent, unit_end - sent, kFinishUnitMs);
        g_held.mid_unit = sent == unit_end ? 0 : 1;
    } else {
        g_held.mid_unit = 0;
    }
    if (EndingNoted()) {
        EndForNotedSignal();
    }
    g_held.writing = 0;
    if (TakeStopNote()) {
        // Resumed, the screen is drawn again whole; the hand-back ended any
        // glyph cut short.
        Stop(kHandBackMs);
    }
    WakeIfNoted();  // the key wait looks at the notes when woken
}

void HandBack(After after, int timeout_ms) {
    if (g_held.handed_back) {
        return;
    }
    // An ending signal meanwhile is only noted: no handler's bytes land
    // inside the hand-back's.
    sig_atomic_t was_writing = g_held.writing;
    g_held.writing = 1;
    g_held.handing_back = 1;
    LookForForeground();   // a parent stopped by Ctrl-Z may have let the shell take it
    if (InForeground()) {  // else the foreground job owns the terminal and its modes
        bool whole = WriteHandBack(after, timeout_ms);
        // What follows (a resume's) begins by abandoning what was cut.
        g_held.output_cut = whole ? 0 : 1;
        g_held.mid_unit = 0;
        g_held.flushed = 0;
        g_held.picture_owed = 0;
        g_held.colours_kept = after == After::kReport && g_held.colours >= 0 ? 1 : 0;
        if (after == After::kInterrupt) {  // the keys typed ahead go with it
            InForegroundOnly([] { return tcflush(g_held.fd, TCIFLUSH); });
        }
        g_held.region_set = 0;
        g_held.colours = -1;
        SetModes(g_held.hand_back);
    }
    if (EndingNoted()) {
        _exit(255);
    }
    g_held.writing = was_writing;
    g_held.handed_back = after == After::kStop ? 0 : 1;
    g_held.handing_back = 0;
}

bool HandedBack() {
    return g_held.handed_back != 0;
}

bool Writing() {
    return g_held.writing != 0;
}

void Stop(int timeout_ms) {
    sig_atomic_t continues = g_held.continues;
    HandBack(After::kStop, timeout_ms);
    // Stopped by the default action of SIGTSTP itself, as the shell expects
    // of Ctrl-Z, once; the handler in force is put back on resume. Not when
    // it was continued meanwhile (a quick `fg`): that stop is over.
    struct sigaction stop_default {};
    stop_default.sa_handler = SIG_DFL;
    struct sigaction ours {};
    sigaction(SIGTSTP, &stop_default, &ours);
    sigset_t pending;
    sigpending(&pending);
    bool continued = g_held.continues != continues || sigismember(&pending, SIGCONT) == 1;
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    if (!continued) {
        raise(SIGTSTP);  // stops here until continued
    }
    sigaction(SIGTSTP, &ours, nullptr);
    if (TakeBack()) {
        NoteRepaint();
    }
}

void NoteContinued() {
    g_held.continues = g_held.continues + 1;
}

bool TakeBack() {
    LookForForeground();
    if (!InForeground() || g_held.handing_back || g_held.handed_back) {
        return false;
    }
    return SetModes(g_held.raw);
}

bool RetakeRawIfChanged() {
    termios now{};
    if (!InForeground() || tcgetattr(g_held.fd, &now) != 0) {
        return false;
    }
    const termios& raw = g_held.raw;
    bool same = now.c_iflag == raw.c_iflag && now.c_oflag == raw.c_oflag &&
                now.c_lflag == raw.c_lflag && now.c_cc[VMIN] == raw.c_cc[VMIN] &&
                now.c_cc[VTIME] == raw.c_cc[VTIME];
    if (!same) {
        SetModes(raw);
    }
    return !same;
}

void NoteInterruptKey() {
    termios now{};
    if (tcgetattr(g_held.fd, &now) == 0 && (now.c_lflag & NOFLSH) == 0) {
        // Another program's modes were in force: the key threw away the
        // output not shown yet, which may have cut a glyph or sequence
        // short and dropped resets already written.
        g_held.output_cut = 1;
        g_held.flushed = 1;
    }
}

void HandBackDefaultColours(int timeout_ms) {
    if (g_held.colours_kept) {
        g_held.colours_kept = 0;
        WriteWithin(sequence::kDefaultColours.data(), sequence::kDefaultColours.size(), timeout_ms);
    }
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

}  // namespace console::tty
