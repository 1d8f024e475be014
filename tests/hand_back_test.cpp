// The hand-back whole on terminals that make it hard: one that holds the
// output (Scroll Lock, Ctrl-S), one that must take a hand-back longer
// than a pseudo-terminal holds at once, one that draws a CAN as a glyph
// (konsole).
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "console/sequences.hpp"
#include "e2e_support.hpp"
#include "named_cases.hpp"
#include "portable_output.hpp"
#include "screen_text.hpp"

namespace {

using namespace testing_support;

// Whether G0 is left as the line-drawing set: a 'q' written then shows
// as a line.
bool LineDrawingLeft(PtySession& session) {
    session.Terminal().Feed("\x1b[25;80Hq");
    return session.Terminal().RowText(25).find('q') == std::string::npos;
}

// What the program changed and left so: the alternate screen, its pen, a
// scroll region, the line-drawing set, its modes. Empty when all is undone.
std::string WhatIsLeftChanged(PtySession& session) {
    std::string left;
    if (session.Terminal().OnAlternateScreen()) {
        left += "the alternate screen; ";
    }
    if (!session.Terminal().DefaultPen()) {
        left += "a pen of the program's; ";
    }
    if (!SameModes(session.ModesBefore(), session.Modes())) {
        left += "the program's modes; ";
    }
    if (ScrollRegionLeft(session)) {
        left += "a scroll region; ";
    }
    if (LineDrawingLeft(session)) {
        left += "the line-drawing set; ";
    }
    return left;
}

// The rows of the page whose last line is `last` that the normal screen
// does not show; empty when it shows them all, and the status bar says so.
std::string PageNotShown(PtySession& session, int last) {
    std::string wrong;
    std::string number = std::to_string(last);
    std::string status = "[" + std::string(4 - number.size(), '0') + number + "] oF [1000]";
    if (RowBytes(session, 25).find(status) == std::string::npos) {
        wrong += "status bar: " + RowBytes(session, 25) + "\n";
    }
    for (int row = 3; row <= 23; ++row) {
        std::string line = NumberedLines(1, last - 23 + row).substr(0, 34);
        if (RowBytes(session, row).substr(0, line.size()) != line) {
            wrong += "row " + std::to_string(row) + ": " + RowBytes(session, row) + "\n";
        }
    }
    return wrong;
}

struct EndingCase {
    const char* name;
    int sig;           // sent from outside; 0: `keys` typed instead
    std::string keys;  // cppcheck-suppress unusedStructMember ; read in EndAsTheCaseSays
    int status;        // -1: stopped
};

PRINT_CASES_BY_NAME(EndingCase)

// Ends (or stops) the run as the case says; whether it did.
bool EndAsTheCaseSays(PtySession& session, const EndingCase& c) {
    if (c.sig != 0) {
        session.Signal(c.sig);
    } else {
        session.Send(c.keys);
    }
    if (c.status < 0) {
        bool stopped = session.WaitStopped();
        session.Settle(50);
        return stopped;
    }
    int status = session.WaitExit();
    EXPECT_EQ(c.status, status);
    return status == c.status;
}

const EndingCase kTerm{"Term", SIGTERM, {}, 255};
const EndingCase kHangup{"Hangup", SIGHUP, {}, 255};
const EndingCase kQuit{"Quit", SIGQUIT, {}, 255};
const EndingCase kUser1{"User1", SIGUSR1, {}, 255};
const EndingCase kAlarm{"Alarm", SIGALRM, {}, 255};
const EndingCase kCtrlZ{"Suspend", 0, kSuspend, -1};
const EndingCase kCtrlC{"Interrupt", 0, kInterrupt, 255};
const EndingCase kEscapeKey{"Escape", 0, kEscape, 0};

class HeldTerminal : public ::testing::TestWithParam<EndingCase> {};

// The terminal holds the output (Scroll Lock, or Ctrl-S) while the redraw
// of a key waits on it, and the run ends or stops: the terminal is
// released and gets the whole hand-back, the key's page on the normal
// screen, and nothing of the program's left in force for the shell.
TEST_P(HeldTerminal, GetsTheWholeHandBack) {
    ViewerSession session(1000);
    ASSERT_TRUE(ViewerWaiting(session, "[0021] oF [1000]"));
    session.Send(kDown);  // a one-line move leaves a scroll region set
    ASSERT_TRUE(ViewerWaiting(session, "[0022] oF [1000]"));
    session.HoldOutput();
    // The key is read, and its redraw waits on the held terminal.
    ASSERT_TRUE(SendAndAwaitTaken(session, kPageDown));
    ASSERT_TRUE(EndAsTheCaseSays(session, GetParam()));
    EXPECT_EQ("", PageNotShown(session, 42));
    EXPECT_EQ("", WhatIsLeftChanged(session));
    EXPECT_EQ("", NonPortable(session.Output()));
    if (GetParam().status < 0) {
        session.Resume();
        EXPECT_TRUE(ViewerWaiting(session, "[0042] oF [1000]"));
        session.Signal(SIGTERM);
        EXPECT_EQ(255, session.WaitExit());
        EXPECT_EQ("", WhatIsLeftChanged(session));
    }
}

INSTANTIATE_TEST_SUITE_P(HandBack, HeldTerminal,
                         ::testing::Values(kTerm, kHangup, kQuit, kUser1, kAlarm, kCtrlZ, kCtrlC),
                         testing_support::ByName);

class LongHandBack : public ::testing::TestWithParam<EndingCase> {};

// Under GNU screen, which erases in its own default colours, the cells
// beyond the 80 x 25 are written as blanks: at 240 x 60 the hand-back is
// longer than a pseudo-terminal takes at once. A terminal that reads gets
// all of it from a signal's handler: the picture, the colours beyond it
// and every reset, with nothing cut short.
TEST_P(LongHandBack, ReachesAReadingTerminalWhole) {
    TempDir dir;
    dir.WriteDocument(NumberedLines(1000));
    PtySession::Options options = OptionsFor(dir);
    options.env = {"TERM=screen", "LC_ALL=C.UTF-8", "PATH=/usr/bin:/bin"};
    options.rows = 60;
    options.columns = 240;
    PtySession session(options);
    ASSERT_TRUE(ViewerWaiting(session, "[0021] oF [1000]"));
    session.Send(kDown);
    ASSERT_TRUE(ViewerWaiting(session, "[0022] oF [1000]"));
    std::string picture = ScreenText(session.Terminal().Read());
    console::Colours beyond = session.Terminal().ColoursAt(240, 60);
    console::Colours right = session.Terminal().ColoursAt(200, 10);
    std::size_t shown = session.Output().size();
    ASSERT_TRUE(EndAsTheCaseSays(session, GetParam()));
    EXPECT_EQ(picture, ScreenText(session.Terminal().Read()));
    EXPECT_EQ(beyond, session.Terminal().ColoursAt(240, 60));
    EXPECT_EQ(right, session.Terminal().ColoursAt(200, 10));
    std::string way_out = session.Output().substr(shown);
    EXPECT_EQ("", NonPortable(way_out));
    EXPECT_EQ(std::string::npos, way_out.find(console::sequence::kCancel));
    EXPECT_TRUE(way_out.ends_with(console::sequence::kDefaultColours));
    EXPECT_EQ("", WhatIsLeftChanged(session));
    if (GetParam().status < 0) {
        session.Resume();
        EXPECT_TRUE(ViewerWaiting(session, "[0022] oF [1000]"));
        EXPECT_EQ(picture, ScreenText(session.Terminal().Read()));
    }
}

INSTANTIATE_TEST_SUITE_P(HandBack, LongHandBack, ::testing::Values(kTerm, kHangup, kUser1, kCtrlZ),
                         testing_support::ByName);

// Ctrl-Z on a terminal that has stopped reading, under GNU screen at
// 500 x 200: after the flush the hand-back (over 100 KB of blanks) is
// still longer than the pseudo-terminal takes, and is cut. The cut is remembered: resumed, the
// program's first byte is the CAN that abandons whatever the cut left
// unfinished, and then the screen is drawn whole again.
TEST(HandBack, ACutOneIsAbandonedByWhatFollows) {
    TempDir dir;
    dir.WriteDocument(NumberedLines(1000));
    PtySession::Options options = OptionsFor(dir);
    options.env = {"TERM=screen", "LC_ALL=C.UTF-8", "PATH=/usr/bin:/bin"};
    options.rows = 200;
    options.columns = 500;
    PtySession session(options);
    ASSERT_TRUE(ViewerWaiting(session, "[0021] oF [1000]"));
    FillTheHeldBuffer(session, 40);
    session.Send(kSuspend);
    ASSERT_TRUE(session.WaitStopped());
    session.ResumeReading();
    session.Settle(200);
    std::size_t stopped = session.Output().size();
    ASSERT_FALSE(session.Output().ends_with(console::sequence::kDefaultColours)) << "not cut";
    session.Resume();
    ASSERT_TRUE(session.WaitFor([&] { return session.Output().size() > stopped; }));
    EXPECT_EQ(console::sequence::kCancel, session.Output()[stopped]);
    session.Send(kHome);
    ASSERT_TRUE(ViewerWaiting(session, "[0021] oF [1000]"));
    session.Settle(50);
    EXPECT_TERMINAL_SCREEN(session.Terminal(), "viewer_top");
}

// The screen the run leaves, on a terminal that draws CAN as a glyph or on
// one that does not.
std::string ScreenLeft(const EndingCase& c, bool cancel_draws_glyph) {
    TempDir dir;
    dir.WriteDocument(NumberedLines(1000));
    PtySession::Options options = OptionsFor(dir);
    options.cancel_draws_glyph = cancel_draws_glyph;
    PtySession session(options);
    if (!ViewerWaiting(session, "[0021] oF [1000]")) {
        return "no viewer";
    }
    session.Send(kDown);
    if (!ViewerWaiting(session, "[0022] oF [1000]") || !EndAsTheCaseSays(session, c)) {
        return "no end";
    }
    return ScreenText(session.Terminal().Read());
}

class CancelDrawn : public ::testing::TestWithParam<EndingCase> {};

// konsole draws a lone CAN as a glyph and moves the cursor on. A run that
// nothing cut short sends none: the screen it leaves there, the cursor
// included, is the one it leaves on every other terminal.
TEST_P(CancelDrawn, LeavesTheScreenAsElsewhere) {
    std::string elsewhere = ScreenLeft(GetParam(), false);
    EXPECT_EQ(std::string::npos, elsewhere.find("\u2592")) << elsewhere;
    EXPECT_EQ(elsewhere, ScreenLeft(GetParam(), true));
}

INSTANTIATE_TEST_SUITE_P(HandBack, CancelDrawn, ::testing::Values(kEscapeKey, kCtrlC, kTerm),
                         testing_support::ByName);

}  // namespace
