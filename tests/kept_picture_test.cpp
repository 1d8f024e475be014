// The picture a signal's hand-back draws on the normal screen: whatever the
// terminal showed, afterwards it shows the kept frame, cell by cell, and
// the rest of a larger terminal blank in the outside's colours.
#include "posix/kept_picture.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "console/cp437.hpp"
#include "console/sequences.hpp"
#include "named_cases.hpp"
#include "portable_output.hpp"
#include "screen_text.hpp"
#include "vterm_screen.hpp"

namespace {

using console::Charset;
using console::ColourMode;
using console::MakeColours;

struct KeptCase {
    const char* name;
    console::TerminalTraits traits;
    int rows, columns;
    std::size_t room;  // for the bytes
};
PRINT_CASES_BY_NAME(KeptCase)

// Every byte in many colour pairs, and the cursor mid-screen.
console::Frame EveryByte() {
    console::Frame frame;
    for (int byte = 0; byte < 256; ++byte) {
        frame.At(1 + byte % 64, 3 + byte / 64) =
            console::Cell{static_cast<std::uint8_t>(byte), MakeColours(byte % 16, byte / 32)};
    }
    for (int column = 1; column <= 80; ++column) {
        frame.At(column, 25) =
            console::Cell{0xC4, MakeColours(console::kLightBlue, console::kBlack)};
    }
    frame.cursor_column = 7;
    frame.cursor_row = 12;
    return frame;
}

// The frame as the terminal shows it in the case's character set.
console::Frame AsShownIn(Charset charset, console::Frame frame) {
    switch (charset) {
        case Charset::kUtf8:
            return testing_support::AsShown(frame);
        case Charset::kSevenBit:
            return testing_support::AsShownInSevenBit(frame);
        case Charset::kAscii:
            return testing_support::AsShownInAscii(frame);
    }
    return frame;
}

// What a terminal showed before: other text in other colours everywhere,
// and the cursor elsewhere.
std::string Litter(int rows, int columns) {
    std::string litter = "\x1b[46;31m";
    for (int row = 1; row <= rows; ++row) {
        litter += "\x1b[" + std::to_string(row) + ";1H" +
                  std::string(static_cast<std::size_t>(columns), 'L');
    }
    return litter + "\x1b[2;2H";
}

class KeptPicture : public ::testing::TestWithParam<KeptCase> {};

TEST_P(KeptPicture, DrawsTheWholeFrameOverAnything) {
    const KeptCase& c = GetParam();
    const console::Colours outside = MakeColours(console::kLightGrey, console::kBlack);
    console::PrepareKeptPicture(c.traits);
    console::Frame frame = EveryByte();
    console::KeepPicture(frame, c.rows, c.columns, outside);
    std::string room(c.room, '\0');
    std::size_t size = console::WriteKeptPicture(std::span(room.data(), room.size()));
    std::string bytes = room.substr(0, size);
    testing_support::Wire wire = c.traits.charset == Charset::kUtf8
                                     ? testing_support::Wire::kUtf8
                                     : testing_support::Wire::kSevenBit;
    EXPECT_EQ("", testing_support::NonPortable(bytes, wire));
    if (c.traits.charset != Charset::kSevenBit) {
        // Only a 7-bit terminal draws lines from the line-drawing set.
        EXPECT_EQ(std::string::npos, bytes.find(console::sequence::kLineDrawingSet));
    }
    testing_support::VtermScreen terminal(c.rows, c.columns);
    terminal.Feed(Litter(c.rows, c.columns));
    terminal.Feed(bytes);
    if (c.room < 100000) {
        // Cut short, at a glyph or sequence, with ASCII in force after it.
        EXPECT_LE(size, c.room);
        terminal.Feed("\x1b[1;1Hqx");
        EXPECT_EQ("qx", terminal.RowText(1).substr(0, 2));
        return;
    }
    EXPECT_EQ(testing_support::ScreenText(AsShownIn(c.traits.charset, frame)),
              testing_support::ScreenText(terminal.Read()));
    for (int row = 1; row <= c.rows; ++row) {
        for (int column = row <= 25 ? 81 : 1; column <= c.columns; ++column) {
            ASSERT_EQ((console::Cell{' ', outside}), terminal.CellAt(column, row))
                << column << "," << row;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Signals, KeptPicture,
    ::testing::Values(
        KeptCase{"Utf8", {ColourMode::kXterm256}, 25, 80, 1 << 17},
        KeptCase{"TrueColour", {ColourMode::kTrueColour}, 25, 80, 1 << 17},
        KeptCase{"SevenBit", {ColourMode::kAnsi16, Charset::kSevenBit}, 25, 80, 1 << 17},
        KeptCase{"Ascii", {ColourMode::kAnsi16, Charset::kAscii}, 25, 80, 1 << 17},
        KeptCase{"LargerTerminal", {ColourMode::kXterm256}, 30, 100, 1 << 17},
        KeptCase{"LargerNotErasingInColour",
                 {ColourMode::kAnsi16, Charset::kUtf8, false},
                 30,
                 100,
                 1 << 17},
        KeptCase{"LargerSevenBit", {ColourMode::kAnsi16, Charset::kSevenBit}, 30, 100, 1 << 17},
        KeptCase{"CutShortInSevenBit", {ColourMode::kAnsi16, Charset::kSevenBit}, 25, 80, 1000},
        KeptCase{"CutShortInUtf8", {ColourMode::kTrueColour}, 25, 80, 777}),
    testing_support::ByName);

}  // namespace
