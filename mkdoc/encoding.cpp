#include "mkdoc/encoding.hpp"

#include <iconv.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/ucsdet.h>
#include <unicode/uscript.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <utility>

#include "console/cp437.hpp"
#include "console/utf8.hpp"

namespace mkdoc {
namespace {

// The byte order marks, the longer first where one begins another
// (UTF-32LE's begins with UTF-16LE's).
struct Mark {
    std::string_view bytes;
    std::string_view encoding;
};
constexpr std::array<Mark, 5> kMarks = {{
    {std::string_view("\xFF\xFE\x00\x00", 4), "UTF-32LE"},
    {std::string_view("\x00\x00\xFE\xFF", 4), "UTF-32BE"},
    {"\xEF\xBB\xBF", ""},
    {"\xFF\xFE", "UTF-16LE"},
    {"\xFE\xFF", "UTF-16BE"},
}};

// UTF-16 units converted at a time.
constexpr std::size_t kUnits = 4096;

// The detector's confidence, from 0 to 100, at which a match counts as a
// good one, and below which one is not named at all (UTF-16 reads almost
// any even number of bytes, and the detector gives it 10 where it sees no
// sign of it).
constexpr int kGoodConfidence = 50;
constexpr int kLeastConfidence = 20;

// Code page 437's line and block glyphs, the bytes B0 to DF: art that is
// made of them holds few other bytes above 127.
constexpr unsigned char kFirstArtByte = 0xB0;
constexpr unsigned char kLastArtByte = 0xDF;
constexpr int kLeastArtBytes = 4;
// At least one of every three bytes above 127 is an art byte.
constexpr int kArtShareOfThree = 1;

// What iconv is asked to write: UTF-32 with its most significant byte
// first, put together here byte by byte.
constexpr const char* kIconvTarget = "UTF-32BE";
constexpr std::size_t kUtf32Bytes = 4;
const iconv_t kNoIconv = reinterpret_cast<iconv_t>(-1);  // NOLINT: iconv_open's failure

// The most close names the unknown-name message lists, and how far a name
// may be from the one given (edits, once both are in lower case without
// their dashes and underscores).
constexpr std::size_t kMostCloseNames = 5;
constexpr std::size_t kMostEdits = 2;

// The order UTF-16 and UTF-32 take when nothing in the text says.
constexpr bool kLittleEndianUnlessSaid = true;

bool IsC1Control(char32_t c) {
    return c >= 0x80 && c <= 0x9F;
}

// Whether the encoding reads the whole sample, every character kept.
bool ReadsWhole(const std::string& encoding, std::string_view sample, bool complete) {
    try {
        Decoder decoder(encoding);
        std::vector<char32_t> characters;
        return decoder.Decode(sample, complete, characters) &&
               std::find(characters.begin(), characters.end(), U'\0') == characters.end();
    } catch (const std::runtime_error&) {  // a name the detector has and no converter
        return false;
    }
}

// The DOS code pages other than 437, each with its name for -f, tried
// when the detector finds nothing better: a text whose letters make words
// read in one of them is in it.
struct DosCodePage {
    const char* name;
    const char* language;
};
constexpr std::array<DosCodePage, 7> kDosCodePages = {{
    {"cp866", "Russian"},
    {"cp850", "Western European"},
    {"cp852", "Central European"},
    {"cp857", "Turkish"},
    {"cp737", "Greek"},
    {"cp775", "Baltic"},
    {"cp862", "Hebrew"},
}};
// Of the characters above ASCII, the share in hundredths that must be
// letters beside letters, and the fewest that say so.
constexpr int kLeastWordShare = 90;
constexpr int kLeastWordLetters = 8;

// Of the characters beyond ASCII a reading gives, the share in
// hundredths that are letters next to a letter: words, not noise; -1
// when too few say.
int WordShare(const std::string& encoding, std::string_view sample, bool complete) {
    std::vector<char32_t> characters;
    try {
        Decoder decoder(encoding);
        if (!decoder.Decode(sample, complete, characters)) {
            return -1;
        }
    } catch (const std::runtime_error&) {
        return -1;
    }
    auto script = [](char32_t c) {
        UErrorCode status = U_ZERO_ERROR;
        UScriptCode code = uscript_getScript(static_cast<UChar32>(c), &status);
        return U_SUCCESS(status) ? code : USCRIPT_INVALID_CODE;
    };
    // A letter beside a letter of its own script.
    auto beside = [&](std::size_t i, std::size_t other) {
        return other < characters.size() && u_isalpha(static_cast<UChar32>(characters[other])) &&
               script(characters[other]) == script(characters[i]);
    };
    int beyond = 0;
    int in_words = 0;
    for (std::size_t i = 0; i < characters.size(); ++i) {
        if (characters[i] < 0x80) {
            continue;
        }
        ++beyond;
        bool letter = u_isalpha(static_cast<UChar32>(characters[i])) != 0;
        in_words += letter && ((i > 0 && beside(i, i - 1)) || beside(i, i + 1)) ? 1 : 0;
    }
    return beyond < kLeastWordLetters ? -1 : in_words * 100 / beyond;
}

// How much a reading of the bytes looks like text: each character of the
// same script as the one before it (a misread order mixes scripts at
// random) counts one, each that is no character (unassigned, private
// use, a surrogate half, a control) takes one away; a reading refused is
// the least.
int TextLikeness(const std::string& encoding, std::string_view bytes) {
    std::vector<char32_t> characters;
    try {
        Decoder decoder(encoding);
        if (!decoder.Decode(bytes, false, characters)) {
            return std::numeric_limits<int>::min();
        }
    } catch (const std::runtime_error&) {
        return std::numeric_limits<int>::min();
    }
    int likeness = 0;
    UScriptCode before = USCRIPT_INVALID_CODE;
    for (char32_t c : characters) {
        auto code = static_cast<UChar32>(c);
        int8_t type = u_charType(code);
        if (type == U_UNASSIGNED || type == U_PRIVATE_USE_CHAR || type == U_SURROGATE ||
            (type == U_CONTROL_CHAR && !u_isspace(code))) {
            --likeness;
        }
        UErrorCode status = U_ZERO_ERROR;
        UScriptCode script = uscript_getScript(code, &status);
        likeness += U_SUCCESS(status) && script == before ? 1 : 0;
        before = script;
    }
    return likeness;
}

bool LooksLikeCp437Art(std::string_view sample) {
    int high = 0;
    int art = 0;
    for (char c : sample) {
        auto byte = static_cast<unsigned char>(c);
        high += byte >= 0x80 ? 1 : 0;
        art += byte >= kFirstArtByte && byte <= kLastArtByte ? 1 : 0;
    }
    return art >= kLeastArtBytes && art * 3 >= high * kArtShareOfThree;
}

bool SameEncoding(const std::string& a, const std::string& b) {
    return !a.empty() && !b.empty() && ucnv_compareNames(a.c_str(), b.c_str()) == 0;
}

// A name in lower case without its dashes and underscores, as names are
// compared for closeness.
std::string Squeezed(std::string_view name) {
    std::string squeezed;
    for (char c : name) {
        if (c != '-' && c != '_' && c != ' ') {
            squeezed += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    return squeezed;
}

// The edits (a letter put in, taken out or changed) from one name to the
// other.
std::size_t Edits(const std::string& a, const std::string& b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) {
        row[j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            std::size_t above = row[j];
            row[j] =
                std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// Whether two names are aliases of one converter.
bool SameConverter(const std::string& a, const char* b) {
    UErrorCode one = U_ZERO_ERROR;
    UErrorCode other = U_ZERO_ERROR;
    const char* first = ucnv_getCanonicalName(a.c_str(), "", &one);
    const char* second = ucnv_getCanonicalName(b, "", &other);
    return U_SUCCESS(one) && U_SUCCESS(other) && first != nullptr && second != nullptr &&
           std::string_view(first) == second;
}

// Whether the encoding writes an LF as the one byte 0x0A.
bool LfIsByte0A(const std::string& name) {
    UErrorCode status = U_ZERO_ERROR;
    UConverter* copy = ucnv_open(name.c_str(), &status);
    std::array<char, 8> bytes{};
    const UChar lf[] = {u'\n'};
    int32_t length =
        ucnv_fromUChars(copy, bytes.data(), static_cast<int32_t>(bytes.size()), lf, 1, &status);
    ucnv_close(copy);
    return U_SUCCESS(status) && length == 1 && bytes[0] == '\n';
}

struct Match {
    std::string encoding;
    int confidence;  // cppcheck-suppress unusedStructMember
};

std::vector<Match> DetectorMatches(std::string_view sample) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCharsetDetector, decltype(&ucsdet_close)> detector(ucsdet_open(&status),
                                                                        &ucsdet_close);
    std::vector<Match> found;
    if (U_FAILURE(status)) {
        return found;
    }
    ucsdet_setText(detector.get(), sample.data(), static_cast<int32_t>(sample.size()), &status);
    int32_t count = 0;
    const UCharsetMatch** matches = ucsdet_detectAll(detector.get(), &count, &status);
    for (int32_t i = 0; U_SUCCESS(status) && i < count; ++i) {
        const char* name = ucsdet_getName(matches[i], &status);
        int confidence = ucsdet_getConfidence(matches[i], &status);
        if (U_SUCCESS(status) && name != nullptr) {
            found.push_back({name, confidence});
        }
    }
    return found;
}

}  // namespace

bool NamesCp437(std::string_view name) {
    std::string text(name);
    return SameEncoding(text, std::string(kCp437)) || SameEncoding(text, "IBM437") ||
           SameEncoding(text, "437") || SameEncoding(text, "ibm-437");
}

bool NamesUtf8(std::string_view name) {
    std::string text(name);
    return SameEncoding(text, "UTF-8");
}

bool IsKnownEncoding(const std::string& name) {
    if (NamesCp437(name)) {
        return true;
    }
    try {
        Decoder decoder(name);
        return true;
    } catch (const std::runtime_error&) {
        return false;
    }
}

std::vector<std::string> CloseEncodingNames(const std::string& name) {
    std::vector<std::pair<std::size_t, std::string>> close;
    std::string given = Squeezed(name);
    UErrorCode status = U_ZERO_ERROR;
    int32_t count = ucnv_countAvailable();
    for (int32_t i = 0; i < count; ++i) {
        const char* converter = ucnv_getAvailableName(i);
        uint16_t aliases = ucnv_countAliases(converter, &status);
        for (uint16_t a = 0; U_SUCCESS(status) && a < aliases; ++a) {
            const char* alias = ucnv_getAlias(converter, a, &status);
            if (U_FAILURE(status) || alias == nullptr) {
                break;
            }
            std::size_t edits = Edits(given, Squeezed(alias));
            bool within = edits <= kMostEdits ||
                          (given.size() >= 3 && Squeezed(alias).find(given) != std::string::npos);
            if (within && std::none_of(close.begin(), close.end(), [&](const auto& c) {
                    return ucnv_compareNames(c.second.c_str(), alias) == 0 ||
                           SameConverter(c.second, alias);
                })) {
                close.emplace_back(edits, alias);
            }
        }
        status = U_ZERO_ERROR;
    }
    std::stable_sort(close.begin(), close.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> names;
    for (std::size_t i = 0; i < close.size() && i < kMostCloseNames; ++i) {
        names.push_back(close[i].second);
    }
    return names;
}

int UnitBytes(const std::string& name) {
    constexpr int kUtf16Unit = 2;
    constexpr int kUtf32Unit = 4;
    if (SameEncoding(name, "UTF-16") || SameEncoding(name, "UCS-2")) {
        return kUtf16Unit;
    }
    if (SameEncoding(name, "UTF-32") || SameEncoding(name, "UCS-4")) {
        return kUtf32Unit;
    }
    return 0;
}

std::string ByteOrderOf(std::string_view start, int unit) {
    auto width = static_cast<std::size_t>(unit);
    // Zero bytes first in a unit (the order with the most significant byte
    // first), and last.
    std::size_t first = 0;
    std::size_t last = 0;
    for (std::size_t at = 0; at + width <= start.size(); at += width) {
        first += start[at] == '\0' ? 1 : 0;
        last += start[at + width - 1] == '\0' ? 1 : 0;
    }
    std::string name = unit == 2 ? "UTF-16" : "UTF-32";
    if (first != last) {
        return name + (last > first ? "LE" : "BE");
    }
    // No zero bytes to say (a text in Korean, say): the order whose
    // characters look more like text.
    int little = TextLikeness(name + "LE", start);
    int big = TextLikeness(name + "BE", start);
    bool little_end = little == big ? kLittleEndianUnlessSaid : little > big;
    return name + (little_end ? "LE" : "BE");
}

bool MarkFits(const std::string& named, const std::string& marked) {
    if (marked.empty()) {
        return NamesUtf8(named);
    }
    if (SameEncoding(named, marked)) {
        return true;
    }
    int unit = UnitBytes(named);
    return unit > 0 && marked.starts_with(unit == 2 ? "UTF-16" : "UTF-32");
}

bool FindByteOrderMark(std::string_view bytes, bool complete, std::optional<ByteOrderMark>& mark) {
    mark.reset();
    for (const Mark& m : kMarks) {
        if (bytes.starts_with(m.bytes)) {
            mark = ByteOrderMark{std::string(m.encoding), m.bytes.size()};
            return true;
        }
        if (!complete && bytes.size() < m.bytes.size() && m.bytes.starts_with(bytes)) {
            return false;  // it may still become this mark
        }
    }
    return true;
}

struct Decoder::Converter {
    explicit Converter(UConverter* h) : handle(h) {}
    ~Converter() { ucnv_close(handle); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    UConverter* handle;
    char16_t lead = 0;  // the first half of a pair the last units ended with
    std::int64_t lead_at = 0;
};

// A converter of the C library's iconv, for the encodings the Unicode
// library has none for.
struct Decoder::Iconv {
    explicit Iconv(iconv_t h) : handle(h) {}
    ~Iconv() { iconv_close(handle); }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    iconv_t handle;
    std::string held;  // the first bytes of a character the next piece ends
};

Decoder::Decoder(const std::string& encoding) : name_(encoding) {
    UErrorCode status = U_ZERO_ERROR;
    UConverter* handle = ucnv_open(encoding.c_str(), &status);
    if (U_FAILURE(status) || handle == nullptr) {
        iconv_t by_iconv = iconv_open(kIconvTarget, encoding.c_str());
        if (by_iconv == kNoIconv) {
            throw std::runtime_error("no converter for " + encoding + ": " + u_errorName(status));
        }
        iconv_ = std::make_unique<Iconv>(by_iconv);
        iconv_t back = iconv_open(encoding.c_str(), kIconvTarget);
        if (back != kNoIconv) {  // how it writes an LF
            std::array<char, 4> lf = {0, 0, 0, '\n'};
            std::array<char, 8> out{};
            char* in = lf.data();
            char* to = out.data();
            std::size_t in_left = lf.size();
            std::size_t out_left = out.size();
            std::size_t done = iconv(back, &in, &in_left, &to, &out_left);
            lf_is_one_byte_ = done != static_cast<std::size_t>(-1) && out.size() - out_left == 1 &&
                              out[0] == '\n';
            iconv_close(back);
        }
        return;
    }
    converter_ = std::make_unique<Converter>(handle);
    ucnv_setToUCallBack(handle, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    single_byte_ = ucnv_getMaxCharSize(handle) == 1;
    lf_is_one_byte_ = LfIsByte0A(encoding);
}

Decoder::~Decoder() = default;

std::int64_t Decoder::Offset() const {
    if (iconv_) {
        return offset_ - static_cast<std::int64_t>(iconv_->held.size());
    }
    UErrorCode status = U_ZERO_ERROR;
    int32_t pending = ucnv_toUCountPending(converter_->handle, &status);
    return offset_ - (U_SUCCESS(status) ? pending : 0);
}

// A character at a time: iconv tells how many bytes each took.
bool Decoder::DecodeByIconv(std::string_view bytes, bool last, std::vector<char32_t>& out,
                            std::vector<std::int64_t>* at) {
    std::string text = iconv_->held + std::string(bytes);
    std::int64_t base = offset_ - static_cast<std::int64_t>(iconv_->held.size());
    iconv_->held.clear();
    std::size_t done = 0;
    while (done < text.size()) {
        std::array<char, kUtf32Bytes> unit{};
        char* in = text.data() + done;
        char* to = unit.data();
        std::size_t in_left = text.size() - done;
        std::size_t out_left = unit.size();
        std::size_t result = iconv(iconv_->handle, &in, &in_left, &to, &out_left);
        std::size_t taken = text.size() - done - in_left;
        bool made = out_left == 0;
        bool full = result == static_cast<std::size_t>(-1) && errno == E2BIG;
        if (result == static_cast<std::size_t>(-1) && !made && !full) {
            if (errno == EINVAL && !last) {  // cut short: the next piece ends it
                iconv_->held = text.substr(done);
                break;
            }
            std::size_t length = errno == EINVAL ? text.size() - done : 1;
            error_ = DecodeError{base + static_cast<std::int64_t>(done), text.substr(done, length)};
            offset_ += static_cast<std::int64_t>(bytes.size());
            return false;
        }
        if (!made) {  // bytes that make no character, such as a shift sequence
            done += taken;
            if (taken == 0) {
                break;
            }
            continue;
        }
        char32_t c = std::accumulate(
            unit.begin(), unit.end(), char32_t{0},
            [](char32_t sum, char b) { return (sum << 8) | static_cast<unsigned char>(b); });
        if (taken == 1 && IsC1Control(c)) {
            error_ =
                DecodeError{base + static_cast<std::int64_t>(done), text.substr(done, 1), true};
            offset_ += static_cast<std::int64_t>(bytes.size());
            return false;
        }
        out.push_back(c);
        if (at != nullptr) {
            at->push_back(base + static_cast<std::int64_t>(done));
        }
        done += taken;
    }
    offset_ += static_cast<std::int64_t>(bytes.size());
    return true;
}

bool Decoder::Decode(std::string_view bytes, bool last, std::vector<char32_t>& out,
                     std::vector<std::int64_t>* at) {
    if (error_) {
        return false;
    }
    if (iconv_) {
        return DecodeByIconv(bytes, last, out, at);
    }
    std::array<UChar, kUnits> units{};
    std::array<int32_t, kUnits> offsets{};
    const char* source = bytes.data();
    const char* limit = bytes.data() + bytes.size();
    for (;;) {
        const char* start = source;
        UChar* target = units.data();
        UErrorCode status = U_ZERO_ERROR;
        ucnv_toUnicode(converter_->handle, &target, units.data() + units.size(), &source, limit,
                       offsets.data(), static_cast<UBool>(last), &status);
        std::size_t made = 0;
        for (const UChar* unit = units.data(); unit < target; ++unit, ++made) {
            char16_t u = *unit;
            std::int64_t begins = offset_ + (start - bytes.data()) + offsets[made];
            if (offsets[made] < 0) {  // begun in an earlier piece
                begins = offset_ + (start - bytes.data());
            }
            if (U16_IS_LEAD(u)) {
                converter_->lead = u;
                converter_->lead_at = begins;
                continue;
            }
            bool pair = U16_IS_TRAIL(u) && converter_->lead != 0;
            char32_t c =
                pair ? static_cast<char32_t>(U16_GET_SUPPLEMENTARY(converter_->lead, u)) : u;
            if (pair) {
                begins = converter_->lead_at;
            }
            converter_->lead = 0;
            if (single_byte_ && IsC1Control(c)) {
                error_ = DecodeError{
                    begins, std::string(1, bytes[static_cast<std::size_t>(begins - offset_)]),
                    true};
                return false;
            }
            out.push_back(c);
            if (at != nullptr) {
                at->push_back(begins);
            }
        }
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            continue;
        }
        if (U_FAILURE(status)) {
            std::array<char, 32> bad{};
            auto length = static_cast<int8_t>(bad.size());
            UErrorCode ignored = U_ZERO_ERROR;
            ucnv_getInvalidChars(converter_->handle, bad.data(), &length, &ignored);
            error_ = DecodeError{offset_ + (source - bytes.data()) - length,
                                 std::string(bad.data(), static_cast<std::size_t>(length))};
            return false;
        }
        break;
    }
    offset_ += static_cast<std::int64_t>(bytes.size());
    return true;
}

char32_t Cp437Glyph(unsigned char byte) {
    return console::utf8::Decode(console::GlyphUtf8(byte)).character;
}

std::vector<Guess> GuessEncodings(std::string_view sample, bool complete,
                                  const std::string& refused) {
    std::vector<Guess> good;
    std::vector<Guess> weak;
    for (const Match& match : DetectorMatches(sample)) {
        if (match.confidence < kLeastConfidence || SameEncoding(match.encoding, refused) ||
            !ReadsWhole(match.encoding, sample, complete)) {
            continue;
        }
        (match.confidence >= kGoodConfidence ? good : weak)
            .push_back({match.encoding, match.confidence});
    }
    // A weak match whose letters make words goes before code page 437 art.
    int best_share = good.empty() ? -1 : WordShare(good.front().encoding, sample, complete);
    for (auto weaker = weak.begin(); weaker != weak.end(); ++weaker) {
        int share = WordShare(weaker->encoding, sample, complete);
        if (share >= kLeastWordShare && share > best_share) {
            good.insert(good.begin(), *weaker);
            weak.erase(weaker);
            best_share = share;
            break;
        }
    }
    // The DOS code pages that make the most words, where that is more than
    // the best match makes; where several make as many, each.
    std::vector<Guess> dos;
    for (const DosCodePage& page : kDosCodePages) {
        int share = SameEncoding(page.name, refused) ? -1 : WordShare(page.name, sample, complete);
        if (share >= kLeastWordShare && share > best_share) {
            dos.clear();
            best_share = share;
        }
        if (share >= kLeastWordShare && share == best_share && !good.empty() &&
            WordShare(good.front().encoding, sample, complete) == share) {
            continue;  // no more words than the match makes
        }
        if (share >= kLeastWordShare && share == best_share) {
            Guess guess{page.name, 0};
            guess.language = page.language;
            dos.push_back(guess);
        }
    }
    good.insert(good.begin(), dos.begin(), dos.end());
    if (!NamesCp437(refused) && LooksLikeCp437Art(sample)) {
        good.push_back({std::string(kCp437), 0, true});
    }
    good.insert(good.end(), weak.begin(), weak.end());
    return good;
}

Guess GuessEncoding(std::string_view sample, bool complete, const std::string& refused) {
    std::vector<Guess> guesses = GuessEncodings(sample, complete, refused);
    return guesses.empty() ? Guess{} : guesses.front();
}

}  // namespace mkdoc
