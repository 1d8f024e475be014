// Fuzz target: the key decoder on any byte stream. It must end, take every
// byte, yield only codes a key can give, decode the same whether the bytes
// come at once or cut in two, and leave at most the short start of one
// sequence for more input.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/keyboard.hpp"

namespace {

// Codes a key can give: a character code (1-255, 0 only as a special key's
// first code) or a PC scan code: none (0), Ctrl-@, Alt with a letter, the
// function and cursor keys alone and with Shift, Ctrl or Alt, Alt with a
// digit.
bool KeyCanGive(console::Key key) {
    if (key.code != 0) {
        return key.scan == 0;
    }
    struct Range {
        std::uint8_t first, last;
    };
    const Range scans[] = {{0, 0},   {3, 3},   {16, 25}, {30, 38}, {44, 50},  {59, 68},
                           {71, 73}, {75, 75}, {77, 77}, {79, 83}, {84, 113}, {115, 140}};
    for (Range r : scans) {
        if (key.scan >= r.first && key.scan <= r.last) {
            return true;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    console::Decoded whole = console::DecodeKeys(bytes, true);
    if (whole.consumed != bytes.size()) {
        std::abort();
    }
    for (const console::Key& key : whole.keys) {
        if (!KeyCanGive(key)) {
            std::abort();
        }
    }
    // Cut anywhere: what the first part leaves unfinished is decoded with
    // the rest, and the keys are the same.
    std::size_t cut = size > 0 ? data[0] % (size + 1) : 0;
    console::Decoded first = console::DecodeKeys(bytes.substr(0, cut), false);
    // Only the start of one unfinished sequence is left for more input.
    if (cut - first.consumed >= console::kLongestSequence) {
        std::abort();
    }
    console::Decoded rest = console::DecodeKeys(bytes.substr(first.consumed), true, first.in_junk);
    std::vector<console::Key> keys = first.keys;
    keys.insert(keys.end(), rest.keys.begin(), rest.keys.end());
    if (keys != whole.keys) {
        std::abort();
    }
    return 0;
}
