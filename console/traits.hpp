// What the environment says of the terminal: its colour depth, how glyphs
// go out, whether it erases in colour. Decided once at start, from TERM,
// COLORTERM and the user's locale; the terminfo database is not read (the
// types that matter announce themselves by name, and a statically linked
// program would carry its own idea of where that database lives).
#pragma once

#include <string_view>

#include "console/renderer.hpp"

namespace console {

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

}  // namespace console
