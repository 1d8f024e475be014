#include "console/keyboard.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "named_cases.hpp"

namespace {

using console::CharacterKey;
using console::DecodeKeys;
using console::Key;
using console::SpecialKey;

struct DecodeCase {
    const char* name;
    std::string bytes;
    std::vector<Key> keys;
};

PRINT_CASES_BY_NAME(DecodeCase)

class Decoding : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Decoding, SequencesGiveTheirPcCodes) {
    const DecodeCase& c = GetParam();
    console::Decoded decoded = DecodeKeys(c.bytes, true);
    EXPECT_EQ(c.keys, decoded.keys);
    EXPECT_EQ(c.bytes.size(), decoded.consumed);
}

namespace scan = console::scan;
using namespace console::scan;
const Key kUp = SpecialKey(scan::kUp), kDown = SpecialKey(scan::kDown),
          kLeft = SpecialKey(scan::kLeft), kRight = SpecialKey(scan::kRight),
          kPgUp = SpecialKey(kPageUp), kPgDn = SpecialKey(kPageDown),
          kHome = SpecialKey(scan::kHome), kEnd = SpecialKey(scan::kEnd),
          kIns = SpecialKey(kInsert), kDel = SpecialKey(kDelete), kUnknown = console::kUnknownKey;
// Function key n (1 to 10), alone and with Shift, Ctrl and Alt.
constexpr Key F(int n, std::uint8_t first = kF1) {
    return SpecialKey(static_cast<std::uint8_t>(first + n - 1));
}

INSTANTIATE_TEST_SUITE_P(
    Keyboard, Decoding,
    ::testing::Values(
        DecodeCase{"CsiArrows", "\x1b[A\x1b[B\x1b[C\x1b[D", {kUp, kDown, kRight, kLeft}},
        DecodeCase{"Ss3Arrows", "\x1bOA\x1bOB\x1bOC\x1bOD", {kUp, kDown, kRight, kLeft}},
        DecodeCase{"HomeEndAllForms",
                   "\x1b[H\x1b[F\x1bOH\x1bOF\x1b[1~\x1b[4~\x1b[7~\x1b[8~",
                   {kHome, kEnd, kHome, kEnd, kHome, kEnd, kHome, kEnd}},
        DecodeCase{
            "PageKeysInsertDelete", "\x1b[5~\x1b[6~\x1b[2~\x1b[3~", {kPgUp, kPgDn, kIns, kDel}},
        // Shift leaves the cursor keys as they are; Ctrl gives the PC's Ctrl
        // codes where it has them, and Ctrl-Up or Alt-Page Up none.
        DecodeCase{"ModifiedKeys",
                   "\x1b[1;5A\x1b[1;2B\x1b[5;3~\x1b[1;5H",
                   {kUnknown, kDown, kUnknown, SpecialKey(kCtrlHome)}},
        DecodeCase{"CtrlWithPcCodes",
                   "\x1b[1;5H\x1b[1;5F\x1b[5;5~\x1b[6;5~\x1b[1;5D\x1b[1;5C\x1b[1;6H",
                   {SpecialKey(kCtrlHome), SpecialKey(kCtrlEnd), SpecialKey(kCtrlPageUp),
                    SpecialKey(kCtrlPageDown), SpecialKey(kCtrlLeft), SpecialKey(kCtrlRight),
                    SpecialKey(kCtrlHome)}},
        DecodeCase{"ModifiedFunctionKeys",
                   "\x1b[1;2P\x1b[15;5~\x1b[21;3~\x1b[24;3~\x1b[23;2~\x1b[2;5~",
                   {F(1, kShiftF1), F(5, kCtrlF1), F(10, kAltF1), SpecialKey(kAltF12),
                    SpecialKey(kShiftF11), kUnknown}},
        DecodeCase{"FunctionKeys",
                   "\x1bOP\x1bOQ\x1bOR\x1bOS\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~"
                   "\x1b[23~\x1b[24~",
                   {F(1), F(2), F(3), F(4), F(5), F(6), F(7), F(8), F(9), F(10), SpecialKey(kF11),
                    SpecialKey(kF12)}},
        DecodeCase{"LinuxConsoleFunctionKeys", "\x1b[[A\x1b[[E", {F(1), F(5)}},
        DecodeCase{"OrdinaryKeys",
                   "Hq \r\t",
                   {CharacterKey('H'), CharacterKey('q'), CharacterKey(' '), CharacterKey(13),
                    CharacterKey(9)}},
        DecodeCase{
            "BackspaceBothForms",
            "\x7f\b",
            {CharacterKey(console::code::kBackspace), CharacterKey(console::code::kBackspace)}},
        DecodeCase{"LoneEscape", "\x1b", {CharacterKey(console::code::kEscape)}},
        DecodeCase{"EscapeThenEscape",
                   "\x1b\x1b",
                   {CharacterKey(console::code::kEscape), CharacterKey(console::code::kEscape)}},
        DecodeCase{"Utf8ToCodePage437",
                   "\xC3\xA9\xE2\x96\x88\xE2\x95\x90",
                   {CharacterKey(130), CharacterKey(219), CharacterKey(205)}},
        DecodeCase{"Utf8WithoutCodePage437Glyph", "\xE2\x82\xAC", {kUnknown}},
        // An overlong form of a glyph's character is no character: one
        // unknown key, not the glyph (E0 81 81 would be 'A').
        DecodeCase{"OverlongFormIsOneUnknownKey", "\xE0\x81\x81z", {kUnknown, CharacterKey('z')}},
        DecodeCase{"UnknownSequencesAreOneKeyEach",
                   "\x1b[99~\x1b[?1;2c\x1b[200~\x1bOz\x1b[[Z\x1b[1:5Ax",
                   {kUnknown, kUnknown, kUnknown, kUnknown, kUnknown, kUnknown, CharacterKey('x')}},
        DecodeCase{"AltWithALetterOrDigit",
                   "\x1bx\x1bQ\x1bm\x1b"
                   "1\x1b"
                   "0\x1b=\x1b!y",
                   // The PC's scan codes of the X, Q and M keys, then Alt-1, Alt-0, Alt-=.
                   {SpecialKey(45), SpecialKey(16), SpecialKey(50), SpecialKey(kAlt1),
                    SpecialKey(kAlt1 + 9), SpecialKey(kAltEquals), kUnknown, CharacterKey('y')}},
        // An empty parameter counts as 1, the first one too: these are
        // ESC [ 1 ~ and ESC [ 1 ; 5 ~, and so on.
        DecodeCase{"EmptyParametersCountAsOne",
                   "\x1b[~\x1b[;5~\x1b[;H\x1b[5;~",
                   {kHome, SpecialKey(kCtrlHome), kHome, kPgUp}},
        DecodeCase{"BrokenSequenceIsOneKey", "\x1b[1;\x1b[A", {kUnknown, kUp}},
        DecodeCase{"StrayBytesAreKeys",
                   "\x80\xBFz\xC3(",
                   {kUnknown, kUnknown, CharacterKey('z'), kUnknown, CharacterKey('(')}},
        DecodeCase{"NulIsControlAt", std::string(1, '\0'), {SpecialKey(kCtrlAt)}}),
    testing_support::ByName);

TEST(Keyboard, UnfinishedSequenceWaitsForMoreBytes) {
    for (std::string start : {"\x1b", "\x1b[", "\x1b[1;5", "\x1bO", "\xE2\x96"}) {
        console::Decoded partial = DecodeKeys("a" + start, false);
        EXPECT_EQ(std::vector<Key>{CharacterKey('a')}, partial.keys) << start;
        EXPECT_EQ(1u, partial.consumed) << start;
    }
    // When nothing more comes, a lone Escape is the key and any other
    // unfinished sequence one unknown key.
    EXPECT_EQ(std::vector<Key>{CharacterKey(console::code::kEscape)},
              DecodeKeys("\x1b", true).keys);
    for (std::string start : {"\x1b[", "\x1b[1;5", "\x1bO", "\xE2\x96"}) {
        EXPECT_EQ(std::vector<Key>{kUnknown}, DecodeKeys(start, true).keys) << start;
        EXPECT_EQ(start.size(), DecodeKeys(start, true).consumed) << start;
    }
}

TEST(Keyboard, SequenceSplitAcrossReadsDecodesOnce) {
    std::string all = "\x1b[6~";
    for (std::size_t cut = 1; cut < all.size(); ++cut) {
        console::Decoded first = DecodeKeys(all.substr(0, cut), false);
        EXPECT_TRUE(first.keys.empty());
        std::string rest = all.substr(first.consumed);
        EXPECT_EQ(std::vector<Key>{kPgDn}, DecodeKeys(rest, false).keys) << cut;
    }
}

// Whatever the bytes, decoding ends, takes every byte once nothing more is
// to come, and never yields a key from the inside of an escape sequence.
TEST(Keyboard, RandomStreamsNeverLeakSequenceBytes) {
    std::mt19937 random(1234);
    const std::string alphabet = "\x1b[O;1~A5Zq\x7f\xC3\xA9\x80";
    for (int round = 0; round < 2000; ++round) {
        std::string bytes;
        int length = std::uniform_int_distribution<int>(0, 40)(random);
        for (int i = 0; i < length; ++i) {
            if (random() % 3 == 0) {
                bytes += static_cast<char>(random() % 256);
            } else {
                bytes += alphabet[random() % alphabet.size()];
            }
        }
        console::Decoded decoded = DecodeKeys(bytes, true);
        ASSERT_EQ(bytes.size(), decoded.consumed) << round;
        // A complete sequence after the noise still decodes as itself.
        console::Decoded tail = DecodeKeys(bytes + "\x1b\x1b[B", true);
        ASSERT_FALSE(tail.keys.empty());
        EXPECT_EQ(kDown, tail.keys.back()) << round;
    }
}

// A control sequence that reaches kLongestSequence bytes without its final
// byte is junk: it gives no key, to its final byte or to a byte that cannot
// be in a sequence, and what follows decodes as usual.
TEST(Keyboard, OverlongSequenceIsDroppedAsJunk) {
    const std::string digits(console::kLongestSequence - 2, '1');
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<Key> keys;
    };
    for (const Case& c : {
             // One byte short of the bound: still a sequence, one key.
             Case{"longest", "\x1b[" + digits.substr(1) + "A", {kUnknown}},
             Case{"junk to its final", "\x1b[" + digits + "A" + "x", {CharacterKey('x')}},
             Case{"junk to a new sequence", "\x1b[" + digits + "123;\x1b[B", {kDown}},
             Case{"junk to a character", "\x1b[" + digits + "99\xC3\xA9", {CharacterKey(130)}},
         }) {
        console::Decoded decoded = DecodeKeys(c.bytes, true);
        EXPECT_EQ(c.keys, decoded.keys) << c.name;
        EXPECT_EQ(c.bytes.size(), decoded.consumed) << c.name;
        EXPECT_FALSE(decoded.in_junk) << c.name;
    }
}

// Junk fed in pieces is dropped as it comes: every piece is taken whole,
// no key comes of it, and the junk goes on until its final byte.
TEST(Keyboard, EndlessSequenceInPiecesKeepsNothing) {
    console::Decoded piece = DecodeKeys("\x1b[" + std::string(40, '5'), false);
    EXPECT_TRUE(piece.keys.empty());
    EXPECT_EQ(42u, piece.consumed);
    EXPECT_TRUE(piece.in_junk);
    for (int round = 0; round < 100; ++round) {
        piece = DecodeKeys(std::string(1000, ';'), false, true);
        ASSERT_TRUE(piece.keys.empty()) << round;
        ASSERT_EQ(1000u, piece.consumed) << round;
        ASSERT_TRUE(piece.in_junk) << round;
    }
    piece = DecodeKeys("12~q", false, true);
    EXPECT_EQ(std::vector<Key>{CharacterKey('q')}, piece.keys);
    EXPECT_FALSE(piece.in_junk);
    // When nothing more comes in time, the junk has ended: the next byte
    // is a key of its own.
    piece = DecodeKeys("\x1b[" + std::string(40, '5'), true);
    EXPECT_TRUE(piece.keys.empty());
    EXPECT_FALSE(piece.in_junk);
    EXPECT_EQ(std::vector<Key>{CharacterKey('5')}, DecodeKeys("5", false, piece.in_junk).keys);
}

TEST(Keyboard, QueueGivesZeroThenScanCode) {
    console::Keyboard keyboard;
    EXPECT_FALSE(keyboard.Waiting());
    keyboard.Push({kUp, CharacterKey('a')});
    EXPECT_EQ(0, keyboard.Take());
    EXPECT_EQ(scan::kUp, keyboard.Take());
    EXPECT_EQ('a', keyboard.Take());
    EXPECT_FALSE(keyboard.Waiting());
    keyboard.Push({kDown});
    EXPECT_EQ(0, keyboard.Take());
    // With the queue empty, the pending scan code still counts as waiting.
    EXPECT_TRUE(keyboard.Waiting());
    keyboard.Discard();
    EXPECT_FALSE(keyboard.Waiting());
}

}  // namespace
