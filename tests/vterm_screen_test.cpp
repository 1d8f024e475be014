// The emulator that the end-to-end tests read the program's screen through
// shows the same however the pseudo-terminal cuts the output into reads.
#include "vterm_screen.hpp"

#include <gtest/gtest.h>

#include <string>

#include "screen_text.hpp"

namespace {

using testing_support::ScreenText;
using testing_support::VtermScreen;

// The bottom bars as the program draws them, a cell that is already right
// stepped over: line glyphs right after ASCII text ("]─", ".■"), which
// libvterm takes wrongly when a read ends inside them.
const std::string kBars =
    "\x1b[24;1H\xe2\x94\x80[\x1b[C]\xe2\x94\x80\xe2\x94\x80"
    "\x1b[25;1H FiLe : THEDOC.\xe2\x96\xa0\xe2\x89\xa1\xe2\x96\xa0 LiNe [0021]";

// A row's glyphs without the blanks after them.
std::string Trimmed(const VtermScreen& terminal, int row) {
    std::string text = terminal.RowText(row);
    return text.erase(text.find_last_not_of(' ') + 1);
}

// The two bars as read, for messages.
std::string Bars(const VtermScreen& terminal) {
    return Trimmed(terminal, 24) + "\n" + Trimmed(terminal, 25);
}

TEST(VtermScreen, ShowsTheBarsFedWhole) {
    VtermScreen terminal;
    terminal.Feed(kBars);
    EXPECT_EQ("─[ ]──", Trimmed(terminal, 24));
    EXPECT_EQ(" FiLe : THEDOC.■≡■ LiNe [0021]", Trimmed(terminal, 25));
}

// Every place a read may end, inside a glyph among them: the screen is the
// one the output fed whole shows.
TEST(VtermScreen, OutputCutAnywhereShowsTheSame) {
    VtermScreen whole;
    whole.Feed(kBars);
    for (std::size_t cut = 1; cut < kBars.size(); ++cut) {
        VtermScreen terminal;
        terminal.Feed(kBars.substr(0, cut));
        terminal.Feed(kBars.substr(cut));
        EXPECT_TRUE(ScreenText(whole.Read()) == ScreenText(terminal.Read()))
            << "cut after byte " << cut << ":\n"
            << Bars(terminal);
    }
    VtermScreen byte_by_byte;
    for (char byte : kBars) {
        byte_by_byte.Feed(std::string(1, byte));
    }
    EXPECT_TRUE(ScreenText(whole.Read()) == ScreenText(byte_by_byte.Read())) << Bars(byte_by_byte);
}

// A glyph whose rest never comes, other bytes coming instead, still shows
// as the replacement glyph: the wire's own faults are not hidden.
TEST(VtermScreen, GlyphCutForGoodStillShows) {
    VtermScreen terminal;
    terminal.Feed("ab\xe2\x94");
    terminal.Feed("cd");
    EXPECT_EQ("ab?cd", Trimmed(terminal, 1));
}

// konsole draws CAN as a glyph and moves the cursor on; the other
// terminals only abandon a sequence with it. Both kinds, a CAN inside a
// sequence too.
TEST(VtermScreen, CancelDrawsAGlyphOnlyWhereTheTerminalDoes) {
    struct Case {
        const char* bytes;
        const char* elsewhere;
        const char* drawn;
    };
    for (const Case& c :
         {Case{"A\030B|", "AB|", "A\u2592B|"}, Case{"A\x1b[3\030B|", "AB|", "A\u2592B|"}}) {
        VtermScreen elsewhere;
        elsewhere.Feed(c.bytes);
        EXPECT_EQ(c.elsewhere, Trimmed(elsewhere, 1)) << c.bytes;
        VtermScreen konsole;
        konsole.cancel_draws_glyph = true;
        konsole.Feed(c.bytes);
        EXPECT_EQ(c.drawn, Trimmed(konsole, 1)) << c.bytes;
    }
}

}  // namespace
