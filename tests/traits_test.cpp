// What the environment makes of the terminal: the locale's character set,
// also when the locale cannot be loaded, the colour depth, and the PC
// palette in each depth.
#include "console/traits.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "named_cases.hpp"

namespace {

using console::Charset;
using console::ColourMode;

struct LocaleCase {
    // Labels the case in the test's name; googletest wants such names unique within the suite and
    // made of letters, digits and underscores.
    const char* name;
    // In order of precedence: LC_ALL, LC_CTYPE, LANG. The first that is not empty decides alone,
    // even when a later one names UTF-8.
    console::LocaleVariables variables;
    const char* codeset;  // what the names say: "UTF-8" or nothing
};
PRINT_CASES_BY_NAME(LocaleCase)

class LocaleNamed : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(LocaleNamed, SaysTheCharacterSet) {
    EXPECT_EQ(GetParam().codeset, console::CodesetNamed(GetParam().variables));
}

// The codeset is what stands between the dot and an optional "@" modifier, so "sr_RS.UTF-8@latin"
// counts and a bare "utf8" does not. Case and the dash make no difference, but the whole name must
// match: "UTF-80" gives nothing. Any other codeset, such as ISO-8859-1, also gives the empty
// string.
INSTANTIATE_TEST_SUITE_P(
    Traits, LocaleNamed,
    ::testing::Values(LocaleCase{"LangUtf8", {"", "", "en_US.UTF-8"}, "UTF-8"},
                      LocaleCase{"LowerCaseWithoutDash", {"", "", "de_DE.utf8"}, "UTF-8"},
                      LocaleCase{"MixedCase", {"", "", "fr_FR.Utf-8"}, "UTF-8"},
                      LocaleCase{"WithModifier", {"", "", "sr_RS.UTF-8@latin"}, "UTF-8"},
                      LocaleCase{"CtypeBeforeLang", {"", "en_GB.UTF-8", "C"}, "UTF-8"},
                      LocaleCase{"AllBeforeCtype", {"C", "en_GB.UTF-8", "en_GB.UTF-8"}, ""},
                      LocaleCase{"AllUtf8", {"C.UTF-8", "", "POSIX"}, "UTF-8"},
                      LocaleCase{"C", {"", "", "C"}, ""},
                      LocaleCase{"Posix", {"POSIX", "", ""}, ""},
                      LocaleCase{"Nothing", {"", "", ""}, ""},
                      LocaleCase{"OtherCodeset", {"", "", "en_US.ISO-8859-1"}, ""},
                      LocaleCase{"NoCodeset", {"", "", "en_US"}, ""},
                      LocaleCase{"Utf8NotACodeset", {"", "", "utf8"}, ""},
                      LocaleCase{"LongerName", {"", "", "en_US.UTF-80"}, ""}),
    testing_support::ByName);

// The first three strings after the name are the inputs to TraitsFor, in its argument order; the
// last two fields are the expected results.
struct TermCase {
    const char* name;
    const char* term;
    const char* colorterm;
    const char* codeset;
    ColourMode colour_mode;
    Charset charset;
};
PRINT_CASES_BY_NAME(TermCase)

class TermTraits : public ::testing::TestWithParam<TermCase> {};

TEST_P(TermTraits, ColourDepthAndGlyphs) {
    const TermCase& c = GetParam();
    console::TerminalTraits traits = console::TraitsFor(c.term, c.colorterm, c.codeset);
    EXPECT_EQ(c.colour_mode, traits.colour_mode);
    EXPECT_EQ(c.charset, traits.charset);
}

// Colour depth comes from either variable: a "-direct" terminal name is enough with COLORTERM
// empty, and "truecolor" lifts a plain xterm, while a value such as "yes" changes nothing. For
// glyphs a UTF-8 codeset wins on every terminal listed; outside it the name decides, so linux
// types fall back to ASCII and xterm to 7-bit bytes with line drawing.
INSTANTIATE_TEST_SUITE_P(
    Traits, TermTraits,
    ::testing::Values(
        TermCase{"Direct", "xterm-direct", "", "UTF-8", ColourMode::kTrueColour, Charset::kUtf8},
        TermCase{"OtherDirect", "konsole-direct", "", "UTF-8", ColourMode::kTrueColour,
                 Charset::kUtf8},
        TermCase{"ColortermFirst", "xterm", "truecolor", "UTF-8", ColourMode::kTrueColour,
                 Charset::kUtf8},
        TermCase{"Colors256", "xterm-256color", "", "UTF-8", ColourMode::kXterm256, Charset::kUtf8},
        TermCase{"Plain", "xterm", "", "UTF-8", ColourMode::kAnsi16, Charset::kUtf8},
        TermCase{"OtherColorterm", "xterm", "yes", "UTF-8", ColourMode::kAnsi16, Charset::kUtf8},
        // The Linux console ignores the line-drawing set in its UTF-8 mode.
        TermCase{"LinuxOutsideUtf8", "linux", "", "", ColourMode::kAnsi16, Charset::kAscii},
        TermCase{"LinuxTypeOutsideUtf8", "linux-16color", "", "ANSI_X3.4-1968", ColourMode::kAnsi16,
                 Charset::kAscii},
        TermCase{"LinuxInUtf8", "linux", "", "UTF-8", ColourMode::kAnsi16, Charset::kUtf8},
        TermCase{"XtermOutsideUtf8", "xterm", "", "", ColourMode::kAnsi16, Charset::kSevenBit}),
    testing_support::ByName);

// Every palette colour's nearest xterm-256 colour, worked out apart from
// the program: light grey and dark grey come from the grey ramp (232 on),
// the rest from the colour cube (16 to 231).
TEST(Traits, NearestXterm256ColourOfEveryPaletteColour) {
    // Indexed by PC colour number. A cube index is 16 + 36 * red + 6 * green + blue with levels 0
    // to 5, so red, colour 4, is 16 + 36 * 3 = 124. A ramp index i has the grey level 8 + 10 * (i
    // - 232), so light grey, colour 7, at 248 is 168.
    const std::array<int, 16> expected = {16,  19, 34, 37, 124, 127, 130, 248,
                                          240, 63, 83, 87, 203, 207, 227, 231};
    for (int colour = 0; colour < 16; ++colour) {
        EXPECT_EQ(expected[static_cast<std::size_t>(colour)], console::Xterm256Of(colour))
            << colour;
    }
    // Where the cube ends and the grey ramp begins.
    struct Case {
        int index;
        std::uint8_t red, green, blue;
    };
    // Cube levels above 0 are 55 + 40 * level, so 230, with levels 5, 5 and 4, ends in blue 215.
    // The ramp climbs by 10 from 8 and stops at 238, short of white, which is why 231 and 255
    // differ.
    for (Case c : {Case{16, 0, 0, 0}, Case{21, 0, 0, 255}, Case{230, 255, 255, 215},
                   Case{231, 255, 255, 255}, Case{232, 8, 8, 8}, Case{233, 18, 18, 18},
                   Case{255, 238, 238, 238}}) {
        console::Rgb rgb = console::Xterm256Rgb(c.index);
        EXPECT_EQ(c.red, rgb.red) << c.index;
        EXPECT_EQ(c.green, rgb.green) << c.index;
        EXPECT_EQ(c.blue, rgb.blue) << c.index;
    }
}

// The PC numbers have blue in bit 0 and red in bit 2, and ANSI has them the other way round, so
// AnsiOf swaps those two bits: brown, 6 or binary 110, becomes 3 or 011. Green keeps its place.
TEST(Traits, PaletteInEachMode) {
    EXPECT_EQ(1, console::AnsiOf(4));  // PC red is ANSI red
    EXPECT_EQ(4, console::AnsiOf(1));  // PC blue is ANSI blue
    EXPECT_EQ(3, console::AnsiOf(6));  // brown
    EXPECT_EQ(6, console::AnsiOf(3));  // cyan
    // Both COLORTERM spellings must give true colour although the terminal name alone would mean
    // 16 colours.
    EXPECT_EQ(ColourMode::kTrueColour, console::ColourModeFor("xterm", "truecolor"));
    EXPECT_EQ(ColourMode::kTrueColour, console::ColourModeFor("xterm", "24bit"));
    EXPECT_EQ(ColourMode::kXterm256, console::ColourModeFor("xterm-256color", ""));
    EXPECT_EQ(ColourMode::kAnsi16, console::ColourModeFor("linux", ""));
}

TEST(Traits, TraitsFromTermAndLocale) {
    struct Case {
        const char* term;
        const char* codeset;
        console::Charset charset;
        // Whether erased cells take the current background colour, which terminfo calls bce.
        bool erases_in_colour;
        // Separate from erasing in colour: xterm is expected to have that without this. No case
        // here has this one alone.
        bool scrolls_in_colour;
    };
    // Variants of a name share its flags, as linux-16color does with linux, except that the "-bce"
    // ending turns erasing in colour on for screen. The codeset changes only the character set:
    // linux-16color in UTF-8 keeps both flags of linux outside it.
    for (const Case& c :
         {Case{"xterm-256color", "UTF-8", console::Charset::kUtf8, true, false},
          Case{"linux", "ANSI_X3.4-1968", console::Charset::kAscii, true, true},
          Case{"linux-16color", "UTF-8", console::Charset::kUtf8, true, true},
          Case{"xterm", "ISO-8859-1", console::Charset::kSevenBit, true, false},
          Case{"xterm-kitty", "UTF-8", console::Charset::kUtf8, true, false},
          Case{"screen-256color", "UTF-8", console::Charset::kUtf8, false, false},
          Case{"screen", "UTF-8", console::Charset::kUtf8, false, false},
          Case{"screen-256color-bce", "UTF-8", console::Charset::kUtf8, true, false},
          Case{"tmux-256color", "UTF-8", console::Charset::kUtf8, true, true},
          Case{"tmux", "UTF-8", console::Charset::kUtf8, true, true}}) {
        // COLORTERM stays empty, as colour depth is not checked here.
        console::TerminalTraits traits = console::TraitsFor(c.term, "", c.codeset);
        EXPECT_EQ(c.charset, traits.charset) << c.term << " " << c.codeset;
        EXPECT_EQ(c.erases_in_colour, traits.erases_in_colour) << c.term;
        EXPECT_EQ(c.scrolls_in_colour, traits.scrolls_in_colour) << c.term;
    }
}

}  // namespace
