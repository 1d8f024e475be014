#include "console/traits.hpp"

#include <algorithm>
#include <array>
#include <cctype>

namespace console {
namespace {

constexpr std::string_view kUtf8 = "UTF-8";

// Terminal types that ignore the line-drawing set in UTF-8 mode, the mode
// the Linux console runs in by default whatever the user's locale.
bool IgnoresLineDrawing(std::string_view term) {
    return term == "linux" || term.starts_with("linux-");
}

bool SameLetters(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

}  // namespace

TerminalTraits TraitsFor(std::string_view term, std::string_view colorterm,
                         std::string_view codeset) {
    TerminalTraits traits(ColourModeFor(term, colorterm));
    if (codeset == kUtf8) {
        traits.charset = Charset::kUtf8;
    } else {
        traits.charset = IgnoresLineDrawing(term) ? Charset::kAscii : Charset::kSevenBit;
    }
    // GNU screen erases in the terminal's default colours unless told
    // otherwise ("defbce on", which its -bce terminal types announce).
    bool screen = term.starts_with("screen") && term.find("-bce") == std::string_view::npos;
    traits.erases_in_colour = !screen;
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
