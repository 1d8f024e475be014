#include "mkdoc/conversion.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include "console/cp437.hpp"

namespace mkdoc {
namespace {

// Bytes whose glyph the viewer does not draw but obeys: the bell (•),
// backspace (◘), line feed (◙), carriage return (♪), and Ctrl-Z (→), which
// ends the document. Their characters are written as near glyphs instead.
constexpr std::string_view kActingBytes = "\x07\x08\x0A\x0D\x1A";

// Characters without a code page 437 glyph of their own, and the glyphs
// (code page 437 bytes) nearest to them.
struct Nearest {
    char32_t character;
    std::string_view glyphs;  // cppcheck-suppress unusedStructMember
};
constexpr std::array<Nearest, 36> kNearest = {{
    {U'\u2010', "-"},    {U'\u2011', "-"},   {U'\u2012', "-"},    {U'\u2013', "-"},
    {U'\u2014', "-"},    {U'\u2015', "-"},   {U'\u2212', "-"},    {U'\u2018', "'"},
    {U'\u2019', "'"},    {U'\u201A', ","},   {U'\u201B', "'"},    {U'\u2032', "'"},
    {U'\u201C', "\""},   {U'\u201D', "\""},  {U'\u201E', "\""},   {U'\u201F', "\""},
    {U'\u2033', "\""},   {U'\u2026', "..."}, {U'\u2022', "\xF9"},  // • as ∙
    {U'\u25D8', "\xFE"},                                           // ◘ as ■
    {U'\u25D9', "\xFE"},                                           // ◙ as ■
    {U'\u266A', "\x0E"},                                           // ♪ as ♫
    {U'\u2192', "->"},   {U'\u20AC', "EUR"}, {U'\u00A9', "(c)"},  {U'\u00AE', "(R)"},
    {U'\u2122', "TM"},   {U'\u00BE', "3/4"}, {U'\u00B9', "1"},    {U'\u00B3', "3"},
    {U'\u00A6', "|"},    {U'\u00A8', "\""},  {U'\u00B4', "'"},    {U'\u00B8', ","},
    {U'\u00AF', "-"},    {U'\u2044', "/"},
}};

// The letters of U+00C0 to U+017F without their accents, for the ones that
// have no glyph of their own (À as A, ő as o, Ł as L).
constexpr std::string_view kLatinBases =
    "AAAAAAACEEEEIIIIDNOOOOOxOUUUUYTsaaaaaaaceeeeiiiidnooooo/ouuuuyty"
    "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIiIiJjKkkLlLlLlL"
    "lLlNnNnNnnNnOoOoOoOoRrRrRrSsSsSsSsTtTtTtUuUuUuUuUuUuWwYyYZzZzZzs";
constexpr char32_t kFirstLatin = 0xC0;

bool IsSpace(char32_t c) {
    return c == 0xA0 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Characters that show nothing (the byte order mark, zero-width spaces)
// and controls: left out.
bool LeftOut(char32_t c) {
    bool invisible = c == 0xFEFF || (c >= 0x200B && c <= 0x200D) || c == 0x2060;
    bool control = c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F);
    return invisible || control;
}

std::string_view NearestGlyphs(char32_t c) {
    if (IsSpace(c)) {
        return " ";
    }
    const auto* found = std::find_if(kNearest.begin(), kNearest.end(),
                                     [&](const Nearest& n) { return n.character == c; });
    if (found != kNearest.end()) {
        return found->glyphs;
    }
    if (c >= kFirstLatin && c < kFirstLatin + kLatinBases.size()) {
        return kLatinBases.substr(c - kFirstLatin, 1);
    }
    return {};
}

// One character of UTF-8 at `at`, moving `at` past it; nothing when the
// bytes there are not UTF-8.
std::optional<char32_t> NextCharacter(std::string_view text, std::size_t& at) {
    auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = lead < 0x80                    ? 1
                         : lead >= 0xC2 && lead <= 0xDF ? 2
                         : lead >= 0xE0 && lead <= 0xEF ? 3
                         : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                        : 0;
    if (length == 0 || at + length > text.size()) {
        return std::nullopt;
    }
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        auto b = static_cast<unsigned char>(text[at + i]);
        if ((b & 0xC0) != 0x80) {
            return std::nullopt;
        }
        c = (c << 6) | (b & 0x3F);
    }
    constexpr std::array<char32_t, 5> kSmallest = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kSmallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        return std::nullopt;  // an overlong form, or no character at all
    }
    at += length;
    return c;
}

// Builds the document a line at a time.
class Writer {
  public:
    explicit Writer(Conversion& out) : out_(out) {}

    void Character(char32_t c) {
        if (c == U'\t') {
            int blanks = kTabWidth - column_ % kTabWidth;
            Put(std::string(static_cast<std::size_t>(blanks), ' '));
            return;
        }
        if (LeftOut(c)) {
            ++out_.dropped;
            changed_ = true;
            return;
        }
        std::optional<std::uint8_t> byte = console::ByteOfGlyph(c);
        if (byte && kActingBytes.find(static_cast<char>(*byte)) == std::string_view::npos) {
            Put(std::string(1, static_cast<char>(*byte)));
            return;
        }
        std::string_view nearest = NearestGlyphs(c);
        changed_ = true;
        if (nearest.empty()) {
            ++out_.replaced;
            Put("?");
        } else {
            ++out_.transliterated;
            Put(nearest);
        }
    }

    void EndLine() {
        ++out_.lines;
        out_.document += "\r\n";
        if (changed_) {
            out_.changed_lines.push_back(out_.lines);
        }
        if (column_ > kShownColumns) {
            out_.long_lines.push_back({out_.lines, column_});
        }
        column_ = 0;
        changed_ = false;
    }

  private:
    void Put(std::string_view glyphs) {
        out_.document += glyphs;
        column_ += static_cast<int>(glyphs.size());
    }

    Conversion& out_;
    int column_ = 0;
    bool changed_ = false;
};

}  // namespace

Conversion Convert(std::string_view text) {
    Conversion out;
    Writer writer(out);
    int line = 1;
    std::size_t line_start = 0;
    for (std::size_t at = 0; at < text.size();) {
        if (text[at] == '\n' || text.substr(at, 2) == "\r\n") {
            at += text[at] == '\n' ? 1 : 2;
            writer.EndLine();
            ++line;
            line_start = at;
            continue;
        }
        std::size_t start = at;
        std::optional<char32_t> c = NextCharacter(text, at);
        if (!c) {
            out.not_utf8 = Position{line, static_cast<int>(start - line_start) + 1};
            return out;
        }
        writer.Character(*c);
    }
    if (line_start < text.size()) {
        writer.EndLine();  // a last line without a line end
    }
    return out;
}

}  // namespace mkdoc
