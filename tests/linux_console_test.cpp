// The model of the Linux console's colours must show what the real console
// showed when read back from its screen memory, or the test that leans on
// it proves nothing.
#include "linux_console.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "console/screen.hpp"
#include "named_cases.hpp"
#include "vterm_screen.hpp"

namespace {

using console::MakeColours;

struct ConsoleCase {
    const char* name;
    std::vector<std::string> pieces;  // the output, as it comes
    console::Colours colours;         // of the cell the last piece draws
};
PRINT_CASES_BY_NAME(ConsoleCase)

class LinuxConsoleModel : public ::testing::TestWithParam<ConsoleCase> {};

TEST_P(LinuxConsoleModel, ShowsTheConsolesColours) {
    const ConsoleCase& c = GetParam();
    testing_support::LinuxConsoleColours model;
    testing_support::VtermScreen terminal(2, 10);
    for (const std::string& piece : c.pieces) {
        terminal.Feed(model.Translate(piece));
    }
    console::Position cursor = terminal.Cursor();
    EXPECT_EQ(c.colours, terminal.ColoursAt(cursor.column - 1, cursor.row));
}

INSTANTIATE_TEST_SUITE_P(Console, LinuxConsoleModel,
                         ::testing::Values(
                             // Seen on a real console: attribute 0x0F, then 0x07.
                             ConsoleCase{"DarkAfterBrightStaysBright",
                                         {"\x1b[40;97mA\x1b[37mB"},
                                         MakeColours(console::kWhite, console::kBlack)},
                             ConsoleCase{"NormalIntensityClearsIt",
                                         {"\x1b[40;97mA\x1b[22;37mB"},
                                         MakeColours(console::kLightGrey, console::kBlack)},
                             ConsoleCase{"ResetClearsIt",
                                         {"\x1b[97mA\x1b[0;37;40mB"},
                                         MakeColours(console::kLightGrey, console::kBlack)},
                             ConsoleCase{"BoldSetsIt",
                                         {"\x1b[0;1;34;40mA"},
                                         MakeColours(console::kLightBlue, console::kBlack)},
                             ConsoleCase{"BackgroundLeavesIt",
                                         {"\x1b[0;91;40mA\x1b[44mB"},
                                         MakeColours(console::kLightRed, console::kBlue)},
                             ConsoleCase{"SequenceCutBetweenPieces",
                                         {"\x1b[0;93;40mA\x1b", "[3", "1mB"},
                                         MakeColours(console::kLightRed, console::kBlack)}),
                         testing_support::ByName);

}  // namespace
