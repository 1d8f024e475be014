// The signals a terminal program meets: which signal does what (the table
// in signals.cpp says why), the handlers, and the notes they leave for the
// main loop. Each handler uses only async-signal-safe calls, and none
// waits on the terminal; the terminal itself and its one hand-back are
// console/tty's.
//
// As in less, a handler leaves a note and wakes the main loop, which acts:
// - SIGWINCH (a resize) is only noted;
// - SIGINT (the interrupt key, in the foreground) is noted where the main
//   loop looks at the note soon (the key wait, a write); anywhere else (a
//   slow page load, a pause, a count) the handler ends the run at once with
//   "^C" and 255;
// - SIGCONT takes raw mode back when in the foreground (one tcsetattr,
//   nothing written) and notes that the screen is to be drawn again;
// - an ending signal (SIGTERM, SIGHUP, SIGQUIT and every other signal whose
//   default ends the process: SIGUSR1, SIGALRM, SIGXCPU, the real-time
//   signals, ...) and SIGTSTP (Ctrl-Z) are only noted while a write or a
//   hand-back is under way, and the write ends the run with 255 (or stops
//   it) at the end of the glyph or sequence it is in.
// A handler acts at once, by the same hand-back as the main loop's
// (tty::HandBack), only where the main loop could not act in time:
// - an ending signal or Ctrl-Z outside a write: the main loop may be where
//   no note is looked at for long (a count over a huge document reads and
//   never waits), and the run must end or stop now; SIGINT to a background
//   job is such an ending signal, as no "^C" can be shown there (nor while
//   the terminal takes nothing: the write then ends the run as on SIGTERM);
// - any of these once the terminal is handed back and only the report is
//   left, which may wait on a full standard output: the run ends at once
//   with its status, the report dropped;
// - a crash (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT):
//   the program cannot go on; it hands back and dies of the same signal.
// The handlers run on a stack of their own, so a stack overflow hands back
// too. A signal ignored at start (nohup, a shell's background job) stays
// so; but the terminal's own interrupt key and hang-up still act (sent
// from outside, they stay ignored). Once the terminal has been handed back,
// the signals change nothing but that.
#pragma once

namespace console {

// Opens the wake pipe and installs the handlers; false when the pipe cannot
// be made. Called once the terminal is held (tty::Hold).
bool InstallSignalHandlers();

// The self-pipe: a handler cannot safely do the main loop's work, so it
// leaves a note and writes a byte here, and the key wait, which polls this
// descriptor beside the terminal, wakes up to act on the note. Drained by
// DrainWakes.
int WakeDescriptor();
void DrainWakes();
// Wakes the key wait when a note is left for it.
void WakeIfNoted();

// The interrupt key, acted on at the console's next key read or write.
bool BreakNoted();
void ClearBreakNote();
// True once after a resize or a return from being stopped.
bool TakeRepaintNote();
bool RepaintNoted();
void NoteRepaint();
// An ending signal during a write: the write ends the run.
bool EndingNoted();
void NoteEnding();
// Ctrl-Z during a write: the write stops the run. True once.
bool StopNoted();
bool TakeStopNote();

// Whether the main loop waits for a key, where it looks at the interrupt
// key's note at once.
void NoteKeyWait(bool waiting);

// The terminal is handed back and only the report is left to write, whose
// reader may take nothing more: from now on SIGINT, SIGTERM, SIGHUP and
// SIGQUIT end the run at once with this status, the report dropped.
void NoteReportEndStatus(int status);

}  // namespace console
