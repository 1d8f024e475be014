// What a terminal can do, and what the environment says of it: whether it
// can show a full screen at all, its colour depth and how the PC's colours
// map onto it, how glyphs go out, whether it erases in colour. Decided once
// at start, from TERM, COLORTERM and the user's locale; the terminfo
// database is not read (the types that matter announce themselves by name,
// and a statically linked program would carry its own idea of where that
// database lives).
#pragma once

#include <cstdint>
#include <string_view>

namespace console {

enum class ColourMode { kTrueColour, kXterm256, kAnsi16 };

// How glyphs go out: as UTF-8, or, on a terminal in an 8-bit character set
// (which may take bytes 0x80 to 0x9F as controls), as 7-bit bytes only:
// ASCII and the VT100 line-drawing set, or plain ASCII alone where the
// terminal ignores that set.
enum class Charset { kUtf8, kSevenBit, kAscii };

// What the renderer needs to know of a terminal, found once at start; by
// default a 256-colour UTF-8 terminal that erases in colour.
struct TerminalTraits {
    ColourMode colour_mode = ColourMode::kXterm256;
    Charset charset = Charset::kUtf8;
    // Erasing fills cells with the colours in force (BCE); where it does
    // not, blank row ends are written as blanks.
    bool erases_in_colour = true;
    // The rows a scroll brings in are blank in the colours in force, not in
    // the terminal's default ones. Not every terminal that erases in colour
    // does this, so only the types known to are trusted with it.
    bool scrolls_in_colour = false;
};

struct Rgb {
    std::uint8_t red, green, blue;
};
// The PC's 16 text colours, as a VGA card shows them.
Rgb PaletteRgb(int colour);
// The colour an xterm-256 index from 16 to 255 stands for.
Rgb Xterm256Rgb(int index);
// The xterm-256 colour (16-255) nearest to a palette colour.
int Xterm256Of(int colour);
// The ANSI colour number (0-7) of a PC colour's low three bits.
int AnsiOf(int colour);

// Whether TERM names a terminal known to have no cursor addressing, on
// which a full screen cannot be shown.
bool LineOnly(std::string_view term);

// The colour mode a terminal asks for: 24-bit when COLORTERM says
// truecolor or 24bit, or TERM is a *-direct type; xterm-256 when TERM names
// a 256-colour terminal; 16 colours otherwise.
ColourMode ColourModeFor(std::string_view term, std::string_view colorterm);

// The traits of the terminal that TERM and COLORTERM name, in the locale's
// character set (nl_langinfo(CODESET), or CodesetNamed).
TerminalTraits TraitsFor(std::string_view term, std::string_view colorterm,
                         std::string_view codeset);

// The locale variables, in the order they count.
struct LocaleVariables {
    std::string_view lc_all;
    std::string_view lc_ctype;
    std::string_view lang;
};

// The character set a locale's name says, for when the locale itself
// cannot be loaded (not installed here, or not readable by the C library
// the program was linked with): "UTF-8" when the first non-empty of LC_ALL,
// LC_CTYPE and LANG has the codeset UTF-8 or utf8 in any case
// (language_TERRITORY.codeset@modifier); empty otherwise (C, POSIX,
// nothing, or any other codeset), which means 7-bit.
std::string_view CodesetNamed(const LocaleVariables& variables);

// The traits of the terminal TERM names, from COLORTERM and the user's
// locale, which this loads for the character type: glyphs follow it, as
// Unix programs do, UTF-8 when its character set is UTF-8 and 7-bit bytes
// otherwise. A locale that cannot be loaded is known by its name. (In
// posix/platform.cpp: the locale's character set is the system's.)
TerminalTraits TraitsOfThisTerminal(std::string_view term);

}  // namespace console
