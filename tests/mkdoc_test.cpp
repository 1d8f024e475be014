// The document tool's rules: what ordinary text becomes, and what the tool
// says about it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mkdoc/conversion.hpp"
#include "mkdoc/report.hpp"
#include "named_cases.hpp"
#include "viewer/document_format.hpp"

namespace {

// How many of each kind of change a text should give.
struct Counts {
    int nearest = 0;
    int replaced = 0;
    int controls = 0;
    int escapes = 0;
    int overstrikes = 0;
    int returns = 0;
    int obeyed = 0;
    int wrapped = 0;  // the rows long lines became
    int broken = 0;
    int moved = 0;
    friend bool operator==(const Counts&, const Counts&) = default;
};

std::ostream& operator<<(std::ostream& out, const Counts& c) {
    return out << "{nearest " << c.nearest << ", replaced " << c.replaced << ", controls "
               << c.controls << ", escapes " << c.escapes << ", overstrikes " << c.overstrikes
               << ", returns " << c.returns << ", obeyed " << c.obeyed << ", wrapped " << c.wrapped
               << ", broken " << c.broken << ", moved " << c.moved << "}";
}

Counts CountsOf(const mkdoc::Account& a) {
    return {a.nearest.count,     a.replaced.count, a.controls.count, a.escapes.count,
            a.overstrikes.count, a.returns.count,  a.obeyed.count,   a.wrapped.count,
            a.broken.count,      a.moved.count};
}

struct ConversionCase {
    const char* name;
    std::string text;
    std::string document;
    Counts counts;
    mkdoc::Options options = {};
};

PRINT_CASES_BY_NAME(ConversionCase)

class Conversion : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(Conversion, TextBecomesTheDocument) {
    const ConversionCase& c = GetParam();
    mkdoc::Conversion out = mkdoc::Convert(c.text, c.options);
    EXPECT_FALSE(out.refusal.not_utf8);
    EXPECT_FALSE(out.refusal.not_encoded);
    EXPECT_FALSE(out.refusal.too_many_lines);
    EXPECT_EQ(c.document, out.document);
    EXPECT_EQ(c.counts, CountsOf(out.account));
}

// The text comes in pieces as it is read: a byte at a time gives the same.
TEST_P(Conversion, PiecesMakeTheSameDocument) {
    const ConversionCase& c = GetParam();
    mkdoc::Converter converter(c.options);
    std::string document;
    for (char byte : c.text) {
        bool going = converter.Feed(std::string_view(&byte, 1));
        document += converter.TakeDocument();
        if (!going) {
            break;  // the text has ended, at a code page 437 text's Ctrl-Z
        }
    }
    ASSERT_TRUE(converter.Finish());
    document += converter.TakeDocument();
    EXPECT_EQ(c.document, document);
    EXPECT_EQ(c.counts, CountsOf(converter.Changed()));
}

INSTANTIATE_TEST_SUITE_P(
    Mkdoc, Conversion,
    ::testing::Values(
        ConversionCase{"LineEndsBecomeCrLf", "one\ntwo\r\nthree", "one\r\ntwo\r\nthree\r\n", {}},
        // In a text with LF in it, a CR goes back to the line's start and
        // what follows writes over it, as on a terminal.
        ConversionCase{"CrInsideALineWritesOverIt",
                       "a\rb\rc\r\nd\r\re\n10%\r100%\n100%\r50%\r\n",
                       "c\r\ne\r\n100%\r\n50%%\r\n",
                       {.returns = 6}},
        // A text with no LF at all (a classic Mac text) ends its lines at CR.
        ConversionCase{"CrOnlyTextEndsLinesAtCr", "a\rb\r\rc", "a\r\nb\r\n\r\nc\r\n", {}},
        ConversionCase{"EmptyLinesKept", "\n\na\n", "\r\n\r\na\r\n", {}},
        ConversionCase{"NothingIsNothing", "", "", {}},
        ConversionCase{"GlyphsBecomeTheirBytes",
                       "caf\xC3\xA9 \xE2\x95\x94\xE2\x96\x88\xC2\xB0\n",
                       "caf\x82 \xC9\xDB\xF8\r\n",
                       {}},
        ConversionCase{"TabsToTheNextMultipleOfEight",
                       "\tx\nab\tc\n1234567\t8\n12345678\t9\n",
                       "        x\r\nab      c\r\n1234567 8\r\n12345678        9\r\n",
                       {}},
        // A tab is blanks to the next multiple of eight of the text's own
        // columns, before its words are spelled: Жа takes two.
        ConversionCase{
            "TabsAfterTransliteration", "\xD0\x96\xD0\xB0\tx\n", "Zha      x\r\n", {.nearest = 2}},
        ConversionCase{"TypographyToNearestGlyphs",
                       "\xE2\x80\x94\xE2\x80\x93\xE2\x80\x9Cq\xE2\x80\x9D\xE2\x80\x98s\xE2\x80\x99"
                       "\xE2\x80\xA6\xC2\xA0.\n",
                       "--\"q\"'s'... .\r\n",
                       {.nearest = 8}},
        // é as e and U+0301, ñ as n and U+0303: composed, they have glyphs.
        ConversionCase{
            "DecomposedAccentsCompose", "cafe\xCC\x81 n\xCC\x83o\n", "caf\x82 \xA4o\r\n", {}},
        ConversionCase{"AMarkThatDoesNotComposeIsLeftOut", "q\xCC\x83\n", "q\r\n", {.nearest = 1}},
        ConversionCase{"AccentedLettersWithoutAGlyph",
                       "\xC3\x80\xC3\xB5\xC5\x91\xC5\x81\n",
                       "AooL\r\n",
                       {.nearest = 4}},
        ConversionCase{"LigaturesAndSlashedO",
                       "\xC5\x93\xC5\x92\xC3\xB8\xC3\x98\n",
                       "oeOEoO\r\n",
                       {.nearest = 4}},
        // Привет, мир
        ConversionCase{"CyrillicInLatinLetters",
                       "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, "
                       "\xD0\xBC\xD0\xB8\xD1\x80\n",
                       "Privet, mir\r\n",
                       {.nearest = 9}},
        // Καλημέρα κόσμε, then 2πr: the Greek letters code page 437 has
        // keep their glyphs (α μ σ ε π), the others are spelled letter for
        // letter, η as ê.
        ConversionCase{"GreekInLatinLetters",
                       "\xCE\x9A\xCE\xB1\xCE\xBB\xCE\xB7\xCE\xBC\xCE\xAD\xCF\x81\xCE\xB1 "
                       "\xCE\xBA\xCF\x8C\xCF\x83\xCE\xBC\xCE\xB5 2\xCF\x80r\n",
                       "K\xE0l\x88\xE6\x82r\xE0 k\xA2\xE5\xE6\xEE 2\xE3r\r\n",
                       {.nearest = 7}},
        // こんにちは、ラーメン。 with its punctuation, and the long vowel
        // mark inside the word (its macron as a circumflex).
        ConversionCase{"JapaneseRomanised",
                       "\xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1\xE3\x81\xAF\xE3\x80\x81"
                       "\xE3\x83\xA9\xE3\x83\xBC\xE3\x83\xA1\xE3\x83\xB3\xE3\x80\x82\n",
                       "kon'nichiha, r\x83men.\r\n",
                       {.nearest = 11}},
        // Marks the screen lacks become signs after their letters: Arabic
        // مرحبا بالعالم (ḥ as h., the alef's ạ as a., ʿ as `), Thai สวัสดี
        // (s̄ as s-, ī as î); fullwidth commas keep the blank they hold.
        ConversionCase{"TransliterationLeavesNoQuestionMarks",
                       "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 "
                       "\xD8\xA8\xD8\xA7\xD9\x84\xD8\xB9\xD8\xA7\xD9\x84\xD9\x85 "
                       "\xE0\xB8\xAA\xE0\xB8\xA7\xE0\xB8\xB1\xE0\xB8\xAA\xE0\xB8\x94\xE0\xB8\xB5 "
                       "a\xEF\xBC\x8C"
                       "b\xEF\xBC\x8C\n",
                       "mrh.ba. ba.l`a.lm s-wa.s-d\x8C a, b,\r\n",
                       {.nearest = 18}},
        // ┏━┓┃┗━┛ ╭╮╰╯ ┄┈╌ ┆: heavy, rounded and dashed lines as light ones.
        ConversionCase{"HeavyRoundedAndDashedBoxLines",
                       "\xE2\x94\x8F\xE2\x94\x81\xE2\x94\x93\xE2\x94\x83\xE2\x94\x97\xE2\x94\x81"
                       "\xE2\x94\x9B \xE2\x95\xAD\xE2\x95\xAE\xE2\x95\xB0\xE2\x95\xAF "
                       "\xE2\x94\x84\xE2\x94\x88\xE2\x95\x8C\xE2\x94\x86\n",
                       "\xDA\xC4\xBF\xB3\xC0\xC4\xD9 \xDA\xBF\xC0\xD9 \xC4\xC4\xC4\xB3\r\n",
                       {.nearest = 15}},
        // ╋ ┣ ┳ ┻ ┫ and the double ╬ that has a glyph of its own.
        ConversionCase{"HeavyJunctionsAsLightOnes",
                       "\xE2\x95\x8B\xE2\x94\xA3\xE2\x94\xB3\xE2\x94\xBB\xE2\x94\xAB\xE2\x95\xAC\n",
                       "\xC5\xC3\xC2\xC1\xB4\xCE\r\n",
                       {.nearest = 5}},
        // ✓ ✔ ❤️ (with its variation selector) ★ ☆ ✗ ‹ › ≠
        ConversionCase{"SymbolsToNearGlyphs",
                       "\xE2\x9C\x93\xE2\x9C\x94 \xE2\x9D\xA4\xEF\xB8\x8F \xE2\x98\x85\xE2\x98\x86 "
                       "\xE2\x9C\x97 \xE2\x80\xB9\xE2\x80\xBA \xE2\x89\xA0\n",
                       "\xFB\xFB \x03 ** x <> !=\r\n",
                       {.nearest = 9}},
        // ½ and ¼ have glyphs of their own; ¾ has none and is written as
        // our table has it, with no blank before it.
        ConversionCase{"FractionsWithAndWithoutAGlyph",
                       "1\xC2\xBD 2\xC2\xBC x\xC2\xBE\n",
                       "1\xAB 2\xAC x3/4\r\n",
                       {.nearest = 1}},
        // The soft hyphen, zero-width space and joiner, a variation
        // selector and the byte order mark show nothing, and go unsaid.
        ConversionCase{"InvisibleCharactersVanish",
                       "\xEF\xBB\xBF"
                       "soft\xC2\xADhy\xE2\x80\x8Bph\xE2\x80\x8D"
                       "en\xEF\xB8\x8F\n",
                       "softhyphen\r\n",
                       {}},
        // Glyphs whose bytes the viewer obeys (bell, backspace, line feed,
        // carriage return, Ctrl-Z) are written as near glyphs instead.
        ConversionCase{"GlyphsOfActingBytes",
                       "\xE2\x80\xA2\xE2\x97\x98\xE2\x97\x99\xE2\x99\xAA\xE2\x86\x92\n",
                       "\xF9\xFE\xFE\x0E->\r\n",
                       {.nearest = 5}},
        // An emoji, a family of three joined as one, a rune: one ? each.
        ConversionCase{"NothingNearGivesAQuestionMark",
                       "\xF0\x9F\x98\x80!\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D"
                       "\xF0\x9F\x91\xA7 \xE1\x9A\xA0\n",
                       "?!? ?\r\n",
                       {.replaced = 3}},
        // Controls but tab are left out, Ctrl-Z among them, and C1 ones.
        ConversionCase{"ControlsLeftOut",
                       "a\x1A\x07"
                       "b\x7F"
                       "c\xC2\x85"
                       "d\x01\x0C\n",
                       "abcd\r\n",
                       {.controls = 6}},
        // Colour, a title, a hyperlink, a charset switch, a cursor save,
        // the 8-bit CSI: taken out whole.
        ConversionCase{"EscapeSequencesTakenOutWhole",
                       "\x1B[1;31mred\x1B[0m \x1B]0;title\x07\x1B]8;;http://x\x1B\\link"
                       "\x1B]8;;\x1B\\ \x1B(B\x1B"
                       "7x\xC2\x9B"
                       "4mu\n",
                       "red link xu\r\n",
                       {.escapes = 8}},
        // The strings: DCS and APC to ST, the 8-bit OSC to the 8-bit ST,
        // OSC to BEL; what they hold goes with them.
        ConversionCase{"StringSequencesTakenOutWhole",
                       "a\x1BPq#0;2;0\x1B\\b\x1B_apc\x1B\\c\xC2\x9D"
                       "0;t\xC2\x9C"
                       "d\x1B]0;bell\x07"
                       "e\n",
                       "abcde\r\n",
                       {.escapes = 4}},
        // A lone ESC goes, and what follows it is text again; a line end
        // ends a sequence that never did.
        ConversionCase{"BrokenEscapeSequences",
                       "a\x1B\x01"
                       "b\x1B[12\nc\n",
                       "ab\r\nc\r\n",
                       {.controls = 1, .escapes = 2}},
        // Bold and underlined letters of a formatted manual page, and an
        // underscore struck over a letter, are each written once.
        ConversionCase{"OverstrikeWrittenOnce",
                       "N\bNA\bAM\bME\bE _\bi_\bt X\b_\n",
                       "NAME it X\r\n",
                       {.overstrikes = 7}},
        // A backspace with nothing to strike, at the start or the end.
        ConversionCase{"BackspacesWithNothingToStrike", "\bab\b\n", "ab\r\n", {.controls = 2}},
        // Lines in columns keep them, the first of the run too: … takes its
        // one cell where the blanks after it cannot take three. A line that
        // starts a column alone is prose, and keeps the usual spelling.
        ConversionCase{"ARunOfLinesInColumnsKeepsThem",
                       "a\xE2\x80\xA6"
                       "b  x\nabc  y\nz\xE2\x80\xA6"
                       "z  w\nab cd\nq\xE2\x80\xA6"
                       "q  plain\n",
                       "a.b  x\r\nabc  y\r\nz.z  w\r\nab cd\r\nq...q  plain\r\n",
                       {.nearest = 3}}),
    testing_support::ByName);

// UTF-16 and UTF-32 spelled here, apart from the Unicode library: each
// character's units, least significant byte first or last.
std::string Units(std::u32string_view text, int unit_bytes, bool little_end) {
    std::string bytes;
    auto put = [&](std::uint32_t unit) {
        for (int i = 0; i < unit_bytes; ++i) {
            int shift = 8 * (little_end ? i : unit_bytes - 1 - i);
            bytes += static_cast<char>((unit >> shift) & 0xFF);
        }
    };
    for (char32_t c : text) {
        if (unit_bytes == 2 && c > 0xFFFF) {
            put(0xD800 + ((c - 0x10000) >> 10));
            put(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            put(c);
        }
    }
    return bytes;
}

// In every encoding: curly quotes, é, an emoji beyond the 16-bit plane.
constexpr std::u32string_view kUnicodeText = U"\u201CHi\u201D caf\u00E9 \U0001F600\n";
const std::string kUnicodeDocument = "\"Hi\" caf\x82 ?\r\n";
constexpr Counts kUnicodeCounts = {.nearest = 2, .replaced = 1};

// An old DOS file: every byte from 1 to 254, 16 to a row, the rows ended
// by CR LF (bytes 13 and 10), the text by a Ctrl-Z (26) and a record
// after it, as art files have.
std::string Cp437Art() {
    std::string art;
    for (int byte = 1; byte <= 254; ++byte) {
        if (byte != 10 && byte != 13 && byte != 26) {
            art += static_cast<char>(byte);
        }
        if (byte % 16 == 15) {
            art += "\r\n";
        }
    }
    return art + "\r\n\x1ASAUCE00 art.nfo";
}

// The same bytes, but the bell and the backspace as the nearest glyphs
// (∙ and ■), the tab (in column 9) as blanks to column 17, and nothing
// from the Ctrl-Z on.
std::string Cp437ArtDocument() {
    std::string document = Cp437Art().substr(0, Cp437Art().find('\x1A'));
    std::replace(document.begin(), document.end(), '\x07', '\xF9');
    std::replace(document.begin(), document.end(), '\x08', '\xFE');
    return document.replace(document.find('\t'), 1, std::string(8, ' '));
}

// Words to 100 columns, then a word of 100 letters.
const std::string kLongLines =
    "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor "
    "incididunt ut labore.\n" +
    std::string(100, 'x') + "\n";

// A box table in several scripts. ≠, … and ™ take a cell each, an emoji
// and each Chinese and Japanese character two; where the Latin spelling is
// longer, the blanks after it make up for it, and where they cannot, the
// one-cell spelling (# . T ??) keeps the columns. 中文, in a text with kana
// read as Japanese, chuubun, is longer than its blanks allow: that line's
// columns move.
const std::string kMixedTable =
    "\xE2\x94\x8C\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80"
    "\xE2\x94\x80\xE2\x94\xAC\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80"
    "\xE2\x94\x80\xE2\x94\x80\xE2\x94\x90\n"  // ┌──────┬──────┐
    "\xE2\x94\x82 a\xE2\x89\xA0"
    "b  \xE2\x94\x82 x\xE2\x80\xA6y  \xE2\x94\x82\n"  // │ a≠b  │ x…y  │
    "\xE2\x94\x82 \xF0\x9F\x98\x80 \xE2\x84\xA2 \xE2\x94\x82 "
    "\xE3\x81\x8B\xE3\x81\xAA \xE2\x94\x82\n"  // │ 😀 ™ │ かな │
    "\xE2\x94\x82 \xE4\xB8\xAD\xE6\x96\x87 \xE2\x94\x82 \xD0\x94\xD0\xB0   "
    "\xE2\x94\x82\n";  // │ 中文 │ Да   │

INSTANTIATE_TEST_SUITE_P(
    Encodings, Conversion,
    ::testing::Values(
        ConversionCase{"Utf16LeMark", "\xFF\xFE" + Units(kUnicodeText, 2, true), kUnicodeDocument,
                       kUnicodeCounts},
        ConversionCase{"Utf16BeMark", "\xFE\xFF" + Units(kUnicodeText, 2, false), kUnicodeDocument,
                       kUnicodeCounts},
        ConversionCase{"Utf16LeNamed",
                       Units(kUnicodeText, 2, true),
                       kUnicodeDocument,
                       kUnicodeCounts,
                       {.encoding = "UTF-16LE"}},
        ConversionCase{"Utf16BeNamed",
                       Units(kUnicodeText, 2, false),
                       kUnicodeDocument,
                       kUnicodeCounts,
                       {.encoding = "UTF-16BE"}},
        // UTF-16 named without its byte order: the mark says which.
        ConversionCase{"Utf16NamedWithMark",
                       "\xFF\xFE" + Units(kUnicodeText, 2, true),
                       kUnicodeDocument,
                       kUnicodeCounts,
                       {.encoding = "UTF-16"}},
        ConversionCase{"Utf32LeMark", std::string("\xFF\xFE\0\0", 4) + Units(kUnicodeText, 4, true),
                       kUnicodeDocument, kUnicodeCounts},
        ConversionCase{"Utf32BeMark",
                       std::string("\0\0\xFE\xFF", 4) + Units(kUnicodeText, 4, false),
                       kUnicodeDocument, kUnicodeCounts},
        ConversionCase{"Utf32LeNamed",
                       Units(kUnicodeText, 4, true),
                       kUnicodeDocument,
                       kUnicodeCounts,
                       {.encoding = "UTF-32LE"}},
        ConversionCase{"Utf32BeNamed",
                       Units(kUnicodeText, 4, false),
                       kUnicodeDocument,
                       kUnicodeCounts,
                       {.encoding = "UTF-32BE"}},
        ConversionCase{"Utf8Mark",
                       "\xEF\xBB\xBF"
                       "caf\xC3\xA9\n",
                       "caf\x82\r\n",
                       {}},
        // “Hello” – wait… in windows-1252.
        ConversionCase{"Windows1252",
                       "\x93Hello\x94 \x96 wait\x85\r\n",
                       "\"Hello\" - wait...\r\n",
                       {.nearest = 4},
                       {.encoding = "windows-1252"}},
        // Привет, мир in ISO-8859-5.
        ConversionCase{"Iso8859_5",
                       "\xBF\xE0\xD8\xD2\xD5\xE2, \xDC\xD8\xE0\n",
                       "Privet, mir\r\n",
                       {.nearest = 9},
                       {.encoding = "ISO-8859-5"}},
        // 日本語のテキスト、です。 in Shift_JIS: its kanji read as Japanese.
        ConversionCase{"ShiftJis",
                       "\x93\xFA\x96\x7B\x8C\xEA\x82\xCC\x83\x65\x83\x4C\x83\x58\x83\x67"
                       "\x81\x41\x82\xC5\x82\xB7\x81\x42\n",
                       "nihongo no tekisuto, desu.\r\n",
                       {.nearest = 12},
                       {.encoding = "Shift_JIS"}},
        ConversionCase{"Cp437ArtKeptByteForByte",
                       Cp437Art(),
                       Cp437ArtDocument(),
                       {.obeyed = 2},
                       {.encoding = "cp437"}},
        ConversionCase{"ProgressBarCrs",
                       "Copying\n 10%\r 55%\r100%\ndone\r\n",
                       "Copying\r\n100%\r\ndone\r\n",
                       {.returns = 2}},
        ConversionCase{"CrOnlyText", "one\rtwo\r\rthree\r", "one\r\ntwo\r\n\r\nthree\r\n", {}},
        ConversionCase{
            "LongLinesWrapped",
            kLongLines,
            "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor\r\n"
            "incididunt ut labore.\r\n" +
                std::string(79, 'x') + "\r\n" + std::string(21, 'x') + "\r\n",
            {.wrapped = 4, .broken = 1},
            {.wrap = true}},
        ConversionCase{"MixedScriptBoxTable",
                       kMixedTable,
                       "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC2\xC4\xC4\xC4\xC4\xC4\xC4\xBF\r\n"
                       "\xB3 a!=b \xB3 x.y  \xB3\r\n"
                       "\xB3 ?? T \xB3 kana \xB3\r\n"
                       "\xB3 chuubun \xB3 Da \xB3\r\n",
                       {.nearest = 9, .replaced = 1, .moved = 1}}),
    testing_support::ByName);

// The encoding a refusal names reads every byte of the text: a French
// text in windows-1252 is named so, but not once it holds 0x81, which
// windows-1252 leaves undefined (and ISO-8859-1 reads as a C1 control);
// then no encoding is named rather than one that loses the byte.
TEST(Mkdoc, TheGuessReadsEveryByte) {
    std::string french;
    for (int i = 0; i < 20; ++i) {
        french +=
            "Caf\xE9 cr\xE8me br\xFBl\xE9"
            "e \xE0 la fran\xE7"
            "aise, tr\xE8s bien.\n";
    }
    mkdoc::Guess guess = mkdoc::GuessEncoding(french, true, "UTF-8");
    EXPECT_EQ("ISO-8859-1", guess.encoding);
    EXPECT_GT(guess.confidence, 0);
    std::string undefined = french + "one \x81 byte\n";
    guess = mkdoc::GuessEncoding(undefined, true, "UTF-8");
    EXPECT_EQ("", guess.encoding) << guess.confidence;
    EXPECT_FALSE(guess.cp437_art);
    // The encoding the text was just refused in is never named again.
    EXPECT_NE("ISO-8859-1", mkdoc::GuessEncoding(french, true, "ISO-8859-1").encoding);
}

TEST(Mkdoc, SaysWhereTheInputIsNotUtf8) {
    struct Case {
        std::string text;
        int line, byte;
    };
    for (const Case& c : {Case{"ok\nab\xFF", 2, 3}, Case{"\xC3(", 1, 1}, Case{"x\xE2\x82", 1, 2},
                          Case{"\xC0\x80", 1, 1}, Case{"\xED\xA0\x80", 1, 1},
                          Case{"a\rb\r\n\xF4\x90\x80\x80", 2, 1}, Case{"a\rb\r\xF4\x90", 3, 1},
                          Case{"\x1B[1m\xE9t\xE9", 1, 5}, Case{std::string("H\0i\0", 4), 1, 2}}) {
        mkdoc::Conversion out = mkdoc::Convert(c.text);
        ASSERT_TRUE(out.refusal.not_utf8) << c.text;
        EXPECT_EQ(c.line, out.refusal.not_utf8->line) << c.text;
        EXPECT_EQ(c.byte, out.refusal.not_utf8->byte) << c.text;
        // The same place when the text comes a byte at a time.
        mkdoc::Converter converter;
        bool fed = true;
        for (std::size_t i = 0; fed && i < c.text.size(); ++i) {
            fed = converter.Feed(c.text.substr(i, 1));
        }
        EXPECT_FALSE(fed && converter.Finish()) << c.text;
        ASSERT_TRUE(converter.Refused().not_utf8) << c.text;
        EXPECT_EQ(c.line, converter.Refused().not_utf8->line) << c.text;
        EXPECT_EQ(c.byte, converter.Refused().not_utf8->byte) << c.text;
    }
}

// A document of 1000 lines is the most; the text is refused at the first
// character of line 1001, and nothing after it is read.
TEST(Mkdoc, RefusesTheLineAfterTheThousandth) {
    std::string thousand;
    for (int line = 1; line <= viewer::MaxDocumentLines; ++line) {
        thousand += "line " + std::to_string(line) + "\r\n";
    }
    struct Case {
        const char* name;
        std::string after;
        bool refused;
    };
    for (const Case& c : {Case{"nothing", "", false}, Case{"a colour reset", "\x1B[0m", false},
                          Case{"one more line", "x", true}, Case{"an empty line", "\n", true},
                          Case{"a lone CR", "\r", true}}) {
        mkdoc::Converter converter;
        bool fed = converter.Feed(thousand + c.after);
        bool finished = fed && converter.Finish();
        EXPECT_EQ(c.refused, !finished) << c.name;
        EXPECT_EQ(c.refused, converter.Refused().too_many_lines) << c.name;
        EXPECT_EQ(viewer::MaxDocumentLines, converter.Changed().lines) << c.name;
    }
    mkdoc::Converter converter;
    EXPECT_FALSE(converter.Feed(thousand + "more\n"));
    EXPECT_FALSE(converter.Feed("and more\n"));  // refused once, refused for good
}

TEST(Mkdoc, CountsLinesAndFindsTheLongOnes) {
    std::string bold79, bold80;
    for (int i = 0; i < 80; ++i) {
        (i < 79 ? bold79 : bold80) += "X\bX";
    }
    bold80 = bold79 + bold80;
    std::string text = std::string(79, 'a') + "\n" + std::string(80, 'b') + "\n\tx" +
                       std::string(75, 'c') + "\n" + bold79 + "\n" + bold80 + "\n";
    mkdoc::Conversion out = mkdoc::Convert(text);
    EXPECT_EQ(5, out.account.lines);
    ASSERT_EQ(3u, out.account.long_lines.size());
    EXPECT_EQ(2, out.account.long_lines[0].line);
    EXPECT_EQ(80, out.account.long_lines[0].columns);
    EXPECT_EQ(3, out.account.long_lines[1].line);
    EXPECT_EQ(84, out.account.long_lines[1].columns);  // the tab counts as 8
    EXPECT_EQ(5, out.account.long_lines[2].line);      // overstruck letters count once
    EXPECT_EQ(80, out.account.long_lines[2].columns);
}

// A line longer than what is held at once is written in pieces, which
// never split a letter from its accent.
TEST(Mkdoc, LongLinesKeepTheirAccents) {
    for (std::string start : {"", "x"}) {  // pieces split at an even place, or an odd one
        std::string text = start;
        for (int i = 0; i < 10000; ++i) {
            text += "e\xCC\x81";
        }
        mkdoc::Conversion out = mkdoc::Convert(text + "\n");
        // Counted whole, written as far as the viewer keeps a line.
        EXPECT_EQ((start + std::string(10000, '\x82')).substr(0, 255) + "\r\n", out.document);
        EXPECT_EQ(0, out.account.nearest.count);
        ASSERT_EQ(1u, out.account.long_lines.size());
        EXPECT_EQ(10000 + static_cast<int>(start.size()), out.account.long_lines[0].columns);
    }
}

TEST(Mkdoc, EachKindOfChangeNamesItsOwnLines) {
    mkdoc::Conversion out = mkdoc::Convert(
        "a\n"
        "\xE2\x80\x94\n"      // — as -
        "\xF0\x9F\x98\x80\n"  // an emoji as ?
        "c\x01\n"
        "\x1B[1mb\n"
        "N\bN\n"
        "\xE2\x80\x94 \xF0\x9F\x98\x80\x1B[0m\n"
        "\x1B[0m");  // after the last line end: the last line's
    const mkdoc::Account& a = out.account;
    EXPECT_EQ((std::vector<int>{2, 7}), a.nearest.lines);
    EXPECT_EQ((std::vector<int>{3, 7}), a.replaced.lines);
    EXPECT_EQ((std::vector<int>{4}), a.controls.lines);
    EXPECT_EQ((std::vector<int>{5, 7}), a.escapes.lines);
    EXPECT_EQ((std::vector<int>{6}), a.overstrikes.lines);
    EXPECT_EQ(3, a.escapes.count);
}

TEST(Mkdoc, TheAccountSaysOneAndMany) {
    mkdoc::Account one;
    one.nearest.Add(2);
    one.replaced.Add(3);
    one.controls.Add(4);
    one.escapes.Add(5);
    one.overstrikes.Add(6);
    one.long_lines.push_back({7, 80});
    EXPECT_EQ(
        (std::vector<std::string>{
            "1 character without a code page 437 glyph written as the nearest glyphs (line 2)",
            "1 character with no near glyph written as ? (line 3)",
            "1 control character left out (line 4)",
            "1 escape sequence taken out (line 5)",
            "1 overstruck character written once (line 6)",
            "line 7 is 80 columns long; docview shows the first 79",
            "--wrap breaks long lines at word ends instead of cutting them",
        }),
        mkdoc::AccountOf(one));
    mkdoc::Account many;
    many.controls.Add(1, 3);
    many.controls.Add(4);
    for (int line = 1; line <= 12; ++line) {
        many.escapes.Add(line, 2);
        many.long_lines.push_back({line, 100});
    }
    std::vector<std::string> said = mkdoc::AccountOf(many);
    ASSERT_EQ(14u, said.size());
    EXPECT_EQ("4 control characters left out (lines 1, 4)", said[0]);
    EXPECT_EQ("24 escape sequences taken out (lines 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 and 2 others)",
              said[1]);
    EXPECT_EQ("line 10 is 100 columns long; docview shows the first 79", said[11]);
    EXPECT_EQ("2 more lines are longer than 79 columns", said[12]);
    many.long_lines.pop_back();
    EXPECT_EQ("1 more line is longer than 79 columns", mkdoc::AccountOf(many)[12]);
    EXPECT_TRUE(mkdoc::AccountOf(mkdoc::Account{}).empty());
    mkdoc::Conversion marked = mkdoc::Convert("\xFF\xFE" + Units(U"x\n", 2, true));
    EXPECT_EQ((std::vector<std::string>{"read as UTF-16LE, as its byte order mark says"}),
              mkdoc::AccountOf(marked.account));
}

TEST(Mkdoc, RefusalsSayHowToMendTheText) {
    mkdoc::Refusal too_long;
    too_long.too_many_lines = true;
    EXPECT_EQ((std::vector<std::string>{
                  "notes.txt has more than 1000 lines, the most docview views; nothing was written",
                  "cut it first, for example: head -n 1000 notes.txt | docview-mkdoc"}),
              mkdoc::RefusalOf(too_long, "notes.txt", {}));
    EXPECT_EQ("cut it first, for example: ... | head -n 1000 | docview-mkdoc",
              mkdoc::RefusalOf(too_long, "", {}).back());
    mkdoc::Refusal latin1;
    latin1.not_utf8 = mkdoc::Position{2, 4, 4};
    EXPECT_EQ((std::vector<std::string>{
                  "my notes is not UTF-8 text: line 2, column 4; nothing was written",
                  "ICU's charset detector finds it most likely windows-1252 (confidence 75 of "
                  "100), which reads every byte of it; to read it as that: docview-mkdoc -f "
                  "windows-1252 'my notes'"}),
              mkdoc::RefusalOf(latin1, "my notes", {}, {"windows-1252", 75}));
    EXPECT_EQ("standard input is not UTF-8 text: line 2, column 4; nothing was written",
              mkdoc::RefusalOf(latin1, "", {}).front());
    EXPECT_EQ("name its encoding (iconv -l lists them): ... | docview-mkdoc -f ENCODING",
              mkdoc::RefusalOf(latin1, "", {}).back());
    EXPECT_EQ(
        "its bytes look like code page 437 line and block art, as DOS texts have; to keep them "
        "as they are: docview-mkdoc -f cp437 ./-art.nfo",
        mkdoc::RefusalOf(latin1, "-art.nfo", {}, {"cp437", 0, true}).back());
    mkdoc::Refusal c1;
    c1.not_encoded = mkdoc::NotEncoded{"ISO-8859-1", 3, {41, "\x93", true}, 7};
    EXPECT_EQ(
        "w.txt: line 3, column 7, 0x93, is a C1 control character in ISO-8859-1, which text "
        "does not hold: a sign that it is in another encoding; nothing was written",
        mkdoc::RefusalOf(c1, "w.txt", {}).front());
    mkdoc::Refusal bad;
    bad.not_encoded = mkdoc::NotEncoded{"Shift_JIS", 1, {0, "\x85\x40", false}, 1};
    EXPECT_EQ(
        "j.txt is not Shift_JIS text: line 1, column 1, 0x85 0x40, is no character in it; "
        "nothing was written",
        mkdoc::RefusalOf(bad, "j.txt", {}).front());
}

// The command line offered goes where the refused one was to go: the same
// directory, and --force when it was given.
TEST(Mkdoc, TheRefusalsCommandKeepsTheDestination) {
    mkdoc::Refusal too_long;
    too_long.too_many_lines = true;
    mkdoc::Refusal latin1;
    latin1.not_utf8 = mkdoc::Position{1, 4, 4};
    mkdoc::Refusal too_long_wrapped = too_long;
    too_long_wrapped.text_line = 640;  // its first 639 lines make at most 1000
    // Plain C strings: the table needs no destructors.
    struct Case {
        const mkdoc::Refusal& refusal;
        const char* name;
        const char* directory;
        bool force;
        bool wrap;
        const char* encoding;
        const char* offered;
    };
    const Case cases[] = {
        {too_long, "notes.txt", "out", true, false, "",
         "cut it first, for example: head -n 1000 notes.txt | docview-mkdoc -C out --force"},
        {too_long, "", "my docs", false, false, "",
         "cut it first, for example: ... | head -n 1000 | docview-mkdoc -C 'my docs'"},
        {latin1, "l1.txt", ".", true, false, "",
         "name its encoding (iconv -l lists them): docview-mkdoc -f ENCODING --force l1.txt"},
        // Options the refused command had stay in the command offered; a
        // name that begins with '-' is given as ./-name.
        {too_long, "-n5", ".", false, false, "",
         "cut it first, for example: head -n 1000 ./-n5 | docview-mkdoc"},
        {too_long_wrapped, "-notes.txt", ".", false, true, "UTF-16",
         "cut it first, for example: head -n 639 ./-notes.txt | docview-mkdoc -f UTF-16 --wrap"},
    };
    for (const Case& c : cases) {
        mkdoc::Destination destination{c.directory, c.force, c.wrap, c.encoding};
        EXPECT_EQ(c.offered, mkdoc::RefusalOf(c.refusal, c.name, destination).back());
    }
}

TEST(Mkdoc, NamesAreShownWithTheirControlsEscaped) {
    struct Case {
        std::string name, shown;
    };
    for (const Case& c : {Case{"notes.txt", "notes.txt"},
                          Case{"caf\xC3\xA9 \xE2\x96\xA0", "caf\xC3\xA9 \xE2\x96\xA0"},
                          Case{"a\x1B]0;owned\x07"
                               "b",
                               "a\\x1B]0;owned\\x07b"},
                          Case{"tab\there\n", "tab\\x09here\\x0A"}, Case{"del\x7F", "del\\x7F"},
                          Case{"csi\xC2\x9B"
                               "31m",
                               "csi\\xC2\\x9B31m"},
                          Case{"latin\xE9", "latin\\xE9"}, Case{"cut\xE2\x96", "cut\\xE2\\x96"}}) {
        EXPECT_EQ(c.shown, mkdoc::Shown(c.name));
    }
}

}  // namespace
