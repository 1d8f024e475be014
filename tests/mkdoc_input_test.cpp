// The document tool's reading of what an author brings: the line ends
// read both ways, bad bytes kept out or marked, NULs, byte orders and
// marks, names only iconv knows; and, for a refused text, the reading
// offered only when it reads the whole text with nothing lost.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "mkdoc/advice.hpp"
#include "mkdoc/conversion.hpp"
#include "mkdoc/report.hpp"
#include "named_cases.hpp"
#include "viewer/document_format.hpp"

namespace {

using Lines = std::vector<std::string>;

// "x", then 75-column progress states each after a CR, then an LF: a
// terminal shows the last state; a Mac text would be a line for each.
std::string ProgressStates(int states) {
    std::string text = "x";
    for (int i = 0; i < states; ++i) {
        std::array<char, 80> state{};
        std::snprintf(state.data(), state.size(), "\r%75d", i);
        text += state.data();
    }
    return text + "\ndone\n";
}

std::string LastState(int states) {
    std::array<char, 80> state{};
    std::snprintf(state.data(), state.size(), "%75d", states - 1);
    return state.data();
}

// Lines of a classic Mac text, each of its own length, ended by CR; and
// the document they make.
std::string MacLines(int lines, const std::string& end) {
    std::string text;
    for (int i = 0; i < lines; ++i) {
        text +=
            "line " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 5), '.') + end;
    }
    return text;
}

const std::string kReadAsCr =
    "read with CR line ends, as a classic Mac text has them; --line-ends=lf would read a CR "
    "inside a line as a return to its start instead";
const std::string kReadAsLf =
    "read with LF line ends, a CR inside a line returning to its start as on a terminal; "
    "--line-ends=cr would end a line at each CR instead";

std::string Returns(int count) {
    return std::to_string(count) + " carriage return" + (count == 1 ? "" : "s") +
           " inside a line: what followed written over the line's start, as a terminal shows it "
           "(line 1)";
}

struct InputCase {
    const char* name;
    std::string text;
    std::string document;
    Lines account;
    mkdoc::Options options = {};
};

PRINT_CASES_BY_NAME(InputCase)

class Input : public ::testing::TestWithParam<InputCase> {};

// The whole text at once, and a byte at a time: the same document, byte
// for byte, and the same account, word for word.
TEST_P(Input, ReadWholeAndByteByByte) {
    const InputCase& c = GetParam();
    if (!c.options.encoding.empty() && !mkdoc::IsKnownEncoding(c.options.encoding)) {
        // A program linked statically, run under qemu, finds no iconv
        // modules for its processor.
        GTEST_SKIP() << "this C library's iconv cannot read " << c.options.encoding;
    }
    mkdoc::Conversion whole = mkdoc::Convert(c.text, c.options);
    EXPECT_FALSE(whole.refusal.not_utf8 || whole.refusal.not_encoded ||
                 whole.refusal.too_many_lines || whole.refusal.binary);
    EXPECT_EQ(c.document, whole.document);
    EXPECT_EQ(c.account, mkdoc::AccountOf(whole.account));
    mkdoc::Converter converter(c.options);
    std::string document;
    bool going = true;
    for (std::size_t i = 0; going && i < c.text.size(); ++i) {
        going = converter.Feed(c.text.substr(i, 1));
        document += converter.TakeDocument();
    }
    ASSERT_TRUE(converter.Finish());
    document += converter.TakeDocument();
    EXPECT_EQ(c.document, document);
    EXPECT_EQ(c.account, mkdoc::AccountOf(converter.Changed()));
}

using mkdoc::BadBytes;
using mkdoc::LineEnds;

const std::string kStrayBytes = "caf\xC3\xA9 \xE2\x9C\x93 bad \xFF byte\n";

INSTANTIATE_TEST_SUITE_P(
    LineEnds, Input,
    ::testing::Values(
        // A first LF after 900 states: the LF reading, one line and "done".
        InputCase{"ALateFirstLf", ProgressStates(900), LastState(900) + "\r\ndone\r\n",
                  Lines{kReadAsLf, Returns(900)}},
        // Past the most lines as a Mac text, one line as a terminal shows it.
        InputCase{"ALateFirstLfPastTheMostLines", ProgressStates(12000),
                  LastState(12000) + "\r\ndone\r\n", Lines{kReadAsLf, Returns(12000)}},
        // Lines of their own lengths before the first LF: a Mac text, the
        // LF a line end too.
        InputCase{"AMacTextWithALateLf", MacLines(30, "\r") + "last\n",
                  MacLines(30, "\r\n") + "last\r\n", Lines{kReadAsCr}},
        InputCase{"AMacText", MacLines(4, "\r"), MacLines(4, "\r\n"), Lines{kReadAsCr}},
        // Two lone CRs are too few to say: the terminal's reading.
        InputCase{"TwoShorterRewritesAreTooFew", "long line\rab\rc\n", "cbng line\r\n",
                  Lines{kReadAsLf, Returns(2)}},
        // No CR at all: nothing to say.
        InputCase{"NoCrNoWord", "a\nb", "a\r\nb\r\n", {}},
        InputCase{
            "ForcedCr",
            ProgressStates(3),
            "x\r\n" + LastState(1) + "\r\n" + LastState(2) + "\r\n" + LastState(3) + "\r\ndone\r\n",
            {},
            {.line_ends = LineEnds::kCr}},
        // Every line writes over the one before; the longest shows past
        // the shorter ones after it.
        InputCase{"ForcedLf",
                  MacLines(30, "\r") + "last\n",
                  "last 29....\r\n",
                  Lines{Returns(30)},
                  {.line_ends = LineEnds::kLf}},
        // CR LF only: a lone CR writes over, a lone LF is left out.
        InputCase{"ForcedCrLf",
                  "a\nb\r\nlong\rX\r\n",
                  "ab\r\nXong\r\n",
                  Lines{"1 control character left out (line 1)",
                        "1 carriage return inside a line: what followed written over the line's "
                        "start, as a terminal shows it (line 2)"},
                  {.line_ends = LineEnds::kCrLf}}),
    testing_support::ByName);

std::string Utf16(std::string_view ascii, bool little) {
    std::string bytes;
    for (char c : ascii) {
        bytes += little ? std::string{c, '\0'} : std::string{'\0', c};
    }
    return bytes;
}

std::string Utf32(std::string_view ascii, bool little) {
    std::string bytes;
    for (char c : ascii) {
        bytes += little ? std::string{c, '\0', '\0', '\0'} : std::string{'\0', '\0', '\0', c};
    }
    return bytes;
}

std::string ReadAs(const std::string& encoding) {
    return "read as " + encoding +
           ": -f names no byte order and no byte order mark says one, so its bytes said which";
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, Input,
    ::testing::Values(
        InputCase{"BadBytesLeftOut",
                  kStrayBytes,
                  "caf\x82 \xFB bad  byte\r\n",
                  Lines{"1 byte that is not UTF-8 left out (line 1, column 12)",
                        "1 character without a code page 437 glyph written as the nearest glyphs "
                        "(line 1)"},
                  {.bad_bytes = BadBytes::kDrop}},
        InputCase{"BadBytesMarked",
                  kStrayBytes,
                  "caf\x82 \xFB bad ? byte\r\n",
                  Lines{"1 byte that is not UTF-8 written as ? (line 1, column 12)",
                        "1 character without a code page 437 glyph written as the nearest glyphs "
                        "(line 1)"},
                  {.bad_bytes = BadBytes::kMark}},
        // Each bad byte has its place; a character cut short by the end
        // of the text is bad bytes too.
        InputCase{"EveryBadPlaceCounted",
                  "\x80\xFF\xC0\n\xC3(\nok\xE2\x82",
                  "\r\n(\r\nok\r\n",
                  Lines{"6 bytes that are not UTF-8 left out (line 1, column 1; line 1, column 2; "
                        "line 1, column 3; line 2, column 1; line 3, column 3 and 1 other)"},
                  {.bad_bytes = BadBytes::kDrop}},
        InputCase{"NulAsABlankInUtf8",
                  std::string("a\0b\n", 4),
                  "a b\r\n",
                  Lines{"1 NUL character written as blanks, as docview shows them (line 1)"},
                  {.encoding = "UTF-8"}},
        // A byte order mark that -f agrees with goes unsaid; one it
        // contradicts is said.
        InputCase{"AMarkForUtf8", "\xEF\xBB\xBFok\n", "ok\r\n", {}, {.encoding = "UTF-8"}},
        InputCase{"AMarkForUtf16",
                  "\xFF\xFE" + Utf16("ok\n", true),
                  "ok\r\n",
                  Lines{"read as UTF-16LE, as its byte order mark says"},
                  {.encoding = "UTF-16"}},
        InputCase{"AMarkCp437Contradicts",
                  "\xEF\xBB\xBFok\n",
                  "\xEF\xBB\xBFok\r\n",
                  Lines{"the text begins with the byte order mark of UTF-8, but -f names another "
                        "encoding: its bytes were read as -f says"},
                  {.encoding = "cp437"}},
        InputCase{"NulAndBlankBytesInCp437",
                  std::string("a\0b\xFF"
                              "c\r\n",
                              7),
                  "a b c\r\n",
                  Lines{"2 NUL or 0xFF bytes (a blank glyph in code page 437) written as a blank "
                        "(line 1)"},
                  {.encoding = "cp437"}},
        // The Ctrl-Z at the start of a line is on that line.
        InputCase{"CtrlZOnItsOwnLine",
                  "a\r\nb\r\n\x1A"
                  "after",
                  "a\r\nb\r\n",
                  Lines{"the text ends at its Ctrl-Z (line 3), as a DOS file does; what follows it "
                        "is left out"},
                  {.encoding = "cp437"}},
        // A UTF-32 mark where -f names UTF-16: the order from all of the
        // first bytes, read whole or a byte at a time.
        InputCase{"TheOrderAfterAContradictedMark",
                  std::string("\xFF\xFE\0\0", 4) + Utf16("Hi\n", false),
                  "? Hi\r\n",
                  Lines{ReadAs("UTF-16BE"),
                        "the text begins with the byte order mark of UTF-32LE, but -f names "
                        "another encoding: its bytes were read as -f says",
                        "1 NUL character written as blanks, as docview shows them (line 1)",
                        "1 character with no near glyph written as ? (line 1)"},
                  {.encoding = "UTF-16"}},
        InputCase{"Utf16LeWithoutAMark",
                  Utf16("Hello\n", true),
                  "Hello\r\n",
                  Lines{ReadAs("UTF-16LE")},
                  {.encoding = "UTF-16"}},
        InputCase{"Utf16BeWithoutAMark",
                  Utf16("Hello\n", false),
                  "Hello\r\n",
                  Lines{ReadAs("UTF-16BE")},
                  {.encoding = "UTF-16"}},
        InputCase{"Utf32LeWithoutAMark",
                  Utf32("Hello\n", true),
                  "Hello\r\n",
                  Lines{ReadAs("UTF-32LE")},
                  {.encoding = "UTF-32"}},
        InputCase{"Utf32BeWithoutAMark",
                  Utf32("Hello\n", false),
                  "Hello\r\n",
                  Lines{ReadAs("UTF-32BE")},
                  {.encoding = "UTF-32"}},
        // Encodings the Unicode library has no converter for, read
        // through iconv.
        InputCase{"Ucs2LeThroughIconv", Utf16("Hi\n", true), "Hi\r\n", {}, {.encoding = "UCS-2LE"}},
        InputCase{
            "Ucs4BeThroughIconv", Utf32("Hi\n", false), "Hi\r\n", {}, {.encoding = "UCS-4BE"}},
        InputCase{"EbcdicThroughIconv",
                  "\xC8\x85\x93\x93\x96\x25",
                  "Hello\r\n",
                  {},
                  {.encoding = "EBCDIC-US"}},
        // Привет in KOI8-T.
        InputCase{"Koi8TThroughIconv",
                  "\xF0\xD2\xC9\xD7\xC5\xD4\n",
                  "Privet\r\n",
                  Lines{"6 characters without a code page 437 glyph written as the nearest glyphs "
                        "(line 1)"},
                  {.encoding = "KOI8-T"}},
        // With --wrap the account names the text's lines, not the rows.
        InputCase{"WrappedLinesNamedAsTheTextsLines",
                  [] {
                      std::string words;
                      for (int i = 0; i < 20; ++i) {
                          words += "word ";
                      }
                      return words + "\n\xE2\x80\x94\n";
                  }(),
                  "word word word word word word word word word word word word word word word "
                  "word\r\nword word word word\r\n-\r\n",
                  Lines{"1 character without a code page 437 glyph written as the nearest glyphs "
                        "(line 2)",
                        "1 line longer than 79 columns wrapped into 2 rows (line 1)"},
                  {.wrap = true}},
        // PM and APC as 8-bit openers: what they hold goes with them.
        InputCase{"EightBitPmAndApc",
                  "a\xC2\x9Epm\xC2\x9C"
                  "b\xC2\x9F"
                  "apc\xC2\x9C"
                  "c\n",
                  "abc\r\n", Lines{"2 escape sequences taken out (line 1)"}}),
    testing_support::ByName);

// UTF-16 and UTF-32 named without their byte order, and no mark: the
// side of the units their zero bytes are on, and where there are none
// (Korean: 한국어를 읽다), the order that reads characters of one
// script together rather than a jumble of scripts.
TEST(MkdocInput, TheByteOrderFromTheText) {
    const std::string korean_be = "\xD5\x5C\xAD\x6D\xC5\xB4\xB9\x7C\xC7\x7D\xB2\xE4";
    std::string korean_le;
    for (std::size_t i = 0; i < korean_be.size(); i += 2) {
        korean_le += std::string{korean_be[i + 1], korean_be[i]};
    }
    EXPECT_EQ("UTF-16BE", mkdoc::ByteOrderOf(korean_be, 2));
    EXPECT_EQ("UTF-16LE", mkdoc::ByteOrderOf(korean_le, 2));
    EXPECT_EQ("UTF-16BE", mkdoc::ByteOrderOf(Utf16("Hi\n", false), 2));
    EXPECT_EQ("UTF-16LE", mkdoc::ByteOrderOf(Utf16("Hi\n", true), 2));
    EXPECT_EQ("UTF-32BE", mkdoc::ByteOrderOf(Utf32("Hi", false), 4));
    EXPECT_EQ("UTF-32LE", mkdoc::ByteOrderOf(Utf32("Hi", true), 4));
    EXPECT_EQ("UTF-16LE", mkdoc::ByteOrderOf("", 2));  // nothing says: as Windows writes it
}

// A whole text of one to three bytes that begins like a byte order mark
// is read for what it is: a mark alone is an empty text, the rest is
// refused, never an empty document for bytes that are none.
TEST(MkdocInput, AShortTextThatBeginsLikeAMark) {
    struct Case {
        std::string text;
        bool refused;
    };
    for (const Case& c :
         {Case{"\xFF", true}, Case{"\xFE", true}, Case{"\xEF", true}, Case{"\xEF\xBB", true},
          Case{"\xFF\xFE\x41", true}, Case{std::string("\0\0\xFE", 3), true},
          Case{"\xEF\xBB\xBF", false}, Case{"\xFF\xFE", false}, Case{"\xEF\xBB\xBFx", false}}) {
        mkdoc::Conversion out = mkdoc::Convert(c.text);
        bool refused = out.refusal.not_utf8 || out.refusal.not_encoded;
        EXPECT_EQ(c.refused, refused) << testing::PrintToString(c.text);
        if (refused) {
            EXPECT_EQ(1, out.refusal.not_utf8 ? out.refusal.not_utf8->line
                                              : out.refusal.not_encoded->line);
        }
        EXPECT_EQ(c.text == "\xEF\xBB\xBFx" ? "x\r\n" : "", out.document);
    }
}

// Programs, archives, pictures and PDF files are no text, whatever -f says.
TEST(MkdocInput, ABinaryIsRefusedAsOne) {
    std::string pe = "MZ" + std::string(58, '\x90') + std::string("\x40\0\0\0", 4) +
                     std::string("PE\0\0", 4) + std::string(100, '\x01');
    for (const std::string& start :
         {std::string("\x7F"
                      "ELF\x02\x01\x01",
                      7),
          std::string("PK\x03\x04\x14\0", 6), std::string("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR", 16),
          std::string("%PDF-1.4\n%\xE2\xE3"), pe}) {
        for (const char* encoding : {"", "cp437", "windows-1252"}) {
            std::string text = start + std::string(2000, 'x');
            mkdoc::Conversion out = mkdoc::Convert(text, {.encoding = encoding});
            EXPECT_TRUE(out.refusal.binary) << start.substr(0, 4) << " " << encoding;
            EXPECT_EQ("", out.document);
            EXPECT_EQ(Lines{"f.bin is a binary file, not a text; nothing was written"},
                      mkdoc::RefusalOf(out.refusal, "f.bin", {}));
        }
    }
    // "MZ" alone, and a short text that begins with it, are text.
    EXPECT_FALSE(mkdoc::Convert("MZ").refusal.binary);
    EXPECT_EQ("MZ is a state\r\n", mkdoc::Convert("MZ is a state\n").document);
    // Bytes that are mostly controls, with no signature: no reading is
    // offered for them.
    std::string noise;
    for (int i = 0; i < 3000; ++i) {
        noise += static_cast<char>((i * 7919) % 256);
    }
    mkdoc::Advice advice = mkdoc::Advise(noise, {});
    EXPECT_TRUE(advice.binary);
    EXPECT_EQ("", advice.encoding);
}

// The advice on a refused text: a reading is offered only when it read
// every byte of the whole text.
TEST(MkdocInput, AdviceKeepsUtf8ButForItsBadBytes) {
    mkdoc::Conversion refused = mkdoc::Convert(kStrayBytes);
    ASSERT_TRUE(refused.refusal.not_utf8);
    mkdoc::Advice advice = mkdoc::Advise(kStrayBytes, {});
    EXPECT_TRUE(advice.keep_utf8);
    EXPECT_EQ("", advice.encoding);  // not windows-1252, which reads it garbled
    EXPECT_EQ(1, advice.bad_bytes);
    EXPECT_EQ((std::vector<mkdoc::Place>{{1, 12}}), advice.bad_places);
    EXPECT_EQ((Lines{"notes.txt is not UTF-8 text: line 1, column 12; nothing was written",
                     "it is UTF-8 but for 1 byte (line 1, column 12); to keep it UTF-8 and leave "
                     "them out: docview-mkdoc --bad-bytes=drop notes.txt (--bad-bytes=mark writes "
                     "each as ?)"}),
              mkdoc::RefusalOf(refused.refusal, "notes.txt", {}, advice));
    // After a UTF-16 byte order mark (read as one, the text is refused for
    // its odd byte), the command must say UTF-8 too.
    std::string marked = "\xFF\xFE" + kStrayBytes + kStrayBytes + "x";
    mkdoc::Conversion as_marked = mkdoc::Convert(marked);
    ASSERT_TRUE(as_marked.refusal.not_encoded);
    advice = mkdoc::Advise(marked, {});
    EXPECT_TRUE(advice.keep_utf8);
    EXPECT_NE(std::string::npos, mkdoc::RefusalOf(as_marked.refusal, "m", {}, advice)
                                     .back()
                                     .find(": docview-mkdoc -f UTF-8 --bad-bytes=drop m"));
    // Bad bytes in every line, all of them found, however far apart.
    std::string many;
    for (int line = 1; line <= 8; ++line) {
        many += "\xC3\xA9t\xC3\xA9 \xE2\x9C\x93 " + std::to_string(line) + " \x80\n";
    }
    advice = mkdoc::Advise(many, {});
    EXPECT_TRUE(advice.keep_utf8);
    EXPECT_EQ(8, advice.bad_bytes);
    EXPECT_EQ((std::vector<mkdoc::Place>{{1, 9}, {2, 9}, {3, 9}, {4, 9}, {5, 9}}),
              advice.bad_places);
    EXPECT_NE(std::string::npos,
              mkdoc::RefusalOf(refused.refusal, "", {}, advice)
                  .back()
                  .find("(line 1, column 9; line 2, column 9; line 3, column 9; line 4, column 9; "
                        "line 5, column 9 and 3 others)"));
    // A Latin-1 text has no UTF-8 characters: its bytes are no stray ones.
    std::string latin1;
    for (int i = 0; i < 20; ++i) {
        latin1 +=
            "Caf\xE9 cr\xE8me br\xFBl\xE9"
            "e \xE0 la fran\xE7"
            "aise, tr\xE8s bien.\n";
    }
    advice = mkdoc::Advise(latin1, {});
    EXPECT_FALSE(advice.keep_utf8);
    EXPECT_FALSE(advice.encoding.empty());
}

TEST(MkdocInput, AdviceNamesTheBytesOnWhichEncodingsDiffer) {
    std::string text;
    for (int i = 0; i < 20; ++i) {
        text +=
            "Le prix est de 5 \xA4 pour l'\xBD"
            "uvre de \xA6koda, tr\xE8s \xE9l\xE9gant.\n";
    }
    mkdoc::Advice advice = mkdoc::Advise(text, {});
    ASSERT_EQ(2u, advice.encodings.size());
    EXPECT_EQ(advice.encoding, advice.encodings[0]);
    std::vector<std::string> both = advice.encodings;
    std::sort(both.begin(), both.end());
    EXPECT_EQ((Lines{"ISO-8859-1", "ISO-8859-15"}), both);
    bool latin9_first = advice.encodings[0] == "ISO-8859-15";
    std::vector<std::string> euro = {"\xC2\xA4", "\xE2\x82\xAC"};  // ¤ and €
    if (latin9_first) {
        std::swap(euro[0], euro[1]);
    }
    ASSERT_EQ(3u, advice.differences.size());  // A4, A6 and BD; E8 and E9 agree
    EXPECT_EQ(0xA4, advice.differences[0].byte);
    EXPECT_EQ(euro, advice.differences[0].readings);
    EXPECT_EQ(0xA6, advice.differences[1].byte);
    EXPECT_EQ(0xBD, advice.differences[2].byte);
    mkdoc::Refusal refusal;
    refusal.not_utf8 = mkdoc::Position{1, 18, 18};
    Lines said = mkdoc::RefusalOf(refusal, "l9.txt", {}, advice);
    ASSERT_EQ(4u, said.size());
    EXPECT_NE(std::string::npos, said[1].find("0xA4 is " + euro[0] + " or " + euro[1])) << said[1];
    EXPECT_EQ("  docview-mkdoc -f " + advice.encodings[0] + " l9.txt", said[2]);
    EXPECT_EQ("  docview-mkdoc -f " + advice.encodings[1] + " l9.txt", said[3]);
}

TEST(MkdocInput, AdviceReadsNulsInUtf8) {
    std::string log = "a crashed log\nline two" + std::string(4, '\0') + " more\n";
    mkdoc::Conversion refused = mkdoc::Convert(log);
    ASSERT_TRUE(refused.refusal.not_utf8);
    EXPECT_TRUE(refused.refusal.nul);
    mkdoc::Advice advice = mkdoc::Advise(log, {});
    EXPECT_TRUE(advice.utf8_with_nul);
    EXPECT_EQ((Lines{"app.log is not UTF-8 text: line 2, column 9 is a NUL; nothing was written",
                     "it is UTF-8 text with NULs in it, which docview shows as blanks; to read "
                     "them so: docview-mkdoc -f UTF-8 app.log"}),
              mkdoc::RefusalOf(refused.refusal, "app.log", {}, advice));
    // UTF-16 has a NUL in every other byte: UTF-16, not UTF-8 with NULs.
    std::string wide;
    for (int i = 0; i < 30; ++i) {
        wide += Utf16("Line " + std::to_string(i) + " of a wide text.\n", true);
    }
    advice = mkdoc::Advise(wide, {});
    EXPECT_FALSE(advice.utf8_with_nul);
    EXPECT_EQ("UTF-16LE", advice.encoding);
}

// Where the reading offered makes more lines than the viewer views, the
// command cuts the text first: by its LFs where they are what the lines
// are counted by, by its bytes otherwise.
TEST(MkdocInput, TheCutCountsTheLinesTheToolCounts) {
    std::string latin1;
    for (int i = 0; i < 1200; ++i) {
        latin1 += "Caf\xE9 cr\xE8me " + std::to_string(i) + "\n";
    }
    mkdoc::Conversion refused = mkdoc::Convert(latin1);
    mkdoc::Advice advice = mkdoc::Advise(latin1, {});
    ASSERT_FALSE(advice.encoding.empty());
    EXPECT_TRUE(advice.then.too_many_lines);
    EXPECT_EQ("ICU's charset detector finds it most likely " + advice.encoding + " (confidence " +
                  std::to_string(advice.confidence) +
                  " of 100), which reads every byte of it; to read it as that: head -n 1000 f | "
                  "docview-mkdoc -f " +
                  advice.encoding,
              mkdoc::RefusalOf(refused.refusal, "f", {}, advice).back());
    struct Case {
        const char* name;
        std::string text;
        std::string fitting;  // the bytes of the first 1000 lines
        bool by_lf;
        mkdoc::Options options = {};
    };
    std::string mac = MacLines(1000, "\r");
    std::string wide;
    for (int i = 0; i < 1000; ++i) {
        std::string line = std::to_string(i);
        line += "\r\n";
        wide += Utf16(line, true);
    }
    for (const Case& c : {
             Case{"a Mac text", mac + MacLines(5, "\r"), mac, false},
             Case{"a Mac text with CR LF after its first lines", mac + "\r\nmore\r\n", mac, false},
             Case{"CR LF read as CR LF",
                  MacLines(1000, "\r\n") + "more\r\n",
                  MacLines(1000, "\r\n"),
                  false,
                  {.line_ends = LineEnds::kCrLf}},
             Case{"LF", MacLines(1000, "\n") + "more\n", MacLines(1000, "\n"), true},
             Case{"UTF-16", wide + Utf16("more\r\n", true), wide, false, {.encoding = "UTF-16LE"}},
         }) {
        mkdoc::Conversion out = mkdoc::Convert(c.text, c.options);
        ASSERT_TRUE(out.refusal.too_many_lines) << c.name;
        EXPECT_EQ(c.by_lf, out.refusal.lines_by_lf) << c.name;
        EXPECT_EQ(static_cast<std::int64_t>(c.fitting.size()), out.refusal.fitting_bytes) << c.name;
        std::string cut = c.by_lf ? "head -n 1000" : "head -c " + std::to_string(c.fitting.size());
        EXPECT_EQ("cut it first, for example: " + cut + " t | docview-mkdoc",
                  mkdoc::RefusalOf(out.refusal, "t", {}).back())
            << c.name;
        // What the cut leaves is taken whole.
        mkdoc::Conversion fitting = mkdoc::Convert(c.text.substr(0, c.fitting.size()), c.options);
        EXPECT_FALSE(fitting.refusal.too_many_lines) << c.name;
        EXPECT_EQ(viewer::MaxDocumentLines, fitting.account.lines) << c.name;
    }
}

}  // namespace

namespace {

// A DOS code page is offered when its letters make words of the text;
// where several make as many, and read it differently, each is offered
// and the author chooses. A
// Latin-1 text whose letters make words is no line art.
TEST(MkdocInput, AdviceFindsTheDosCodePageWhoseLettersMakeWords) {
    struct Case {
        const char* name;
        std::string line;
        Lines encodings;  // offered, in order; one alone: no choice
    };
    for (const Case& c : {
             // "Привет, как дела? Это текст." in cp866.
             Case{"Russian in cp866",
                  "\x8F\xE0\xA8\xA2\xA5\xE2, \xAA\xA0\xAA \xA4\xA5\xAB\xA0? \x9D\xE2\xAE "
                  "\xE2\xA5\xAA\xE1\xE2.\n",
                  {"cp866", "cp737"}},
             // "Größe und Übermaß: Straße, schön." in cp850.
             Case{"German in cp850",
                  "Gr\x94\xE1"
                  "e und \x9A"
                  "berma\xE1: Stra\xE1"
                  "e, sch\x94n.\n",
                  {"cp850"}},  // the others that make words read it the same
             // The same in ISO-8859-1.
             Case{"German in ISO-8859-1",
                  "Gr\xF6\xDF"
                  "e und \xDC"
                  "berma\xDF: Stra\xDF"
                  "e, sch\xF6n.\n",
                  {"ISO-8859-1"}},
         }) {
        std::string text;
        for (int i = 0; i < 20; ++i) {
            text += c.line;
        }
        mkdoc::Advice advice = mkdoc::Advise(text, {});
        EXPECT_EQ(c.encodings.front(), advice.encoding) << c.name;
        EXPECT_FALSE(advice.cp437_art) << c.name;
        if (c.encodings.size() > 1) {
            EXPECT_EQ(c.encodings, advice.encodings) << c.name;
        }
    }
}

}  // namespace

namespace {

// A refused text read a byte at a time is refused at the same place, and
// its readings, tried a byte at a time, give the same advice.
TEST(MkdocInput, RefusalsAndAdviceAreTheSameByteByByte) {
    std::string latin9;
    std::string windows;
    std::string nuls = "a log\nline" + std::string(3, '\0') + " two\n";
    for (int i = 0; i < 20; ++i) {
        latin9 +=
            "5 \xA4 pour l'\xBD"
            "uvre de \xA6koda, tr\xE8s \xE9l\xE9gant.\n";
        windows += "\x93Quoted\x94 \x96 the caf\xE9's text\x85 and more of it\n";
    }
    for (const std::string& text : {kStrayBytes + kStrayBytes, latin9, windows, nuls,
                                    std::string("\x7F"
                                                "ELF\x02\x01",
                                                6)}) {
        mkdoc::Conversion whole = mkdoc::Convert(text);
        mkdoc::Converter converter;
        bool going = true;
        for (std::size_t i = 0; going && i < text.size(); ++i) {
            going = converter.Feed(text.substr(i, 1));
        }
        if (going) {
            converter.Finish();
        }
        const mkdoc::Refusal& refused = converter.Refused();
        ASSERT_TRUE(whole.refusal.not_utf8 || whole.refusal.binary) << text;
        EXPECT_EQ(whole.refusal.binary, refused.binary) << text;
        if (whole.refusal.not_utf8) {
            ASSERT_TRUE(refused.not_utf8) << text;
            EXPECT_EQ(whole.refusal.not_utf8->line, refused.not_utf8->line) << text;
            EXPECT_EQ(whole.refusal.not_utf8->column, refused.not_utf8->column) << text;
        }
        mkdoc::Advice at_once = mkdoc::Advise(text, {});
        mkdoc::Trials trials(text, true, {});
        for (char byte : text) {
            trials.Feed(std::string_view(&byte, 1));
        }
        mkdoc::Advice by_bytes = trials.Finish(true);
        EXPECT_EQ(mkdoc::RefusalOf(whole.refusal, "t", {}, at_once),
                  mkdoc::RefusalOf(refused, "t", {}, by_bytes))
            << text;
    }
}

}  // namespace
