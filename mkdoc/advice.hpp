// What to do with a text refused for its encoding: the readings worth
// trying, each tried on the whole text, and of those that read every byte
// with nothing lost, the one to offer; where two of them read some bytes
// differently, which bytes, and how each reads them.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "mkdoc/conversion.hpp"

namespace mkdoc {

// A byte two encodings that both read the text read differently.
struct Difference {
    unsigned char byte;
    std::vector<std::string> readings;  // UTF-8, one for each of Advice::encodings
};

struct Advice {
    std::string encoding{};  // what to read it as: -f ENCODING; empty when nothing fits
    int confidence = 0;      // the charset detector's, 0 to 100
    bool cp437_art = false;  // code page 437 line and block art
    std::string language{};  // a DOS code page's, found by the words it makes
    // The encodings that read the whole text but give other characters for
    // some bytes (ISO-8859-1, ISO-8859-15 and windows-1252): each, the
    // offered one first, and the bytes they disagree on.
    std::vector<std::string> encodings{};
    std::vector<Difference> differences{};
    // DOS code pages that each make words of it: the language of each.
    std::vector<std::string> languages{};
    // UTF-8 but for a few bytes: keep it UTF-8 with --bad-bytes, and with
    // -f UTF-8 where the text would be read otherwise (its NULs, or a byte
    // order mark of UTF-16 or UTF-32 at its start).
    bool keep_utf8 = false;
    bool name_utf8 = false;
    int bad_bytes = 0;
    std::vector<Place> bad_places{};
    // UTF-8 with NULs in it: -f UTF-8 reads them.
    bool utf8_with_nul = false;
    // No text at all.
    bool binary = false;
    // The text is too long to try a reading on the whole of it.
    bool untried = false;
    // What the offered reading makes of the text's length: more lines than
    // the viewer views, and where to cut.
    Refusal then{};
};

// The readings of a refused text, tried side by side on the whole of it.
class Trials {
  public:
    // `sample` is the text's first bytes (`complete` when it is the whole
    // text); `refused` how it was read.
    Trials(std::string_view sample, bool complete, const Options& refused);
    ~Trials();
    Trials(const Trials&) = delete;
    Trials& operator=(const Trials&) = delete;

    // The next bytes of the whole text, from its first; false once no
    // reading is left to try, when the rest need not be read.
    bool Feed(std::string_view bytes);
    // The text has ended; `whole` says all of it was fed.
    Advice Finish(bool whole);

  private:
    struct Trial;
    void CountUtf8(std::string_view bytes);
    bool Differs(const std::string& one, const std::string& other) const;
    std::vector<std::unique_ptr<Trial>> trials_;
    Guess guess_;
    bool binary_ = false;
    bool sample_controls_ = false;
    std::array<bool, 256> seen_{};  // the bytes the text holds
    std::int64_t bytes_ = 0;
    std::int64_t nuls_ = 0;
    std::int64_t multibyte_ = 0;  // UTF-8 characters of more than one byte
    std::string pending_;         // the start of one the next piece ends
    bool other_mark_ = false;     // it begins with a byte order mark that is not UTF-8's
};

// The whole of a refused text, tried: every reading that is worth it.
Advice Advise(std::string_view text, const Options& refused);

}  // namespace mkdoc
