/*
 * Tries several readings of a refused text side by side and picks the one to offer. The
 * constructor chooses the readings from a sample and gives each its own converter; Feed passes the
 * whole text, the sample's bytes included, to those still going; Finish then ranks the survivors.
 * UTF-8 with a few bad bytes ranks first, then UTF-8 with NULs, then the detector's guesses in
 * order. Feed also records which byte values occur, so that encodings are compared only on bytes
 * the text holds.
 */
#include "mkdoc/advice.hpp"

#include <algorithm>
#include <functional>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <utility>

#include "console/utf8.hpp"
#include "mkdoc/binary.hpp"

namespace mkdoc {
namespace {

namespace utf8 = console::utf8;

// The most encodings the charset detector names that are tried.
constexpr std::size_t kMostGuessesTried = 4;

// Three encodings of Western European text that read most of each other's
// bytes, but not all alike: where one is worth trying, so are the others.
constexpr std::array<std::string_view, 3> kWesternEuropean = {"ISO-8859-1", "ISO-8859-15",
                                                              "windows-1252"};

// The most bytes on which encodings differ that a refusal names.
constexpr std::size_t kMostDifferences = 8;

// A text with a NUL for a quarter of its bytes or more is UTF-16, UTF-32
// or no text, not UTF-8 with a few NULs in it.
constexpr int kNulShareOfFour = 1;

// The match is exact, case included, so a name spelled otherwise than in the table is not
// recognised.
bool IsWesternEuropean(const std::string& encoding) {
    return std::any_of(kWesternEuropean.begin(), kWesternEuropean.end(),
                       [&](std::string_view e) { return encoding == e; });
}

// A character in UTF-8.
std::string Utf8Of(char32_t c) {
    std::string bytes;
    if (c < 0x80) {
        bytes += static_cast<char>(c);
    } else if (c < 0x800) {
        // For example, U+00E9 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
        bytes += static_cast<char>(0xC0 | (c >> 6));
        bytes += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // For example, U+20AC gives 0xE2, 0x82, 0xAC: its top four bits, then two groups of six.
        bytes += static_cast<char>(0xE0 | (c >> 12));
        bytes += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        bytes += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        bytes += static_cast<char>(0xF0 | (c >> 18));
        bytes += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        bytes += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        bytes += static_cast<char>(0x80 | (c & 0x3F));
    }
    return bytes;
}

// A byte as an encoding reads it, in UTF-8; empty where it reads none.
std::string ReadingOf(const std::string& encoding, unsigned char byte) {
    try {
        Decoder decoder(encoding);
        std::vector<char32_t> out;
        // The byte must make exactly one character by itself; none or several count as no reading.
        // Two encodings that both have no reading for a byte therefore compare as equal.
        if (!decoder.Decode(std::string(1, static_cast<char>(byte)), true, out) ||
            out.size() != 1) {
            return {};
        }
        return Utf8Of(out.front());
    } catch (const std::runtime_error&) {
        return {};
    }
}

// A refusal that sets none of these three flags still passes: the reading lost no bytes, and
// Finish hands that refusal on in `then`.
bool ReadsEveryByte(const Refusal& refusal) {
    return !refusal.not_utf8 && !refusal.not_encoded && !refusal.binary;
}

}  // namespace

// One reading under test, with its own converter. `going` ends when the converter stops, when Feed
// gives the reading up, or when Finish closes it. `abandoned` is kept apart because a reading
// given up by Feed may have no refusal to show for it, and would otherwise pass as having read
// everything.
struct Trials::Trial {
    enum class Kind { kEncoding, kUtf8WithNul, kUtf8ButBadBytes };
    Trial(Kind k, const Options& o, Guess g)
        : kind(k), options(o), guess(std::move(g)), converter(o) {}
    Kind kind;
    Options options;
    Guess guess;
    Converter converter;
    bool going = true;
    bool abandoned = false;  // no longer worth trying
};

Trials::Trials(std::string_view sample, bool complete, const Options& refused) {
    binary_ = IsAProgram(sample);
    std::optional<ByteOrderMark> mark;
    FindByteOrderMark(sample, true, mark);
    other_mark_ = mark && !mark->encoding.empty();
    sample_controls_ = MostlyControls(sample);
    // With no trials set up, Feed returns false at once and Finish reports a binary.
    if (binary_) {
        return;
    }
    Options base = refused;
    // Bad bytes must refuse a trial, whatever the user had chosen, so that a survivor has lost
    // nothing. Only the bad-bytes trial below relaxes this.
    base.bad_bytes = BadBytes::kRefuse;
    auto add = [&](Trial::Kind kind, const Options& options, const Guess& guess) {
        try {
            trials_.push_back(std::make_unique<Trial>(kind, options, guess));
        } catch (const std::runtime_error&) {  // a name the detector has and no converter
        }
    };
    // No named encoding counts as UTF-8 here, so the bad-bytes trial runs for it too.
    bool as_utf8 = refused.encoding.empty() || NamesUtf8(refused.encoding);
    Options utf8_options = base;
    utf8_options.encoding = "UTF-8";
    if (refused.encoding.empty()) {
        add(Trial::Kind::kUtf8WithNul, utf8_options, {});
    }
    if (as_utf8) {
        // The trial added above holds its own copy of the options, so it still refuses bad bytes
        // after this change.
        utf8_options.bad_bytes = BadBytes::kDrop;
        add(Trial::Kind::kUtf8ButBadBytes, utf8_options, {});
    }
    std::string refused_name = as_utf8 ? std::string("UTF-8") : refused.encoding;
    std::vector<Guess> guesses = GuessEncodings(sample, complete, refused_name);
    std::vector<Guess> tried;
    for (const Guess& guess : guesses) {
        // The limit is checked only before each detector guess, so the Western European additions
        // can exceed it: three other guesses followed by ISO-8859-1 can make six.
        if (tried.size() >= kMostGuessesTried) {
            break;
        }
        tried.push_back(guess);
        if (IsWesternEuropean(guess.encoding)) {
            for (std::string_view other : kWesternEuropean) {
                auto named = [&](const Guess& g) { return g.encoding == other; };
                bool have = std::any_of(guesses.begin(), guesses.end(), named) ||
                            std::any_of(tried.begin(), tried.end(), named);
                if (!have && other != refused_name) {
                    // An added encoding takes the confidence of the guess that brought it in.
                    tried.push_back({std::string(other), guess.confidence});
                }
            }
        }
    }
    for (const Guess& guess : tried) {
        Options options = base;
        options.encoding = guess.encoding;
        add(Trial::Kind::kEncoding, options, guess);
    }
}

// Defined here because destroying the unique_ptrs needs the complete Trial, which the header only
// declares.
Trials::~Trials() = default;

void Trials::CountUtf8(std::string_view bytes) {
    // A character split between two pieces is joined again before decoding, so it counts once,
    // however the text is cut.
    std::string text = std::exchange(pending_, {}) + std::string(bytes);
    std::string_view rest(text);
    while (!rest.empty()) {
        utf8::Decoded next = utf8::Decode(rest);
        if (next.kind == utf8::Decoded::Kind::kCutShort) {
            pending_ = std::string(rest);
            break;
        }
        multibyte_ += next.kind == utf8::Decoded::Kind::kCharacter && next.length > 1 ? 1 : 0;
        rest.remove_prefix(next.length);
    }
}

bool Trials::Feed(std::string_view bytes) {
    for (char c : bytes) {
        auto byte = static_cast<unsigned char>(c);
        seen_[byte] = true;
        nuls_ += byte == 0 ? 1 : 0;
    }
    bytes_ += static_cast<std::int64_t>(bytes.size());
    // This must come before the trials are fed: the bad-byte test below compares with a count that
    // already includes this piece.
    CountUtf8(bytes);
    bool going = false;
    for (const std::unique_ptr<Trial>& trial : trials_) {
        if (!trial->going) {
            continue;
        }
        trial->going = trial->converter.Feed(bytes);
        // The converted text is discarded; a trial matters only for its refusal and its account of
        // changes.
        trial->converter.TakeDocument();
        // Bad bytes past the characters: no longer a UTF-8 text.
        const Account& account = trial->converter.Changed();
        // With one multibyte character so far, two bad bytes are tolerated and a third ends the
        // trial. The extra one lets a bad byte come before the first multibyte character; Finish
        // does not grant it. Giving up is final, even if later text would restore the balance.
        if (trial->kind == Trial::Kind::kUtf8ButBadBytes &&
            account.bad_bytes.count > multibyte_ + 1) {
            trial->going = false;
            trial->abandoned = true;
        }
        going = going || trial->going;
    }
    return going;
}

// Whether two single-byte encodings read a byte of the text otherwise.
bool Trials::Differs(const std::string& one, const std::string& other) const {
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        auto b = static_cast<unsigned char>(byte);
        // A byte the text never holds cannot make the encodings differ for it.
        if (seen_[b] && ReadingOf(one, b) != ReadingOf(other, b)) {
            return true;
        }
    }
    return false;
}

// Gives the verdict in a fixed order, returning at the first that applies. A partly fed text gets
// only `untried`, unless the sample already showed a program, since a reading is offered only
// after it has met every byte.
Advice Trials::Finish(bool whole) {
    Advice advice;
    if (binary_) {
        advice.binary = true;
        return advice;
    }
    if (!whole) {
        advice.untried = true;
        return advice;
    }
    const Trial* chosen = nullptr;
    std::vector<const Trial*> read_whole;
    for (const std::unique_ptr<Trial>& trial : trials_) {
        Converter& converter = trial->converter;
        if (trial->going) {
            trial->going = false;
            // Ending the input can itself bring a refusal, so the refusal is read only afterwards.
            converter.Finish();
            converter.TakeDocument();
        }
        const Refusal& refusal = converter.Refused();
        if (ReadsEveryByte(refusal) && !trial->abandoned) {
            read_whole.push_back(trial.get());
        }
    }
    auto of_kind = [&](Trial::Kind kind) -> const Trial* {
        auto found = std::find_if(read_whole.begin(), read_whole.end(),
                                  [&](const Trial* t) { return t->kind == kind; });
        return found == read_whole.end() ? nullptr : *found;
    };
    const Trial* utf8_but_bad = of_kind(Trial::Kind::kUtf8ButBadBytes);
    const Trial* utf8_with_nul = of_kind(Trial::Kind::kUtf8WithNul);
    // Strictly less than a quarter: 24 NULs in 100 bytes pass, 25 do not, and an empty text does
    // not either.
    bool few_nuls = nuls_ * 4 < bytes_ * kNulShareOfFour;
    if (utf8_but_bad != nullptr) {
        const Account& account = utf8_but_bad->converter.Changed();
        // Bad bytes may equal the multibyte characters but not outnumber them. With no bad bytes
        // at all, the text falls through to the checks below.
        if (account.bad_bytes.count > 0 && account.bad_bytes.count <= multibyte_ && few_nuls) {
            advice.keep_utf8 = true;
            advice.name_utf8 = nuls_ > 0 || other_mark_;
            advice.bad_bytes = account.bad_bytes.count;
            advice.bad_places = account.bad_places;
            advice.then = utf8_but_bad->converter.Refused();
            return advice;
        }
    }
    if (utf8_with_nul != nullptr && few_nuls) {
        advice.utf8_with_nul = true;
        advice.then = utf8_with_nul->converter.Refused();
        return advice;
    }
    for (const Trial* trial : read_whole) {
        bool wide = trial->kind == Trial::Kind::kEncoding &&
                    !Decoder(trial->guess.encoding == kCp437 ? "IBM437" : trial->guess.encoding)
                         .LfIsOneByte();
        // The first survivor wins, which keeps the detector's order. Many control bytes rule out
        // encodings with a one-byte LF but not wide ones, where such bytes are halves of ordinary
        // characters: U+0411 is 0x04 and 0x11 in UTF-16.
        if (trial->kind == Trial::Kind::kEncoding && (wide || !sample_controls_)) {
            chosen = trial;
            break;
        }
    }
    if (chosen == nullptr) {
        // Without signs of binary data the advice stays empty: nothing fits.
        advice.binary = sample_controls_ || !few_nuls;
        return advice;
    }
    advice.encoding = chosen->guess.encoding;
    advice.confidence = chosen->guess.confidence;
    advice.cp437_art = chosen->guess.cp437_art;
    advice.language = chosen->guess.language;
    advice.then = chosen->converter.Refused();
    if (!chosen->guess.language.empty()) {
        for (const Trial* trial : read_whole) {
            // Code pages that read every byte present as the chosen one does are left out, since
            // choosing them would change nothing. The two lists stay parallel, entry by entry.
            if (!trial->guess.language.empty() &&
                (trial == chosen || Differs(chosen->guess.encoding, trial->guess.encoding))) {
                advice.encodings.push_back(trial->guess.encoding);
                advice.languages.push_back(trial->guess.language);
            }
        }
        // A single entry is no choice, so the lists are emptied and only the offered encoding
        // remains.
        if (advice.encodings.size() < 2) {
            advice.encodings.clear();
            advice.languages.clear();
        }
        return advice;
    }
    if (!IsWesternEuropean(chosen->guess.encoding)) {
        return advice;
    }
    std::vector<std::string> others;
    for (const Trial* trial : read_whole) {
        if (trial != chosen && trial->kind == Trial::Kind::kEncoding &&
            IsWesternEuropean(trial->guess.encoding)) {
            others.push_back(trial->guess.encoding);
        }
    }
    std::vector<std::string> encodings = {chosen->guess.encoding};
    std::vector<Difference> differences;
    // The chosen encoding stays first, and `readings` below follows the same order. A text whose
    // only high byte is 0xE9 keeps no others, as all three read it as é.
    std::copy_if(others.begin(), others.end(), std::back_inserter(encodings),
                 [&](const std::string& other) { return Differs(chosen->guess.encoding, other); });
    if (encodings.size() < 2) {
        return advice;
    }
    for (int byte = 0x80; byte <= 0xFF && differences.size() < kMostDifferences; ++byte) {
        auto b = static_cast<unsigned char>(byte);
        if (!seen_[b]) {
            continue;
        }
        Difference difference{b, {}};
        for (const std::string& encoding : encodings) {
            difference.readings.push_back(ReadingOf(encoding, b));
        }
        // Finding no unequal neighbours means all readings agree. Byte 0xA4 is kept when
        // ISO-8859-15 is compared with either of the others: it reads the euro sign there, and the
        // currency sign in them.
        if (std::adjacent_find(difference.readings.begin(), difference.readings.end(),
                               std::not_equal_to<>()) != difference.readings.end()) {
            differences.push_back(difference);
        }
    }
    advice.encodings = encodings;
    advice.differences = differences;
    return advice;
}

Advice Advise(std::string_view text, const Options& refused) {
    // The text serves as its own complete sample, and is fed in one piece, so Feed's result has
    // nothing left to stop.
    Trials trials(text, true, refused);
    trials.Feed(text);
    return trials.Finish(true);
}

}  // namespace mkdoc
