// The controlling terminal as the program holds it, in one place: its
// descriptor, the modes found and the raw ones, and what the program has
// changed on it (the scroll region, the pen, the line-drawing set, the
// alternate screen, the size), every byte written to it, and the one
// hand-back, which the main loop and the signal handlers both call.
//
// Every byte goes out through Write, so that no handler's bytes ever land
// inside a frame: a signal that must end or stop the run while a frame is
// being written is only noted (console/signals), and Write acts at the end
// of the glyph or sequence it is in.
//
// Handing back waits for a terminal that keeps taking bytes, but never
// for long on one that takes nothing (kHandBackMs without a byte taken,
// from the main loop and the handlers alike), and sets the modes with
// TCSANOW, so a terminal that has stopped reading cannot hold the run. A
// terminal that takes nothing is first released, in case it is only held
// (Scroll Lock, Ctrl-S); if it still takes nothing, what it has not shown
// yet is thrown away (TCOFLUSH) and the hand-back goes in after it, undoing
// everything, since the flush may have thrown away resets already
// written. The terminal keeps its output on the interrupt key (NOFLSH)
// from the start until the hand-back is written, so no flush but the
// program's own cuts a write. Only output cut short inside a glyph or
// sequence is abandoned by CAN, which some terminals draw as a glyph:
// where it lands, the alternate screen is left or the picture drawn again.
// In a background job the terminal belongs to the foreground job: nothing
// is handed back or taken, no mode is set, and nothing is written (the job
// stops first, by SIGTTOU); the modes are taken again on return to the
// foreground.
#pragma once

#include <termios.h>

#include <string_view>

#include "console/renderer.hpp"
#include "console/screen.hpp"

namespace console::tty {

// What the terminal was found as, and what the program asks of it.
struct TerminalSetup {
    int fd;
    termios found;  // the modes found at start
    termios raw;
    TerminalTraits traits;
    // Sent at the end when the terminal was asked to change its size: the
    // request for the size it had; empty otherwise. It is copied.
    std::string_view size_back;
};

// Takes the terminal on: set once, before the modes are made raw and
// before any handler can run.
void Hold(const TerminalSetup& setup);

// The terminal's descriptor, kept here alone.
int Descriptor();

// Whether this process's group is the terminal's foreground job: only then
// are the terminal, its modes and its input the program's. A background
// job that set the modes or read would be stopped (SIGTTOU, SIGTTIN), and
// would take what belongs to the foreground job. As last looked at (no
// system call, so the key wait pays nothing for it); safe in a signal
// handler.
bool InForeground();
// Looks again: at the start, on every continue (a shell moves a job to or
// from the foreground only while it is stopped, and continues it after),
// and when the terminal hangs up. Safe in a signal handler.
void LookForForeground();

// Whether the terminal has hung up. Safe in a signal handler.
bool Gone();

// What a paint left on the terminal, for the hand-back to undo.
void NoteShown(bool region_set, Colours current_colours);

// Whether the normal screen still lacks the last picture (the alternate
// screen is shown): a hand-back then leaves the alternate screen and draws
// the picture kept (console/kept_picture) on the normal one. A hand-back
// that does so clears the note.
void NotePictureOwed(bool owed);
bool PictureOwed();

// A background job stops here (SIGTTOU to its process group, as the
// kernel stops a background writer when TOSTOP is set) until it is
// continued in the foreground, where SIGCONT's handler notes that the
// screen is to be drawn whole. False when it cannot be stopped (SIGTTOU
// ignored, an orphaned group): nothing may be written then.
bool AwaitForeground();

// Writes the bytes, waiting for room while the terminal's buffer is full;
// a signal noted meanwhile that ends the run ends it, and Ctrl-Z stops it,
// each at the end of the glyph or sequence being written. A terminal that
// has gone ends the run with 255, as its hang-up does. A background job writes nothing: it first
// waits for the foreground (AwaitForeground).
void Write(std::string_view bytes);

// What comes after a hand-back.
enum class After {
    kStop,       // the run stops; the terminal is taken again on resume (TakeBack)
    kEnd,        // the run ends; nothing more is written
    kReport,     // the run ends with a report, shown in the console's current colours
    kInterrupt,  // the run ends after "^C" and a line break in those colours
};

// The one hand-back, from the main loop and from the handlers alike: undoes
// what the program changed on the terminal (the scroll region, the
// line-drawing set, the alternate screen, with the last picture drawn again
// on the normal screen when it does not show it yet, the pen, the size) and
// sets the modes back, waiting at most `timeout_ms` for the terminal. After
// kEnd or kReport the terminal stays handed back, and a second call does
// nothing. Safe in a signal handler.
void HandBack(After after, int timeout_ms);
bool HandedBack();

// Whether a write or a hand-back is under way: a signal that would end or
// stop the run then only leaves a note. Safe in a signal handler.
bool Writing();

// Ctrl-Z: handed back, stopped once until continued, then taken again.
// Nothing in it can be stopped by SIGTTOU: when a parent stopped by the
// same Ctrl-Z let the shell take the terminal meanwhile, it only stops.
// Safe in a signal handler.
void Stop(int timeout_ms);

// SIGCONT came. Safe in a signal handler.
void NoteContinued();

// The interrupt key came. The program's modes keep the output (NOFLSH);
// when another program's were in force, the line discipline threw away the
// output not shown yet: the next write begins by ending what may have been
// cut short, and the hand-back undoes everything. Safe in a signal handler.
void NoteInterruptKey();

// Raw modes again after a stop, in the foreground; false in the background
// (`bg`), which waits for the SIGCONT of `fg`. Safe in a signal handler.
bool TakeBack();

// Takes raw mode again when something else changed the modes (another
// program on the same terminal); whether it had to.
bool RetakeRawIfChanged();

// After a report written in the console's colours: the terminal's default
// colours. Safe in a signal handler.
void HandBackDefaultColours(int timeout_ms);

// The modes to hand back for the modes found: those modes, unless they are
// already raw (another program's, such as a second viewer on the same
// terminal), in which case sane cooked modes with the found control
// characters and speeds.
termios ModesToHandBack(termios found);

// The length of the glyph or control sequence that starts at `at`: the
// units a frame may be cut between. It may reach past the end of `bytes`
// when they end in a unit cut short.
std::size_t UnitLength(std::string_view bytes, std::size_t at);

// How long a hand-back waits on a terminal that takes nothing.
inline constexpr int kHandBackMs = 50;

}  // namespace console::tty
