// The sequences as built from their parts are the bytes terminals know:
// a part left out, doubled or out of order, or a number written wrongly,
// shows here by name.
#include "console/sequences.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace seq = console::sequence;

struct Built {
    const char* name;
    std::string bytes;
    const char* expected;
};

TEST(Sequences, EachIsTheBytesOfItsMnemonic) {
    const Built cases[] = {
        {"CSI", std::string(seq::kCsi), "\x1b["},
        {"RI", std::string(seq::kReverseIndex), "\x1bM"},
        {"DECSC", std::string(seq::kSaveCursor),
         "\x1b"
         "7"},
        {"DECRC", std::string(seq::kRestoreCursor),
         "\x1b"
         "8"},
        {"DECTCEM on", std::string(seq::kShowCursor), "\x1b[?25h"},
        {"EL 0", std::string(seq::kEraseRowEnd), "\x1b[K"},
        {"ED 0", std::string(seq::kEraseBelow), "\x1b[J"},
        {"DECSTBM, no margins", std::string(seq::kWholeScreenRegion), "\x1b[r"},
        {"G0 line drawing", std::string(seq::kLineDrawingSet), "\x1b(0"},
        {"G0 ASCII", std::string(seq::kAsciiSet), "\x1b(B"},
        {"SGR 0", std::string(seq::kDefaultColours), "\x1b[0m"},
        {"alternate screen and scroll on", std::string(seq::kEnterAlternateScreen),
         "\x1b[?1049h\x1b[?1007h"},
        {"alternate scroll and screen off", std::string(seq::kLeaveAlternateScreen),
         "\x1b[?1007l\x1b[?1049l"},
        {"region reset, cursor kept", std::string(seq::kResetRegion),
         "\x1b"
         "7\x1b[r\x1b"
         "8"},
        {"size request", seq::SizeRequest(24, 132), "\x1b[8;24;132t"},
        {"CUF 1", seq::Csi(1, seq::kCursorForward), "\x1b[C"},
        {"CUD 10", seq::Csi(10, seq::kCursorDown), "\x1b[10B"},
        {"CUP home", seq::CursorPosition(1, 1), "\x1b[H"},
        {"CUP column 1", seq::CursorPosition(25, 1), "\x1b[25H"},
        {"CUP row 1", seq::CursorPosition(1, 80), "\x1b[1;80H"},
        {"CUP", seq::CursorPosition(12, 40), "\x1b[12;40H"},
        {"DECSTBM", seq::ScrollRegion(3, 25), "\x1b[3;25r"},
    };
    for (const Built& c : cases) {
        EXPECT_EQ(c.expected, c.bytes) << c.name;
    }
}

// The renderer weighs moves by their counted sizes before it builds one:
// a count must be the size of the bytes built, for numbers of every
// length the screen has and the one left out.
TEST(Sequences, CountedSizesAreTheBuiltSizes) {
    for (int n : {1, 2, 9, 10, 25, 80, 99, 100, 132, 999, 1000}) {
        EXPECT_EQ(seq::Csi(n, seq::kCursorBack).size(), seq::CsiSize(n, seq::kCursorBack)) << n;
        for (int column : {1, 2, 10, 80, 100}) {
            seq::Counter count;
            seq::PutCursorPosition(count, n, column);
            EXPECT_EQ(seq::CursorPosition(n, column).size(), count.Size()) << n << "," << column;
        }
    }
}

// A CSI sequence ends at its final byte, 0x40 to 0x7E: parameters and
// intermediates, below it, do not end it.
TEST(Sequences, FinalBytesEndControlSequences) {
    for (char byte : {'@', 'A', 'm', '~'}) {
        EXPECT_TRUE(seq::IsFinal(byte)) << byte;
    }
    for (char byte : {'0', '9', ';', '?', ' ', '\x7f', '\x1b'}) {
        EXPECT_FALSE(seq::IsFinal(byte)) << static_cast<int>(byte);
    }
}

}  // namespace
