#include "console/cp437.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// The glyphs one by one, as each byte's own UTF-8.
std::string OneByOne(const std::vector<std::uint8_t>& bytes) {
    std::string out;
    for (std::uint8_t byte : bytes) {
        out += console::GlyphUtf8(byte);
    }
    return out;
}

// Runs of printable ASCII go out whole, eight bytes at a time: every byte
// value, at every place in runs of every length up to three words, among
// printable ASCII on both sides, gives the bytes its glyph gives alone.
TEST(Cp437, GlyphRunsGiveEachByteItsOwnGlyph) {
    for (int value = 0; value < 256; ++value) {
        for (std::size_t length = 1; length <= 24; ++length) {
            for (std::size_t at = 0; at < length; ++at) {
                std::vector<std::uint8_t> bytes;
                for (std::size_t i = 0; i < length; ++i) {
                    bytes.push_back(static_cast<std::uint8_t>('a' + i % 26));
                }
                bytes[at] = static_cast<std::uint8_t>(value);
                std::string out = "kept";
                console::AppendGlyphsUtf8(out, bytes);
                ASSERT_EQ("kept" + OneByOne(bytes), out)
                    << "byte " << value << " at " << at << " of " << length;
            }
        }
    }
}

// The ends of the printable range and their neighbours, all in one word.
TEST(Cp437, WordsAtTheEdgesOfPrintableAscii) {
    const std::vector<std::vector<std::uint8_t>> cases = {
        {0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20},
        {0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E},
        {0x1F, 0x20, 0x7E, 0x7F, 0x80, 0xFF, 0x00, 0x41},
        {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
        {0x7F, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41},
        {0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x1F},
    };
    for (const auto& bytes : cases) {
        std::string out;
        console::AppendGlyphsUtf8(out, bytes);
        EXPECT_EQ(OneByOne(bytes), out);
    }
}

}  // namespace
