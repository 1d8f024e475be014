// Japanese read as Japanese: the kanji of a run of Japanese text given
// their readings, in katakana, by a morphological analyser and its
// dictionary, each word apart from the next as romanised Japanese is
// written.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace mkdoc {

class JapaneseReadings {
  public:
    // Opens the analyser with the system's dictionary; when there is
    // none, Read gives nothing.
    JapaneseReadings();
    ~JapaneseReadings();
    JapaneseReadings(const JapaneseReadings&) = delete;
    JapaneseReadings& operator=(const JapaneseReadings&) = delete;

    // Whether the analyser and its dictionary could be opened.
    bool Available() const { return analyser_ != nullptr; }

    // The UTF-8 run with each word that holds a kanji as its reading, and
    // a blank between words (none before an ending, an auxiliary verb or
    // a suffix); nothing without the analyser, or where a word with kanji
    // is none the dictionary knows (Chinese in the Japanese text, most
    // likely).
    std::optional<std::string> Read(std::string_view run);

  private:
    struct Analyser;
    std::unique_ptr<Analyser> analyser_;
};

}  // namespace mkdoc
