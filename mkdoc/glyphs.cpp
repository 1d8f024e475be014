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

#include "console/cp437.hpp"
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

// The character's own glyph, unless the viewer would obey its byte: then
// (the bell's •, backspace's ◘, line feed's ◙, carriage return's ♪ and
// Ctrl-Z's →) the character is written as near glyphs instead.
std::optional<char> OwnGlyph(char32_t c) {
    std::optional<std::uint8_t> byte = console::ByteOfGlyph(c);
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

// Any-Latin spells the letters of other scripts in Latin letters, with
// accents; Latin-ASCII then takes each accent that has no glyph away.
struct Transliterators {
    Transliterators()
        : any_latin(MakeTransliterator("Any-Latin")),
          latin_ascii(MakeTransliterator("Latin-ASCII")) {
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
};

namespace {

// Writes one line's glyphs, holding the letters of other scripts together
// so that the transliteration sees whole words.
class LineGlyphs {
  public:
    LineGlyphs(Transliterators& latin, std::string& out, LineTally& tally)
        : latin_(latin), out_(out), tally_(tally) {}

    void Grapheme(const icu::UnicodeString& grapheme) {
        std::u32string seen;
        for (int32_t i = 0; i < grapheme.length(); i = grapheme.moveIndex32(i, 1)) {
            auto c = static_cast<char32_t>(grapheme.char32At(i));
            if (!Vanishes(c)) {
                seen.push_back(c);
            }
        }
        if (seen.empty()) {
            return;
        }
        char32_t base = seen.front();
        std::optional<char> glyph = OwnGlyph(base);
        if (base != U'\t' && Transliterators::OfAnotherScript(base)) {
            held_.append(ToUnicode(seen));
            ++held_graphemes_;
            held_have_glyphs_ = held_have_glyphs_ && glyph && seen.size() == 1;
            return;
        }
        WriteHeld();
        if (base == U'\t') {
            Put(std::string(static_cast<std::size_t>(kTabWidth - tally_.columns % kTabWidth), ' '));
        } else if (glyph) {
            Put(std::string(1, *glyph));
            tally_.nearest += seen.size() > 1 ? 1 : 0;  // marks that do not compose are left out
        } else if (std::string nearest = NearestGlyphs(base); !nearest.empty()) {
            Put(nearest);
            ++tally_.nearest;
        } else {
            WriteSign(seen);
        }
    }

    // The held graphemes, transliterated; each character of the result as
    // its glyph, or as Latin-ASCII's spelling of it, or as '?'.
    void WriteHeld() {
        if (held_graphemes_ == 0) {
            return;
        }
        if (held_have_glyphs_) {  // a word of Greek letters code page 437 has, as π or αβ
            for (int32_t i = 0; i < held_.length(); i = held_.moveIndex32(i, 1)) {
                PutGlyphs(static_cast<char32_t>(held_.char32At(i)));
            }
            Clear();
            return;
        }
        latin_.any_latin->transliterate(held_);
        icu::UnicodeString latin = Composed(held_);
        int missing = 0;
        for (int32_t i = 0; i < latin.length(); i = latin.moveIndex32(i, 1)) {
            auto c = static_cast<char32_t>(latin.char32At(i));
            if (!Vanishes(c) && !PutGlyphs(c)) {
                icu::UnicodeString ascii(static_cast<UChar32>(c));
                latin_.latin_ascii->transliterate(ascii);
                for (int32_t j = 0; j < ascii.length(); j = ascii.moveIndex32(j, 1)) {
                    auto a = static_cast<char32_t>(ascii.char32At(j));
                    if (!Vanishes(a) && !PutGlyphs(a)) {
                        Put("?");
                        ++missing;
                    }
                }
            }
        }
        int replaced = std::min(missing, held_graphemes_);
        tally_.replaced += replaced;
        tally_.nearest += held_graphemes_ - replaced;
        Clear();
    }

  private:
    void Clear() {
        held_.remove();
        held_graphemes_ = 0;
        held_have_glyphs_ = true;
    }

    // A grapheme of no script (a sign, a symbol, an emoji) as Latin-ASCII
    // spells it, when it can; otherwise one '?'.
    void WriteSign(const std::u32string& grapheme) {
        icu::UnicodeString ascii = ToUnicode(grapheme);
        latin_.latin_ascii->transliterate(ascii);
        std::string glyphs;
        for (int32_t i = 0; i < ascii.length(); i = ascii.moveIndex32(i, 1)) {
            auto c = static_cast<char32_t>(ascii.char32At(i));
            std::optional<char> glyph = OwnGlyph(c);
            std::string nearest = glyph ? std::string(1, *glyph) : NearestGlyphs(c);
            if (nearest.empty() && !Vanishes(c)) {
                Put("?");
                ++tally_.replaced;
                return;
            }
            glyphs += nearest;
        }
        Put(glyphs);
        ++tally_.nearest;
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
    icu::UnicodeString held_;
    int held_graphemes_ = 0;
    bool held_have_glyphs_ = true;  // each held grapheme is one character with a glyph
};

}  // namespace

GlyphWriter::GlyphWriter() = default;
GlyphWriter::~GlyphWriter() = default;

Transliterators& GlyphWriter::Latin() {
    if (!latin_) {
        latin_ = std::make_unique<Transliterators>();
    }
    return *latin_;
}

void GlyphWriter::Write(std::u32string_view text, std::string& out, LineTally& tally) {
    if (PrintableAscii(text)) {  // the common case, without the Unicode library
        for (char32_t c : text) {
            int width = c == U'\t' ? kTabWidth - tally.columns % kTabWidth : 1;
            out.append(static_cast<std::size_t>(width), c == U'\t' ? ' ' : static_cast<char>(c));
            tally.columns += width;
        }
        return;
    }
    icu::UnicodeString composed = Composed(ToUnicode(text));
    Transliterators& latin = Latin();
    LineGlyphs line(latin, out, tally);
    latin.graphemes->setText(composed);
    for (int32_t start = latin.graphemes->first(), end = latin.graphemes->next();
         end != icu::BreakIterator::DONE; start = end, end = latin.graphemes->next()) {
        line.Grapheme(composed.tempSubStringBetween(start, end));
    }
    line.WriteHeld();
}

bool StartsAGrapheme(char32_t c) {
    auto code = static_cast<UChar32>(c);
    return Composition().hasBoundaryBefore(code) &&
           u_getIntPropertyValue(code, UCHAR_GRAPHEME_CLUSTER_BREAK) == U_GCB_OTHER;
}

}  // namespace mkdoc
