// The document's format: what the viewer reads and docview-mkdoc writes.
// Each of these facts is spelled here alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/screen.hpp"

namespace viewer {

// The document's fixed name as the program knows it: "THEDOC." and the
// bytes 254, 240, 254; the status bar shows these bytes.
inline constexpr std::string_view DocumentName = "THEDOC.\xFE\xF0\xFE";
// The same name on disk with its last three bytes as their glyphs in UTF-8
// (U+25A0 U+2261 U+25A0, "■≡■"): the name docview-mkdoc writes, and the
// first the viewer looks for.
inline constexpr std::string_view DocumentFileName = "THEDOC.\xE2\x96\xA0\xE2\x89\xA1\xE2\x96\xA0";

// The most lines a document may have to be viewed.
inline constexpr std::int16_t MaxDocumentLines = 1000;
// A line keeps its first 255 bytes; the rest of it is skipped.
inline constexpr std::size_t MaxLineLength = 255;
// The columns of a line the viewer shows: a text row less its last column.
inline constexpr int ShownColumns = 79;

// The three bytes of a document with a meaning: a line ends at a CR, or a
// CR and the LF right after it, and the document ends at the first Ctrl-Z.
// Every other byte is text.
inline constexpr char kCr = 13;
inline constexpr char kLf = 10;
inline constexpr char kCtrlZ = 26;
// The line end docview-mkdoc writes.
inline constexpr char kLineEndBytes[] = {kCr, kLf};
inline constexpr std::string_view kLineEnd(kLineEndBytes, sizeof kLineEndBytes);

// The bytes the viewer obeys instead of showing their glyphs: the console's
// write controls, and the Ctrl-Z that ends the document. A document that
// means their glyphs cannot hold them.
constexpr bool IsObeyed(std::uint8_t byte) {
    return byte == static_cast<std::uint8_t>(kCtrlZ) || console::IsWriteControl(byte);
}

}  // namespace viewer
