// What the environment makes of the terminal: the locale's character set,
// also when the locale cannot be loaded, and the colour depth.
#include "console/traits.hpp"

#include <gtest/gtest.h>

#include "named_cases.hpp"

namespace {

using console::Charset;
using console::ColourMode;

struct LocaleCase {
    const char* name;
    console::LocaleVariables variables;
    const char* codeset;  // what the names say: "UTF-8" or nothing
};
PRINT_CASES_BY_NAME(LocaleCase)

class LocaleNamed : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(LocaleNamed, SaysTheCharacterSet) {
    EXPECT_EQ(GetParam().codeset, console::CodesetNamed(GetParam().variables));
}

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

}  // namespace
