// The document tool's rules: what ordinary text becomes.
#include <gtest/gtest.h>

#include <string>

#include "mkdoc/conversion.hpp"
#include "named_cases.hpp"

namespace {

struct ConversionCase {
    const char* name;
    std::string text;
    std::string document;
    int transliterated;
    int replaced;
    int dropped;
};

PRINT_CASES_BY_NAME(ConversionCase)

class Conversion : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(Conversion, TextBecomesTheDocument) {
    const ConversionCase& c = GetParam();
    mkdoc::Conversion out = mkdoc::Convert(c.text);
    EXPECT_FALSE(out.not_utf8);
    EXPECT_EQ(c.document, out.document);
    EXPECT_EQ(c.transliterated, out.transliterated);
    EXPECT_EQ(c.replaced, out.replaced);
    EXPECT_EQ(c.dropped, out.dropped);
}

INSTANTIATE_TEST_SUITE_P(
    Mkdoc, Conversion,
    ::testing::Values(
        ConversionCase{"LineEndsBecomeCrLf", "one\ntwo\r\nthree", "one\r\ntwo\r\nthree\r\n", 0, 0,
                       0},
        ConversionCase{"EmptyLinesKept", "\n\na\n", "\r\n\r\na\r\n", 0, 0, 0},
        ConversionCase{"NothingIsNothing", "", "", 0, 0, 0},
        ConversionCase{"GlyphsBecomeTheirBytes", "caf\xC3\xA9 \xE2\x95\x94\xE2\x96\x88\xC2\xB0\n",
                       "caf\x82 \xC9\xDB\xF8\r\n", 0, 0, 0},
        ConversionCase{"TabsToTheNextMultipleOfEight", "\tx\nab\tc\n1234567\t8\n12345678\t9\n",
                       "        x\r\nab      c\r\n1234567 8\r\n12345678        9\r\n", 0, 0, 0},
        ConversionCase{"TypographyToNearestGlyphs",
                       "\xE2\x80\x94\xE2\x80\x93\xE2\x80\x9Cq\xE2\x80\x9D\xE2\x80\x98s\xE2\x80\x99"
                       "\xE2\x80\xA6\xC2\xA0.\n",
                       "--\"q\"'s'... .\r\n", 8, 0, 0},
        ConversionCase{"AccentedLettersWithoutAGlyph", "\xC3\x80\xC3\xB5\xC5\x91\xC5\x81\n",
                       "AooL\r\n", 4, 0, 0},
        // Glyphs whose bytes the viewer obeys (bell, backspace, line feed,
        // carriage return, Ctrl-Z) are written as near glyphs instead.
        ConversionCase{"GlyphsOfActingBytes",
                       "\xE2\x80\xA2\xE2\x97\x98\xE2\x97\x99\xE2\x99\xAA\xE2\x86\x92\n",
                       "\xF9\xFE\xFE\x0E->\r\n", 5, 0, 0},
        ConversionCase{"NothingNearGivesAQuestionMark", "\xE4\xB8\xAD\xF0\x9F\x98\x80!\n",
                       "?"
                       "?!\r\n",
                       0, 2, 0},
        // Controls but tab are left out, Ctrl-Z and a lone CR among them,
        // and C1 controls; the byte order mark shows nothing and goes too.
        ConversionCase{"ControlsLeftOut",
                       "\xEF\xBB\xBF"
                       "a\x1A\x1B\x07"
                       "b\rc\xC2\x9B"
                       "d\n",
                       "abcd\r\n", 0, 0, 6}),
    testing_support::ByName);

TEST(Mkdoc, SaysWhereTheInputIsNotUtf8) {
    struct Case {
        std::string text;
        int line, byte;
    };
    for (const Case& c : {Case{"ok\nab\xFF", 2, 3}, Case{"\xC3(", 1, 1}, Case{"x\xE2\x82", 1, 2},
                          Case{"\xC0\x80", 1, 1}, Case{"\xED\xA0\x80", 1, 1}}) {
        mkdoc::Conversion out = mkdoc::Convert(c.text);
        ASSERT_TRUE(out.not_utf8) << c.text;
        EXPECT_EQ(c.line, out.not_utf8->line) << c.text;
        EXPECT_EQ(c.byte, out.not_utf8->byte) << c.text;
    }
}

TEST(Mkdoc, CountsLinesAndFindsTheLongOnes) {
    std::string text =
        std::string(79, 'a') + "\n" + std::string(80, 'b') + "\n\tx" + std::string(75, 'c') + "\n";
    mkdoc::Conversion out = mkdoc::Convert(text);
    EXPECT_EQ(3, out.lines);
    ASSERT_EQ(2u, out.long_lines.size());
    EXPECT_EQ(2, out.long_lines[0].line);
    EXPECT_EQ(80, out.long_lines[0].columns);
    EXPECT_EQ(3, out.long_lines[1].line);
    EXPECT_EQ(84, out.long_lines[1].columns);  // the tab counts as 8
}

TEST(Mkdoc, NamesTheLinesThatChanged) {
    mkdoc::Conversion out = mkdoc::Convert("a\n\xE2\x80\x94\nb\nc\x01\n");
    EXPECT_EQ((std::vector<int>{2, 4}), out.changed_lines);
}

}  // namespace
