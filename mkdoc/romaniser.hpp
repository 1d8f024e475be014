// Letters of other scripts in Latin letters, by a scheme chosen for each
// script (and, for Cyrillic, each language) that keeps distinct letters
// distinct: Russian, Ukrainian, Belarusian, Bulgarian, Serbian and
// Macedonian by BGN/PCGN; Greek letter for letter (ISO 843); Japanese
// kanji by their Japanese readings, kana by Hepburn-like spelling; Chinese
// by pinyin; the rest by the Unicode library's own Latin spelling. Marks
// the screen lacks become marks it has, or signs after the letter.
#pragma once

#include <unicode/unistr.h>

#include <memory>
#include <string_view>

namespace mkdoc {

// Which language a text's Cyrillic letters were last seen to be in.
enum class Cyrillic { kRussian, kUkrainian, kBelarusian, kBulgarian, kSerbian, kMacedonian };

class Romaniser {
  public:
    Romaniser();
    ~Romaniser();
    Romaniser(const Romaniser&) = delete;
    Romaniser& operator=(const Romaniser&) = delete;

    // Learns from a line what its text is in: kana make its kanji, and
    // those of the lines after it, Japanese; letters only one Cyrillic
    // language has choose that language's scheme, from this line on.
    void Notice(std::u32string_view line);

    // A run of letters of other scripts (composed), in Latin letters,
    // each with only the marks code page 437 has.
    icu::UnicodeString Latin(const icu::UnicodeString& run);

    Cyrillic Language() const { return cyrillic_; }
    bool Japanese() const { return japanese_; }
    // Whether kanji of a Japanese text were spelled as Chinese, for want
    // of the dictionary.
    bool LackedReadings() const { return lacked_readings_; }

  private:
    struct Schemes;
    std::unique_ptr<Schemes> schemes_;  // made when first needed
    Schemes& Made();
    Cyrillic cyrillic_ = Cyrillic::kRussian;
    bool japanese_ = false;
    bool lacked_readings_ = false;
};

// A Latin letter with marks code page 437 lacks, as the screen can show
// it and still tell it apart: a macron as a circumflex and a breve as a
// grave where the screen has that letter (ē as ê, ĭ as ì), other marks as
// a sign after the letter (ṭ as t., š as sh, ś as s'), modifier letters as
// apostrophes and quotes; other characters as they are. With `stress`
// (Greek's), an acute that is only the stress, on a letter the screen
// lacks with it, goes.
icu::UnicodeString WithMarksTheScreenHas(const icu::UnicodeString& latin, bool stress = false);

}  // namespace mkdoc
