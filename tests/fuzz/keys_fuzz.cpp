// Fuzz target: the key decoder on any byte stream. It must end, take every
// byte, yield only codes a key can give, and decode the same whether the
// bytes come at once or cut in two.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/keyboard.hpp"

namespace {

// Codes a key can give: a character code (1-255, 0 only as a special key's
// first code) or one of the scan codes the decoder knows.
bool KeyCanGive(console::Key key) {
    if (key.code != 0) {
        return key.scan == 0;
    }
    const std::uint8_t scans[] = {3,  59, 60, 61, 62, 63, 64, 65, 66, 67,  68, 71,
                                  72, 73, 75, 77, 79, 80, 81, 82, 83, 133, 134};
    for (std::uint8_t s : scans) {
        if (key.scan == s) {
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
    console::Decoded rest = console::DecodeKeys(bytes.substr(first.consumed), true);
    std::vector<console::Key> keys = first.keys;
    keys.insert(keys.end(), rest.keys.begin(), rest.keys.end());
    if (keys != whole.keys) {
        std::abort();
    }
    return 0;
}
