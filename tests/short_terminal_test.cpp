// The real program on a terminal one row short of the 80 x 25 (80 x 24,
// the size most terminals open at), read through libvterm: the viewer
// shows rows 2 to 25 of its screen, the status bar included, with the size
// notice over the top separator; screens with nothing on their last row
// show rows 1 to 24. The expected screens (tests/screens/rows24_*) hold the
// terminal's 24 rows and, as row 25, blanks in no colour ('?'): the row it
// does not have.
#include <gtest/gtest.h>
#include <signal.h>

#include <regex>
#include <string>
#include <vector>

#include "e2e_support.hpp"
#include "named_cases.hpp"
#include "portable_output.hpp"
#include "screen_text.hpp"

namespace {

using namespace testing_support;

constexpr int kShortRows = 24;

PtySession::Options ShortOptions(const TempDir& dir, int rows = kShortRows, int columns = 80) {
    PtySession::Options options = OptionsFor(dir);
    options.rows = rows;
    options.columns = columns;
    return options;
}

// A directory with a document of that many numbered lines (none: no
// document), ahead of the session that starts in it.
struct NumberedDir {
    TempDir dir;
    explicit NumberedDir(int lines) {
        if (lines > 0) {
            dir.WriteNumberedDocument(lines);
        }
    }
};

// The real viewer on a 24-row terminal.
struct ShortSession : NumberedDir, PtySession {
    explicit ShortSession(int lines, int columns = 80)
        : NumberedDir(lines), PtySession(ShortOptions(dir, kShortRows, columns)) {}
};

// The viewer's screen, shifted up a row, is complete and waits for a key.
bool ShortViewerWaiting(PtySession& session, const std::string& status) {
    return ViewerWaiting(session, status, kShortRows);
}

// Whether the output holds a request for a window size (CSI 8 ; rows ;
// columns t).
bool AskedForASize(const PtySession& session) {
    static const std::regex kSizeRequest("\x1b\\[8;[0-9]+;[0-9]+t");
    return std::regex_search(session.Output(), kSizeRequest);
}

// Every key works as on 80 x 25 and each screen is whole: the notice over
// the top separator, the arrow kept, the status bar on the last row.
// Escape's banner has nothing on its last row and is shown unshifted, and
// stays on the normal screen; the window is never asked to grow.
TEST(RowShortTerminal, TheViewerKeepsItsStatusBarThroughEveryKey) {
    ShortSession session(1000);
    ASSERT_TRUE(ShortViewerWaiting(session, "[0021] oF [1000]"));
    session.Settle(50);
    EXPECT_TERMINAL_SCREEN(session.Terminal(), "rows24_viewer_top");
    struct Step {
        std::string key;
        std::string status;
        const char* screen;
    };
    for (const Step& step : {Step{kDown, "[0022] oF [1000]", "rows24_viewer_down"},
                             Step{kPageDown, "[0042] oF [1000]", "rows24_viewer_between"},
                             Step{kEnd, "[1000] oF [1000]", "rows24_viewer_end"}}) {
        session.Send(step.key);
        ASSERT_TRUE(ShortViewerWaiting(session, step.status)) << step.screen;
        session.Settle(50);
        EXPECT_TERMINAL_SCREEN(session.Terminal(), step.screen);
    }
    session.Send(kEscape);
    // The banner's last screen stands for a second on the alternate screen.
    EXPECT_TRUE(session.WaitFor([&] {
        return session.Terminal().OnAlternateScreen() &&
               CompareWithExpected(ScreenText(session.Terminal().Read()), "rows24_closing_banner",
                                   true)
                   .empty();
    }));
    EXPECT_EQ(0, session.WaitExit());
    EXPECT_FALSE(session.Terminal().OnAlternateScreen());
    EXPECT_TERMINAL_SCREEN(session.Terminal(), "rows24_closing_banner");
    EXPECT_FALSE(AskedForASize(session));
    EXPECT_TRUE(session.Terminal().requests.empty()) << session.Terminal().requests.front();
    EXPECT_TRUE(SameModes(session.ModesBefore(), session.Modes()));
    EXPECT_EQ("", NonPortable(session.Output()));
}

// A wider terminal of 24 rows shows the same, the columns beyond the 80
// blank; the notice, longer by a digit, loses its "is" and still ends in
// a blank before the arrow.
// Growing to 25 rows draws the whole screen at once, before any key;
// shrinking back shows the shifted form again.
TEST(RowShortTerminal, GrowingShowsTheWholeScreenAndShrinkingShiftsItAgain) {
    ShortSession session(1000, 100);
    ASSERT_TRUE(ShortViewerWaiting(session, "[0021] oF [1000]"));
    session.Settle(50);
    EXPECT_EQ(0u,
              session.Terminal().RowText(1).find("──Terminal 100x24; docview needs 80x25 [▲]─"));
    EXPECT_EQ(console::MakeColours(console::kLightGrey, console::kBlack),
              session.Terminal().ColoursAt(100, 1));
    session.Resize(kShortRows, 80);
    ASSERT_TRUE(session.WaitForText("Terminal is 80x24"));
    session.Settle(100);
    EXPECT_TERMINAL_SCREEN(session.Terminal(), "rows24_viewer_top");
    session.Resize(25, 80);
    ASSERT_TRUE(ViewerWaiting(session, "[0021] oF [1000]"));
    session.Settle(100);
    EXPECT_TERMINAL_SCREEN(session.Terminal(), "viewer_top");
    session.Resize(kShortRows, 80);
    ASSERT_TRUE(ShortViewerWaiting(session, "[0021] oF [1000]"));
    session.Settle(100);
    EXPECT_TERMINAL_SCREEN(session.Terminal(), "rows24_viewer_top");
    session.Send(kEnd);
    ASSERT_TRUE(ShortViewerWaiting(session, "[1000] oF [1000]"));
    session.Settle(50);
    EXPECT_TERMINAL_SCREEN(session.Terminal(), "rows24_viewer_end");
    session.Resize(25, 80);
    ASSERT_TRUE(ViewerWaiting(session, "[1000] oF [1000]"));
    session.Settle(100);
    EXPECT_TERMINAL_SCREEN(session.Terminal(), "viewer_end");
    session.Send(kEscape);
    EXPECT_EQ(0, session.WaitExit());
    EXPECT_TERMINAL_SCREEN(session.Terminal(), "closing_banner");
    EXPECT_FALSE(AskedForASize(session));
}

// A refusal has nothing on its last row: all of it is shown, rows 1 to 24.
// The line on standard error after the refusal goes to a file, so that the
// picture is the refusal's own.
TEST(RowShortTerminal, ARefusalLosesNothing) {
    TempDir dir;
    PtySession::Options options = ShortOptions(dir);
    options.stderr_file = dir.PathOf("stderr.txt");
    PtySession session(options);
    EXPECT_EQ(2, session.WaitExit());
    EXPECT_TERMINAL_SCREEN(session.Terminal(), "rows24_refusal_missing");
    EXPECT_FALSE(AskedForASize(session));
    EXPECT_TRUE(SameModes(session.ModesBefore(), session.Modes()));
}

struct EndingCase {
    const char* name;
    std::string key;  // sent first; then the signal, if any
    int sig;
    int status;
    // What the normal screen is left with: the rows shown, without the
    // notice, and "^C" where the cursor stood.
    const char* screen;
};

PRINT_CASES_BY_NAME(EndingCase)

class RowShortEndings : public ::testing::TestWithParam<EndingCase> {};

// The endings leave the 24 rows shown on the normal screen, as the run
// drew them last, without the size notice; the cursor where it was on
// them.
TEST_P(RowShortEndings, LeaveTheRowsShown) {
    const EndingCase& c = GetParam();
    ShortSession session(1000);
    ASSERT_TRUE(ShortViewerWaiting(session, "[0021] oF [1000]"));
    session.Settle(50);
    if (!c.key.empty()) {
        session.Send(c.key);
    }
    if (c.sig != 0) {
        session.Signal(c.sig);
    }
    EXPECT_EQ(c.status, session.WaitExit());
    EXPECT_FALSE(session.Terminal().OnAlternateScreen());
    EXPECT_TERMINAL_SCREEN(session.Terminal(), c.screen);
    EXPECT_FALSE(AskedForASize(session));
    EXPECT_TRUE(SameModes(session.ModesBefore(), session.Modes()));
}

INSTANTIATE_TEST_SUITE_P(
    RowShortTerminal, RowShortEndings,
    ::testing::Values(EndingCase{"InterruptKey", kInterrupt, 0, 255, "rows24_viewer_interrupted"},
                      EndingCase{"Terminate", "", SIGTERM, 255, "rows24_viewer_left"},
                      EndingCase{"Hangup", "", SIGHUP, 255, "rows24_viewer_left"}),
    testing_support::ByName);

}  // namespace
