// The check of the portable set must find what is outside it, or the tests
// that lean on it prove nothing.
#include "portable_output.hpp"

#include <gtest/gtest.h>

#include <string>

#include "named_cases.hpp"

namespace {

using testing_support::NonPortable;
using testing_support::Wire;

// Feeds short hand-written byte strings to NonPortable and compares whether it reports anything
// with the verdict stored beside them. Each entry in the table at the end becomes one run of the
// single parameterised test, so a new sequence is covered by adding an entry, with no new test
// code.
struct OutputCase {
    const char* name;
    // Built from a literal, this ends at the first zero byte; a case that holds one needs an
    // explicit length.
    std::string output;
    Wire wire;
    // True demands an empty report. False demands only some report, whatever it says, so a false
    // case should hold a single reason to be refused.
    bool portable;
};
PRINT_CASES_BY_NAME(OutputCase)

class PortableCheck : public ::testing::TestWithParam<OutputCase> {};

TEST_P(PortableCheck, FindsWhatIsOutsideTheSet) {
    const OutputCase& c = GetParam();
    // The streamed call runs only on failure and prints what was reported; it is blank when a
    // false case was wrongly accepted.
    EXPECT_EQ(c.portable, NonPortable(c.output, c.wire).empty()) << NonPortable(c.output, c.wire);
}

// Literals are split where a hex digit follows an escape: "\x1b7" would be read as one number, not
// ESC and 7. Several refused cases sit close to accepted ones: colour 248 passes and 256 does not,
// CSI J passes and CSI 3 J does not.
INSTANTIATE_TEST_SUITE_P(
    Portable, PortableCheck,
    ::testing::Values(OutputCase{"TextAndLineEnds", "abc\r\n\a", Wire::kUtf8, true},
                      OutputCase{"CursorMovesAndErases", "\x1b[3;10H\x1b[2C\x1b[A\x1b[K\x1b[J",
                                 Wire::kUtf8, true},
                      OutputCase{"RegionIndexAndReverseIndex",
                                 "\x1b[2;24r\n\x1bM\x1b"
                                 "7\x1b[r\x1b"
                                 "8",
                                 Wire::kUtf8, true},
                      OutputCase{
                          "ColoursOfEveryMode",
                          "\x1b[0;93;44m\x1b[38;5;248;48;5;16m\x1b[0;38;2;170;170;170;48;2;0;0;0m",
                          Wire::kUtf8, true},
                      OutputCase{"LineDrawingSet", "\x1b(0qq\x1b(B", Wire::kSevenBit, true},
                      OutputCase{"BoxLineInUtf8", "\xE2\x94\x80", Wire::kUtf8, true},
                      OutputCase{"ScrollUpIsNot", "\x1b[S", Wire::kUtf8, false},
                      OutputCase{"TitleIsNot", "\x1b]0;title\a", Wire::kUtf8, false},
                      OutputCase{"AlternateScreenAndScroll",
                                 "\x1b[?1049h\x1b[?1007h\x1b[?1007l\x1b[?1049l", Wire::kUtf8, true},
                      OutputCase{"OtherAlternateScreenIsNot", "\x1b[?47h", Wire::kUtf8, false},
                      OutputCase{"MouseReportingIsNot", "\x1b[?1000h", Wire::kUtf8, false},
                      OutputCase{"EraseScrollbackIsNot", "\x1b[3J", Wire::kUtf8, false},
                      OutputCase{"ItalicIsNot", "\x1b[3m", Wire::kUtf8, false},
                      OutputCase{"ColourOutOfRangeIsNot", "\x1b[38;5;256m", Wire::kUtf8, false},
                      OutputCase{"SeventeenParametersAreNot",
                                 "\x1b[0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0m", Wire::kUtf8, false},
                      OutputCase{"EightBitCsiIsNot",
                                 "\xC2\x9B"
                                 "2J",
                                 Wire::kUtf8, false},
                      OutputCase{"HighByteOnSevenBitIsNot", "\xC4", Wire::kSevenBit, false},
                      OutputCase{"MalformedUtf8IsNot", "\xE2\x94", Wire::kUtf8, false},
                      OutputCase{"BackspaceIsNot", "a\b", Wire::kUtf8, false},
                      OutputCase{"CutSequenceIsNot", "\x1b[3;", Wire::kUtf8, false}),
    testing_support::ByName);

}  // namespace
