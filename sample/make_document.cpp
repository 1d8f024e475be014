// Turns the sample guide, kept as UTF-8 text, into the document the viewer
// reads: code page 437 bytes with CR LF line ends.
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

#include "console/cp437.hpp"

namespace {

// Decodes one UTF-8 character starting at `at`, moving `at` past it.
char32_t NextCharacter(const std::string& text, std::size_t& at) {
    auto lead = static_cast<unsigned char>(text[at++]);
    int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    char32_t c = extra == 0 ? lead : lead & (0x3F >> extra);
    for (int i = 0; i < extra && at < text.size(); ++i) {
        c = (c << 6) | (static_cast<unsigned char>(text[at++]) & 0x3F);
    }
    return c;
}

}  // namespace

int main() {
    std::string out;
    int line = 1;
    for (std::string text; std::getline(std::cin, text); ++line) {
        for (std::size_t at = 0; at < text.size();) {
            char32_t c = NextCharacter(text, at);
            std::optional<std::uint8_t> byte = console::ByteOfGlyph(c);
            if (!byte) {
                std::fprintf(stderr, "line %d: U+%04X has no code page 437 glyph\n", line,
                             static_cast<unsigned>(c));
                return 1;
            }
            out += static_cast<char>(*byte);
        }
        out += "\r\n";
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}
