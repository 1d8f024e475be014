// Letters of other scripts in Latin letters: each script's sample line as
// it must read, and every letter of its alphabet spelled apart from every
// other, so that no two words of the text fall together.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "console/cp437.hpp"
#include "console/utf8.hpp"
#include "mkdoc/conversion.hpp"
#include "mkdoc/glyphs.hpp"
#include "mkdoc/report.hpp"
#include "named_cases.hpp"

namespace {

// The document's bytes as the glyphs the viewer shows for them, in UTF-8,
// without the line ends: what a reader sees, to compare with lines
// written by hand.
std::vector<std::string> ShownLines(const std::string& document) {
    std::vector<std::string> lines(1);
    for (std::size_t i = 0; i < document.size(); ++i) {
        if (document.compare(i, 2, "\r\n") == 0) {
            lines.emplace_back();
            ++i;
            continue;
        }
        lines.back() += console::GlyphUtf8(static_cast<std::uint8_t>(document[i]));
    }
    lines.pop_back();  // after the last line end
    return lines;
}

std::vector<std::string> ShownLinesOf(const std::string& text) {
    mkdoc::Conversion out = mkdoc::Convert(text);
    EXPECT_FALSE(out.refusal.not_utf8 || out.refusal.not_encoded || out.refusal.too_many_lines);
    return ShownLines(out.document);
}

struct SampleCase {
    const char* name;
    std::string text;      // one line, UTF-8
    std::string expected;  // the line shown, in the glyphs of code page 437
};

PRINT_CASES_BY_NAME(SampleCase)

class Sample : public ::testing::TestWithParam<SampleCase> {};

TEST_P(Sample, ReadsAsWrittenByHand) {
    const SampleCase& c = GetParam();
    std::vector<std::string> lines = ShownLinesOf(c.text + "\n");
    ASSERT_EQ(1U, lines.size());
    EXPECT_EQ(c.expected, lines.front());
}

// Each expected line is the scheme's spelling worked out letter by letter:
// BGN/PCGN for the Cyrillic languages (й as ì, a short i, where BGN/PCGN
// has y, but Й as Y; ь as ', ъ as "; the marks code page 437 lacks as signs: č as ch,
// ć as c', đ as dj); Greek letter for letter, the letters code page 437
// has as their glyphs, η as ê and ω as ô; kanji by their Japanese
// readings, words apart; pinyin with the tone marks the screen has;
// Revised Romanisation for Hangul; the Unicode library's spelling for
// Arabic, Thai and Devanagari, a macron as a circumflex and other marks as
// signs after their letters (a dot below as ., a macron below as _, a
// macron on a consonant as -, a prime as ').
INSTANTIATE_TEST_SUITE_P(
    Scripts, Sample,
    ::testing::Values(
        SampleCase{"Greek", "Ελληνικά: ψυχή, θεός, ώρα, 10 μm, β",
                   "Ellêniká: psychê, thεós, ôrα, 10 µm, ß"},
        SampleCase{"GreekLettersWithGlyphs", "αβΓπΣστμΦΘΩδφε", "αßΓπΣστµΦΘΩδφε"},
        SampleCase{"Russian", "Щука и сука: шар, час, цех, жук, зуб, объём, йод, ты, Йошкар-Ола",
                   "Shchuka i suka: shar, chas, tsekh, zhuk, zub, ob\"yëm, ìod, ty, Yoshkar-Ola"},
        SampleCase{"Ukrainian", "Київ, їжак, ґанок, гай, щастя, Львів",
                   "Kyyiv, yizhak, ganok, haì, shchastya, L'viv"},
        SampleCase{"SerbianCyrillic", "Ђак, ћерка, џеп, љубав, њива, чаша, жена, шума",
                   "Djak, c'erka, dzhep, ljubav, njiva, chasha, zhena, shuma"},
        SampleCase{"JapaneseKanjiHiraganaKatakana", "日本語の東京とカタカナ、こんにちは。",
                   "nihongo no toukyou to katakana, kon'nichiha."},
        SampleCase{"JapaneseVerbEndingsJoined", "今日は寿司を食べました。",
                   "kyou ha sushi wo tabemashita."},
        SampleCase{"Chinese", "中文，北京欢迎你。", "zhong wén, bei jing huan yíng ni."},
        SampleCase{"Korean", "한국어 안녕하세요", "hangug-eo annyeonghaseyo"},
        SampleCase{"Arabic", "مرحبا بالعالم", "mrh.ba. ba.l`a.lm"},
        SampleCase{"Thai", "สวัสดี ภาษาไทย", "s-wa.s-dî p.hâs-'â thi.y"},
        SampleCase{"Devanagari", "हिन्दी देवनागरी", "hindî dêvanâgarî"},
        // Sub- and superscript digits and other compatibility forms as
        // their plain forms.
        SampleCase{"CompatibilityForms", "H₂O x⁴ ﬁne", "H2O x4 fine"}),
    testing_support::ByName);

struct AlphabetCase {
    const char* name;
    std::string context;  // a first line that tells the text's language
    std::vector<std::string> letters;
};

PRINT_CASES_BY_NAME(AlphabetCase)

class Alphabet : public ::testing::TestWithParam<AlphabetCase> {};

// Each letter alone on a line, and between two others, after the line
// that names the language: no two letters spelled alike.
TEST_P(Alphabet, SpellsEveryLetterApart) {
    const AlphabetCase& c = GetParam();
    for (bool in_word : {false, true}) {
        std::string text = c.context + "\n";
        const std::string& first = c.letters.front();
        for (const std::string& letter : c.letters) {
            text += (in_word ? first + letter + first : letter) + "\n";
        }
        std::vector<std::string> lines = ShownLinesOf(text);
        ASSERT_EQ(c.letters.size() + 1, lines.size());
        std::map<std::string, std::string> letter_of;
        for (std::size_t i = 0; i < c.letters.size(); ++i) {
            const std::string& spelled = lines[i + 1];
            EXPECT_FALSE(spelled.empty()) << c.letters[i];
            EXPECT_EQ(std::string::npos, spelled.find('?')) << c.letters[i];
            auto [it, added] = letter_of.emplace(spelled, c.letters[i]);
            EXPECT_TRUE(added) << c.letters[i] << " and " << it->second << " are both spelled "
                               << spelled << (in_word ? " in a word" : " alone");
        }
    }
}

std::vector<std::string> Letters(std::string_view utf8) {
    std::vector<std::string> letters;
    while (!utf8.empty()) {
        console::utf8::Decoded next = console::utf8::Decode(utf8);
        letters.emplace_back(utf8.substr(0, next.length));
        utf8.remove_prefix(next.length);
    }
    return letters;
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, Alphabet,
    ::testing::Values(
        AlphabetCase{"Greek", "", Letters("αβγδεζηθικλμνξοπρστυφχψω")},
        AlphabetCase{"Russian", "объём", Letters("абвгдеёжзийклмнопрстуфхцчшщъыьэюя")},
        AlphabetCase{"Ukrainian", "їжак", Letters("абвгґдеєжзиіїйклмнопрстуфхцчшщьюя")},
        AlphabetCase{"Belarusian", "ўсё", Letters("абвгдеёжзійклмнопрстуўфхцчшыьэюя")},
        AlphabetCase{"Bulgarian", "България", Letters("абвгдежзийклмнопрстуфхцчшщъьюя")},
        AlphabetCase{"SerbianCyrillic", "ђак", Letters("абвгдђежзијклљмнњопрстћуфхцчџш")},
        AlphabetCase{
            "Hiragana", "ひらがな",
            Letters("あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめもや"
                    "ゆよらりるれろわをんがぎぐげござじずぜぞだでどばびぶべぼぱぴぷぺぽ")},
        AlphabetCase{
            "Katakana", "カタカナ",
            Letters("アイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモヤ"
                    "ユヨラリルレロワヲンガギグゲゴザジズゼゾダデドバビブベボパピプペポ")},
        // Kanji of distinct readings, read as Japanese.
        AlphabetCase{"Kanji", "かな", Letters("日月花水木金土山川田人子女男目口手足")},
        // Han characters of distinct pinyin syllables.
        AlphabetCase{"Chinese", "", Letters("中文北京人大小山水火月日天地东西")},
        AlphabetCase{
            "Korean", "",
            Letters(
                "가까나다따라마바빠사싸아자짜차카타파하애야얘어에여예오와왜외요우워웨위유으의이")},
        AlphabetCase{"Arabic", "", Letters("ابتثجحخدذرزسشصضطظعغفقكلمنهوي")},
        AlphabetCase{"Armenian", "", Letters("աբգդեզէըթժիլխծկհձղճմյնշոչպջռսվտրցւփքօֆ")},
        AlphabetCase{"Georgian", "", Letters("აბგდევზთიკლმნოპჟრსტუფქღყშჩცძწჭხჯჰ")},
        AlphabetCase{"Hebrew", "", Letters("אבגדהוזחטיכלמנסעפצקרשת")},
        AlphabetCase{"Thai", "", Letters("กขฃคฅฆงจฉชซฌญฎฏฐฑฒณดตถทธนบปผฝพฟภมยรฤลฦวศษสหฬอฮ")},
        AlphabetCase{"Devanagari", "", Letters("अआइईउऊऋएऐओऔकखगघङचछजझञटठडढणतथदधनपफबभमयरलवशषसह")}),
    testing_support::ByName);

}  // namespace

namespace {

// What a text becomes, and the account's lines that must be there.
struct ChangeCase {
    const char* name;
    std::string text;
    std::string document;
    std::vector<std::string> said;  // account lines, each in full
    mkdoc::Options options = {};
};

PRINT_CASES_BY_NAME(ChangeCase)

class Change : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(Change, IsMadeAndSaid) {
    const ChangeCase& c = GetParam();
    mkdoc::Conversion out = mkdoc::Convert(c.text, c.options);
    EXPECT_EQ(c.document, out.document);
    EXPECT_EQ(c.said, mkdoc::AccountOf(out.account));
}

// A byte at a time gives the same.
TEST_P(Change, IsTheSameInPieces) {
    const ChangeCase& c = GetParam();
    mkdoc::Converter converter(c.options);
    std::string document;
    for (char byte : c.text) {
        bool going = converter.Feed(std::string_view(&byte, 1));
        document += converter.TakeDocument();
        if (!going) {
            break;
        }
    }
    converter.Finish();
    document += converter.TakeDocument();
    EXPECT_EQ(c.document, document);
    EXPECT_EQ(c.said, mkdoc::AccountOf(converter.Changed()));
}

const std::string kTabsSaid2 =
    "2 tabs expanded to blanks, up to the next column of every 8 (lines 1, 2)";

INSTANTIATE_TEST_SUITE_P(
    Tabs, Change,
    ::testing::Values(
        // Tab-separated columns are in columns once the tabs are blanks: 東京
        // spelled dong jing is longer than its cells and the blanks after
        // them, and the line's columns move, which is said.
        ChangeCase{"TabColumnsFollowTheTableRules",
                   "ab\tcd\n東京\t13\n",
                   "ab      cd\r\ndong jing 13\r\n",
                   {"2 characters without a code page 437 glyph written as the nearest glyphs "
                    "(line 2)",
                    kTabsSaid2,
                    "the columns moved on 1 table line, where no spelling fits the text's cells "
                    "(line 2)"}},
        // In a Japanese text 東京 is toukyou, which the blanks take.
        ChangeCase{"TabColumnsKeptWhereTheSpellingFits",
                   "かな\nab\tcd\n東京\t13\n",
                   "kana\r\nab      cd\r\ntoukyou 13\r\n",
                   {"4 characters without a code page 437 glyph written as the nearest glyphs "
                    "(lines 1, 3)",
                    "2 tabs expanded to blanks, up to the next column of every 8 (lines 2, 3)"}},
        // A tab one column before its stop is one blank: no column starts
        // there, and the lines are prose.
        ChangeCase{"ATabOfOneBlankStartsNoColumn",
                   "1234567\tЖук\nabc     x\n",
                   "1234567 Zhuk\r\nabc     x\r\n",
                   {"3 characters without a code page 437 glyph written as the nearest glyphs "
                    "(line 1)",
                    "1 tab expanded to blanks, up to the next column of every 8 (line 1)"}},
        // An NFO's tab-aligned art keeps its columns under -f cp437.
        ChangeCase{"Cp437TabsAlignAsInAnNfo",
                   "\xDB\tA\r\n\xDB\xDB\xDB\tB\r\n",
                   "\xDB       A\r\n\xDB\xDB\xDB     B\r\n",
                   {kTabsSaid2},
                   {.encoding = "cp437"}},
        // ≠ is != where the cells at the end of its cell are blank, # where
        // they are not; a single blank between words is never taken.
        ChangeCase{"NotEqualWhereTheCellsAfterItAreBlank",
                   "│ a ≠ b  │\n│ a ≠ b │\n│ x  ≠ │\n",
                   "\xB3 a != b \xB3\r\n\xB3 a # b \xB3\r\n\xB3 x  # \xB3\r\n",
                   {"3 characters without a code page 437 glyph written as the nearest glyphs "
                    "(lines 1, 2, 3)"}}),
    testing_support::ByName);

}  // namespace

namespace {

// 78 columns, then 45: a line that wraps into two rows at "tempor".
const std::string kFirstWords =
    "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod";
const std::string kLastWords = "tempor incididunt ut labore et dolore magna aliqua.";
const std::string kParagraph = kFirstWords + " " + kLastWords;

// A URL of 177 columns: "see " and it make three rows, and no fewer fit.
const std::string kUrl =
    "https://example.com/" + std::string(100, 'a') + "/path?query=" + std::string(40, 'b') + "&x=1";
const std::string kUrlLine = "see " + kUrl + " done";

// A box line of 92 columns.
std::string BoxLine() {
    std::string line = "┌";
    for (int i = 0; i < 90; ++i) {
        line += "─";
    }
    return line + "┐";
}

std::string Rows(const std::vector<std::string>& rows) {
    std::string document;
    for (const std::string& row : rows) {
        document += row + "\r\n";
    }
    return document;
}

const mkdoc::Options kWrap = {.wrap = true};

// A word of `length` letters in rows of 79.
std::string LongWordRows(std::size_t length) {
    std::string document;
    for (std::size_t at = 0; at < length; at += 79) {
        document += std::string(std::min<std::size_t>(79, length - at), 'x') + "\r\n";
    }
    return document;
}

INSTANTIATE_TEST_SUITE_P(
    Wrap, Change,
    ::testing::Values(
        ChangeCase{"AParagraphKeepsItsIndent",
                   "    " + kParagraph + "\n",
                   Rows({"    " + kFirstWords, "    " + kLastWords}),
                   {"1 line longer than 79 columns wrapped into 2 rows (line 1)"},
                   kWrap},
        ChangeCase{"AListItemHangsUnderItsText",
                   "  - " + kParagraph + "\n 12. " + kParagraph + "\n",
                   Rows({"  - " + kFirstWords, "    " + kLastWords, " 12. " + kFirstWords,
                         "     " + kLastWords}),
                   {"2 lines longer than 79 columns wrapped into 4 rows (lines 1, 2)"},
                   kWrap},
        // Broken only where a row ends: three rows, none of a URL's piece alone.
        ChangeCase{"AUrlTakesTheFewestRows",
                   kUrlLine + "\n",
                   Rows({kUrlLine.substr(0, 79), kUrlLine.substr(79, 79), kUrlLine.substr(158)}),
                   {"1 line longer than 79 columns wrapped into 3 rows (line 1)",
                    "2 rows broken inside a word longer than a row (line 1)"},
                   kWrap},
        // The account names the text's lines, not the document's rows.
        ChangeCase{"TheAccountNamesTheTextsLines",
                   kParagraph + "\n" + std::string(100, 'x') + "\nab\x01\n",
                   Rows({kFirstWords + " tempor", "incididunt ut labore et dolore magna aliqua.",
                         std::string(79, 'x'), std::string(21, 'x'), "ab"}),
                   {"1 control character left out (line 3)",
                    "2 lines longer than 79 columns wrapped into 4 rows (lines 1, 2)",
                    "1 row broken inside a word longer than a row (line 2)"},
                   kWrap},
        // A line so long that its rows are written as it is read: the
        // account still names line 1 alone.
        ChangeCase{"ALineWrittenInPiecesIsOneLine",
                   std::string(9000, 'x') + "\na\n",
                   LongWordRows(9000) + "a\r\n",
                   {"1 line longer than 79 columns wrapped into 114 rows (line 1)",
                    "113 rows broken inside a word longer than a row (line 1)"},
                   kWrap},
        // Blanks that fill the first row are no indent; the words all stay.
        ChangeCase{"AnOverLongLineOfBlanksFirst",
                   std::string(100, ' ') + kParagraph + "\n",
                   Rows({kFirstWords + " tempor", "incididunt ut labore et dolore magna aliqua."}),
                   {"1 line longer than 79 columns wrapped into 2 rows (line 1)"},
                   kWrap},
        // A word that starts where the first row ends, too long for a row
        // of its own: the row ends before it, not with its blanks.
        ChangeCase{
            "ARowNeverEndsInBlanks",
            std::string(18, ' ') + "* h" + std::string(58, ' ') + std::string(60, 'x') + " x\n",
            Rows({std::string(18, ' ') + "* h", std::string(20, ' ') + std::string(59, 'x'),
                  std::string(20, ' ') + "x x"}),
            {"1 line longer than 79 columns wrapped into 3 rows (line 1)",
             "1 row broken inside a word longer than a row (line 1)"},
            kWrap},
        // A line that draws is kept whole and cut, and --wrap is not offered
        // for it; the text after it is wrapped.
        ChangeCase{
            "BoxLinesAreNeverWrapped",
            BoxLine() + "\n" + kParagraph + "\n",
            "\xDA" + std::string(90, '\xC4') + "\xBF\r\n" +
                Rows({kFirstWords + " tempor", "incididunt ut labore et dolore magna aliqua."}),
            {"1 line longer than 79 columns wrapped into 2 rows (line 2)",
             "line 1 is 92 columns long; docview shows the first 79"},
            kWrap},
        // Lines in columns are a table, the first of them too.
        ChangeCase{"TableLinesAreNeverWrapped",
                   "ab  " + std::string(85, 'x') + "\ncd  yy\n",
                   "ab  " + std::string(85, 'x') + "\r\ncd  yy\r\n",
                   {"line 1 is 89 columns long; docview shows the first 79"},
                   kWrap},
        // Without --wrap it is offered only where there is text to wrap.
        ChangeCase{"WrapIsNotOfferedForArt",
                   BoxLine() + "\n",
                   "\xDA" + std::string(90, '\xC4') + "\xBF\r\n",
                   {"line 1 is 92 columns long; docview shows the first 79"}},
        ChangeCase{"WrapIsOfferedForText",
                   BoxLine() + "\n" + kParagraph + "\n",
                   "\xDA" + std::string(90, '\xC4') + "\xBF\r\n" + kParagraph + "\r\n",
                   {"line 1 is 92 columns long; docview shows the first 79",
                    "line 2 is 123 columns long; docview shows the first 79",
                    "--wrap breaks long lines at word ends instead of cutting them"}}),
    testing_support::ByName);

}  // namespace

namespace {

// U+200A HAIR SPACE is a blank like the others: two of them part columns.
TEST(Blanks, AHairSpaceIsABlank) {
    EXPECT_TRUE(mkdoc::InColumns(U"ab\u200A\u200Acd", U"xy  zw"));
    EXPECT_TRUE(mkdoc::InColumns(U"ab\u2009\u2009cd", U"xy  zw"));
    EXPECT_FALSE(mkdoc::InColumns(U"ab\u200B\u200Bcd", U"xy  zw"));  // zero width: no blank
}

INSTANTIATE_TEST_SUITE_P(
    Marks, Change,
    ::testing::Values(
        // Line 2 is in columns with line 1, whose gap is two hair spaces:
        // Жу spelled Zhu keeps xy in its column.
        ChangeCase{"HairSpacesPartColumns",
                   "ab\u200A\u200Acd\nЖу  xy\n",
                   "ab  cd\r\nZhu xy\r\n",
                   {"4 characters without a code page 437 glyph written as the nearest glyphs "
                    "(lines 1, 2)"}},
        // A Hebrew point on the ideographic comma has nothing to sit on in
        // its Latin comma: it is left out, and the blank after the comma stays.
        ChangeCase{"AMarkOfAnotherScriptOnWidePunctuation",
                   "a\u3001\u05B0b\n",
                   "a, b\r\n",
                   {"1 character without a code page 437 glyph written as the nearest glyphs "
                    "(line 1)"}}),
    testing_support::ByName);

}  // namespace

namespace {

// Lines of words, list markers, runs of blanks and words longer than a
// row, made by a fixed sequence of numbers: every row they wrap into fits
// the screen, ends in no blank, and the text's letters all stay, in order.
TEST(WrapRows, FitAndKeepEveryLetter) {
    std::uint32_t seed = 12345;
    auto next = [&](std::uint32_t below) {
        seed = seed * 1103515245U + 12345U;
        return (seed >> 8) % below;
    };
    const std::vector<std::string> pieces = {"word", "a", "- ", "12. ", "https://e.com/a?b=c"};
    for (int round = 0; round < 300; ++round) {
        std::string line;
        for (std::uint32_t i = 0, n = 1 + next(30); i < n; ++i) {
            std::uint32_t kind = next(10);
            if (kind < 3) {
                line += std::string(1 + next(120), ' ');
            } else if (kind < 4) {
                line += std::string(60 + next(140), 'x');
            } else {
                line += pieces[next(static_cast<std::uint32_t>(pieces.size()))];
            }
        }
        mkdoc::Conversion out = mkdoc::Convert(line + "\n", kWrap);
        std::string letters;
        for (const std::string& row : ShownLines(out.document)) {
            EXPECT_LE(row.size(), 79U) << line;
            EXPECT_TRUE(row.empty() || row.back() != ' ') << line;
            std::copy_if(row.begin(), row.end(), std::back_inserter(letters),
                         [](char c) { return c != ' '; });
        }
        std::string expected;
        std::copy_if(line.begin(), line.end(), std::back_inserter(expected),
                     [](char c) { return c != ' '; });
        EXPECT_EQ(expected, letters) << line;
    }
}

}  // namespace

namespace {

// Without the dictionary a Japanese text's kanji are spelled as Chinese,
// and the account says why.
TEST(JapaneseReadings, WithoutTheDictionaryTheAccountSaysSo) {
    const char* given = std::getenv("MECABRC");  // a test run's own dictionary, if any
    std::string kept = given != nullptr ? given : "";
    ASSERT_EQ(0, setenv("MECABRC", "no-such-mecabrc", 1));
    mkdoc::Conversion out = mkdoc::Convert("かな\n東京\n");
    if (given != nullptr) {
        setenv("MECABRC", kept.c_str(), 1);
    } else {
        unsetenv("MECABRC");
    }
    EXPECT_EQ("kana\r\ndong jing\r\n", out.document);
    std::vector<std::string> said = mkdoc::AccountOf(out.account);
    EXPECT_NE(said.end(),
              std::find(said.begin(), said.end(),
                        "kanji of this Japanese text spelled as Chinese, in pinyin: the dictionary "
                        "that gives their Japanese readings (MeCab's IPADIC in UTF-8) is not "
                        "installed"));
    out = mkdoc::Convert("かな\n東京\n");
    EXPECT_EQ("kana\r\ntoukyou\r\n", out.document);
    EXPECT_FALSE(out.account.kanji_as_chinese);
}

}  // namespace

namespace {

INSTANTIATE_TEST_SUITE_P(
    Readings, Change,
    ::testing::Values(
        // Kanji are Japanese once the text has shown kana, from that line on;
        // a run with a word the dictionary does not know (simplified Chinese)
        // stays pinyin.
        ChangeCase{"KanaMakeTheKanjiAfterThemJapanese",
                   "東京\nかな\n東京\n北京欢迎你\n",
                   "dong jing\r\nkana\r\ntoukyou\r\nbei jing huan y\xA1ng ni\r\n",
                   {"11 characters without a code page 437 glyph written as the nearest glyphs "
                    "(lines 1, 2, 3, 4)"}}),
    testing_support::ByName);

}  // namespace
