#include "mkdoc/encoding.hpp"

#include <unicode/ucnv.h>
#include <unicode/ucsdet.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <array>
#include <stdexcept>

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

bool IsKnownEncoding(const std::string& name) {
    if (NamesCp437(name)) {
        return true;
    }
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(name.c_str(), &status);
    bool known = U_SUCCESS(status) && converter != nullptr;
    ucnv_close(converter);
    return known;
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
};

Decoder::Decoder(const std::string& encoding) : name_(encoding) {
    UErrorCode status = U_ZERO_ERROR;
    UConverter* handle = ucnv_open(encoding.c_str(), &status);
    if (U_FAILURE(status) || handle == nullptr) {
        throw std::runtime_error("no converter for " + encoding + ": " + u_errorName(status));
    }
    converter_ = std::make_unique<Converter>(handle);
    ucnv_setToUCallBack(handle, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    single_byte_ = ucnv_getMaxCharSize(handle) == 1;
}

Decoder::~Decoder() = default;

bool Decoder::Decode(std::string_view bytes, bool last, std::vector<char32_t>& out) {
    if (error_) {
        return false;
    }
    std::array<UChar, kUnits> units{};
    const char* source = bytes.data();
    const char* limit = bytes.data() + bytes.size();
    for (;;) {
        const char* start = source;
        UChar* target = units.data();
        UErrorCode status = U_ZERO_ERROR;
        ucnv_toUnicode(converter_->handle, &target, units.data() + units.size(), &source, limit,
                       nullptr, static_cast<UBool>(last), &status);
        std::size_t made = 0;
        for (const UChar* unit = units.data(); unit < target; ++unit, ++made) {
            char16_t u = *unit;
            if (U16_IS_LEAD(u)) {
                converter_->lead = u;
                continue;
            }
            char32_t c = U16_IS_TRAIL(u) && converter_->lead != 0
                             ? static_cast<char32_t>(U16_GET_SUPPLEMENTARY(converter_->lead, u))
                             : u;
            converter_->lead = 0;
            if (single_byte_ && IsC1Control(c)) {
                std::int64_t at =
                    offset_ + (start - bytes.data()) + static_cast<std::int64_t>(made);
                error_ = DecodeError{
                    at, std::string(1, bytes[static_cast<std::size_t>(at - offset_)]), true};
                return false;
            }
            out.push_back(c);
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

Guess GuessEncoding(std::string_view sample, bool complete, const std::string& refused) {
    std::vector<Match> matches = DetectorMatches(sample);
    auto best = std::find_if(matches.begin(), matches.end(), [&](const Match& match) {
        return !SameEncoding(match.encoding, refused) &&
               ReadsWhole(match.encoding, sample, complete);
    });
    int confidence = best == matches.end() ? 0 : best->confidence;
    if (confidence >= kGoodConfidence) {
        return {best->encoding, confidence};
    }
    if (!NamesCp437(refused) && LooksLikeCp437Art(sample)) {
        return {std::string(kCp437), 0, true};
    }
    if (confidence >= kLeastConfidence) {
        return {best->encoding, confidence};
    }
    return {};
}

}  // namespace mkdoc
