#include "mkdoc/glyphs.hpp"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/cp437.hpp"
#include "mkdoc/romaniser.hpp"
#include "viewer/document_format.hpp"

namespace mkdoc {
namespace {

// Characters without a code page 437 glyph of their own, and the glyphs
// (code page 437 bytes) nearest to them; the transliteration to Latin
// letters below handles the letters of other scripts.
struct Nearest {
    char32_t character;
    std::string_view glyphs;  // cppcheck-suppress unusedStructMember
};
constexpr std::array<Nearest, 61> kNearest = {{
    {U'\u2010', "-"},
    {U'\u2011', "-"},
    {U'\u2012', "-"},
    {U'\u2013', "-"},
    {U'\u2014', "-"},
    {U'\u2015', "-"},
    {U'\u2212', "-"},
    {U'\u2018', "'"},
    {U'\u2019', "'"},
    {U'\u201A', ","},
    {U'\u201B', "'"},
    {U'\u2032', "'"},
    {U'\u201C', "\""},
    {U'\u201D', "\""},
    {U'\u201E', "\""},
    {U'\u201F', "\""},
    {U'\u2033', "\""},
    {U'\u2026', "..."},
    {U'\u2022', "\xF9"},  // • as ∙
    {U'\u25D8', "\xFE"},  // ◘ as ■
    {U'\u25D9', "\xFE"},  // ◙ as ■
    {U'\u266A', "\x0E"},  // ♪ as ♫
    {U'\u2192', "->"},
    {U'\u20AC', "EUR"},
    {U'\u00A9', "(c)"},
    {U'\u00AE', "(R)"},
    {U'\u2122', "TM"},
    {U'\u00BE', "3/4"},
    {U'\u00B9', "1"},
    {U'\u00B3', "3"},
    {U'\u00A6', "|"},
    {U'\u00A8', "\""},
    {U'\u00B4', "'"},
    {U'\u00B8', ","},
    {U'\u00AF', "-"},
    {U'\u2044', "/"},
    // Symbols: check marks as √, crosses as x, stars as *, hearts and the
    // other suits as the card suits.
    {U'\u2713', "\xFB"},
    {U'\u2714', "\xFB"},
    {U'\u2705', "\xFB"},
    {U'\u2717', "x"},
    {U'\u2718', "x"},
    {U'\u2715', "x"},
    {U'\u2716', "x"},
    {U'\u274C', "x"},
    {U'\u2605', "*"},
    {U'\u2606', "*"},
    {U'\u2764', "\x03"},
    {U'\u2661', "\x03"},
    {U'\u2662', "\x04"},
    {U'\u2667', "\x05"},
    {U'\u2664', "\x06"},
    {U'\u2260', "!="},
    {U'\u21D2', "=>"},
    {U'\u21D0', "<="},
    {U'\u2211', "\xE4"},  // ∑ as Σ
    // Japanese punctuation the transliteration leaves: the long vowel mark,
    // the corner quotes, the middle dot.
    {U'\u30FC', "-"},
    {U'\u300C', "\""},
    {U'\u300D', "\""},
    {U'\u300E', "\""},
    {U'\u300F', "\""},
    {U'\u30FB', "\xFA"},
}};

// The box lines U+2500 to U+257F as the nearest light or double ones code
// page 437 has: heavy, dashed and rounded lines as light ones.
constexpr char32_t kFirstBoxLine = 0x2500;
constexpr std::u32string_view kBoxLines =
    U"──││──││──││┌┌┌┌"
    U"┐┐┐┐└└└└┘┘┘┘├├├├"
    U"├├├├┤┤┤┤┤┤┤┤┬┬┬┬"
    U"┬┬┬┬┴┴┴┴┴┴┴┴┼┼┼┼"
    U"┼┼┼┼┼┼┼┼┼┼┼┼──││"
    U"═║╒╓╔╕╖╗╘╙╚╛╜╝╞╟"
    U"╠╡╢╣╤╥╦╧╨╩╪╫╬┌┐┘"
    U"└/\\X─│─│─│─│─│─│";
static_assert(kBoxLines.size() == 0x80);

// The spaces other than the blank: a blank.
bool IsSpace(char32_t c) {
    return c == 0xA0 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Letters drawn by a glyph code page 437 has under another name: β by
// ß's, μ by the micro sign's.
struct SameGlyph {
    char32_t letter;
    char32_t glyph;  // cppcheck-suppress unusedStructMember
};
constexpr std::array<SameGlyph, 2> kSameGlyphs = {{
    {U'\u03B2', U'\u00DF'},
    {U'\u03BC', U'\u00B5'},
}};

// The character's own glyph, unless the viewer would obey its byte: then
// (the bell's •, backspace's ◘, line feed's ◙, carriage return's ♪ and
// Ctrl-Z's →) the character is written as near glyphs instead.
std::optional<char> OwnGlyph(char32_t c) {
    const auto* same = std::find_if(kSameGlyphs.begin(), kSameGlyphs.end(),
                                    [&](const SameGlyph& s) { return s.letter == c; });
    std::optional<std::uint8_t> byte =
        console::ByteOfGlyph(same == kSameGlyphs.end() ? c : same->glyph);
    if (!byte || viewer::IsObeyed(*byte)) {
        return std::nullopt;
    }
    return static_cast<char>(*byte);
}

// Our own nearest glyphs for the character; empty when the table has none.
std::string NearestGlyphs(char32_t c) {
    if (c >= kFirstBoxLine && c - kFirstBoxLine < kBoxLines.size()) {
        return std::string(1, OwnGlyph(kBoxLines[c - kFirstBoxLine]).value_or('?'));
    }
    if (IsSpace(c)) {
        return " ";
    }
    const auto* found = std::find_if(kNearest.begin(), kNearest.end(),
                                     [&](const Nearest& n) { return n.character == c; });
    return found == kNearest.end() ? std::string() : std::string(found->glyphs);
}

// Characters that show nothing anywhere: variation selectors, the soft
// hyphen, the zero-width ones, the byte order mark.
bool Vanishes(char32_t c) {
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT) != 0;
}

const icu::Normalizer2& Composition() {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status) || nfc == nullptr) {
        throw std::runtime_error(std::string("Unicode composition: ") + u_errorName(status));
    }
    return *nfc;
}

icu::UnicodeString Composed(const icu::UnicodeString& text) {
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString composed = Composition().normalize(text, status);
    return U_SUCCESS(status) ? composed : text;
}

std::unique_ptr<icu::Transliterator> MakeTransliterator(const char* id) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> made(
        icu::Transliterator::createInstance(id, UTRANS_FORWARD, status));
    if (U_FAILURE(status) || !made) {
        throw std::runtime_error(std::string("transliteration ") + id + ": " + u_errorName(status));
    }
    return made;
}

icu::UnicodeString ToUnicode(std::u32string_view text) {
    return icu::UnicodeString::fromUTF32(reinterpret_cast<const UChar32*>(text.data()),
                                         static_cast<int32_t>(text.size()));
}

bool PrintableAscii(std::u32string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char32_t c) { return c == U'\t' || (c >= 0x20 && c < 0x7F); });
}

}  // namespace

// The romaniser spells the letters of other scripts in Latin letters,
// with accents (as does Any-Latin, for wide punctuation); Latin-ASCII then
// takes each accent that has no glyph away; NFKC gives signs without a
// glyph their plain form (₂ as 2).
struct Transliterators {
    Transliterators()
        : any_latin(MakeTransliterator("Any-Latin")),
          latin_ascii(MakeTransliterator("Latin-ASCII")) {
        UErrorCode compatible = U_ZERO_ERROR;
        plain = icu::Normalizer2::getNFKCInstance(compatible);
        if (U_FAILURE(compatible) || plain == nullptr) {
            throw std::runtime_error(std::string("Unicode normalisation: ") +
                                     u_errorName(compatible));
        }
        UErrorCode status = U_ZERO_ERROR;
        graphemes.reset(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status) || !graphemes) {
            throw std::runtime_error(std::string("graphemes: ") + u_errorName(status));
        }
    }

    // Whether the character belongs to a script other than Latin (its
    // own, or one it is used with, as 、 with Japanese): its runs are
    // spelled whole, as words.
    static bool OfAnotherScript(char32_t c) {
        UErrorCode status = U_ZERO_ERROR;
        std::array<UScriptCode, 8> scripts{};
        int count = uscript_getScriptExtensions(static_cast<UChar32>(c), scripts.data(),
                                                static_cast<int32_t>(scripts.size()), &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            return true;
        }
        return std::any_of(scripts.begin(), scripts.begin() + std::max(count, 0),
                           [](UScriptCode s) {
                               return s != USCRIPT_COMMON && s != USCRIPT_INHERITED &&
                                      s != USCRIPT_UNKNOWN && s != USCRIPT_LATIN;
                           });
    }

    std::unique_ptr<icu::Transliterator> any_latin;
    std::unique_ptr<icu::Transliterator> latin_ascii;
    std::unique_ptr<icu::BreakIterator> graphemes;
    const icu::Normalizer2* plain = nullptr;
    Romaniser romaniser;
};

namespace {

constexpr char32_t kLastBoxLine = 0x257F;

bool IsBoxLine(char32_t c) {
    return c >= kFirstBoxLine && c <= kLastBoxLine;
}

bool IsBlank(char32_t c) {
    return c == U' ' || IsSpace(c);
}

// The columns a character takes on a terminal: two for the wide and
// fullwidth ones of East Asian Width and for emoji shown as pictures, none
// for marks, one for the rest (the ambiguous ones too, as outside East
// Asian locales).
int WidthOf(char32_t c) {
    auto code = static_cast<UChar32>(c);
    auto category = static_cast<UCharCategory>(u_charType(code));
    if (category == U_NON_SPACING_MARK || category == U_ENCLOSING_MARK || Vanishes(c)) {
        return 0;
    }
    auto width = static_cast<UEastAsianWidth>(u_getIntPropertyValue(code, UCHAR_EAST_ASIAN_WIDTH));
    bool wide = width == U_EA_WIDE || width == U_EA_FULLWIDTH ||
                u_hasBinaryProperty(code, UCHAR_EMOJI_PRESENTATION) != 0;
    return wide ? 2 : 1;
}

constexpr char32_t kEmojiPresentation = 0xFE0F;

int WidthOf(std::u32string_view grapheme) {
    if (grapheme.empty()) {
        return 0;
    }
    if (grapheme.find(kEmojiPresentation) != std::u32string_view::npos) {
        return 2;
    }
    return WidthOf(grapheme.front());
}

// Wide punctuation that ends a clause (、。，：；！？): the wide form holds
// the blank that follows it in Latin text.
bool IsWidePunctuation(char32_t c) {
    constexpr char32_t kMiddleDot = 0x30FB;  // within a word, written as ·
    auto code = static_cast<UChar32>(c);
    return c != kMiddleDot && u_charType(code) == U_OTHER_PUNCTUATION && WidthOf(c) == 2;
}

// One cell's spelling of signs whose nearest glyphs take more, for lines
// that keep their columns.
struct Fit {
    char32_t character;
    char glyph;  // cppcheck-suppress unusedStructMember
};
constexpr std::array<Fit, 11> kFits = {{
    {U'\u2260', '#'},
    {U'\u2026', '.'},
    {U'\u2192', '>'},
    {U'\u21D2', '>'},
    {U'\u21D0', '<'},
    {U'\u20AC', 'E'},
    {U'\u2122', 'T'},
    {U'\u00A9', 'c'},
    {U'\u00AE', 'R'},
    {U'\u00BE', '3'},
    {U'\u2190', '<'},
}};

// The spelling fitted to `width` cells: our one-cell form, or the
// spelling's first glyph, each '?' as many times as the cells.
std::string Fitted(char32_t c, const std::string& spelling, int width) {
    auto cells = static_cast<std::size_t>(width);
    if (spelling == "?") {
        return std::string(cells, '?');
    }
    const auto* fit =
        std::find_if(kFits.begin(), kFits.end(), [&](const Fit& f) { return f.character == c; });
    std::string fitted = fit != kFits.end() ? std::string(1, fit->glyph) : spelling.substr(0, 1);
    fitted.resize(std::min(spelling.size(), cells), ' ');
    return fitted;
}

// The graphemes of a line, each its characters without the invisible ones.
std::vector<std::u32string> GraphemesOf(Transliterators& latin, const icu::UnicodeString& text) {
    std::vector<std::u32string> graphemes;
    latin.graphemes->setText(text);
    for (int32_t start = latin.graphemes->first(), end = latin.graphemes->next();
         end != icu::BreakIterator::DONE; start = end, end = latin.graphemes->next()) {
        icu::UnicodeString grapheme = text.tempSubStringBetween(start, end);
        std::u32string seen;
        for (int32_t i = 0; i < grapheme.length(); i = grapheme.moveIndex32(i, 1)) {
            auto c = static_cast<char32_t>(grapheme.char32At(i));
            if (!Vanishes(c)) {
                seen.push_back(c);
            }
        }
        if (!seen.empty()) {
            graphemes.push_back(seen);
        }
    }
    return graphemes;
}

// Writes one line's glyphs, holding the letters of other scripts together
// so that the transliteration sees whole words. A line that keeps its
// columns has each spelling fitted to the cells its text takes
// (WriteFitted), and its blanks make up for what could not be fitted.
class LineGlyphs {
  public:
    LineGlyphs(Transliterators& latin, std::string& out, LineTally& tally, bool table)
        : latin_(latin), out_(out), tally_(tally), table_(table) {}

    void Write(const std::vector<std::u32string>& graphemes) {
        graphemes_ = &graphemes;
        for (next_ = 0; next_ < graphemes.size(); ++next_) {
            Grapheme(graphemes[next_]);
        }
        WriteHeld();
    }

  private:
    void Grapheme(const std::u32string& seen) {
        char32_t base = seen.front();
        int width = WidthOf(seen);
        if (IsWidePunctuation(base)) {
            WriteHeld();
            WritePunctuation(seen, width);
            return;
        }
        std::optional<char> glyph = OwnGlyph(base);
        bool own = glyph && seen.size() == 1;  // a letter code page 437 has, as π or β
        if (base != U'\t' && !own && Transliterators::OfAnotherScript(base)) {
            held_.append(ToUnicode(seen));
            ++held_graphemes_;
            held_width_ += width;
            return;
        }
        WriteHeld();
        if (base == U'\t') {
            WriteTab();
        } else if (table_ && IsBlank(base)) {
            WriteBlank(width);
            tally_.nearest += base != U' ' ? 1 : 0;  // a space of another width, as a blank
        } else if (glyph) {
            Cell(std::string(1, *glyph), base, width);
            tally_.nearest += seen.size() > 1 ? 1 : 0;  // marks that do not compose are left out
        } else if (std::string nearest = NearestGlyphs(base); !nearest.empty()) {
            Cell(nearest, base, width);
            ++tally_.nearest;
        } else {
            WriteSign(seen, width);
        }
    }

    // The held graphemes, transliterated; each character of the result as
    // its glyph, or as Latin-ASCII's spelling of it, or as '?'; the marks
    // and modifier letters Latin-ASCII leaves vanish.
    void WriteHeld() {
        if (held_graphemes_ == 0) {
            return;
        }
        AtCell(false);
        int missing = PutLatin(Composed(latin_.romaniser.Latin(held_)));
        source_ += held_width_;
        int replaced = std::min(missing, held_graphemes_);
        tally_.replaced += replaced;
        tally_.nearest += held_graphemes_ - replaced;
        Clear();
    }

    // Letters in Latin letters as glyphs; gives how many became '?'.
    int PutLatin(const icu::UnicodeString& latin) {
        int missing = 0;
        for (int32_t i = 0; i < latin.length(); i = latin.moveIndex32(i, 1)) {
            auto c = static_cast<char32_t>(latin.char32At(i));
            if (Vanishes(c) || PutGlyphs(c)) {
                continue;
            }
            icu::UnicodeString ascii(static_cast<UChar32>(c));
            latin_.latin_ascii->transliterate(ascii);
            for (int32_t j = 0; j < ascii.length(); j = ascii.moveIndex32(j, 1)) {
                auto a = static_cast<char32_t>(ascii.char32At(j));
                if (!Vanishes(a) && !PutGlyphs(a) && !IsMarkOrModifier(a)) {
                    Put("?");
                    ++missing;
                }
            }
        }
        return missing;
    }

    static bool IsMarkOrModifier(char32_t c) {
        auto category = static_cast<UCharCategory>(u_charType(static_cast<UChar32>(c)));
        return category == U_NON_SPACING_MARK || category == U_ENCLOSING_MARK ||
               category == U_COMBINING_SPACING_MARK || category == U_MODIFIER_LETTER ||
               category == U_MODIFIER_SYMBOL;
    }

    // 、 as ",", followed by a blank where a word follows it. A mark on it
    // (of whatever script) has nothing to sit on in the Latin sign, and is
    // left out.
    void WritePunctuation(const std::u32string& seen, int width) {
        icu::UnicodeString latin(static_cast<UChar32>(seen.front()));
        latin_.any_latin->transliterate(latin);
        latin_.latin_ascii->transliterate(latin);
        AtCell(false);
        int written = tally_.columns;
        int missing = PutLatin(latin);
        (missing > 0 ? tally_.replaced : tally_.nearest) += 1;
        std::size_t after = next_ + 1;
        if (after < graphemes_->size()) {
            char32_t following = (*graphemes_)[after].front();
            auto category = static_cast<UCharCategory>(u_charType(static_cast<UChar32>(following)));
            bool punctuation = category >= U_DASH_PUNCTUATION && category <= U_OTHER_PUNCTUATION;
            if (!IsBlank(following) && following != U'\t' && !punctuation &&
                tally_.columns - written < width) {
                Put(" ");
            }
        }
        source_ += width;
    }

    void Clear() {
        held_.remove();
        held_graphemes_ = 0;
        held_width_ = 0;
    }

    // A grapheme of no script (a sign, a symbol, an emoji) as Latin-ASCII
    // spells it, when it can; otherwise '?'.
    void WriteSign(const std::u32string& grapheme, int width) {
        UErrorCode status = U_ZERO_ERROR;
        icu::UnicodeString ascii = latin_.plain->normalize(ToUnicode(grapheme), status);
        if (U_FAILURE(status)) {
            ascii = ToUnicode(grapheme);
        }
        latin_.latin_ascii->transliterate(ascii);
        std::string glyphs;
        for (int32_t i = 0; i < ascii.length(); i = ascii.moveIndex32(i, 1)) {
            auto c = static_cast<char32_t>(ascii.char32At(i));
            std::optional<char> glyph = OwnGlyph(c);
            std::string nearest = glyph ? std::string(1, *glyph) : NearestGlyphs(c);
            if (nearest.empty() && !Vanishes(c)) {
                Cell("?", grapheme.front(), width);
                ++tally_.replaced;
                return;
            }
            glyphs += nearest;
        }
        Cell(glyphs, grapheme.front(), width);
        ++tally_.nearest;
    }

    void WriteTab() {
        int stop = (source_ / kTabWidth + 1) * kTabWidth;
        if (!table_) {
            stop = (tally_.columns / kTabWidth + 1) * kTabWidth;
        }
        Put(std::string(static_cast<std::size_t>(std::max(stop - tally_.columns, 1)), ' '));
        source_ = table_ ? stop : tally_.columns;
        blanks_before_ = kTabWidth;
    }

    // A blank in a table: fewer where the text before it came out wider,
    // more where it came out narrower, but one at least before a column.
    void WriteBlank(int width) {
        int ahead = tally_.columns - source_;
        bool run_goes_on =
            next_ + 1 < graphemes_->size() && IsBlank((*graphemes_)[next_ + 1].front());
        int blanks = std::max(width - ahead, run_goes_on ? 0 : 1);
        Put(std::string(static_cast<std::size_t>(blanks), ' '));
        source_ += width;
        blanks_before_ += width;
    }

    // Before a cell's text: where a column starts (after a gap, or at a box
    // line), the text catches up with the source, or its columns moved.
    void AtCell(bool box_line) {
        if (table_) {
            bool column = box_line || blanks_before_ >= 2;
            if (column && tally_.columns < source_) {
                Put(std::string(static_cast<std::size_t>(source_ - tally_.columns), ' '));
            }
            if (column && tally_.columns != source_) {
                tally_.moved = true;
            }
        }
        blanks_before_ = 0;
    }

    // A grapheme's spelling in its cells: in a table, the usual one where
    // the blanks after its word can take what it is longer by, the fitted
    // one otherwise.
    void Cell(const std::string& spelling, char32_t c, int width) {
        AtCell(IsBoxLine(c));
        std::string glyphs = spelling;
        int longer = static_cast<int>(spelling.size()) - width;
        if (table_ && longer != 0 && (longer < 0 || tally_.columns - source_ + longer > Room())) {
            glyphs = Fitted(c, spelling, width);
        }
        Put(glyphs);
        source_ += width;
    }

    // The blanks at the end of the cell the grapheme is in (before a box
    // line or a gap of two blanks or more), less the one that keeps the
    // columns apart: what a longer spelling can take and move no column;
    // the end of the line has room for anything. A single blank between
    // words is no room: the words stay apart.
    int Room() const {
        const std::vector<std::u32string>& all = *graphemes_;
        for (std::size_t at = next_ + 1;;) {
            while (at < all.size() && !IsBlank(all[at].front()) && all[at].front() != U'\t' &&
                   !IsBoxLine(all[at].front())) {
                ++at;
            }
            int blanks = 0;
            while (at < all.size() && IsBlank(all[at].front())) {
                blanks += WidthOf(all[at]);
                ++at;
            }
            if (at == all.size()) {
                return kTabWidth * kTabWidth * kTabWidth;  // nothing after it to move
            }
            if (all[at].front() == U'\t') {
                return blanks;
            }
            if (blanks != 1 || IsBoxLine(all[at].front())) {
                return blanks - 1;
            }
        }
    }

    // The character's own glyph or our nearest ones; false when neither.
    bool PutGlyphs(char32_t c) {
        if (std::optional<char> glyph = OwnGlyph(c)) {
            Put(std::string(1, *glyph));
            return true;
        }
        std::string nearest = NearestGlyphs(c);
        Put(nearest);
        return !nearest.empty();
    }

    void Put(const std::string& glyphs) {
        out_ += glyphs;
        tally_.columns += static_cast<int>(glyphs.size());
    }

    Transliterators& latin_;
    std::string& out_;
    LineTally& tally_;
    bool table_;
    const std::vector<std::u32string>* graphemes_ = nullptr;
    std::size_t next_ = 0;   // the grapheme being written
    int source_ = 0;         // the columns the source text took so far
    int blanks_before_ = 0;  // the blanks written since the last text
    icu::UnicodeString held_;
    int held_graphemes_ = 0;
    int held_width_ = 0;
};

// The columns where the line's text starts after a gap of two blanks or
// more, or after a tab.
std::vector<int> ColumnStarts(std::u32string_view line) {
    std::vector<int> starts;
    int column = 0;
    int gap = 0;
    for (char32_t c : line) {
        if (c == U'\t') {
            column = (column / kTabWidth + 1) * kTabWidth;
            gap = kTabWidth;
            continue;
        }
        if (IsBlank(c)) {
            gap += WidthOf(c);
            column += WidthOf(c);
            continue;
        }
        if (gap >= 2 && column > gap) {
            starts.push_back(column);
        }
        gap = 0;
        column += WidthOf(c);
    }
    return starts;
}

}  // namespace

std::u32string ExpandedTabs(std::u32string_view line, int& tabs) {
    std::u32string expanded;
    int column = 0;
    for (char32_t c : line) {
        if (c != U'\t') {
            expanded.push_back(c);
            column += WidthOf(c);
            continue;
        }
        int stop = (column / kTabWidth + 1) * kTabWidth;
        expanded.append(static_cast<std::size_t>(stop - column), U' ');
        column = stop;
        ++tabs;
    }
    return expanded;
}

bool InColumns(std::u32string_view one, std::u32string_view other) {
    std::vector<int> starts = ColumnStarts(one);
    std::vector<int> others = ColumnStarts(other);
    return std::any_of(starts.begin(), starts.end(), [&](int column) {
        return std::find(others.begin(), others.end(), column) != others.end();
    });
}

bool KeepsColumns(std::u32string_view previous, std::u32string_view line) {
    return std::any_of(line.begin(), line.end(), IsBoxLine) || InColumns(previous, line);
}

bool StartsAColumn(std::u32string_view line) {
    return !ColumnStarts(line).empty();
}

bool Draws(std::u32string_view line) {
    constexpr char32_t kLastBlock = 0x259F;  // the block elements and shades follow the box lines
    return std::any_of(line.begin(), line.end(),
                       [](char32_t c) { return c >= kFirstBoxLine && c <= kLastBlock; });
}

bool MayKeepColumns(std::u32string_view line) {
    return !PrintableAscii(line) && !ColumnStarts(line).empty();
}

GlyphWriter::GlyphWriter() = default;
GlyphWriter::~GlyphWriter() = default;

Transliterators& GlyphWriter::Latin() {
    if (!latin_) {
        latin_ = std::make_unique<Transliterators>();
    }
    return *latin_;
}

void GlyphWriter::Write(std::u32string_view text, std::string& out, LineTally& tally, bool table) {
    if (PrintableAscii(text)) {  // the common case, without the Unicode library
        for (char32_t c : text) {
            int width = c == U'\t' ? kTabWidth - tally.columns % kTabWidth : 1;
            out.append(static_cast<std::size_t>(width), c == U'\t' ? ' ' : static_cast<char>(c));
            tally.columns += width;
        }
        return;
    }
    Transliterators& latin = Latin();
    latin.romaniser.Notice(text);
    LineGlyphs line(latin, out, tally, table);
    line.Write(GraphemesOf(latin, Composed(ToUnicode(text))));
}

bool GlyphWriter::LackedJapaneseReadings() const {
    return latin_ && latin_->romaniser.LackedReadings();
}

bool StartsAGrapheme(char32_t c) {
    auto code = static_cast<UChar32>(c);
    return Composition().hasBoundaryBefore(code) &&
           u_getIntPropertyValue(code, UCHAR_GRAPHEME_CLUSTER_BREAK) == U_GCB_OTHER;
}

}  // namespace mkdoc
