#include "mkdoc/japanese.hpp"

#include <mecab.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace mkdoc {
namespace {

// The fields of a word's entry in the dictionary (IPADIC's order): its
// part of speech, the part's detail, and its reading in katakana.
constexpr std::size_t kPartOfSpeech = 0;
constexpr std::size_t kDetail = 1;
constexpr std::size_t kReading = 7;

std::vector<std::string_view> FieldsOf(std::string_view feature) {
    std::vector<std::string_view> fields;
    for (std::size_t start = 0;;) {
        std::size_t comma = feature.find(',', start);
        fields.push_back(feature.substr(start, comma - start));
        if (comma == std::string_view::npos) {
            return fields;
        }
        start = comma + 1;
    }
}

// Whether the UTF-8 text holds a kanji (CJK Unified Ideographs, their
// extension A, and the compatibility ones): three-byte characters from
// U+3400 to U+9FFF and U+F900 to U+FAFF.
bool HoldsKanji(std::string_view text) {
    constexpr unsigned char kFirstLead = 0xE3;
    constexpr unsigned char kLastLead = 0xE9;
    constexpr unsigned char kCompatibilityLead = 0xEF;
    constexpr unsigned char kExtensionAStart = 0x90;  // U+3400 after 0xE3
    constexpr unsigned char kCompatibilityStart = 0xA4;
    constexpr unsigned char kCompatibilityEnd = 0xAB;
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        auto lead = static_cast<unsigned char>(text[i]);
        auto next = static_cast<unsigned char>(text[i + 1]);
        if ((lead == kFirstLead && next >= kExtensionAStart) ||
            (lead > kFirstLead && lead <= kLastLead) ||
            (lead == kCompatibilityLead && next >= kCompatibilityStart &&
             next <= kCompatibilityEnd)) {
            return true;
        }
    }
    return false;
}

// Whether the word is written joined to the one before it: an auxiliary
// verb, a suffix, or a word that never stands alone.
bool Joins(const std::vector<std::string_view>& fields, bool after_prefix) {
    if (after_prefix || fields.size() <= kDetail) {
        return after_prefix;
    }
    return fields[kPartOfSpeech] == "助動詞" || fields[kDetail] == "接尾" ||
           fields[kDetail] == "非自立";
}

}  // namespace

struct JapaneseReadings::Analyser {
    explicit Analyser(mecab_t* opened) : mecab(opened) {}
    ~Analyser() { mecab_destroy(mecab); }
    Analyser(const Analyser&) = delete;
    Analyser& operator=(const Analyser&) = delete;
    mecab_t* mecab;
};

namespace {

// Whether the dictionary is in UTF-8, as the text given it is (a system
// may have chosen the EUC-JP one).
bool ReadsUtf8(mecab_t* mecab) {
    const mecab_dictionary_info_t* dictionary = mecab_dictionary_info(mecab);
    if (dictionary == nullptr || dictionary->charset == nullptr) {
        return false;
    }
    std::string charset = dictionary->charset;
    std::transform(charset.begin(), charset.end(), charset.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    charset.erase(std::remove(charset.begin(), charset.end(), '-'), charset.end());
    return charset == "utf8";
}

}  // namespace

JapaneseReadings::JapaneseReadings() {
    if (mecab_t* mecab = mecab_new2("")) {
        analyser_ = std::make_unique<Analyser>(mecab);
        if (!ReadsUtf8(mecab)) {
            analyser_.reset();
        }
    }
}

JapaneseReadings::~JapaneseReadings() = default;

std::optional<std::string> JapaneseReadings::Read(std::string_view run) {
    if (!analyser_) {
        return std::nullopt;
    }
    const mecab_node_t* node = mecab_sparse_tonode2(analyser_->mecab, run.data(), run.size());
    if (node == nullptr) {
        return std::nullopt;
    }
    std::string read;
    bool after_prefix = false;
    for (; node != nullptr; node = node->next) {
        if (node->stat != MECAB_NOR_NODE && node->stat != MECAB_UNK_NODE) {
            continue;  // the start and the end of the run
        }
        std::string_view surface(node->surface, node->length);
        std::vector<std::string_view> fields = FieldsOf(node->feature ? node->feature : "");
        if (!read.empty() && !Joins(fields, after_prefix)) {
            read += ' ';
        }
        bool has_reading = fields.size() > kReading && fields[kReading] != "*";
        if (HoldsKanji(surface) && !has_reading) {
            return std::nullopt;
        }
        read += HoldsKanji(surface) ? fields[kReading] : surface;
        after_prefix = !fields.empty() && fields[kPartOfSpeech] == "接頭詞";
    }
    return read;
}

}  // namespace mkdoc
