// The real program inside tmux and inside GNU screen: each is a terminal
// emulator of its own, independent of libvterm, that reads what docview
// sends and draws its picture of it again on the outer terminal. The same
// expected screens must come out of both.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "e2e_support.hpp"
#include "named_cases.hpp"
#include "portable_output.hpp"
#include "screen_text.hpp"

namespace {

using namespace testing_support;

struct Multiplexer {
    const char* name;
    const char* config;  // the multiplexer's settings
    // The command that runs `command` in the multiplexer with the settings
    // in `config_file`, in a server of its own called `label`.
    std::vector<std::string> (*argv)(const std::string& config_file, const std::string& label,
                                     const std::string& command);
};

PRINT_CASES_BY_NAME(Multiplexer)

// No status line, so that the window is the whole 80 x 25; a short escape
// time, so that a lone Escape reaches docview at once; a 256-colour
// terminal inside.
const char kTmuxConfig[] =
    "set -g status off\n"
    "set -g escape-time 20\n"
    "set -g default-terminal tmux-256color\n";

std::vector<std::string> TmuxArgv(const std::string& config_file, const std::string& label,
                                  const std::string& command) {
    return {TMUX_BINARY, "-L", label, "-f", config_file, "new-session", command};
}

const char kScreenConfig[] =
    "startup_message off\n"
    "hardstatus ignore\n"
    "maptimeout 20\n"
    "term screen-256color\n";

// GNU screen with its alternate screen on (off as shipped).
const char kScreenAltConfig[] =
    "startup_message off\n"
    "hardstatus ignore\n"
    "maptimeout 20\n"
    "term screen-256color\n"
    "altscreen on\n";

std::vector<std::string> ScreenArgv(const std::string& config_file, const std::string& label,
                                    const std::string& command) {
    return {SCREEN_BINARY, "-c", config_file, "-S", label, "/bin/sh", "-c", command};
}

// Starts docview in the multiplexer, after the shell command `before` and
// followed by `after`, in a window of `rows` rows; its exit status goes to
// the file `status`.
std::unique_ptr<PtySession> StartInside(const Multiplexer& multiplexer, const TempDir& dir,
                                        const std::string& before = "",
                                        const std::string& after = "", int rows = console::kRows) {
    std::string config_file = dir.PathOf("multiplexer.conf");
    dir.WriteDocument(multiplexer.config, "multiplexer.conf");
    // The window stays a moment after the program ends, so that its last
    // screen can be read however busy the machine is.
    std::string command = "cd '" + dir.Path() + "' && " + before + "'" + kBinary +
                          "'; echo $? > status; " + (after.empty() ? "" : after + "; ") + "sleep 2";
    PtySession::Options options;
    options.argv = multiplexer.argv(config_file, "docview-" + std::to_string(getpid()), command);
    options.directory = dir.Path();
    options.env.push_back("HOME=" + dir.Path());
    options.rows = rows;
    return std::make_unique<PtySession>(options);
}

class InsideAMultiplexer : public ::testing::TestWithParam<Multiplexer> {
  protected:
    std::unique_ptr<PtySession> Start(const TempDir& dir) { return StartInside(GetParam(), dir); }
};

// The screen as a user sees it, beside an expected one: a blank shows only
// its background, so where the multiplexer has redrawn a blank with a
// default foreground, the expected (invisible) foreground stands in.
std::string SeenText(const VtermScreen& terminal, const std::string& screen) {
    console::Frame frame = terminal.Read();
    std::vector<std::string> foregrounds = ExpectedForegrounds(screen);
    for (int row = 1; row <= console::kRows && row <= static_cast<int>(foregrounds.size()); ++row) {
        for (int column = 1; column <= console::kColumns; ++column) {
            console::Cell& cell = frame.At(column, row);
            char wanted = foregrounds[static_cast<std::size_t>(row - 1)]
                                     [static_cast<std::size_t>(column - 1)];
            int background = terminal.BackgroundAt(column, row);
            if (cell.character == ' ' && cell.colours == 0x80 && background >= 0 &&
                std::isxdigit(static_cast<unsigned char>(wanted))) {
                cell.colours = console::MakeColours(std::stoi(std::string(1, wanted), nullptr, 16),
                                                    background);
            }
        }
    }
    return ScreenText(frame);
}

// Compares what the multiplexer shows with an expected screen; empty when
// they are the same.
std::string Differences(const VtermScreen& terminal, const std::string& screen) {
    return CompareWithExpected(SeenText(terminal, screen), screen, true);
}

// A screen the multiplexer shows at some moment of the run.
bool Shows(PtySession& session, const std::string& screen) {
    return session.WaitFor([&] { return Differences(session.Terminal(), screen).empty(); });
}

#define EXPECT_SEEN_SCREEN(session, name) EXPECT_EQ("", Differences((session)->Terminal(), (name)))

// Once docview has ended (its status is written), the window still shows
// its last picture: drawn again on the normal screen after the alternate
// one, where the multiplexer has one.
void ExpectLeftShowing(PtySession& session, const TempDir& dir, const std::string& screen,
                       const std::string& status) {
    EXPECT_TRUE(session.WaitFor([&] { return ReadFile(dir.PathOf("status")) == status; }));
    session.Settle(100);
    EXPECT_EQ("", Differences(session.Terminal(), screen)) << "after the end";
}

TEST_P(InsideAMultiplexer, TheWholeRoadShowsTheSameScreens) {
    TempDir dir;
    dir.WriteDocument(NumberedLines(1000));
    std::unique_ptr<PtySession> session = Start(dir);
    ASSERT_TRUE(ViewerWaiting(*session, "[0021] oF [1000]"));
    EXPECT_TRUE(Shows(*session, "viewer_top"));
    EXPECT_SEEN_SCREEN(session, "viewer_top");
    // One-line moves scroll a region: the multiplexer must follow them.
    for (const std::string& key : {kDown, kDown, kDown, kUp, kUp, kUp}) {
        session->Send(key);
        session->Settle(40);
    }
    ASSERT_TRUE(ViewerWaiting(*session, "[0021] oF [1000]"));
    EXPECT_TRUE(Shows(*session, "viewer_top"));
    EXPECT_SEEN_SCREEN(session, "viewer_top");
    session->Send(kPageDown);
    ASSERT_TRUE(ViewerWaiting(*session, "[0041] oF [1000]"));
    EXPECT_TRUE(Shows(*session, "viewer_between"));
    EXPECT_SEEN_SCREEN(session, "viewer_between");
    session->Send(kEnd);
    ASSERT_TRUE(ViewerWaiting(*session, "[1000] oF [1000]"));
    EXPECT_TRUE(Shows(*session, "viewer_end"));
    EXPECT_SEEN_SCREEN(session, "viewer_end");
    // Up and Down again at the end: a row scrolled in each way, the status
    // bar's number drawn before a scroll, the marks beside the last line
    // changed in their own colours.
    session->Send(kUp);
    ASSERT_TRUE(ViewerWaiting(*session, "[0999] oF [1000]"));
    session->Send(kDown);
    ASSERT_TRUE(ViewerWaiting(*session, "[1000] oF [1000]"));
    EXPECT_TRUE(Shows(*session, "viewer_end"));
    EXPECT_SEEN_SCREEN(session, "viewer_end");
    session->Send(kEscape);
    // The banner's last screen stands for a second before the run ends.
    EXPECT_TRUE(Shows(*session, "closing_banner"));
    EXPECT_SEEN_SCREEN(session, "closing_banner");
    ExpectLeftShowing(*session, dir, "closing_banner", "0\n");
    EXPECT_NE(-1, session->WaitExit());
    EXPECT_EQ("0\n", ReadFile(dir.PathOf("status")));
}

TEST_P(InsideAMultiplexer, RefusalScreen) {
    TempDir dir;
    // The picture alone: the line on standard error after it goes to a file.
    std::unique_ptr<PtySession> session = StartInside(GetParam(), dir, "exec 2>stderr.txt; ");
    EXPECT_TRUE(Shows(*session, "refusal_missing"));
    EXPECT_SEEN_SCREEN(session, "refusal_missing");
    ExpectLeftShowing(*session, dir, "refusal_missing", "2\n");
    EXPECT_NE(-1, session->WaitExit());
    EXPECT_EQ("2\n", ReadFile(dir.PathOf("status")));
    EXPECT_NE(std::string::npos, ReadFile(dir.PathOf("stderr.txt")).find("docview-mkdoc FILE"));
}

// What the shell showed before the viewer is still in tmux's pane after it
// ends, on the screen or in the history.
TEST(InsideTmux, TheUsersLinesAreKept) {
    TempDir dir;
    dir.WriteDocument(NumberedLines(50));
    std::string kept = dir.PathOf("kept.txt");
    std::unique_ptr<PtySession> session =
        StartInside(Multiplexer{"Tmux", kTmuxConfig, TmuxArgv}, dir, "seq 1 40; ",
                    "tmux capture-pane -p -S - > '" + kept + "'");
    ASSERT_TRUE(ViewerWaiting(*session, "[0021] oF [0050]"));
    session->Send(kEscape);
    EXPECT_NE(-1, session->WaitExit());
    std::string pane = ReadFile(kept);
    std::string lines;
    for (int n = 1; n <= 40; ++n) {
        lines += std::to_string(n) + "\n";
    }
    EXPECT_EQ(0u, pane.find(lines)) << pane;
}

// In a window of 80 x 24, the size most terminals open at, the viewer
// keeps its status bar on the last row, shifted up a row, and its line
// numbers follow every key; the screens are those libvterm shows.
TEST(InsideTmux, ARowShortWindowKeepsTheStatusBarThroughEveryKey) {
    constexpr int kShortRows = 24;
    TempDir dir;
    dir.WriteDocument(NumberedLines(1000));
    std::unique_ptr<PtySession> session =
        StartInside(Multiplexer{"Tmux", kTmuxConfig, TmuxArgv}, dir, "", "", kShortRows);
    ASSERT_TRUE(ViewerWaiting(*session, "[0021] oF [1000]", kShortRows));
    EXPECT_TRUE(Shows(*session, "rows24_viewer_top"));
    EXPECT_SEEN_SCREEN(session, "rows24_viewer_top");
    struct Step {
        std::string key;
        std::string status;
    };
    for (const Step& step : {Step{kDown, "[0022]"}, Step{kDown, "[0023]"}, Step{kUp, "[0022]"},
                             Step{kPageDown, "[0042]"}, Step{"\x1b[5~", "[0022]"},
                             Step{kHome, "[0021]"}, Step{kUp, "[0021]"}, Step{kEnd, "[1000]"},
                             Step{kUp, "[0999]"}, Step{kDown, "[1000]"}, Step{kDown, "[1000]"}}) {
        session->Send(step.key);
        EXPECT_TRUE(ViewerWaiting(*session, step.status + " oF [1000]", kShortRows)) << step.status;
    }
    EXPECT_TRUE(Shows(*session, "rows24_viewer_end"));
    EXPECT_SEEN_SCREEN(session, "rows24_viewer_end");
    session->Send(kEscape);
    EXPECT_TRUE(Shows(*session, "rows24_closing_banner"));
    ExpectLeftShowing(*session, dir, "rows24_closing_banner", "0\n");
    EXPECT_NE(-1, session->WaitExit());
}

INSTANTIATE_TEST_SUITE_P(Multiplexers, InsideAMultiplexer,
                         ::testing::Values(Multiplexer{"Tmux", kTmuxConfig, TmuxArgv},
                                           Multiplexer{"Screen", kScreenConfig, ScreenArgv},
                                           Multiplexer{"ScreenWithAltscreen", kScreenAltConfig,
                                                       ScreenArgv}),
                         testing_support::ByName);

}  // namespace
