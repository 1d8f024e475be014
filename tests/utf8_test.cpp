// The one UTF-8 reader: characters, what is no character, and what is cut
// short.
#include "console/utf8.hpp"

#include <gtest/gtest.h>

#include <string>

#include "named_cases.hpp"

namespace {

using console::utf8::Decode;
using console::utf8::Decoded;
using Kind = Decoded::Kind;

// One input with the result expected for its first character only.
struct Utf8Case {
    const char* name;
    // A std::string rather than a literal, so that the Nul row can hold its zero byte by giving a
    // count.
    std::string bytes;
    Kind kind;
    char32_t character;  // for a character
    // The bytes the result covers: 2 for C3 A9 followed by x, since the x is not part of it. An
    // invalid or cut short input has a length too, at least 1 in these rows, so a reader can step
    // on.
    std::size_t length;
};

PRINT_CASES_BY_NAME(Utf8Case)

const Utf8Case kUtf8Cases[] = {
    {"Ascii", "A", Kind::kCharacter, U'A', 1},
    {"Nul", std::string(1, '\0'), Kind::kCharacter, 0, 1},
    {"TwoBytes", "\xC3\xA9x", Kind::kCharacter, U'\u00E9', 2},
    {"ThreeBytes", "\xE2\x96\xA0", Kind::kCharacter, U'\u25A0', 3},
    {"FourBytes", "\xF0\x9F\x98\x80", Kind::kCharacter, U'\U0001F600', 4},
    {"LastCharacter", "\xF4\x8F\xBF\xBF", Kind::kCharacter, U'\U0010FFFF', 4},
    {"LoneContinuation", "\x80", Kind::kInvalid, 0, 1},
    {"OverlongLeadC0", "\xC0\x80", Kind::kInvalid, 0, 1},
    {"OverlongLeadC1", "\xC1\xBF", Kind::kInvalid, 0, 1},
    {"OverlongThree", "\xE0\x80\x80", Kind::kInvalid, 0, 3},
    {"OverlongFour", "\xF0\x8F\xBF\xBF", Kind::kInvalid, 0, 4},
    {"SurrogateHalf", "\xED\xA0\x80", Kind::kInvalid, 0, 3},
    {"PastTheLast", "\xF4\x90\x80\x80", Kind::kInvalid, 0, 4},
    {"LeadF5", "\xF5\x80\x80\x80", Kind::kInvalid, 0, 1},
    {"ByteFF", "\xFF", Kind::kInvalid, 0, 1},
    // A lead followed by what cannot continue it: invalid up to that byte,
    // which starts the next character.
    {"BrokenAfterLead",
     "\xE2"
     "A",
     Kind::kInvalid, 0, 1},
    {"BrokenAfterTwo",
     "\xE2\x96"
     "A",
     Kind::kInvalid, 0, 2},
    {"CutShortAfterLead", "\xE2", Kind::kCutShort, 0, 1},
    {"CutShortAfterTwo", "\xF0\x9F\x98", Kind::kCutShort, 0, 3},
};

class Utf8 : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8, DecodesTheFirstCharacter) {
    const Utf8Case& c = GetParam();
    Decoded decoded = Decode(c.bytes);
    EXPECT_EQ(c.kind, decoded.kind);
    EXPECT_EQ(c.length, decoded.length);
    // The other kinds carry no character, so the 0 in their rows is a filler and is not compared.
    if (c.kind == Kind::kCharacter) {
        // Compared as plain integers, so that a mismatch is reported as two code numbers whatever
        // the character looks like.
        EXPECT_EQ(static_cast<std::uint32_t>(c.character),
                  static_cast<std::uint32_t>(decoded.character));
    }
}

INSTANTIATE_TEST_SUITE_P(Console, Utf8, ::testing::ValuesIn(kUtf8Cases), testing_support::ByName);

}  // namespace
