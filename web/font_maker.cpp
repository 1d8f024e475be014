// docview-webfont: the page's font, made from Linux console fonts. It
// reads PC Screen Fonts (PSF 1 or 2, 8 pixels wide, 16 high, with their
// Unicode tables) and writes the 256 glyphs of code page 437 in byte order,
// 16 bytes each, a byte a pixel row, its highest bit the leftmost pixel:
// each byte's glyph is the glyph for the byte's character (console/cp437)
// in the first font that has it, or else for the character that the
// fonts draw in its place, so the page shows what a terminal shows. Bytes
// 0 and 255 show as blanks, as on the PC.
//
//   docview-webfont OUT FONT.psf...
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "console/cp437.hpp"
#include "console/utf8.hpp"

namespace {

constexpr std::size_t kGlyphs = 256;
constexpr std::size_t kHeight = 16;
constexpr std::uint32_t kWidth = 8;

constexpr std::array<std::uint8_t, 2> kPsf1Magic = {0x36, 0x04};
constexpr std::size_t kPsf1Header = 4;
constexpr std::uint8_t kPsf1Has512 = 0x01, kPsf1HasTable = 0x02;
constexpr std::uint16_t kPsf1Separator = 0xFFFE, kPsf1End = 0xFFFF;
constexpr std::array<std::uint8_t, 4> kPsf2Magic = {0x72, 0xB5, 0x4A, 0x86};
constexpr std::uint32_t kPsf2HasTable = 0x01;
constexpr std::uint8_t kPsf2Separator = 0xFE, kPsf2End = 0xFF;

using Bytes = std::vector<std::uint8_t>;

struct Font {
    std::size_t count = 0;
    std::size_t size = 0;   // bytes per glyph
    std::size_t start = 0;  // where the glyphs start
    std::size_t table = 0;  // where the Unicode table starts
    bool psf2 = false;
};

std::uint32_t Little32(const Bytes& bytes, std::size_t at) {
    return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8U |
           std::uint32_t{bytes[at + 2]} << 16U | std::uint32_t{bytes[at + 3]} << 24U;
}

std::optional<Font> HeaderOf(const Bytes& bytes) {
    if (bytes.size() > kPsf1Header && bytes[0] == kPsf1Magic[0] && bytes[1] == kPsf1Magic[1]) {
        Font font{(bytes[2] & kPsf1Has512) != 0 ? 512U : 256U, bytes[3], kPsf1Header, 0, false};
        if ((bytes[2] & kPsf1HasTable) == 0 || font.size != kHeight) {
            return std::nullopt;
        }
        font.table = font.start + font.count * font.size;
        return font;
    }
    constexpr std::size_t kPsf2Header = 32;
    if (bytes.size() > kPsf2Header &&
        std::equal(kPsf2Magic.begin(), kPsf2Magic.end(), bytes.begin())) {
        Font font{Little32(bytes, 16), Little32(bytes, 20), Little32(bytes, 8), 0, true};
        if ((Little32(bytes, 12) & kPsf2HasTable) == 0 || Little32(bytes, 24) != kHeight ||
            Little32(bytes, 28) != kWidth || font.size != kHeight) {
            return std::nullopt;
        }
        font.table = font.start + font.count * font.size;
        return font;
    }
    return std::nullopt;
}

// The glyph of every character the table names alone (not in a sequence).
std::map<char32_t, std::size_t> GlyphsByCharacter(const Bytes& bytes, const Font& font) {
    std::map<char32_t, std::size_t> glyphs;
    std::size_t at = font.table;
    for (std::size_t glyph = 0; glyph < font.count && at < bytes.size(); ++glyph) {
        bool in_sequence = false;
        if (!font.psf2) {
            for (; at + 1 < bytes.size(); at += 2) {
                auto value = static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8U);
                if (value == kPsf1End) {
                    at += 2;
                    break;
                }
                in_sequence = in_sequence || value == kPsf1Separator;
                if (!in_sequence) {
                    glyphs.emplace(value, glyph);
                }
            }
            continue;
        }
        while (at < bytes.size() && bytes[at] != kPsf2End) {
            if (bytes[at] == kPsf2Separator) {
                in_sequence = true;
                ++at;
                continue;
            }
            std::string_view rest(reinterpret_cast<const char*>(&bytes[at]), bytes.size() - at);
            console::utf8::Decoded c = console::utf8::Decode(rest);
            if (c.kind == console::utf8::Decoded::Kind::kCharacter && !in_sequence) {
                glyphs.emplace(c.character, glyph);
            }
            at += c.length;
        }
        ++at;
    }
    return glyphs;
}

// Characters the console fonts draw under another code point: the
// pointers right and left as the full triangles.
struct Equivalent {
    char32_t character;
    char32_t drawn_as;  // cppcheck-suppress unusedStructMember
};
constexpr std::array<Equivalent, 2> kEquivalents = {{{0x25BA, 0x25B6}, {0x25C4, 0x25C0}}};

char32_t DrawnAs(char32_t character) {
    const auto* found = std::find_if(kEquivalents.begin(), kEquivalents.end(),
                                     [&](const Equivalent& e) { return e.character == character; });
    return found == kEquivalents.end() ? character : found->drawn_as;
}

struct LoadedFont {
    Bytes bytes;
    Font font;
    std::map<char32_t, std::size_t> glyphs;

    // The glyph's 16 rows, if the font has the character.
    const std::uint8_t* Rows(char32_t character) const {
        auto found = glyphs.find(character);
        if (found == glyphs.end()) {
            return nullptr;
        }
        return &bytes[font.start + found->second * kHeight];
    }
};

// The rows of the character's glyph in the first font that has it, or of
// the character drawn in its place; nothing when no font has either.
const std::uint8_t* GlyphRows(const std::vector<LoadedFont>& fonts, char32_t character) {
    for (char32_t wanted : {character, DrawnAs(character)}) {
        const auto found = std::find_if(fonts.begin(), fonts.end(), [&](const LoadedFont& font) {
            return font.Rows(wanted) != nullptr;
        });
        if (found != fonts.end()) {
            return found->Rows(wanted);
        }
    }
    return nullptr;
}

bool ShowsBlank(std::size_t byte) {
    return byte == 0 || byte == kGlyphs - 1;
}

int Fail(const std::string& why) {
    std::fprintf(stderr, "docview-webfont: %s\n", why.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    constexpr int kFirstFont = 2;
    if (argc <= kFirstFont) {
        return Fail("usage: docview-webfont OUT FONT.psf...");
    }
    std::vector<LoadedFont> fonts;
    for (int i = kFirstFont; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::optional<Font> font = HeaderOf(bytes);
        if (!font || bytes.size() < font->table) {
            return Fail(std::string(argv[i]) + " is no 8 x 16 console font with a Unicode table");
        }
        std::map<char32_t, std::size_t> glyphs = GlyphsByCharacter(bytes, *font);
        fonts.push_back(LoadedFont{std::move(bytes), *font, std::move(glyphs)});
    }
    Bytes out(kGlyphs * kHeight, 0);
    for (std::size_t byte = 0; byte < kGlyphs; ++byte) {
        if (ShowsBlank(byte)) {
            continue;
        }
        char32_t character = console::GlyphOf(static_cast<std::uint8_t>(byte));
        const std::uint8_t* rows = GlyphRows(fonts, character);
        if (rows == nullptr) {
            return Fail("no font has a glyph for byte " + std::to_string(byte));
        }
        std::copy_n(rows, kHeight, out.begin() + static_cast<std::ptrdiff_t>(byte * kHeight));
    }
    std::ofstream file(argv[1], std::ios::binary);
    file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    return file ? 0 : Fail(std::string("cannot write ") + argv[1]);
}
