#include "console/cp437.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace console {
namespace {

constexpr std::array<char32_t, 256> kGlyphs = {
    U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC',
    U' ',      U'!',      U'"',      U'#',      U'$',      U'%',      U'&',      U'\'',
    U'(',      U')',      U'*',      U'+',      U',',      U'-',      U'.',      U'/',
    U'0',      U'1',      U'2',      U'3',      U'4',      U'5',      U'6',      U'7',
    U'8',      U'9',      U':',      U';',      U'<',      U'=',      U'>',      U'?',
    U'@',      U'A',      U'B',      U'C',      U'D',      U'E',      U'F',      U'G',
    U'H',      U'I',      U'J',      U'K',      U'L',      U'M',      U'N',      U'O',
    U'P',      U'Q',      U'R',      U'S',      U'T',      U'U',      U'V',      U'W',
    U'X',      U'Y',      U'Z',      U'[',      U'\\',     U']',      U'^',      U'_',
    U'`',      U'a',      U'b',      U'c',      U'd',      U'e',      U'f',      U'g',
    U'h',      U'i',      U'j',      U'k',      U'l',      U'm',      U'n',      U'o',
    U'p',      U'q',      U'r',      U's',      U't',      U'u',      U'v',      U'w',
    U'x',      U'y',      U'z',      U'{',      U'|',      U'}',      U'~',      U'\u2302',
    U'\u00C7', U'\u00FC', U'\u00E9', U'\u00E2', U'\u00E4', U'\u00E0', U'\u00E5', U'\u00E7',
    U'\u00EA', U'\u00EB', U'\u00E8', U'\u00EF', U'\u00EE', U'\u00EC', U'\u00C4', U'\u00C5',
    U'\u00C9', U'\u00E6', U'\u00C6', U'\u00F4', U'\u00F6', U'\u00F2', U'\u00FB', U'\u00F9',
    U'\u00FF', U'\u00D6', U'\u00DC', U'\u00A2', U'\u00A3', U'\u00A5', U'\u20A7', U'\u0192',
    U'\u00E1', U'\u00ED', U'\u00F3', U'\u00FA', U'\u00F1', U'\u00D1', U'\u00AA', U'\u00BA',
    U'\u00BF', U'\u2310', U'\u00AC', U'\u00BD', U'\u00BC', U'\u00A1', U'\u00AB', U'\u00BB',
    U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2524', U'\u2561', U'\u2562', U'\u2556',
    U'\u2555', U'\u2563', U'\u2551', U'\u2557', U'\u255D', U'\u255C', U'\u255B', U'\u2510',
    U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C', U'\u255E', U'\u255F',
    U'\u255A', U'\u2554', U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C', U'\u2567',
    U'\u2568', U'\u2564', U'\u2565', U'\u2559', U'\u2558', U'\u2552', U'\u2553', U'\u256B',
    U'\u256A', U'\u2518', U'\u250C', U'\u2588', U'\u2584', U'\u258C', U'\u2590', U'\u2580',
    U'\u03B1', U'\u00DF', U'\u0393', U'\u03C0', U'\u03A3', U'\u03C3', U'\u00B5', U'\u03C4',
    U'\u03A6', U'\u0398', U'\u03A9', U'\u03B4', U'\u221E', U'\u03C6', U'\u03B5', U'\u2229',
    U'\u2261', U'\u00B1', U'\u2265', U'\u2264', U'\u2320', U'\u2321', U'\u00F7', U'\u2248',
    U'\u00B0', U'\u2219', U'\u00B7', U'\u221A', U'\u207F', U'\u00B2', U'\u25A0', U' ',
};

// A glyph in UTF-8: one to three bytes.
struct Utf8Glyph {
    std::array<char, 3> bytes;
    std::uint8_t size;
};

constexpr Utf8Glyph EncodeUtf8(char32_t c) {
    if (c < 0x80) {
        return {{static_cast<char>(c), 0, 0}, 1};
    }
    if (c < 0x800) {
        return {{static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F)), 0}, 2};
    }
    return {{static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
             static_cast<char>(0x80 | (c & 0x3F))},
            3};
}

constexpr std::array<Utf8Glyph, 256> EncodeGlyphs() {
    std::array<Utf8Glyph, 256> all{};
    for (std::size_t b = 0; b != all.size(); ++b) {
        all[b] = EncodeUtf8(kGlyphs[b]);
    }
    return all;
}

// Every glyph's UTF-8, worked out when the program is compiled: 1 KiB that
// the renderer reads for each cell it sends.
constexpr std::array<Utf8Glyph, 256> kUtf8Glyphs = EncodeGlyphs();

// The 7-bit form of every byte that is not printable ASCII: a character of
// the VT100 line-drawing set (true) or of ASCII (false). The box lines,
// double ones included, become the set's single lines; bytes 32 to 126
// are themselves.
struct SevenBitRow {
    std::uint8_t byte;
    SevenBitGlyph glyph;
};
constexpr std::array<SevenBitRow, 162> kSevenBitRows = {{
    {0, {' ', false}},    // blank
    {1, {'o', false}},    // ☺
    {2, {'o', false}},    // ☻
    {3, {'?', false}},    // ♥
    {4, {'`', true}},     // ♦
    {5, {'?', false}},    // ♣
    {6, {'?', false}},    // ♠
    {7, {'~', true}},     // •
    {8, {'#', false}},    // ◘
    {9, {'o', false}},    // ○
    {10, {'#', false}},   // ◙
    {11, {'?', false}},   // ♂
    {12, {'?', false}},   // ♀
    {13, {'?', false}},   // ♪
    {14, {'?', false}},   // ♫
    {15, {'*', false}},   // ☼
    {16, {'>', false}},   // ►
    {17, {'<', false}},   // ◄
    {18, {'|', false}},   // ↕
    {19, {'!', false}},   // ‼
    {20, {'?', false}},   // ¶
    {21, {'?', false}},   // §
    {22, {'-', false}},   // ▬
    {23, {'|', false}},   // ↨
    {24, {'^', false}},   // ↑
    {25, {'v', false}},   // ↓
    {26, {'>', false}},   // →
    {27, {'<', false}},   // ←
    {28, {'m', true}},    // ∟
    {29, {'-', false}},   // ↔
    {30, {'^', false}},   // ▲
    {31, {'v', false}},   // ▼
    {32, {' ', false}},   // ' '
    {127, {'?', false}},  // ⌂
    {128, {'C', false}},  // Ç
    {129, {'u', false}},  // ü
    {130, {'e', false}},  // é
    {131, {'a', false}},  // â
    {132, {'a', false}},  // ä
    {133, {'a', false}},  // à
    {134, {'a', false}},  // å
    {135, {'c', false}},  // ç
    {136, {'e', false}},  // ê
    {137, {'e', false}},  // ë
    {138, {'e', false}},  // è
    {139, {'i', false}},  // ï
    {140, {'i', false}},  // î
    {141, {'i', false}},  // ì
    {142, {'A', false}},  // Ä
    {143, {'A', false}},  // Å
    {144, {'E', false}},  // É
    {145, {'a', false}},  // æ
    {146, {'A', false}},  // Æ
    {147, {'o', false}},  // ô
    {148, {'o', false}},  // ö
    {149, {'o', false}},  // ò
    {150, {'u', false}},  // û
    {151, {'u', false}},  // ù
    {152, {'y', false}},  // ÿ
    {153, {'O', false}},  // Ö
    {154, {'U', false}},  // Ü
    {155, {'c', false}},  // ¢
    {156, {'}', true}},   // £
    {157, {'Y', false}},  // ¥
    {158, {'P', false}},  // ₧
    {159, {'f', false}},  // ƒ
    {160, {'a', false}},  // á
    {161, {'i', false}},  // í
    {162, {'o', false}},  // ó
    {163, {'u', false}},  // ú
    {164, {'n', false}},  // ñ
    {165, {'N', false}},  // Ñ
    {166, {'a', false}},  // ª
    {167, {'o', false}},  // º
    {168, {'?', false}},  // ¿
    {169, {'-', false}},  // ⌐
    {170, {'-', false}},  // ¬
    {171, {'?', false}},  // ½
    {172, {'?', false}},  // ¼
    {173, {'!', false}},  // ¡
    {174, {'<', false}},  // «
    {175, {'>', false}},  // »
    {176, {'a', true}},   // ░
    {177, {'a', true}},   // ▒
    {178, {'a', true}},   // ▓
    {179, {'x', true}},   // │
    {180, {'u', true}},   // ┤
    {181, {'u', true}},   // ╡
    {182, {'u', true}},   // ╢
    {183, {'k', true}},   // ╖
    {184, {'k', true}},   // ╕
    {185, {'u', true}},   // ╣
    {186, {'x', true}},   // ║
    {187, {'k', true}},   // ╗
    {188, {'j', true}},   // ╝
    {189, {'j', true}},   // ╜
    {190, {'j', true}},   // ╛
    {191, {'k', true}},   // ┐
    {192, {'m', true}},   // └
    {193, {'v', true}},   // ┴
    {194, {'w', true}},   // ┬
    {195, {'t', true}},   // ├
    {196, {'q', true}},   // ─
    {197, {'n', true}},   // ┼
    {198, {'t', true}},   // ╞
    {199, {'t', true}},   // ╟
    {200, {'m', true}},   // ╚
    {201, {'l', true}},   // ╔
    {202, {'v', true}},   // ╩
    {203, {'w', true}},   // ╦
    {204, {'t', true}},   // ╠
    {205, {'q', true}},   // ═
    {206, {'n', true}},   // ╬
    {207, {'v', true}},   // ╧
    {208, {'v', true}},   // ╨
    {209, {'w', true}},   // ╤
    {210, {'w', true}},   // ╥
    {211, {'m', true}},   // ╙
    {212, {'m', true}},   // ╘
    {213, {'l', true}},   // ╒
    {214, {'l', true}},   // ╓
    {215, {'n', true}},   // ╫
    {216, {'n', true}},   // ╪
    {217, {'j', true}},   // ┘
    {218, {'l', true}},   // ┌
    {219, {'#', false}},  // █
    {220, {'#', false}},  // ▄
    {221, {'#', false}},  // ▌
    {222, {'#', false}},  // ▐
    {223, {'#', false}},  // ▀
    {224, {'a', false}},  // α
    {225, {'B', false}},  // ß
    {226, {'?', false}},  // Γ
    {227, {'{', true}},   // π
    {228, {'?', false}},  // Σ
    {229, {'?', false}},  // σ
    {230, {'u', false}},  // µ
    {231, {'?', false}},  // τ
    {232, {'?', false}},  // Φ
    {233, {'?', false}},  // Θ
    {234, {'?', false}},  // Ω
    {235, {'?', false}},  // δ
    {236, {'?', false}},  // ∞
    {237, {'?', false}},  // φ
    {238, {'e', false}},  // ε
    {239, {'?', false}},  // ∩
    {240, {'=', false}},  // ≡
    {241, {'g', true}},   // ±
    {242, {'z', true}},   // ≥
    {243, {'y', true}},   // ≤
    {244, {'?', false}},  // ⌠
    {245, {'?', false}},  // ⌡
    {246, {'/', false}},  // ÷
    {247, {'~', false}},  // ≈
    {248, {'f', true}},   // °
    {249, {'~', true}},   // ∙
    {250, {'~', true}},   // ·
    {251, {'?', false}},  // √
    {252, {'n', false}},  // ⁿ
    {253, {'2', false}},  // ²
    {254, {'#', false}},  // ■
    {255, {' ', false}},  // blank
}};

constexpr std::array<SevenBitGlyph, 256> MakeSevenBitGlyphs() {
    std::array<SevenBitGlyph, 256> all{};
    for (std::size_t b = 0; b != all.size(); ++b) {
        all[b] = SevenBitGlyph{static_cast<char>(b), false};
    }
    for (const SevenBitRow& row : kSevenBitRows) {
        all[row.byte] = row.glyph;
    }
    return all;
}

constexpr std::array<SevenBitGlyph, 256> kSevenBitGlyphs = MakeSevenBitGlyphs();

// The bytes 1 to 254 by their glyphs, sorted, for the way back from a
// character to its byte (0 and 255 show as blanks, and a blank is 32).
struct GlyphByte {
    char32_t glyph;
    std::uint8_t byte;
};
constexpr std::array<GlyphByte, 254> SortByGlyph() {
    std::array<GlyphByte, 254> all{};
    for (std::size_t b = 1; b <= all.size(); ++b) {
        all[b - 1] = GlyphByte{kGlyphs[b], static_cast<std::uint8_t>(b)};
    }
    std::sort(all.begin(), all.end(),
              [](const GlyphByte& a, const GlyphByte& b) { return a.glyph < b.glyph; });
    return all;
}
constexpr std::array<GlyphByte, 254> kBytesByGlyph = SortByGlyph();

}  // namespace

char32_t GlyphOf(std::uint8_t byte) {
    return kGlyphs[byte];
}

std::string_view GlyphUtf8(std::uint8_t byte) {
    const Utf8Glyph& glyph = kUtf8Glyphs[byte];
    return {glyph.bytes.data(), glyph.size};
}

namespace {

constexpr std::size_t kWord = sizeof(std::uint64_t);
constexpr std::uint64_t kOnes = 0x0101010101010101ULL;

// Whether each of eight bytes is printable ASCII (0x20 to 0x7E), whose
// glyph is the byte itself: none is below 0x20 and none above 0x7E.
bool AllPrintableAscii(const std::uint8_t* eight) {
    std::uint64_t word = 0;
    std::memcpy(&word, eight, sizeof word);
    std::uint64_t below = (word - kOnes * 0x20) & ~word;
    std::uint64_t above = (word + kOnes * (0x7F - 0x7E)) | word;
    return ((below | above) & (kOnes * 0x80)) == 0;
}

constexpr bool PrintableAsciiIsItself() {
    for (std::size_t byte = 0x20; byte <= 0x7E; ++byte) {
        if (kGlyphs[byte] != byte) {
            return false;
        }
    }
    return true;
}
static_assert(PrintableAsciiIsItself());

}  // namespace

// The glyphs go into a buffer a piece at a time and each piece onto `out`
// whole. Eight bytes of printable ASCII go in as they are; any other glyph
// is copied with its length after it (a byte the next glyph overwrites)
// and the end moved on by its length, and so are the rest of the eight
// bytes once one of them is not printable ASCII.
void AppendGlyphsUtf8(std::string& out, std::span<const std::uint8_t> bytes) {
    static_assert(sizeof(Utf8Glyph) == sizeof(Utf8Glyph::bytes) + 1);
    constexpr std::size_t kPiece = 128;
    std::array<char, kPiece * sizeof(Utf8Glyph::bytes) + 1> buffer;
    const std::uint8_t* from = bytes.data();
    const std::uint8_t* end = from + bytes.size();
    while (from != end) {
        const std::uint8_t* piece_end =
            from + std::min(kPiece, static_cast<std::size_t>(end - from));
        char* to = buffer.data();
        while (from != piece_end) {
            auto left = static_cast<std::size_t>(piece_end - from);
            if (left >= kWord && AllPrintableAscii(from)) {
                std::memcpy(to, from, kWord);
                to += kWord;
                from += kWord;
                continue;
            }
            for (const std::uint8_t* stop = from + std::min(left, kWord); from != stop; ++from) {
                const Utf8Glyph& glyph = kUtf8Glyphs[*from];
                std::memcpy(to, &glyph, sizeof glyph);
                to += glyph.size;
            }
        }
        out.append(buffer.data(), static_cast<std::size_t>(to - buffer.data()));
    }
}

SevenBitGlyph SevenBitGlyphOf(std::uint8_t byte) {
    return kSevenBitGlyphs[byte];
}

const std::array<SevenBitGlyph, 256>& SevenBitGlyphs() {
    return kSevenBitGlyphs;
}

namespace {

// The line-drawing set's characters (0x60 to 0x7E) in plain ASCII:
// ◆ ▒ ␉ ␌ ␍ ␊ ° ± ␤ ␋ ┘ ┐ ┌ └ ┼ ⎺ ⎻ ─ ⎼ ⎽ ├ ┤ ┴ ┬ │ ≤ ≥ π ≠ £ ·
constexpr std::string_view kAsciiOfLineDrawing = "*#????o+??+++++---__++++|<>n#L.";

}  // namespace

char AsciiGlyphOf(std::uint8_t byte) {
    constexpr std::uint8_t kDoubleHorizontal = 205;  // ═
    SevenBitGlyph glyph = SevenBitGlyphOf(byte);
    if (!glyph.line_drawing) {
        return glyph.character;
    }
    if (byte == kDoubleHorizontal) {
        return '=';
    }
    return kAsciiOfLineDrawing[static_cast<std::size_t>(glyph.character - 0x60)];
}

std::optional<std::uint8_t> ByteOfGlyph(char32_t character) {
    if (character >= U' ' && character <= U'~') {
        return static_cast<std::uint8_t>(character);  // ASCII glyphs are their own bytes
    }
    const auto* found =
        std::lower_bound(kBytesByGlyph.begin(), kBytesByGlyph.end(), character,
                         [](const GlyphByte& entry, char32_t c) { return entry.glyph < c; });
    if (found == kBytesByGlyph.end() || found->glyph != character) {
        return std::nullopt;
    }
    return found->byte;
}

}  // namespace console
