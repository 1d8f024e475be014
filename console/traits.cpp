#include "console/traits.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>
#include <limits>

namespace console {
namespace {

constexpr std::string_view kUtf8 = "UTF-8";

// Terminal types known to have no cursor addressing.
constexpr std::array<std::string_view, 1> kLineOnlyTerminals = {"dumb"};

constexpr std::array<Rgb, 16> kPalette = {{
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0xAA},
    {0x00, 0xAA, 0x00},
    {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00},
    {0xAA, 0x00, 0xAA},
    {0xAA, 0x55, 0x00},
    {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55},
    {0x55, 0x55, 0xFF},
    {0x55, 0xFF, 0x55},
    {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55},
    {0xFF, 0x55, 0xFF},
    {0xFF, 0xFF, 0x55},
    {0xFF, 0xFF, 0xFF},
}};

// PC colour order (blue first) against ANSI order (red first).
constexpr std::array<int, 8> kAnsiOfPc = {0, 4, 2, 6, 1, 5, 3, 7};

int Distance(Rgb a, Rgb b) {
    int r = a.red - b.red;
    int g = a.green - b.green;
    int bl = a.blue - b.blue;
    return r * r + g * g + bl * bl;
}

// The Linux console's terminal types: linux and its variants.
bool IsLinuxConsole(std::string_view term) {
    return term == "linux" || term.starts_with("linux-");
}

// Terminal types that ignore the line-drawing set in UTF-8 mode, the mode
// the Linux console runs in by default whatever the user's locale.
bool IgnoresLineDrawing(std::string_view term) {
    return IsLinuxConsole(term);
}

// The Linux console and tmux fill the rows a scroll brings in with the
// colours in force. kitty, which erases in colour, fills them with its
// default colours, and is often run under an xterm's name: no other type
// is trusted with it.
bool ScrollsInColour(std::string_view term) {
    return IsLinuxConsole(term) || term.starts_with("tmux");
}

bool SameLetters(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

}  // namespace

Rgb PaletteRgb(int colour) {
    return kPalette[static_cast<std::size_t>(colour & 0x0F)];
}

// The colour cube (16 to 231), six levels a channel, then the grey ramp
// (232 to 255) from 8 up in steps of 10.
Rgb Xterm256Rgb(int index) {
    static constexpr std::array<std::uint8_t, 6> kLevels = {0, 95, 135, 175, 215, 255};
    if (index >= 232) {
        auto grey = static_cast<std::uint8_t>(8 + 10 * (index - 232));
        return {grey, grey, grey};
    }
    int cube = index - 16;
    return {kLevels[static_cast<std::size_t>(cube / 36)],
            kLevels[static_cast<std::size_t>(cube / 6 % 6)],
            kLevels[static_cast<std::size_t>(cube % 6)]};
}

int Xterm256Of(int colour) {
    static const std::array<int, 16> nearest = [] {
        std::array<int, 16> table{};
        for (int c = 0; c < 16; ++c) {
            int best_distance = std::numeric_limits<int>::max();
            for (int index = 16; index < 256; ++index) {
                int d = Distance(PaletteRgb(c), Xterm256Rgb(index));
                if (d < best_distance) {
                    table[static_cast<std::size_t>(c)] = index;
                    best_distance = d;
                }
            }
        }
        return table;
    }();
    return nearest[static_cast<std::size_t>(colour & 0x0F)];
}

int AnsiOf(int colour) {
    return kAnsiOfPc[static_cast<std::size_t>(colour & 0x07)];
}

bool LineOnly(std::string_view term) {
    return std::find(kLineOnlyTerminals.begin(), kLineOnlyTerminals.end(), term) !=
           kLineOnlyTerminals.end();
}

TerminalTraits TraitsFor(std::string_view term, std::string_view colorterm,
                         std::string_view codeset) {
    TerminalTraits traits{ColourModeFor(term, colorterm)};
    if (codeset == kUtf8) {
        traits.charset = Charset::kUtf8;
    } else {
        traits.charset = IgnoresLineDrawing(term) ? Charset::kAscii : Charset::kSevenBit;
    }
    // GNU screen erases in the terminal's default colours unless told
    // otherwise ("defbce on", which its -bce terminal types announce).
    bool screen = term.starts_with("screen") && term.find("-bce") == std::string_view::npos;
    traits.erases_in_colour = !screen;
    traits.scrolls_in_colour = ScrollsInColour(term);
    return traits;
}

ColourMode ColourModeFor(std::string_view term, std::string_view colorterm) {
    if (colorterm == "truecolor" || colorterm == "24bit") {
        return ColourMode::kTrueColour;
    }
    if (term.find("-direct") != std::string_view::npos) {
        return ColourMode::kTrueColour;
    }
    if (term.find("256color") != std::string_view::npos) {
        return ColourMode::kXterm256;
    }
    return ColourMode::kAnsi16;
}

std::string_view CodesetNamed(const LocaleVariables& variables) {
    std::array<std::string_view, 3> in_order = {variables.lc_all, variables.lc_ctype,
                                                variables.lang};
    auto named = std::find_if(in_order.begin(), in_order.end(),
                              [](std::string_view name) { return !name.empty(); });
    if (named == in_order.end()) {
        return {};
    }
    std::string_view name = *named;
    std::size_t dot = name.find('.');
    if (dot == std::string_view::npos) {
        return {};
    }
    std::string_view codeset = name.substr(dot + 1);
    codeset = codeset.substr(0, codeset.find('@'));
    return SameLetters(codeset, kUtf8) || SameLetters(codeset, "utf8") ? kUtf8 : std::string_view{};
}

}  // namespace console
