#include "console/renderer.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "console/cp437.hpp"
#include "console/sequences.hpp"
#include "console/traits.hpp"
#include "named_cases.hpp"
#include "portable_output.hpp"
#include "render.hpp"
#include "screen_text.hpp"
#include "vterm_screen.hpp"

namespace {

using console::Cell;
using console::ColourMode;
using console::Frame;
using console::MakeColours;
using console::Picture;
using console::RenderRequest;
using testing_support::AsShown;
using testing_support::NonPortable;
using testing_support::Render;
using testing_support::Rendered;
using testing_support::ScreenText;
using testing_support::VtermScreen;

RenderRequest Request(const Frame& frame, int bells = 0) {
    RenderRequest request;
    request.frame = frame;
    request.bells = bells;
    return request;
}

Frame RandomFrame(std::mt19937& random) {
    Frame frame;
    for (Cell& cell : frame.cells) {
        cell.character = static_cast<std::uint8_t>(random() % 256);
        cell.colours = static_cast<console::Colours>(random() % 128);
    }
    frame.cursor_column = static_cast<int>(random() % 80) + 1;
    frame.cursor_row = static_cast<int>(random() % 25) + 1;
    return frame;
}

// Moves a block of rows up or down, with new rows where the block left.
void ShiftRows(Frame& frame, std::mt19937& random) {
    int top = static_cast<int>(random() % 20) + 1;
    int bottom = std::min(25, top + static_cast<int>(random() % 20) + 2);
    int by = static_cast<int>(random() % 5) + 1;
    by = std::min(by, bottom - top);
    Frame before = frame;
    bool up = random() % 2 == 0;
    for (int row = top; row <= bottom; ++row) {
        int from = up ? row + by : row - by;
        for (int column = 1; column <= 80; ++column) {
            frame.At(column, row) = from >= top && from <= bottom
                                        ? before.At(column, from)
                                        : Cell{static_cast<std::uint8_t>(random() % 256),
                                               static_cast<console::Colours>(random() % 128)};
        }
    }
}

// A row of text followed by blanks in its colours, as the text rows are.
void BlankTails(Frame& frame, std::mt19937& random) {
    int row = static_cast<int>(random() % 25) + 1;
    int start = static_cast<int>(random() % 80) + 1;
    auto colours = static_cast<console::Colours>(random() % 128);
    const std::uint8_t blanks[] = {' ', 0, 255};
    for (int column = start; column <= 80; ++column) {
        frame.At(column, row) = Cell{blanks[random() % 3], colours};
    }
}

// A frame that differs from the one before in a few runs of cells, as most
// frames of the viewer do, in moved blocks of rows and in blank row ends.
Frame ChangedFrame(Frame frame, std::mt19937& random) {
    if (random() % 3 == 0) {
        ShiftRows(frame, random);
    }
    if (random() % 2 == 0) {
        BlankTails(frame, random);
    }
    int runs = static_cast<int>(random() % 6);
    for (int r = 0; r < runs; ++r) {
        int start = static_cast<int>(random() % 2000);
        int length = static_cast<int>(random() % 90);
        auto colours = static_cast<console::Colours>(random() % 128);
        for (int i = start; i < std::min(2000, start + length); ++i) {
            frame.cells[static_cast<std::size_t>(i)] =
                Cell{static_cast<std::uint8_t>(random() % 256), colours};
        }
    }
    frame.cursor_column = static_cast<int>(random() % 80) + 1;
    frame.cursor_row = static_cast<int>(random() % 25) + 1;
    return frame;
}

class RendererThroughVterm : public ::testing::TestWithParam<ColourMode> {};

TEST_P(RendererThroughVterm, TerminalShowsEveryFrameExactly) {
    std::mt19937 random(99);
    for (int run = 0; run < 5; ++run) {
        VtermScreen terminal;
        Picture picture = Picture::Unknown(25, 80);
        Frame frame = RandomFrame(random);
        for (int step = 0; step < 30; ++step) {
            Rendered rendered = Render(picture, Request(frame), GetParam());
            ASSERT_EQ("", NonPortable(rendered.bytes));
            terminal.Feed(rendered.bytes);
            ASSERT_EQ(ScreenText(AsShown(frame)), ScreenText(terminal.Read()))
                << "run " << run << " step " << step;
            picture = rendered.picture;
            frame = step % 10 == 9 ? RandomFrame(random) : ChangedFrame(frame, random);
        }
        EXPECT_EQ(0, terminal.bells);
        EXPECT_TRUE(terminal.requests.empty());
        EXPECT_EQ("", terminal.answers);
    }
}

// Terminals in an 8-bit character set get 7-bit glyphs, and those that
// erase in their default colours get blanks written instead of erases;
// on those that scroll in colour the rows scrolled in are taken as blank
// in the colours in force: random frames show exactly on each kind too.
TEST(Renderer, SevenBitAndNoEraseTerminalsShowEveryFrameExactly) {
    struct Case {
        const char* name;
        console::TerminalTraits traits;
    };
    const Case cases[] = {
        {"seven-bit", {ColourMode::kAnsi16, console::Charset::kSevenBit}},
        {"no erase", {ColourMode::kXterm256, console::Charset::kUtf8, false}},
        {"seven-bit, no erase", {ColourMode::kTrueColour, console::Charset::kSevenBit, false}},
        {"scrolls in colour", {ColourMode::kTrueColour, console::Charset::kUtf8, true, true}},
    };
    for (const Case& c : cases) {
        bool seven_bit = c.traits.charset == console::Charset::kSevenBit;
        std::mt19937 random(5);
        VtermScreen terminal;
        Picture picture = Picture::Unknown(25, 80);
        Frame frame = RandomFrame(random);
        for (int step = 0; step < 30; ++step) {
            Rendered rendered = Render(picture, Request(frame), c.traits);
            ASSERT_EQ("", NonPortable(rendered.bytes, seven_bit ? testing_support::Wire::kSevenBit
                                                                : testing_support::Wire::kUtf8))
                << c.name;
            terminal.Feed(rendered.bytes);
            Frame shown = seven_bit ? testing_support::AsShownInSevenBit(frame) : AsShown(frame);
            ASSERT_EQ(ScreenText(shown), ScreenText(terminal.Read())) << c.name << " step " << step;
            picture = rendered.picture;
            frame = step % 10 == 9 ? RandomFrame(random) : ChangedFrame(frame, random);
        }
    }
}

TEST_P(RendererThroughVterm, DocumentBytesCannotActAsControls) {
    // Escape sequences and controls stored in the cells show as glyphs.
    std::string hostile = "\x1b]0;title\x07\x1b[2J\x1b[?1049h\x1b[6n\x1bP\x9b\x1b]52;c;eA==\x07";
    Frame frame;
    for (std::size_t i = 0; i < frame.cells.size(); ++i) {
        frame.cells[i] = Cell{static_cast<std::uint8_t>(hostile[i % hostile.size()]),
                              MakeColours(console::kLightGrey, console::kBlack)};
    }
    VtermScreen terminal;
    Rendered rendered = Render(Picture::Unknown(25, 80), Request(frame), GetParam());
    EXPECT_EQ("", NonPortable(rendered.bytes));
    terminal.Feed(rendered.bytes);
    EXPECT_EQ(ScreenText(AsShown(frame)), ScreenText(terminal.Read()));
    EXPECT_TRUE(terminal.requests.empty());
    EXPECT_EQ("", terminal.answers);
}

INSTANTIATE_TEST_SUITE_P(Renderer, RendererThroughVterm,
                         ::testing::Values(ColourMode::kTrueColour, ColourMode::kXterm256,
                                           ColourMode::kAnsi16),
                         [](const auto& test) {
                             switch (test.param) {
                                 case ColourMode::kTrueColour:
                                     return "TrueColour";
                                 case ColourMode::kXterm256:
                                     return "Xterm256";
                                 case ColourMode::kAnsi16:
                                     break;
                             }
                             return "Ansi16";
                         });

// Rows 3 to 23 hold lines `first` on, as the viewer's text rows do.
Frame TextRows(int first) {
    Frame frame;
    for (int row = 3; row <= 23; ++row) {
        std::string text = "line " + std::to_string(first + row - 3);
        for (std::size_t i = 0; i < text.size(); ++i) {
            frame.At(static_cast<int>(i) + 1, row) =
                Cell{static_cast<std::uint8_t>(text[i]),
                     MakeColours(console::kLightGrey, console::kBlack)};
        }
    }
    frame.cursor_row = 24;
    return frame;
}

TEST(Renderer, MovedRowsAreScrolledNotRedrawn) {
    struct Case {
        int from, to;
        std::string scroll;
    };
    // The region is set, the cursor goes to its bottom margin for line
    // feeds (up) or its top margin for reverse index (down).
    for (const Case& c :
         {Case{1, 2, "\x1b[3;23r\x1b[23H\n"}, Case{2, 1, "\x1b[3;23r\x1b[3H\x1bM"},
          Case{1, 4, "\x1b[3;23r\x1b[23H\n\n\n"}, Case{4, 1, "\x1b[3;23r\x1b[3H\x1bM\x1bM\x1bM"}}) {
        for (int columns : {80, 100}) {
            VtermScreen terminal(25, columns);
            RenderRequest first = Request(TextRows(c.from));
            first.clear_outside = MakeColours(console::kLightGrey, console::kBlack);
            Rendered shown = Render(Picture::Unknown(25, columns), first, ColourMode::kXterm256);
            terminal.Feed(shown.bytes);
            Rendered moved = Render(shown.picture, Request(TextRows(c.to)), ColourMode::kXterm256);
            terminal.Feed(moved.bytes);
            EXPECT_EQ(0u, moved.bytes.find(c.scroll)) << c.from << " to " << c.to;
            EXPECT_EQ("", NonPortable(moved.bytes));
            EXPECT_EQ(std::string::npos, moved.bytes.find("line 10")) << "a moved row was drawn";
            EXPECT_EQ(ScreenText(TextRows(c.to)), ScreenText(terminal.Read()));
            for (int row = 1; row <= 25; ++row) {
                EXPECT_EQ(MakeColours(console::kLightGrey, console::kBlack),
                          terminal.ColoursAt(columns, row))
                    << row;
            }
        }
    }
}

// The picture keeps the hashes of the rows it shows for the next frame's
// search for moved rows. Move after move, with a frame between them that
// changes one row only (too few to search), what goes out is byte for
// byte what a picture without kept hashes gives, and each one-line move
// is a scroll.
TEST(Renderer, KeptRowHashesChangeNoByte) {
    struct Step {
        int first;        // the line on row 3
        int changed_row;  // a row whose text differs from the line's, or 0
        bool scrolls;
    };
    const std::vector<Step> steps = {{2, 0, true},   {2, 10, false}, {3, 10, true},  {3, 0, false},
                                     {4, 0, true},   {3, 0, true},   {23, 0, false}, {22, 0, true},
                                     {22, 4, false}, {23, 4, true}};
    Rendered shown = Render(Picture::Unknown(25, 80), Request(TextRows(1)), ColourMode::kXterm256);
    for (const Step& step : steps) {
        Frame frame = TextRows(step.first);
        if (step.changed_row > 0) {
            frame.At(1, step.changed_row) =
                Cell{'*', MakeColours(console::kYellow, console::kBlack)};
        }
        Picture forgotten = shown.picture;
        forgotten.hashes = console::RowHashes{};
        Rendered fresh = Render(forgotten, Request(frame), ColourMode::kXterm256);
        Rendered moved = Render(shown.picture, Request(frame), ColourMode::kXterm256);
        EXPECT_EQ(fresh.bytes, moved.bytes) << "to line " << step.first;
        bool scrolled = moved.bytes.find("\x1b[23H\n") != std::string::npos ||
                        moved.bytes.find("\x1b[3H\x1bM") != std::string::npos;
        EXPECT_EQ(step.scrolls, scrolled) << "to line " << step.first;
        shown = moved;
    }
}

const console::Colours kTextColours = MakeColours(console::kLightGrey, console::kBlack);
const console::Colours kStatusColours = MakeColours(console::kWhite, console::kCyan);

// TextRows with a status bar on row 25, as the viewer's: blanks in the
// status colours and the first line's number from column 65.
Frame WithStatus(int first) {
    Frame frame = TextRows(first);
    for (int column = 1; column <= 80; ++column) {
        frame.At(column, 25) = Cell{' ', kStatusColours};
    }
    std::string number = std::to_string(first);
    for (std::size_t i = 0; i < number.size(); ++i) {
        frame.At(65 + static_cast<int>(i), 25) =
            Cell{static_cast<std::uint8_t>(number[i]), kStatusColours};
    }
    return frame;
}

// One line down at a time, the status bar's number changing with it: the
// colours in force alternate between the text's and the status bar's.
struct OneLineCase {
    const char* name;
    bool erases_in_colour, scrolls_in_colour;
    int to;                // the first line after the move, from the one before
    std::string expected;  // the move's bytes
};
PRINT_CASES_BY_NAME(OneLineCase)

class RendererOneLine : public ::testing::TestWithParam<OneLineCase> {};

// A change outside the scrolled rows in the colours in force is drawn
// before the scroll. Where the terminal scrolls in colour, the pen is then
// set to the new row's colours, and the row the line feed brings in is
// blank in them: the text is written over it with no erase. Elsewhere the
// new row's end is erased, or written as blanks where the terminal erases
// in its own default colours.
TEST_P(RendererOneLine, ScrolledInRowIsKnownWhereTheTerminalScrollsInColour) {
    const OneLineCase& c = GetParam();
    const console::TerminalTraits traits{ColourMode::kXterm256, console::Charset::kUtf8,
                                         c.erases_in_colour, c.scrolls_in_colour};
    VtermScreen terminal;
    Rendered rendered = Render(Picture::Unknown(25, 80), Request(WithStatus(1)), traits);
    terminal.Feed(rendered.bytes);
    for (int first = 2; first <= c.to; ++first) {
        rendered = Render(rendered.picture, Request(WithStatus(first)), traits);
        terminal.Feed(rendered.bytes);
        ASSERT_EQ(ScreenText(AsShown(WithStatus(first))), ScreenText(terminal.Read())) << first;
    }
    EXPECT_EQ(c.expected, rendered.bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Renderer, RendererOneLine,
    ::testing::Values(
        // The region is set after the status bar's number is drawn.
        OneLineCase{"FirstMove", true, true, 2,
                    "\n\x1b[64C2\x1b[38;5;248;48;5;16m\x1b[3;23r\x1b[23H\nline 22\x1b[24H"},
        // Text colours in force: the line, then the number.
        OneLineCase{"TextColoursInForce", true, true, 3,
                    "\x1b[A\nline 23\x1b[25;65H\x1b[38;5;231;48;5;37m3\x1b[A\r"},
        // Status colours in force: the number from row 24, then the pen for
        // the new row, the scroll and the line.
        OneLineCase{"StatusColoursInForce", true, true, 4,
                    "\n\x1b[64C4\x1b[38;5;248;48;5;16m\x1b[23H\nline 24\x1b[24H"},
        OneLineCase{"TextColoursInForceNotScrollingInColour", true, false, 3,
                    "\x1b[A\nline 23\x1b[K\x1b[25;65H\x1b[38;5;231;48;5;37m3\x1b[A\r"},
        OneLineCase{"StatusColoursInForceNotScrollingInColour", true, false, 4,
                    "\n\x1b[64C4\x1b[23H\n\x1b[38;5;248;48;5;16mline 24\x1b[K\x1b[24H"},
        OneLineCase{"TextColoursInForceNoErase", false, false, 3,
                    "\x1b[A\nline 23" + std::string(73, ' ') +
                        "\x1b[25;65H\x1b[38;5;231;48;5;37m3\x1b[A\r"},
        OneLineCase{"StatusColoursInForceNoErase", false, false, 4,
                    "\n\x1b[64C4\x1b[23H\n\x1b[38;5;248;48;5;16mline 24" + std::string(73, ' ') +
                        "\x1b[24H"}),
    testing_support::ByName);

// On a terminal that scrolls in colour, the rows a scroll brings in take
// the colours in force when it scrolls, not the frame's: the first new
// row's, which the pen is set to before the scroll, so that a second new
// row of another background is erased in its own. On a wider terminal the
// new rows' cells beyond column 80 are erased again in the colours outside
// the 80 x 25 where those were not in force.
TEST(Renderer, ScrolledInRowsTakeTheColoursInForce) {
    const console::Colours blue = MakeColours(console::kLightGrey, console::kBlue);
    const console::TerminalTraits traits{ColourMode::kTrueColour, console::Charset::kUtf8, true,
                                         true};
    for (auto [columns, outside] :
         {std::pair{80, kTextColours}, {100, kTextColours}, {100, blue}}) {
        VtermScreen terminal(25, columns);
        RenderRequest first = Request(TextRows(1));
        first.clear_outside = outside;
        Rendered shown = Render(Picture::Unknown(25, columns), first, traits);
        terminal.Feed(shown.bytes);
        Frame frame = TextRows(3);
        for (int column = 8; column <= 80; ++column) {
            frame.At(column, 22) = Cell{' ', kTextColours};
            frame.At(column, 23) = Cell{' ', blue};
        }
        Rendered moved = Render(shown.picture, Request(frame), traits);
        terminal.Feed(moved.bytes);
        EXPECT_EQ(ScreenText(frame), ScreenText(terminal.Read())) << columns;
        if (columns == 80) {
            EXPECT_EQ(
                "\x1b[3;23r\x1b[23H\n\n\x1b[Aline 22\n\rline 23\x1b[48;2;0;0;170m\x1b[K\x1b[24H",
                moved.bytes);
        }
        for (int row = 1; row <= 25 && columns > 80; ++row) {
            EXPECT_EQ(outside, terminal.ColoursAt(columns, row)) << columns << ", row " << row;
        }
    }
}

// On a terminal that erases in its default colours (GNU screen), blank row
// ends and the part outside the 80 x 25 are written as blanks, never
// erased, and the terminal still shows every frame exactly.
TEST(Renderer, WithoutColourEraseNothingIsErased) {
    std::mt19937 random(7);
    const console::TerminalTraits no_erase{ColourMode::kXterm256, console::Charset::kUtf8, false};
    for (auto [rows, columns] : {std::pair{25, 80}, {30, 100}}) {
        VtermScreen terminal(rows, columns);
        Picture picture = Picture::Unknown(rows, columns);
        Frame frame = TextRows(1);
        for (int step = 0; step < 20; ++step) {
            RenderRequest request = Request(frame);
            if (step == 0) {
                request.clear_outside = MakeColours(console::kLightGrey, console::kBlue);
            }
            Rendered rendered = Render(picture, request, no_erase);
            EXPECT_EQ(std::string::npos, rendered.bytes.find("\x1b[K")) << step;
            EXPECT_EQ(std::string::npos, rendered.bytes.find("\x1b[J")) << step;
            terminal.Feed(rendered.bytes);
            ASSERT_EQ(ScreenText(AsShown(frame)), ScreenText(terminal.Read())) << step;
            picture = rendered.picture;
            frame = step % 2 == 0 ? TextRows(step + 2) : ChangedFrame(frame, random);
        }
        for (auto [column, row] : {std::pair{columns, 1}, {1, rows}, {columns, rows}}) {
            bool outside = column > 80 || row > 25;
            EXPECT_EQ(outside ? 1 : 0, terminal.BackgroundAt(column, row)) << column << "," << row;
        }
    }
}

// Where each printed character lands under xterm's rules for the scroll
// region's margins, which tmux and GNU screen follow too (libvterm does
// not): a cursor move up stops at the top margin when it starts inside
// or below the region, a move down at the bottom margin when it starts
// inside or above it. Only the sequences the renderer uses here are read.
struct MarginCursor {
    int row = 1, column = 1, top = 1, bottom = 25;
    std::vector<std::pair<char, std::pair<int, int>>> printed;  // character, (column, row)

    void Feed(const std::string& bytes) {
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            char c = bytes[i];
            if (c == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
                std::size_t end = bytes.find_first_of("ABCDHKJmr", i + 2);
                Csi(bytes.substr(i + 2, end - i - 2), bytes[end]);
                i = end;
            } else if (c == '\r') {
                column = 1;
            } else if (c == '\n') {
                row = row == bottom ? row : std::min(row + 1, 25);
            } else if (c >= 0x20 && c < 0x7F) {
                printed.push_back({c, {column, row}});
                column = std::min(column + 1, 80);
            }
        }
    }

    void Csi(const std::string& parameters, char final) {
        int n = parameters.empty() ? 1 : std::atoi(parameters.c_str());
        switch (final) {
            case 'A':
                row = row >= top ? std::max(row - n, top) : std::max(row - n, 1);
                break;
            case 'B':
                row = row <= bottom ? std::min(row + n, bottom) : std::min(row + n, 25);
                break;
            case 'C':
                column = std::min(column + n, 80);
                break;
            case 'D':
                column = std::max(column - n, 1);
                break;
            case 'H': {
                std::size_t semicolon = parameters.find(';');
                row = parameters.empty() ? 1 : std::atoi(parameters.c_str());
                column = semicolon == std::string::npos ? 1 : std::atoi(&parameters[semicolon + 1]);
                break;
            }
            case 'r': {
                std::size_t semicolon = parameters.find(';');
                top = parameters.empty() ? 1 : std::atoi(parameters.c_str());
                bottom =
                    semicolon == std::string::npos ? 25 : std::atoi(&parameters[semicolon + 1]);
                row = column = 1;
                break;
            }
            default:
                break;
        }
    }
};

// A move from the region's top margin to the row above it is made
// absolute: one row up, the short way, would stop at the margin.
TEST(Renderer, CursorMovesAcrossTheTopOfAScrollRegion) {
    Rendered shown = Render(Picture::Unknown(25, 80), Request(TextRows(1)), ColourMode::kXterm256);
    Rendered scrolled = Render(shown.picture, Request(TextRows(2)), ColourMode::kXterm256);
    ASSERT_TRUE(scrolled.picture.region);
    // The cell on the top margin is drawn first (it is in the colours in
    // force), then the one just above the region.
    Frame frame = TextRows(2);
    frame.At(1, 3) = Cell{'y', MakeColours(console::kLightGrey, console::kBlack)};
    frame.At(2, 2) = Cell{'x', MakeColours(console::kWhite, console::kBlack)};
    frame.cursor_row = 24;
    Rendered moved = Render(scrolled.picture, Request(frame), ColourMode::kXterm256);
    MarginCursor cursor;
    cursor.Feed(shown.bytes + scrolled.bytes);
    cursor.printed.clear();
    cursor.Feed(moved.bytes);
    ASSERT_EQ(2u, cursor.printed.size()) << moved.bytes;
    EXPECT_EQ(std::pair('y', std::pair(1, 3)), cursor.printed[0]);
    EXPECT_EQ(std::pair('x', std::pair(2, 2)), cursor.printed[1]);
}

TEST(Renderer, SendsNothingWhenNothingChanged) {
    Frame frame;
    Rendered first = Render(Picture::Unknown(25, 80), Request(frame), ColourMode::kTrueColour);
    Rendered second = Render(first.picture, Request(frame), ColourMode::kTrueColour);
    EXPECT_EQ("", second.bytes);
}

TEST(Renderer, SendsOnlyTheChangedCellAndMovesTheCursorBack) {
    Frame frame;
    frame.cursor_column = 1;
    frame.cursor_row = 24;
    Rendered first = Render(Picture::Unknown(25, 80), Request(frame), ColourMode::kAnsi16);
    frame.At(62, 25) = Cell{'5', MakeColours(console::kLightGrey, console::kBlack)};
    Rendered second = Render(first.picture, Request(frame), ColourMode::kAnsi16);
    // Down to row 25, over to column 62, the digit, back to (1, 24).
    EXPECT_EQ("\n\x1b[61C5\x1b[A\r", second.bytes);
}

TEST(Renderer, ColourChangesSendOnlyTheHalfThatChanged) {
    Frame frame;
    Rendered first = Render(Picture::Unknown(25, 80), Request(frame), ColourMode::kAnsi16);
    frame.At(1, 1) = Cell{'a', MakeColours(console::kYellow, console::kBlack)};  // yellow on black
    frame.At(2, 1) = Cell{'b', MakeColours(console::kYellow, console::kBlue)};   // yellow on blue
    Rendered second = Render(first.picture, Request(frame), ColourMode::kAnsi16);
    EXPECT_EQ("\x1b[93ma\x1b[44mb\r", second.bytes);
}

// In 16 colours a bright foreground (90-97) also sets the Linux console's
// intensity, which 30-37 leave: a dark foreground after a bright one
// clears it with 22, and only then.
TEST(Renderer, DarkForegroundAfterABrightOneClearsTheIntensity) {
    Frame frame;
    Rendered first = Render(Picture::Unknown(25, 80), Request(frame), ColourMode::kAnsi16);
    frame.At(1, 1) = Cell{'a', MakeColours(console::kYellow, console::kBlack)};
    frame.At(2, 1) = Cell{'b', MakeColours(console::kRed, console::kBlack)};
    frame.At(3, 1) = Cell{'c', MakeColours(console::kGreen, console::kBlack)};
    frame.At(4, 1) = Cell{'d', MakeColours(console::kGreen, console::kBlue)};
    Rendered second = Render(first.picture, Request(frame), ColourMode::kAnsi16);
    EXPECT_EQ("\x1b[93ma\x1b[22;31mb\x1b[32mc\x1b[44md\r", second.bytes);
    Rendered in_256 =
        Render(Render(Picture::Unknown(25, 80), Request(Frame{}), ColourMode::kXterm256).picture,
               Request(frame), ColourMode::kXterm256);
    EXPECT_EQ(std::string::npos, in_256.bytes.find("22;")) << "only 16 colours need it";
}

// The pair in force goes first, then each other pair once, and the cells of
// one pair in reading order, top to bottom and left to right.
TEST(Renderer, ChangesGoOutByColourPairInReadingOrder) {
    const console::Colours grey = MakeColours(console::kLightGrey, console::kBlack);
    Frame frame;
    frame.cells.fill(Cell{' ', grey});
    Rendered first = Render(Picture::Unknown(25, 80), Request(frame), ColourMode::kAnsi16);
    frame.At(5, 2) = Cell{'R', MakeColours(console::kLightRed, console::kBlack)};
    frame.At(10, 3) = Cell{'X', grey};
    frame.At(40, 3) = Cell{'Y', grey};
    frame.At(10, 5) = Cell{'Z', grey};
    Rendered second = Render(first.picture, Request(frame), ColourMode::kAnsi16);
    EXPECT_EQ("\x1b[3;10HX\x1b[29CY\x1b[5;10HZ\x1b[2;5H\x1b[91mR\x1b[H", second.bytes);
}

// A gap written again to reach a run goes out in the pen it shows in,
// before the run's own colours are set.
TEST(Renderer, GapWrittenAgainKeepsItsColoursBeforeAColourChange) {
    const console::Colours grey = MakeColours(console::kLightGrey, console::kBlack);
    Frame frame;
    frame.cells.fill(Cell{' ', grey});
    Rendered first = Render(Picture::Unknown(25, 80), Request(frame), ColourMode::kAnsi16);
    frame.At(1, 1) = Cell{'X', grey};
    frame.At(4, 1) = Cell{'Y', MakeColours(console::kLightRed, console::kBlack)};
    Rendered second = Render(first.picture, Request(frame), ColourMode::kAnsi16);
    EXPECT_EQ("X  \x1b[91mY\r", second.bytes);
}

TEST(Renderer, LargerTerminalGetsTheScreenTopLeftAndTheRestCleared) {
    VtermScreen terminal(30, 100);
    terminal.Feed("\x1b[41m\x1b[2J");  // stale red everywhere
    Frame frame;
    frame.At(80, 25) = Cell{'z', MakeColours(console::kWhite, console::kBlue)};
    RenderRequest request = Request(frame);
    request.clear_outside = MakeColours(console::kLightGrey, console::kBlue);
    Rendered rendered = Render(Picture::Unknown(30, 100), request, ColourMode::kXterm256);
    terminal.Feed(rendered.bytes);
    EXPECT_EQ(ScreenText(AsShown(frame)), ScreenText(terminal.Read()));
    for (auto [column, row] : {std::pair{81, 1}, {100, 25}, {1, 26}, {100, 30}}) {
        EXPECT_EQ(1, console::BackgroundOf(terminal.ColoursAt(column, row)))
            << column << "," << row;
    }
}

TEST(Renderer, SmallerTerminalGetsWhatFits) {
    VtermScreen terminal(24, 80);
    Frame frame;
    frame.At(1, 24) = Cell{'y', MakeColours(console::kLightGrey, console::kBlack)};
    frame.At(1, 25) = Cell{'n', MakeColours(console::kLightGrey, console::kBlack)};
    frame.cursor_row = 25;
    Rendered rendered = Render(Picture::Unknown(24, 80), Request(frame), ColourMode::kAnsi16);
    terminal.Feed(rendered.bytes);
    EXPECT_EQ('y', terminal.Read().At(1, 24).character);
    EXPECT_EQ(24, terminal.Read().cursor_row);
    EXPECT_TRUE(terminal.requests.empty());
}

TEST(Renderer, EachBellRingsOnce) {
    for (int bells : {0, 1, 3}) {
        VtermScreen terminal;
        Rendered rendered =
            Render(Picture::Unknown(25, 80), Request(Frame{}, bells), ColourMode::kAnsi16);
        terminal.Feed(rendered.bytes);
        EXPECT_EQ(bells, terminal.bells);
    }
}

// Every document byte, rendered for a terminal in an 8-bit character set:
// only 7-bit bytes go out, the box lines through the line-drawing set, the
// rest as the nearest ASCII; where the terminal ignores that set, plain
// ASCII alone; for a UTF-8 terminal, well-formed UTF-8 with no C1 control.
// Each way the terminal shows every glyph.
TEST(Renderer, EveryByteInEveryCharset) {
    Frame frame;
    for (int byte = 0; byte < 256; ++byte) {
        frame.At(1 + byte % 64, 2 + byte / 64) =
            Cell{static_cast<std::uint8_t>(byte), MakeColours(byte % 16, byte / 64)};
    }
    frame.cursor_row = 10;
    for (auto [charset, wire, screen] :
         {std::tuple{console::Charset::kSevenBit, testing_support::Wire::kSevenBit,
                     "seven_bit_glyphs"},
          std::tuple{console::Charset::kUtf8, testing_support::Wire::kUtf8, "all_glyphs"},
          std::tuple{console::Charset::kAscii, testing_support::Wire::kSevenBit, "ascii_glyphs"}}) {
        VtermScreen terminal;
        Rendered rendered = Render(Picture::Unknown(25, 80), Request(frame),
                                   console::TerminalTraits{ColourMode::kAnsi16, charset});
        EXPECT_EQ("", NonPortable(rendered.bytes, wire)) << screen;
        EXPECT_EQ(charset == console::Charset::kSevenBit,
                  rendered.bytes.find(console::sequence::kLineDrawingSet) != std::string::npos)
            << screen << ": the line-drawing set only where the terminal takes it";
        terminal.Feed(rendered.bytes);
        EXPECT_EQ("", testing_support::CompareWithExpected(ScreenText(terminal.Read()), screen));
        // Each frame ends with ASCII in force: text after it is itself.
        terminal.Feed("\x1b[12;1Hqx");
        EXPECT_EQ("qx", terminal.RowText(12).substr(0, 2)) << screen;
    }
}

// A glyph whose UTF-8 holds 0x9B (CSI to an 8-bit terminal) goes out as a
// line-drawing character, and switching sets costs nothing when the next
// glyph needs none.
TEST(Renderer, SevenBitSwitchesSetsOnlyWhereNeeded) {
    Frame frame;
    const std::string row =
        "a\xBE\xC4\xC4"
        "b";  // a ╛ ─ ─ b
    for (std::size_t i = 0; i < row.size(); ++i) {
        frame.At(static_cast<int>(i) + 1, 1) = Cell{
            static_cast<std::uint8_t>(row[i]), MakeColours(console::kLightGrey, console::kBlack)};
    }
    frame.cursor_column = 6;
    Rendered rendered =
        Render(Picture::Unknown(25, 80), Request(frame),
               console::TerminalTraits{ColourMode::kAnsi16, console::Charset::kSevenBit});
    EXPECT_NE(std::string::npos, rendered.bytes.find("a\x1b(0jqq\x1b(Bb")) << rendered.bytes;
}

// Moving right over cells that already show in the pen's colours, the
// renderer writes them again when that is shorter than a cursor move: it
// counts their bytes as they go out, glyphs and set switches.
struct GapCase {
    const char* name;
    console::Charset charset;
    std::string gap;       // the cells between the two that change
    std::string expected;  // the second frame's bytes
    // The gap's colours, when not those of the cells on either side.
    std::optional<console::Colours> gap_colours = std::nullopt;
    char left = 'X';  // the changing cell before the gap
};
PRINT_CASES_BY_NAME(GapCase)

class RendererGap : public ::testing::TestWithParam<GapCase> {};

TEST_P(RendererGap, WritesTheGapAgainOnlyWhenShorter) {
    const GapCase& c = GetParam();
    const console::Colours grey = MakeColours(console::kLightGrey, console::kBlack);
    Frame frame;
    frame.cells.fill(Cell{' ', grey});
    for (std::size_t i = 0; i < c.gap.size(); ++i) {
        frame.At(static_cast<int>(i) + 2, 1) =
            Cell{static_cast<std::uint8_t>(c.gap[i]), c.gap_colours.value_or(grey)};
    }
    const console::TerminalTraits traits{ColourMode::kAnsi16, c.charset};
    Rendered first = Render(Picture::Unknown(25, 80), Request(frame), traits);
    frame.At(1, 1) = Cell{static_cast<std::uint8_t>(c.left), grey};
    frame.At(static_cast<int>(c.gap.size()) + 2, 1) = Cell{'X', grey};
    EXPECT_EQ(c.expected, Render(first.picture, Request(frame), traits).bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Renderer, RendererGap,
    ::testing::Values(
        // Two ASCII bytes against the four of CSI 2 C.
        GapCase{"AsciiWrittenAgain", console::Charset::kUtf8, "ab", "XabX\r"},
        // Two box lines are six bytes of UTF-8.
        GapCase{"BoxLinesInUtf8Skipped", console::Charset::kUtf8, "\xC4\xC4", "X\x1b[2CX\r"},
        // On a 7-bit terminal they are two bytes, but the line-drawing set
        // has to be switched in and out around them.
        GapCase{"BoxLinesInSevenBitSkipped", console::Charset::kSevenBit, "\xC4\xC4",
                "X\x1b[2CX\r"},
        GapCase{"AsciiInSevenBitWrittenAgain", console::Charset::kSevenBit, "ab", "XabX\r"},
        // Written again in the pen's colours, the gap would change colour.
        GapCase{"AsciiInOtherColoursSkipped", console::Charset::kUtf8, "ab", "\x1b[37mX\x1b[2CX\r",
                MakeColours(console::kRed, console::kBlack)},
        // After a box line the line-drawing set is in force: the ASCII gap
        // would need the set switched back, longer than the move.
        GapCase{"AsciiAfterABoxLineInSevenBitSkipped", console::Charset::kSevenBit, "ab",
                "\x1b(0q\x1b[2C\x1b(BX\r", std::nullopt, '\xC4'}),
    testing_support::ByName);

// A row's text from column 1, in the text's colours, the rest blank.
void PutRow(Frame& frame, int row, const std::string& text) {
    for (int column = 1; column <= 80; ++column) {
        auto at = static_cast<std::size_t>(column - 1);
        frame.At(column, row) = Cell{static_cast<std::uint8_t>(at < text.size() ? text[at] : ' '),
                                     MakeColours(console::kLightGrey, console::kBlack)};
    }
}

// Every row of the screen holds its own line, `first` on.
Frame WholeScreen(int first) {
    Frame frame;
    for (int row = 1; row <= 25; ++row) {
        PutRow(frame, row, "whole " + std::to_string(first + row - 1));
    }
    frame.cursor_row = 25;
    return frame;
}

// Renderer cases where how the change goes out matters, each checked on
// the bytes and where every printed character lands under xterm's margin
// rules: a whole screen moving down from row 1 is scrolled (reverse index),
// its moved rows not drawn again; a move from below a scroll region onto
// its top margin lands there; and two rows that moved, among others that
// changed, are drawn, not scrolled: a scroll pays only above two rows.
struct ByteCase {
    const char* name;
    std::vector<Frame> before;  // shown one after the other
    Frame after;
    bool scrolls;
    std::string never_drawn;  // the text of a row moved by the scroll
};

PRINT_CASES_BY_NAME(ByteCase)

class RendererBytes : public ::testing::TestWithParam<ByteCase> {};

TEST_P(RendererBytes, GoOutTheWayThatPays) {
    const ByteCase& c = GetParam();
    Picture picture = Picture::Unknown(25, 80);
    std::string shown;
    for (const Frame& frame : c.before) {
        Rendered rendered = Render(picture, Request(frame), ColourMode::kXterm256);
        shown += rendered.bytes;
        picture = rendered.picture;
    }
    Rendered change = Render(picture, Request(c.after), ColourMode::kXterm256);
    const std::string& bytes = change.bytes;
    bool region_set = false;
    for (std::size_t at = bytes.find("\x1b["); at != std::string::npos;
         at = bytes.find("\x1b[", at + 1)) {
        std::size_t end = bytes.find_first_not_of("0123456789;", at + 2);
        region_set = region_set || (end != std::string::npos && bytes[end] == 'r');
    }
    bool scrolled = bytes.find(console::sequence::kReverseIndex) != std::string::npos || region_set;
    EXPECT_EQ(c.scrolls, scrolled) << testing::PrintToString(bytes);
    if (!c.never_drawn.empty()) {
        EXPECT_EQ(std::string::npos, bytes.find(c.never_drawn)) << "a moved row was drawn";
    }
    // The margin model reads cursor moves and text, not the scroll's own
    // sequences: the place of each character is checked where nothing
    // scrolls, and on the emulator below for all.
    MarginCursor cursor;
    cursor.Feed(shown);
    cursor.printed.clear();
    cursor.Feed(c.scrolls ? std::string() : bytes);
    for (const auto& [character, place] : cursor.printed) {
        EXPECT_EQ(c.after.At(place.first, place.second).character,
                  static_cast<std::uint8_t>(character))
            << "at " << place.first << "," << place.second;
    }
    VtermScreen terminal;
    terminal.Feed(shown + bytes);
    EXPECT_EQ(ScreenText(c.after), ScreenText(terminal.Read()));
}

Frame OntoTheTopMargin() {
    Frame frame = TextRows(2);
    frame.At(5, 3) = Cell{'y', MakeColours(console::kLightGrey, console::kBlack)};
    return frame;
}

Frame TwoRowsMoved() {
    Frame frame = TextRows(1);
    PutRow(frame, 10, "new a");
    PutRow(frame, 11, "line 8");  // what row 10 showed
    PutRow(frame, 12, "line 9");  // what row 11 showed
    PutRow(frame, 13, "new b");
    return frame;
}

Frame TextRowsInBlanks(int first) {
    Frame frame = TextRows(first);
    for (int row = 3; row <= 23; ++row) {
        PutRow(frame, row, "line " + std::to_string(first + row - 3));
    }
    return frame;
}

INSTANTIATE_TEST_SUITE_P(
    Renderer, RendererBytes,
    ::testing::Values(
        ByteCase{"WholeScreenDownFromRowOne", {WholeScreen(1)}, WholeScreen(0), true, "whole 1"},
        // A one-line move of the text rows, as the viewer's Down key makes.
        ByteCase{"TextRowsUpByOne", {TextRowsInBlanks(1)}, TextRowsInBlanks(2), true, "line 10"},
        ByteCase{
            "OntoTheTopMarginFromBelow", {TextRows(1), TextRows(2)}, OntoTheTopMargin(), false, ""},
        ByteCase{"TwoRowsMovedAreDrawn",
                 {TextRowsInBlanks(1)},
                 [] {
                     Frame frame = TwoRowsMoved();
                     for (int row : {3, 4, 5, 6, 7, 8, 9, 14, 15}) {
                         PutRow(frame, row, "line " + std::to_string(row - 2));
                     }
                     return frame;
                 }(),
                 false,
                 ""}),
    testing_support::ByName);

}  // namespace
