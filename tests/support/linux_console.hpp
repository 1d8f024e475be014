// The Linux console's colour rules, as a filter in front of an emulator:
// its SGR keeps one intensity bit, which 1 and 90-97 set, 22 and 0 clear,
// and 30-37 leave as it is, so a dark colour sent after a bright one shows
// bright. Each SGR is replaced by one that sets, on any emulator, the
// colours the console would show; every other byte passes as it came.
#pragma once

#include <string>
#include <string_view>

namespace testing_support {

class LinuxConsoleColours {
  public:
    // The bytes for the emulator, for the next piece of output; a sequence
    // cut at the end of a piece is held until the rest comes.
    std::string Translate(std::string_view bytes);

  private:
    void Apply(std::string_view parameters);
    std::string Sgr() const;

    std::string held_;
    bool intense_ = false;
    int foreground_ = -1;  // ANSI 0-7; -1 the default
    int background_ = -1;
};

}  // namespace testing_support
