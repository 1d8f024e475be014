// Code page 437: the glyph of every byte, and the way back from a typed
// character to its byte.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace console {

// The glyph of the byte encoded in UTF-8, one to three bytes. Bytes 1-31
// and 127 are the PC's graphic glyphs; 0 and 255 show as blanks.
std::string_view GlyphUtf8(std::uint8_t byte);

// The glyph of the byte as its Unicode code point, for a display that takes
// characters rather than bytes; all lie in the Basic Multilingual Plane.
char32_t GlyphOf(std::uint8_t byte);

// Appends the glyphs of the bytes, in UTF-8, to `out`.
void AppendGlyphsUtf8(std::string& out, std::span<const std::uint8_t> bytes);

// A glyph for a terminal that takes only 7-bit bytes: a character of the
// VT100 line-drawing set (the box lines, shades, a few symbols) or the
// nearest ASCII character, '?' where none is near.
struct SevenBitGlyph {
    char character;
    bool line_drawing;  // from the line-drawing set, not ASCII
    friend bool operator==(const SevenBitGlyph&, const SevenBitGlyph&) = default;
};
SevenBitGlyph SevenBitGlyphOf(std::uint8_t byte);
// Every byte's 7-bit glyph, by byte: for the renderer, which looks up many
// at a time.
const std::array<SevenBitGlyph, 256>& SevenBitGlyphs();

// A glyph in plain ASCII, for a terminal that ignores the line-drawing set
// (the Linux console in UTF-8 mode): the 7-bit glyph, with the lines as
// - | = and + and the other line-drawing characters as their nearest.
char AsciiGlyphOf(std::uint8_t byte);

// The byte whose glyph is the character, for keys typed as UTF-8.
std::optional<std::uint8_t> ByteOfGlyph(char32_t character);

}  // namespace console
