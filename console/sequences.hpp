// Every control sequence docview sends to a terminal, each with its
// mnemonic. Nothing else in the program writes an escape.
//
// They are the portable set: what xterm, VTE, konsole, the Linux console,
// tmux, GNU screen and the Windows console host all implement. In
// particular there is no SU/SD (CSI S, CSI T), which the Linux console
// lacks: a block of rows is scrolled inside a scroll region by line feeds
// at its bottom margin (IND) or reverse index at its top margin (RI).
#pragma once

#include <string>
#include <string_view>

namespace console::sequence {

inline constexpr std::string_view kEsc = "\x1b";
inline constexpr std::string_view kCsi = "\x1b[";

// C0 controls.
inline constexpr char kBell = '\a';            // BEL
inline constexpr char kCarriageReturn = '\r';  // CR
inline constexpr char kLineFeed = '\n';        // LF; IND at the bottom margin

// Final bytes of the CSI sequences, with their mnemonics.
inline constexpr char kCursorUp = 'A';         // CUU
inline constexpr char kCursorDown = 'B';       // CUD
inline constexpr char kCursorForward = 'C';    // CUF
inline constexpr char kCursorBack = 'D';       // CUB
inline constexpr char kCursorPosition = 'H';   // CUP
inline constexpr char kEraseInLine = 'K';      // EL
inline constexpr char kEraseInDisplay = 'J';   // ED
inline constexpr char kSelectGraphic = 'm';    // SGR
inline constexpr char kScrollRegion = 'r';     // DECSTBM
inline constexpr char kWindowOperation = 't';  // the size request

// Whole sequences.
inline constexpr std::string_view kReverseIndex = "\x1bM";  // RI
inline constexpr std::string_view kSaveCursor =
    "\x1b"
    "7";  // DECSC
inline constexpr std::string_view kRestoreCursor =
    "\x1b"
    "8";                                                          // DECRC
inline constexpr std::string_view kShowCursor = "\x1b[?25h";      // DECTCEM on
inline constexpr std::string_view kEraseRowEnd = "\x1b[K";        // EL 0
inline constexpr std::string_view kEraseBelow = "\x1b[J";         // ED 0
inline constexpr std::string_view kWholeScreenRegion = "\x1b[r";  // DECSTBM, no margins
inline constexpr std::string_view kLineDrawingSet = "\x1b(0";     // G0: DEC line drawing
inline constexpr std::string_view kAsciiSet = "\x1b(B";           // G0: US ASCII
inline constexpr std::string_view kDefaultColours = "\x1b[0m";    // SGR 0

// The alternate screen (the cursor saved, the screen cleared) with the
// wheel as cursor keys on it, and back to the normal screen. Terminals
// without an alternate screen ignore both.
inline constexpr std::string_view kEnterAlternateScreen =
    "\x1b[?1049h"   // the alternate screen
    "\x1b[?1007h";  // alternate scroll: the wheel sends Up and Down
inline constexpr std::string_view kLeaveAlternateScreen =
    "\x1b[?1007l"
    "\x1b[?1049l";

// Removes a scroll region, keeping the cursor where it is: setting the
// region sends the cursor home, so it is saved and restored around it.
inline constexpr std::string_view kResetRegion =
    "\x1b"
    "7"
    "\x1b[r"
    "\x1b"
    "8";

// CSI 8 ; rows ; columns t: asks the terminal to take that size (a window
// operation; terminals that do not allow it ignore it).
inline std::string SizeRequest(int rows, int columns) {
    return std::string(kCsi) + "8;" + std::to_string(rows) + ";" + std::to_string(columns) +
           kWindowOperation;
}

// CSI n <final>, with n left out when it is 1 (every one of ours defaults
// to 1).
inline std::string Csi(int n, char final) {
    std::string s(kCsi);
    if (n != 1) {
        s += std::to_string(n);
    }
    s += final;
    return s;
}

}  // namespace console::sequence
