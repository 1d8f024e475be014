// UTF-8 read the one way every part of the program reads it: the shortest
// form of each character only, no surrogate halves, nothing past U+10FFFF.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace console::utf8 {

// The most bytes one character takes.
inline constexpr std::size_t kLongest = 4;

// How many bytes a character that starts with `lead` takes: 1 to 4, or 0
// when no character starts with it (a continuation byte, C0 and C1, which
// could only start overlong forms, and F5 to FF, past U+10FFFF).
constexpr std::size_t LengthOf(unsigned char lead) {
    if (lead < 0x80) {
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 3;
    }
    return lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
}

constexpr bool IsContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

struct Decoded {
    enum class Kind {
        kCharacter,  // `character`, from `length` bytes
        kInvalid,    // `length` bytes (at least one) that are no character
        kCutShort,   // the bytes end inside a character that may still come
    };
    Kind kind;
    char32_t character;
    std::size_t length;
};

// The character that `bytes` (not empty) begin with. A lead byte followed
// by a byte that cannot continue it is invalid up to that byte; an overlong
// form, a surrogate half or a value past U+10FFFF is invalid as a whole.
constexpr Decoded Decode(std::string_view bytes) {
    auto lead = static_cast<unsigned char>(bytes[0]);
    std::size_t length = LengthOf(lead);
    if (length == 0) {
        return {Decoded::Kind::kInvalid, 0, 1};
    }
    char32_t c = length == 1 ? lead : lead & (0x7Fu >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if (i >= bytes.size()) {
            return {Decoded::Kind::kCutShort, 0, i};
        }
        auto next = static_cast<unsigned char>(bytes[i]);
        if (!IsContinuation(next)) {
            return {Decoded::Kind::kInvalid, 0, i};
        }
        c = (c << 6) | (next & 0x3Fu);
    }
    constexpr std::array<char32_t, kLongest + 1> kSmallest = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kSmallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        return {Decoded::Kind::kInvalid, 0, length};
    }
    return {Decoded::Kind::kCharacter, c, length};
}

}  // namespace console::utf8
