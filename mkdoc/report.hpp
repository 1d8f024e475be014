// What docview-mkdoc says: the account of what had to change, why a text
// is refused and what to do about it, and file names shown safely.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "mkdoc/advice.hpp"
#include "mkdoc/conversion.hpp"

namespace mkdoc {

// The lines of the account, one for each kind of change; none when
// nothing had to change.
std::vector<std::string> AccountOf(const Account& account);

// Where the refused text was to go: what the command line said.
struct Destination {
    std::string directory = ".";  // -C
    bool force = false;           // --force
    bool wrap = false;            // --wrap
    std::string encoding{};       // -f
    std::string line_ends{};      // --line-ends, as given
};

// The refusal of a text, and how to make it one that is taken: a command
// line that goes to the same destination. `name` is the file's name, empty
// for standard input; `advice` is what the charset detector made of a text
// that is not in the encoding it was read in, each reading tried on the
// whole text.
std::vector<std::string> RefusalOf(const Refusal& refusal, std::string_view name,
                                   const Destination& destination, const Advice& advice = {});

// A file name as a command line's argument: quoted where the shell would
// read it otherwise, and after "./" where it begins with '-', so that no
// command takes it for an option.
std::string Argument(std::string_view name);

// A file name as it can be shown on a terminal: control characters, and
// bytes that are not UTF-8, as \xHH.
std::string Shown(std::string_view name);

}  // namespace mkdoc
