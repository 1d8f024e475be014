#include "mkdoc/romaniser.hpp"

#include <unicode/normalizer2.h>
#include <unicode/parseerr.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <array>
#include <optional>
#include <stdexcept>
#include <string>

#include "console/cp437.hpp"
#include "mkdoc/japanese.hpp"

namespace mkdoc {
namespace {

const icu::Normalizer2& Normalizer(bool compatibility, bool compose) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* made = compatibility ? icu::Normalizer2::getNFKCInstance(status)
                                   : compose     ? icu::Normalizer2::getNFCInstance(status)
                                                 : icu::Normalizer2::getNFDInstance(status);
    if (U_FAILURE(status) || made == nullptr) {
        throw std::runtime_error(std::string("Unicode normalisation: ") + u_errorName(status));
    }
    return *made;
}

icu::UnicodeString Normalized(const icu::Normalizer2& form, const icu::UnicodeString& text) {
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString normalized = form.normalize(text, status);
    return U_SUCCESS(status) ? normalized : text;
}

// BGN/PCGN spells й as y, like ы (Russian, Belarusian) or и (Ukrainian):
// here it is ĭ, the short i its name says it is, as Bulgarian's BGN/PCGN
// spells it. The capital stays Y: the screen has no capital with a mark
// near the breve, and Ы (or Ukrainian И) seldom begins a word. What the
// scheme leaves (Cyrillic letters of other languages) goes through the
// library's own Latin spelling of Cyrillic.
std::string CyrillicRules(const char* scheme, bool short_i) {
    std::string rules = short_i ? "\\u0439 > \\u012D ;\n" : "";
    return rules + ":: " + scheme + " ;\n:: Cyrillic-Latin ;\n";
}

std::unique_ptr<icu::Transliterator> Made(icu::Transliterator* made, UErrorCode status,
                                          const std::string& what) {
    std::unique_ptr<icu::Transliterator> kept(made);
    if (U_FAILURE(status) || !kept) {
        throw std::runtime_error("transliteration " + what + ": " + u_errorName(status));
    }
    return kept;
}

std::unique_ptr<icu::Transliterator> FromRules(const char* name, const std::string& rules) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError error{};
    icu::Transliterator* made = icu::Transliterator::createFromRules(
        name, icu::UnicodeString::fromUTF8(rules), UTRANS_FORWARD, error, status);
    return Made(made, status, name);
}

std::unique_ptr<icu::Transliterator> FromId(const char* id) {
    UErrorCode status = U_ZERO_ERROR;
    return Made(icu::Transliterator::createInstance(id, UTRANS_FORWARD, status), status, id);
}

bool IsKana(char32_t c) {
    constexpr char32_t kFirstHiragana = 0x3041;
    constexpr char32_t kLastKatakana = 0x30FA;  // the middle dot and the long vowel mark after it
    constexpr char32_t kFirstHalfwidthKana = 0xFF66;
    constexpr char32_t kLastHalfwidthKana = 0xFF9D;
    return (c >= kFirstHiragana && c <= kLastKatakana) ||
           (c >= kFirstHalfwidthKana && c <= kLastHalfwidthKana);
}

bool IsAnyOf(char32_t c, std::u32string_view letters) {
    return letters.find(c) != std::u32string_view::npos;
}

// The letters that tell one Cyrillic language from the others.
constexpr std::u32string_view kMacedonianOnly = U"ѓќѕЃЌЅ";
constexpr std::u32string_view kSerbianOnly = U"ђћЂЋ";
constexpr std::u32string_view kSerbianOrMacedonian = U"џљњјЏЉЊЈ";
constexpr std::u32string_view kBelarusianOnly = U"ўЎ";
constexpr std::u32string_view kUkrainianOnly = U"їєґЇЄҐ";
constexpr std::u32string_view kDottedI = U"іІ";  // Ukrainian and Belarusian
constexpr std::u32string_view kNotUkrainian = U"ыэёЫЭЁ";
constexpr std::u32string_view kHardSign = U"ъЪ";
// Russian's hard sign comes before these; Bulgarian's is a vowel.
constexpr std::u32string_view kIotated = U"еёюяЕЁЮЯ";

bool HasAny(std::u32string_view line, std::u32string_view letters) {
    return std::any_of(line.begin(), line.end(), [&](char32_t c) { return IsAnyOf(c, letters); });
}

// Bulgarian's ъ is a vowel, followed by a consonant as in България.
bool HasVowelHardSign(std::u32string_view line) {
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        UErrorCode status = U_ZERO_ERROR;
        bool cyrillic_next =
            uscript_getScript(static_cast<UChar32>(line[i + 1]), &status) == USCRIPT_CYRILLIC;
        if (IsAnyOf(line[i], kHardSign) && cyrillic_next && !IsAnyOf(line[i + 1], kIotated)) {
            return true;
        }
    }
    return false;
}

std::optional<Cyrillic> LanguageOf(std::u32string_view line) {
    if (HasAny(line, kMacedonianOnly)) {
        return Cyrillic::kMacedonian;
    }
    if (HasAny(line, kSerbianOnly) || HasAny(line, kSerbianOrMacedonian)) {
        return Cyrillic::kSerbian;
    }
    if (HasAny(line, kBelarusianOnly) || (HasAny(line, kDottedI) && HasAny(line, kNotUkrainian))) {
        return Cyrillic::kBelarusian;
    }
    if (HasAny(line, kUkrainianOnly) || HasAny(line, kDottedI)) {
        return Cyrillic::kUkrainian;
    }
    if (HasAny(line, kNotUkrainian)) {
        return Cyrillic::kRussian;
    }
    if (HasVowelHardSign(line)) {
        return Cyrillic::kBulgarian;
    }
    return std::nullopt;
}

UScriptCode ScriptOf(const icu::UnicodeString& run) {
    for (int32_t i = 0; i < run.length(); i = run.moveIndex32(i, 1)) {
        UErrorCode status = U_ZERO_ERROR;
        UScriptCode script = uscript_getScript(run.char32At(i), &status);
        if (U_SUCCESS(status) && script != USCRIPT_COMMON && script != USCRIPT_INHERITED) {
            return script;
        }
    }
    return USCRIPT_COMMON;
}

bool HoldsHan(const icu::UnicodeString& run) {
    for (int32_t i = 0; i < run.length(); i = run.moveIndex32(i, 1)) {
        UErrorCode status = U_ZERO_ERROR;
        if (uscript_getScript(run.char32At(i), &status) == USCRIPT_HAN) {
            return true;
        }
    }
    return false;
}

// Letters written as Latin letters of their own, apart from the marks.
struct Spelled {
    char32_t letter;
    std::u32string_view latin;  // cppcheck-suppress unusedStructMember
};
constexpr std::array<Spelled, 11> kSpelled = {{
    {U'\u02B9', U"'"},   // ʹ, the soft sign
    {U'\u02BA', U"\""},  // ʺ, the hard sign
    {U'\u02BB', U"`"},   // ʻ, ayin in Hebrew
    {U'\u02BC', U"'"},
    {U'\u02BE', U"'"},       // ʾ, hamza
    {U'\u02BF', U"`"},       // ʿ, ayn
    {U'\u0259', U"\u00EB"},  // ə as ë, as ISO 9985 spells Armenian ը
    {U'\u0111', U"dj"},
    {U'\u0110', U"Dj"},
    {U'\u0142', U"l/"},
    {U'\u0141', U"L/"},
}};

// A mark as a sign after its letter.
struct MarkSign {
    char32_t mark;
    std::u32string_view sign;  // cppcheck-suppress unusedStructMember
};
constexpr char32_t kGrave = 0x0300;
constexpr char32_t kAcute = 0x0301;
constexpr char32_t kCircumflex = 0x0302;
constexpr char32_t kMacron = 0x0304;
constexpr char32_t kBreve = 0x0306;
constexpr std::array<MarkSign, 15> kMarkSigns = {{
    {kGrave, U"`"},
    {kAcute, U"'"},
    {kCircumflex, U"^"},
    {U'\u0303', U"~"},
    {kMacron, U"-"},
    {kBreve, U"`"},
    {U'\u0307', U"\u00B7"},
    {U'\u0308', U":"},
    {U'\u030A', U"\u00B0"},
    {U'\u030C', U"h"},  // č as ch, š as sh, ž as zh
    {U'\u0323', U"."},
    {U'\u0325', U"\u00B0"},
    {U'\u0327', U","},
    {U'\u0329', U"|"},
    {U'\u0331', U"_"},
}};

bool HasGlyph(const icu::UnicodeString& text) {
    return text.countChar32() == 1 && console::ByteOfGlyph(static_cast<char32_t>(text.char32At(0)));
}

// The letter with the mark, composed, when the screen has it.
std::optional<icu::UnicodeString> WithGlyph(const icu::UnicodeString& base, char32_t mark) {
    icu::UnicodeString marked = base;
    marked.append(static_cast<UChar32>(mark));
    icu::UnicodeString composed = Normalized(Normalizer(false, true), marked);
    return HasGlyph(composed) ? std::optional(composed) : std::nullopt;
}

bool IsMark(char32_t c) {
    return u_getCombiningClass(static_cast<UChar32>(c)) != 0;
}

// One letter and its marks, as the screen shows them.
icu::UnicodeString Letter(const icu::UnicodeString& marked, bool stress) {
    icu::UnicodeString decomposed = Normalized(Normalizer(false, false), marked);
    icu::UnicodeString written(decomposed.char32At(0));
    for (int32_t i = decomposed.moveIndex32(0, 1); i < decomposed.length();
         i = decomposed.moveIndex32(i, 1)) {
        auto mark = static_cast<char32_t>(decomposed.char32At(i));
        // A macron as a circumflex, a breve as a grave, on the letters the
        // screen has with those.
        char32_t near = mark == kMacron ? kCircumflex : mark == kBreve ? kGrave : mark;
        if (std::optional<icu::UnicodeString> glyph = WithGlyph(written, near)) {
            written = *glyph;
            continue;
        }
        const auto* sign = std::find_if(kMarkSigns.begin(), kMarkSigns.end(),
                                        [&](const MarkSign& s) { return s.mark == mark; });
        if (sign != kMarkSigns.end() && !(stress && mark == kAcute)) {
            written.append(
                icu::UnicodeString::fromUTF32(reinterpret_cast<const UChar32*>(sign->sign.data()),
                                              static_cast<int32_t>(sign->sign.size())));
        }
    }
    return written;
}

}  // namespace

icu::UnicodeString WithMarksTheScreenHas(const icu::UnicodeString& latin, bool stress) {
    icu::UnicodeString written;
    for (int32_t i = 0; i < latin.length();) {
        auto c = static_cast<char32_t>(latin.char32At(i));
        int32_t end = latin.moveIndex32(i, 1);
        while (end < latin.length() && IsMark(static_cast<char32_t>(latin.char32At(end)))) {
            end = latin.moveIndex32(end, 1);
        }
        icu::UnicodeString marked = latin.tempSubStringBetween(i, end);
        const auto* spelled = std::find_if(kSpelled.begin(), kSpelled.end(),
                                           [&](const Spelled& s) { return s.letter == c; });
        if (spelled != kSpelled.end()) {
            written.append(icu::UnicodeString::fromUTF32(
                reinterpret_cast<const UChar32*>(spelled->latin.data()),
                static_cast<int32_t>(spelled->latin.size())));
            end = latin.moveIndex32(i, 1);
        } else if (!u_isalpha(static_cast<UChar32>(c)) || HasGlyph(marked)) {
            written.append(marked);
        } else {
            written.append(Letter(marked, stress));
        }
        i = end;
    }
    return written;
}

namespace {

// Each Cyrillic language's scheme: ICU's BGN/PCGN transliterator, and
// whether its short i needs keeping apart.
struct BgnScheme {
    const char* name;
    const char* bgn;
    bool short_i;
};
constexpr std::array<BgnScheme, 6> kCyrillicSchemes = {{
    {"ru-Latin", "Russian-Latin/BGN", true},
    {"uk-Latin", "Ukrainian-Latin/BGN", true},
    {"be-Latin", "Belarusian-Latin/BGN", true},
    {"bg-Latin", "Bulgarian-Latin/BGN", false},
    {"sr-Latin", "Serbian-Latin/BGN", false},
    {"mk-Latin", "Macedonian-Latin/BGN", false},
}};

}  // namespace

// The schemes, each made when a text first needs it.
struct Romaniser::Schemes {
    icu::Transliterator& AnyLatin() {
        if (!any_latin) {
            any_latin = FromId("Any-Latin");
        }
        return *any_latin;
    }

    icu::Transliterator& ForCyrillic(Cyrillic language) {
        auto index = static_cast<std::size_t>(language);
        if (!cyrillic.at(index)) {
            const BgnScheme& scheme = kCyrillicSchemes.at(index);
            cyrillic.at(index) = FromRules(scheme.name, CyrillicRules(scheme.bgn, scheme.short_i));
        }
        return *cyrillic.at(index);
    }

    JapaneseReadings& Japanese() {
        if (!japanese) {
            japanese = std::make_unique<JapaneseReadings>();
        }
        return *japanese;
    }

    std::array<std::unique_ptr<icu::Transliterator>, kCyrillicSchemes.size()> cyrillic;
    // Greek (ISO 843, a letter for each letter: BGN/PCGN spells η, ι and υ
    // all as i), kana, Hangul, Arabic, Thai, the Indic scripts, and Han
    // (as pinyin) alike.
    std::unique_ptr<icu::Transliterator> any_latin;
    std::unique_ptr<JapaneseReadings> japanese;
};

Romaniser::Romaniser() = default;
Romaniser::~Romaniser() = default;

Romaniser::Schemes& Romaniser::Made() {
    if (!schemes_) {
        schemes_ = std::make_unique<Schemes>();
    }
    return *schemes_;
}

void Romaniser::Notice(std::u32string_view line) {
    if (std::any_of(line.begin(), line.end(), IsKana)) {
        japanese_ = true;
    }
    if (std::optional<Cyrillic> language = LanguageOf(line)) {
        cyrillic_ = *language;
    }
}

icu::UnicodeString Romaniser::Latin(const icu::UnicodeString& run) {
    Schemes& schemes = Made();
    icu::UnicodeString text = Normalized(Normalizer(true, true), run);
    UScriptCode script = ScriptOf(text);
    if (japanese_ && HoldsHan(text)) {
        std::string utf8;
        text.toUTF8String(utf8);
        JapaneseReadings& japanese = schemes.Japanese();
        if (std::optional<std::string> read = japanese.Read(utf8)) {
            icu::UnicodeString kana = icu::UnicodeString::fromUTF8(*read);
            schemes.AnyLatin().transliterate(kana);
            return WithMarksTheScreenHas(kana);
        }
        lacked_readings_ = lacked_readings_ || !japanese.Available();
    }
    if (HoldsHan(text)) {  // Chinese (or Japanese without the dictionary), in pinyin
        schemes.AnyLatin().transliterate(text);
        return text;
    }
    if (script == USCRIPT_CYRILLIC) {
        schemes.ForCyrillic(cyrillic_).transliterate(text);
    } else {
        schemes.AnyLatin().transliterate(text);
    }
    return WithMarksTheScreenHas(text, script == USCRIPT_GREEK);
}

}  // namespace mkdoc
