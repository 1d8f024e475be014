/*
 * Runs the whole viewer program on documents in a temporary directory, with scripted keys in place
 * of a keyboard, and compares what it showed with expected screens. ViewerRun queues the batches
 * of keys, starts the program and keeps what the tests read afterwards: the device with its
 * recorded screens and pauses, and the result if the run came to an end. A run that is still
 * viewing when the keys are used up stops with ScriptEnded, so an unfinished run is the normal
 * outcome of a viewing test. HookDevice changes the document between two turns, and SweepFrames
 * plays one banner sweep without the program around it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "console/console.hpp"
#include "named_cases.hpp"
#include "screen_text.hpp"
#include "temp_dir.hpp"
#include "test_device.hpp"
#include "viewer/closing_banner.hpp"
#include "viewer/program.hpp"

namespace {

using console::CharacterKey;
using console::Key;
using console::MakeColours;
using console::Screen;
using console::SpecialKey;
using testing_support::ScriptEnded;
using testing_support::TempDir;
using testing_support::TestDevice;

namespace scan = console::scan;
// The first six are special keys, known by a scan code; Escape is a character key, known by its
// character code.
const Key kUp = SpecialKey(scan::kUp), kDown = SpecialKey(scan::kDown),
          kPageUp = SpecialKey(scan::kPageUp), kPageDown = SpecialKey(scan::kPageDown),
          kHome = SpecialKey(scan::kHome), kEnd = SpecialKey(scan::kEnd),
          kEscape = CharacterKey(console::code::kEscape);

// One run of the program on a document, with keys typed in batches: each
// batch is typed by the time the program next waits for a key.
struct ViewerRun {
    TempDir dir;
    TestDevice device;
    // Stays false when the script runs out of keys first, and then result keeps its -1, a status
    // that no test here expects.
    bool ended = false;
    viewer::RunResult result{-1, {}};

    explicit ViewerRun(const std::string& document,
                       const std::vector<std::vector<Key>>& batches = {}) {
        dir.WriteDocument(document);
        Start(batches);
    }
    // nullptr stands for a document that is not there, so nothing is written. Without this
    // overload nullptr would convert to std::string by way of a null char pointer, which the
    // library does not allow.
    ViewerRun(std::nullptr_t, const std::vector<std::vector<Key>>& batches = {}) { Start(batches); }

    // The screen while the program waits for the key after the last batch.
    const Screen& Waiting() const { return device.waits.back(); }

  private:
    // Called from the constructor bodies, when dir and device are already built. The console lives
    // only as long as this call, while the device stays for the tests to read.
    void Start(const std::vector<std::vector<Key>>& batches) {
        // The whole script is queued before the program starts, because RunProgram does not come
        // back between turns to let the test type more.
        for (const auto& batch : batches) {
            device.Type(batch);
        }
        console::Console console(device);
        try {
            result = viewer::RunProgram(console, dir.Path());
            // Reached only when RunProgram returns. ScriptEnded jumps over both this line and the
            // assignment to result, and the empty handler makes that an ordinary end of the run.
            ended = true;
        } catch (const ScriptEnded&) {
        }
    }
};

TEST(ProgramFlow, MissingDocumentIsRefused) {
    ViewerRun run(nullptr);
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(2, run.result.status);
    EXPECT_EQ("", run.result.report);
    EXPECT_SCREEN(run.device.last_shown, "refusal_missing");
    EXPECT_EQ(1u, run.device.shows.size()) << "no progress line is shown";
}

// 1001 is the smallest count refused; the run with 1000 lines below pins the other side of the
// limit. shows[1] is the second of the three screens recorded.
TEST(ProgramFlow, DocumentOf1001LinesIsRefusedAfterTheProgressLines) {
    ViewerRun run(testing_support::NumberedLines(1001));
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(2, run.result.status);
    ASSERT_EQ(3u, run.device.shows.size());
    EXPECT_SCREEN(run.device.shows[1], "progress");
    EXPECT_SCREEN(run.device.last_shown, "refusal_limit");
}

TEST(ProgramFlow, AnyCountOver1000IsRefused) {
    // Both counts lie beyond what 16 bits hold in one reading or the other: as a signed number
    // 40000 would become -25536, and 65600 would wrap round to 64. Either would pass for a count
    // under 1000.
    for (int lines : {40000, 65600}) {
        std::string document;
        for (int i = 0; i < lines; ++i) {
            document += "l\r\n";
        }
        ViewerRun run(document);
        ASSERT_TRUE(run.ended) << lines;
        EXPECT_EQ(2, run.result.status) << lines;
        EXPECT_NE(std::string::npos,
                  testing_support::RowBytes(run.device.last_shown, 1).find("LiMiT"))
            << lines;
    }
}

// With no batches the script ends at the first wait for a key, so an unfinished run here means
// that the document was accepted and its first page drawn.
TEST(ProgramFlow, DocumentOf1000LinesIsViewed) {
    ViewerRun run(testing_support::NumberedLines(1000), {});
    EXPECT_FALSE(run.ended);
    EXPECT_SCREEN(run.Waiting(), "viewer_top");
}

TEST(ProgramFlow, EmptyDocumentIsViewedAsOneLine) {
    ViewerRun run("", {});
    // Stops the test before Waiting() is used: it takes the last recorded wait, and a run that was
    // refused need not have any.
    ASSERT_FALSE(run.ended);
    EXPECT_NE(std::string::npos,
              testing_support::RowBytes(run.Waiting(), 25).find("LiNe [0001] oF [0001]"));
}

// Three runs for the three looks of the scroll marks: a page in the middle, the last page, and a
// document of 5 lines that fits on one page.
TEST(ViewerScreen, ScrollStatesStatusBarAndCursor) {
    ViewerRun between(testing_support::NumberedLines(1000), {{kPageDown}});
    EXPECT_SCREEN(between.Waiting(), "viewer_between");
    ViewerRun end(testing_support::NumberedLines(1000), {{kEnd}});
    EXPECT_SCREEN(end.Waiting(), "viewer_end");
    ViewerRun shortest(testing_support::NumberedLines(5), {});
    EXPECT_SCREEN(shortest.Waiting(), "viewer_short");
}

TEST(ViewerScreen, LineContentShowsGlyphsAndActsOnBellBackspaceAndLineFeed) {
    std::string document = "short\r\n";
    // The length is given because the NUL would otherwise end the text after "glyphs ": 7
    // characters, then 6 special bytes, then the 4 of " end" make 17.
    document += std::string("glyphs \0\t\x1b\x1e\x1f\xff end", 17) + "\r\n";
    document += "bell\a back\bX\r\n";
    // The bare line feeds lie inside one CR LF line. With it, five such lines come before the
    // numbered ones, which is why those are asked for with 6.
    document += "feed\nnext\nlast\r\n";
    // 70 + 16 = 86 characters, more than the 80 columns of a row, so the end of the line cannot be
    // shown.
    document += std::string(70, '=') + "0123456789ABCDEF\r\n";
    document += testing_support::NumberedLines(25, 6);
    ViewerRun run(document, {});
    EXPECT_SCREEN(run.Waiting(), "line_content");
    // The document holds a single BEL, so ringing again for the same line would show here.
    EXPECT_EQ(1, run.device.bells);
}

// What the viewer shows, read off its screen.
struct View {
    int top;     // the number of the line on the first text row
    int bottom;  // the first number of the status bar
    int count;   // the second number
    std::string state;
    friend bool operator==(const View&, const View&) = default;
    friend std::ostream& operator<<(std::ostream& out, const View& v) {
        return out << "top " << v.top << " bottom " << v.bottom << " of " << v.count << " "
                   << v.state;
    }
};

// Reads fixed columns, so a change to the layout of the bars must be followed here. std::stoi
// throws when the status bar holds no digits at those places, which fails the test.
View ViewOf(const Screen& screen) {
    std::string row3 = testing_support::RowBytes(screen, 3);
    std::string status = testing_support::RowBytes(screen, 25);
    View view{};
    view.top = row3.rfind("Line ", 0) == 0 ? std::stoi(row3.substr(5, 4)) : 0;
    view.bottom = std::stoi(status.substr(61, 4));
    view.count = std::stoi(status.substr(71, 4));
    // Column 41 holds the arrows of the two separators. The checks below take colour 14 for a way
    // that is open and 8 for one that is not.
    int up = console::ForegroundOf(screen.At(41, 2).colours);
    int down = console::ForegroundOf(screen.At(41, 24).colours);
    // The brackets of the mark at the left of the bottom separator, which goes with the last page.
    bool eof = screen.At(3, 24).character == '[' && screen.At(7, 24).character == ']';
    if (up == 8 && down == 14 && !eof) {
        view.state = "AtTop";
    } else if (up == 14 && down == 8 && eof) {
        view.state = "AtEnd";
    } else if (up == 14 && down == 14 && !eof) {
        view.state = "Between";
    } else {
        view.state = "mixed";
    }
    return view;
}

// Each inner vector of batches is what is typed for one turn; view is the screen after the last of
// them.
struct NavigationCase {
    const char* name;
    int lines;
    std::vector<std::vector<Key>> batches;
    View view;
};

PRINT_CASES_BY_NAME(NavigationCase)

class Navigation : public ::testing::TestWithParam<NavigationCase> {};

TEST_P(Navigation, KeysMoveThePage) {
    const NavigationCase& c = GetParam();
    ViewerRun run(testing_support::NumberedLines(c.lines), c.batches);
    ASSERT_FALSE(run.ended);
    // One wait before each batch and one after the last, where the script ends. Three batches must
    // give 4 waits; fewer would mean that keys of different batches were taken together.
    ASSERT_EQ(c.batches.size() + 1, run.device.waits.size()) << "one turn per batch of keys";
    EXPECT_EQ(c.view, ViewOf(run.Waiting()));
}

using B = std::vector<std::vector<Key>>;
// Capital letters whose character codes equal the scan codes of the cursor keys: H is 72 as Up, P
// 80 as Down, I 73 as PageUp, Q 81 as PageDown, G 71 as Home and O 79 as End.
const Key H = CharacterKey('H'), P = CharacterKey('P'), I = CharacterKey('I'),
          Q = CharacterKey('Q'), G = CharacterKey('G'), O = CharacterKey('O');

INSTANTIATE_TEST_SUITE_P(
    Viewer, Navigation,
    ::testing::Values(
        NavigationCase{"FirstTurn", 1000, {}, {1, 21, 1000, "AtTop"}},
        NavigationCase{"Down", 1000, {{kDown}}, {2, 22, 1000, "Between"}},
        NavigationCase{"DownUp", 1000, {{kDown}, {kUp}}, {1, 21, 1000, "AtTop"}},
        NavigationCase{"UpOnFirstPage", 1000, {{kUp}}, {1, 21, 1000, "AtTop"}},
        NavigationCase{
            "PageDownBottomLineBecomesTop", 1000, {{kPageDown}}, {21, 41, 1000, "Between"}},
        NavigationCase{"PageDownPageUp", 1000, {{kPageDown}, {kPageUp}}, {1, 21, 1000, "AtTop"}},
        NavigationCase{"PageUpFromLine6EndsOnLine1",
                       1000,
                       {{kDown}, {kDown}, {kDown}, {kDown}, {kDown}, {kPageUp}},
                       {1, 21, 1000, "AtTop"}},
        NavigationCase{"End", 1000, {{kEnd}}, {980, 1000, 1000, "AtEnd"}},
        NavigationCase{"DownOnLastPage", 1000, {{kEnd}, {kDown}}, {980, 1000, 1000, "AtEnd"}},
        NavigationCase{"UpFromLastPage", 1000, {{kEnd}, {kUp}}, {979, 999, 1000, "Between"}},
        NavigationCase{
            "PageUpFromLastPage", 1000, {{kEnd}, {kPageUp}}, {960, 980, 1000, "Between"}},
        NavigationCase{"PageDownClampedToLastPage",
                       1000,
                       {{kEnd}, {kPageUp}, {kDown}, {kPageDown}},
                       {980, 1000, 1000, "AtEnd"}},
        NavigationCase{"DownToLastPageShowsAtEnd", 22, {{kDown}}, {2, 22, 22, "AtEnd"}},
        NavigationCase{"Home", 1000, {{kPageDown}, {kPageDown}, {kHome}}, {1, 21, 1000, "AtTop"}},
        NavigationCase{
            "LettersActAsKeys", 1000, {{Q}, {Q}, {P}, {H}, {I}}, {21, 41, 1000, "Between"}},
        NavigationCase{"LetterOIsEnd", 1000, {{O}}, {980, 1000, 1000, "AtEnd"}},
        NavigationCase{"LetterGIsHome", 1000, {{O}, {G}}, {1, 21, 1000, "AtTop"}},
        NavigationCase{"KeysThatChangeNothing",
                       1000,
                       {{kDown},
                        {CharacterKey('h')},
                        {CharacterKey(13)},
                        {CharacterKey(' ')},
                        {SpecialKey(75)},
                        {SpecialKey(77)},
                        {SpecialKey(82)},
                        {SpecialKey(83)},
                        {SpecialKey(59)}},
                       {2, 22, 1000, "Between"}},
        NavigationCase{"TypedAheadKeysCollapseIntoTheLast",
                       1000,
                       {{kDown, kDown, kDown}},
                       {2, 22, 1000, "Between"}},
        NavigationCase{"OnlyTheLastTypedAheadKeyActs",
                       1000,
                       {{kEscape, kEnd, kDown}},
                       {2, 22, 1000, "Between"}},
        NavigationCase{
            "KeysOneTurnEach", 1000, {{kDown}, {kDown}, {kDown}}, {4, 24, 1000, "Between"}},
        NavigationCase{
            "FiveLinesAlwaysAtEnd", 5, {{kDown}, {kPageDown}, {kEnd}}, {1, 5, 5, "AtEnd"}},
        NavigationCase{"TwentyOneLinesAtEnd", 21, {{kHome}}, {1, 21, 21, "AtEnd"}},
        NavigationCase{"TwentyTwoLinesHome", 22, {{kEnd}, {kHome}}, {1, 21, 22, "AtTop"}}),
    testing_support::ByName);

// A test device that does something to the document whenever the program
// waits for a key.
struct HookDevice : TestDevice {
    std::function<void()> on_wait;
    // The hook runs before the base class hands over keys, so the page on the screen was still
    // read from the old document and the next turn meets the changed one. Calls that do not wait
    // leave the hook alone.
    void CollectKeys(console::Keyboard& keyboard, bool wait) override {
        if (wait && on_wait) {
            on_wait();
        }
        TestDevice::CollectKeys(keyboard, wait);
    }
};

TEST(Viewer, EveryTurnReadsThePageFromTheFileAgain) {
    // A key that changes nothing still reloads the page: the new content of
    // the file shows, while the count stays what it was.
    TempDir dir;
    dir.WriteDocument(testing_support::NumberedLines(30));
    HookDevice device;
    // Runs at both waits; the second time it writes the same content again.
    device.on_wait = [&] { dir.WriteDocument("changed\r\n"); };
    device.Type({CharacterKey('x')});
    console::Console console(device);
    // 'x' is the only key, so the script ends at the second wait, which is the second screen
    // examined below.
    EXPECT_THROW(viewer::RunProgram(console, dir.Path()), ScriptEnded);
    ASSERT_EQ(2u, device.waits.size());
    EXPECT_EQ((View{1, 21, 30, "AtTop"}), ViewOf(device.waits[0]));
    EXPECT_EQ("changed", testing_support::RowBytes(device.waits[1], 3).substr(0, 7));
    // Rows after the end of the file are filled with 79 bytes of 255 and one space, so nothing of
    // the old page is left on them.
    EXPECT_EQ(std::string(79, '\xFF') + ' ', testing_support::RowBytes(device.waits[1], 4));
    EXPECT_EQ("0030", testing_support::RowBytes(device.waits[1], 25).substr(71, 4));
}

TEST(Viewer, RemovedDocumentEndsTheRunAtTheNextTurn) {
    TempDir dir;
    dir.WriteDocument(testing_support::NumberedLines(30));
    HookDevice device;
    // The name as UTF-8 on every system (Windows would take a plain string
    // in its ANSI code page).
    std::string name = dir.PathOf(testing_support::kDocumentFileName);
    device.on_wait = [&] { std::filesystem::remove(std::u8string(name.begin(), name.end())); };
    // Down starts the turn that has to read the page again, after the hook has removed the file at
    // the first wait.
    device.Type({kDown});
    console::Console console(device);
    viewer::RunResult result = viewer::RunProgram(console, dir.Path());
    EXPECT_EQ(2, result.status);
    EXPECT_EQ("Runtime error 002 at 0001:0000.\r\n", result.report);
    EXPECT_TRUE(device.released);
}

TEST(ClosingBanner, EscapeSweepsTwiceAndEndsWithStatus0) {
    ViewerRun run(testing_support::NumberedLines(50), {{kDown}, {kEscape, CharacterKey('z')}});
    // Escape was not the last key typed, so only 'z' acted.
    ASSERT_FALSE(run.ended);
    ViewerRun closing(testing_support::NumberedLines(50), {{kDown}, {kEscape}});
    ASSERT_TRUE(closing.ended);
    EXPECT_EQ(0, closing.result.status);
    EXPECT_SCREEN(closing.device.last_shown, "closing_banner");
    // 2 sweeps of 79 frames, 13 ms apart, then a second.
    EXPECT_EQ(2u * 79u + 1u, closing.device.pauses.size());
    // 158 pauses of 13 ms make 2054 ms, and the last one brings the clock to 3054.
    EXPECT_EQ(2u * 79u * 13u + 1000u, closing.device.clock_ms);
}

TEST(ClosingBanner, InterruptDuringTheLastPauseGivesCaretCAnd255) {
    TempDir dir;
    dir.WriteDocument(testing_support::NumberedLines(50));
    TestDevice device;
    device.Type({kEscape});
    // 2 x 79 pauses belong to the sweeps, so number 159 is the one-second pause after them.
    device.BreakDuringPause(159);
    console::Console console(device);
    viewer::RunResult result = viewer::RunProgram(console, dir.Path());
    EXPECT_EQ(255, result.status);
    EXPECT_EQ("^C", testing_support::RowBytes(device.last_shown, 3).substr(0, 2));
}

// One sweep on a cleared screen; shows[k] is the screen just before frame
// k is drawn, that is after frame k - 1.
std::vector<Screen> SweepFrames(const std::string& text) {
    TestDevice device;
    console::Console console(device);
    console.ClearScreen();
    using namespace console;
    viewer::SweepBanner(
        console, 1, 2, 13, text,
        viewer::Gradient{kDarkGrey, {kBlue, kLightBlue, kCyan, kLightCyan, kWhite}});
    // The device records the screen at each pause, and the sweep pauses before it draws. Without
    // one more pause the last frame would be missing from shows.
    console.Pause(0);
    return device.shows;
}

// The characters of row 2 from one column to another.
std::string Cells(const Screen& screen, int from, int to) {
    // Both columns are 1-based and included: 1 to 12 becomes 12 characters from index 0.
    return testing_support::RowBytes(screen, 2).substr(static_cast<std::size_t>(from - 1),
                                                       static_cast<std::size_t>(to - from + 1));
}

TEST(ClosingBanner, WindowFramesDrawTheTextInPlace) {
    const std::string banner = " kElpS TeXT VieWeR 1.0 - CoDeD BY kElpS ";
    std::vector<Screen> frames = SweepFrames(banner);
    ASSERT_EQ(80u, frames.size());  // 79 frames and the final pause
    // Frames 0 and 1 draw the same characters, one column apart.
    EXPECT_EQ(banner.substr(0, 12), Cells(frames[1], 1, 12));
    // The window moves right by one column a frame: frame 0 fills columns 1 to 12 and frame 1
    // columns 2 to 13.
    EXPECT_EQ(banner.substr(0, 12), Cells(frames[2], 2, 13));
    // The window's colours after frame 1: edge, the gradient, edge.
    using namespace console;
    // Twelve places: the edge colour, the five gradient colours, the same five mirrored, and the
    // edge colour again.
    const int gradient[12] = {kDarkGrey, kBlue,      kLightBlue, kCyan,      kLightCyan, kWhite,
                              kWhite,    kLightCyan, kCyan,      kLightBlue, kBlue,      kDarkGrey};
    for (int place = 0; place < 12; ++place) {
        EXPECT_EQ(MakeColours(gradient[place], kBlack), frames[2].At(2 + place, 2).colours)
            << place;
    }
    // Frame 35 runs past the text: its last character (a blank) fills up.
    EXPECT_EQ(banner.substr(34) + std::string(6, ' '), Cells(frames[36], 36, 47));
}

// Row 2 at every frame of both sweeps, glyphs and colours, against the
// expected frames: every colour of either gradient is pinned.
TEST(ClosingBanner, EveryFrameOfBothSweeps) {
    ViewerRun closing(testing_support::NumberedLines(50), {{kEscape}});
    ASSERT_TRUE(closing.ended);
    std::string frames;
    const std::vector<Screen>& shows = closing.device.shows;
    // The screens shown at the 159 pauses (before each frame, then before
    // the end) and at the end.
    std::size_t first = shows.size() - (2 * 79 + 2);
    // Goes through 160 screens. The ones before them belong to the viewer itself and are left out
    // by counting back from the end.
    for (std::size_t k = first; k < shows.size(); ++k) {
        console::Frame frame = console::Frame::Of(shows[k]);
        std::string foregrounds, backgrounds;
        for (int column = 1; column <= console::kColumns; ++column) {
            console::Colours colours = frame.At(column, 2).colours;
            // Palette colours run from 0 to 15, so each becomes one hex digit and a digit's place
            // in the line is its column.
            foregrounds += "0123456789ABCDEF"[console::ForegroundOf(colours)];
            backgrounds += "0123456789ABCDEF"[console::BackgroundOf(colours)];
        }
        frames += "shown " + std::to_string(k - first + 1) + "\n" +
                  testing_support::RowText(frame, 2) + "|\n" + foregrounds + "|\n" + backgrounds +
                  "|\n";
    }
    EXPECT_EQ("", testing_support::CompareWithExpected(frames, "banner_frames"));
}

TEST(ClosingBanner, ShortTextPadsWithItsLastCharacter) {
    // Ends in a capital that occurs nowhere else in it, so padding with the last character can be
    // told from padding with blanks; the real banner ends in a blank and could not show the
    // difference.
    const std::string text = "abcdefghijklmnopqrsT";
    std::vector<Screen> frames = SweepFrames(text);
    // Frame 15: characters 15 to 20, then six copies of the last one.
    EXPECT_EQ("opqrsTTTTTTT", Cells(frames[16], 16, 27));
    // The backward pass starts at frame 20 and ends at frame 2.
    EXPECT_EQ(20u + 19u + 1u, frames.size());
    // Frame 2 draws from the 2nd character on, in columns 3 to 14, and it is the last one drawn.
    EXPECT_EQ("bcdefghijklm", Cells(frames.back(), 3, 14));
}

}  // namespace
