// What docview-mkdoc says: the account of what had to change, why a text
// is refused and what to do about it, and file names shown safely.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "mkdoc/conversion.hpp"

namespace mkdoc {

// The lines of the account, one for each kind of change; none when
// nothing had to change.
std::vector<std::string> AccountOf(const Account& account);

// Where the refused text was to go: what the command line said.
struct Destination {
    std::string directory = ".";  // -C
    bool force = false;           // --force
};

// The refusal of a text, and how to make it one that is taken: a command
// line that goes to the same destination. `name` is the file's name, empty
// for standard input.
std::vector<std::string> RefusalOf(const Refusal& refusal, std::string_view name,
                                   const Destination& destination);

// A file name as it can be shown on a terminal: control characters, and
// bytes that are not UTF-8, as \xHH.
std::string Shown(std::string_view name);

}  // namespace mkdoc
