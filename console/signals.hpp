// The signals a terminal program meets, and the hand-back of the terminal
// however the run ends. The terminal device writes through here, so that
// no handler's bytes ever land inside a frame.
//
// How each handler works (each uses only async-signal-safe calls and none
// waits on the terminal; the table of signals in signals.cpp says which
// signal does what, and why):
// - SIGINT (the interrupt key), SIGWINCH (a resize) and SIGCONT only leave
//   a note and wake the key wait through the self-pipe; the main loop acts.
//   SIGINT to a background job, or while the terminal takes nothing, ends
//   the run as SIGTERM does.
// - SIGTERM, SIGHUP, SIGQUIT and every other signal whose default ends the
//   process (SIGUSR1, SIGALRM, SIGXCPU, ...) end the run with status 255,
//   and SIGTSTP (Ctrl-Z) stops it. While the main loop is writing to the
//   terminal the handler only notes it, and the write loop ends the run (or
//   stops it) at the end of the glyph or sequence it is in. Otherwise the
//   handler does it at once.
// - A crash (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT)
//   hands back and dies of the same signal.
// - A signal ignored at start (nohup, a shell's background job) stays so.
// In a background job the terminal belongs to the foreground job: nothing
// is handed back or taken, and the modes are taken again on return to the
// foreground.
// Handing back writes only what the terminal takes without waiting (or
// within a short deadline from the main loop) and sets the modes with
// TCSANOW, so a terminal that has stopped reading cannot hold the run.
// When the viewer's alternate screen is shown, it leaves it and draws the
// last picture, kept ready by the main loop, on the normal screen.
// Once the terminal has been handed back, the signals change nothing: the
// run ends with its own status (at once, while the report is written).
#pragma once

#include <termios.h>

#include <string_view>

#include "console/renderer.hpp"
#include "console/screen.hpp"

namespace console {

// Everything the handlers need, set once the terminal is opened and before
// it is made raw.
struct TakeOver {
    int fd;
    termios found;  // the modes found at start
    termios raw;
    TerminalTraits traits;
    // Sent at the end when the terminal was asked to change its size: the
    // request for the size it had; empty otherwise. It is copied.
    std::string_view size_back;
};

// Installs the handlers; the wake pipe must be open. False when the pipe
// cannot be made.
bool InstallSignalHandlers(const TakeOver& take_over);

// The modes to hand back for the modes found: those modes, unless they are
// already raw (another program's, such as a second viewer on the same
// terminal), in which case sane cooked modes with the found control
// characters and speeds.
termios ModesToHandBack(termios found);

// The self-pipe: a handler cannot safely do the main loop's work, so it
// leaves a note and writes a byte here, and the key wait, which polls this
// descriptor beside the terminal, wakes up to act on the note. Drained by
// DrainWakes; the notes themselves are the flags below.
int WakeDescriptor();
void DrainWakes();

// Whether this process's group is the terminal's foreground job: only then
// are the terminal, its modes and its input the program's. A background
// job that set the modes or read would be stopped (SIGTTOU, SIGTTIN), and
// would take what belongs to the foreground job. Safe in a signal handler.
bool InForeground();

bool BreakNoted();
void ClearBreakNote();
// True once after a resize or a return from being stopped.
bool TakeRepaintNote();
bool RepaintNoted();

// What a signal's hand-back must undo, after every paint.
void NoteShown(bool region_set, Colours current_colours);

// Whether the normal screen still lacks the last picture (the alternate
// screen is shown): a hand-back then leaves the alternate screen and draws
// the picture kept (console/kept_picture) on the normal one. A hand-back
// that does so clears the note.
void NotePictureOwed(bool owed);
bool PictureOwed();

// Writes the bytes, waiting for room while the terminal's buffer is full;
// a note of SIGTERM, SIGHUP or SIGQUIT meanwhile ends the run, and one of
// Ctrl-Z stops it, each at the end of the glyph or sequence being written.
// Stops quietly when the terminal is gone.
void SendToTerminal(std::string_view bytes);

// Takes raw mode again when something else changed the modes (another
// program on the same terminal).
void RetakeRawIfChanged();

// The normal end: the terminal handed back, after which signals change
// nothing. A terminating signal during it ends the run with 255. The
// terminal's default colours are put in force, or, with `report_follows`,
// the console's current colours stay for the report until
// HandBackDefaultColours.
void HandBackTerminal(bool report_follows = false);

// After the report: the terminal's default colours, when the console's were
// kept for it.
void HandBackDefaultColours();

// After the hand-back only the report is left to write, and its reader may
// take nothing more; from now on SIGINT, SIGTERM, SIGHUP and SIGQUIT end
// the run at once with this status, the report dropped.
void EndSignalsWith(int status);

// The length of the glyph or control sequence that starts at `at`: the
// units a frame may be cut between. It may reach past the end of `bytes`
// when they end in a unit cut short.
std::size_t UnitLength(std::string_view bytes, std::size_t at);

}  // namespace console
