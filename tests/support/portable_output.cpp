#include "portable_output.hpp"

#include <array>
#include <charconv>
#include <span>

namespace testing_support {
namespace {

// CSI finals of the portable set that take plain numeric parameters:
// CUU CUD CUF CUB CHA CUP VPA EL ED ECH IL DL DECSTBM.
constexpr std::string_view kPlainFinals = "ABCDGHdKJXLMr";

// A sequence's numeric parameters; no sequence of the set takes more than
// this many, so a longer list is not in it.
constexpr std::size_t kMostParameters = 16;
struct Numbers {
    std::array<int, kMostParameters> values{};
    std::size_t count = 0;
    std::span<const int> All() const { return std::span(values).first(count); }
};

Numbers Parameters(std::string_view text, bool& ok) {
    Numbers numbers;
    std::size_t at = 0;
    for (;;) {
        std::size_t end = text.find(';', at);
        std::string_view part = text.substr(at, end == std::string_view::npos ? end : end - at);
        int n = 0;
        if (!part.empty()) {
            auto [stop, error] = std::from_chars(part.data(), part.data() + part.size(), n);
            ok = ok && error == std::errc{} && stop == part.data() + part.size();
        }
        if (numbers.count == kMostParameters) {
            ok = false;
            return numbers;
        }
        numbers.values[numbers.count++] = n;
        if (end == std::string_view::npos) {
            return numbers;
        }
        at = end + 1;
    }
}

bool ColourOk(std::span<const int> p, std::size_t& i) {
    if (i + 1 >= p.size()) {
        return false;
    }
    if (p[i + 1] == 5 && i + 2 < p.size() && p[i + 2] <= 255) {
        i += 2;
        return true;
    }
    if (p[i + 1] == 2 && i + 4 < p.size() && p[i + 2] <= 255 && p[i + 3] <= 255 &&
        p[i + 4] <= 255) {
        i += 4;
        return true;
    }
    return false;
}

// SGR 0, 22, 30-37, 40-47, 90-97 and the 256- and 24-bit colour forms.
bool SgrOk(std::span<const int> p) {
    for (std::size_t i = 0; i < p.size(); ++i) {
        int n = p[i];
        bool plain = n == 0 || n == 22 || (n >= 30 && n <= 37) || (n >= 40 && n <= 47) ||
                     (n >= 90 && n <= 97);
        if (!plain && !((n == 38 || n == 48) && ColourOk(p, i))) {
            return false;
        }
    }
    return true;
}

bool CsiOk(std::string_view parameters, char final) {
    if (parameters == "?25" && final == 'h') {
        return true;  // DECTCEM: show the cursor
    }
    // The alternate screen and alternate scroll, on and off: implemented by
    // xterm, VTE, konsole, kitty, alacritty and tmux (alternate scroll, where
    // it is not, the wheel already sends cursor keys on the alternate screen
    // or is left alone), by GNU screen with altscreen on; ignored, as every
    // DEC private mode it does not know, by the Linux console and by GNU
    // screen as shipped.
    if ((parameters == "?1049" || parameters == "?1007") && (final == 'h' || final == 'l')) {
        return true;
    }
    if (parameters.starts_with("8;") && final == 't') {
        return true;  // a size request, ignored where unsupported
    }
    bool ok = true;
    Numbers numbers = Parameters(parameters, ok);
    if (!ok) {
        return false;
    }
    if (final == 'm') {
        return SgrOk(numbers.All());
    }
    if (final == 'K' || final == 'J') {
        return numbers.count == 1 && numbers.values[0] <= 2;
    }
    return kPlainFinals.find(final) != std::string_view::npos;
}

// The length of a well-formed UTF-8 character that is no C1 control, or 0.
std::size_t Utf8Length(std::string_view in) {
    auto lead = static_cast<unsigned char>(in[0]);
    std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length == 0 || in.size() < length) {
        return 0;
    }
    char32_t c = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        auto b = static_cast<unsigned char>(in[i]);
        if ((b & 0xC0) != 0x80) {
            return 0;
        }
        c = (c << 6) | (b & 0x3F);
    }
    bool shortest = c >= (length == 2 ? 0x80U : length == 3 ? 0x800U : 0x10000U);
    return shortest && c >= 0xA0 && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF) ? length : 0;
}

// The length of the escape sequence at the start of `in` when it is in the
// set, or 0.
std::size_t EscapeLength(std::string_view in) {
    if (in.size() < 2) {
        return 0;
    }
    char next = in[1];
    if (next == '7' || next == '8' || next == 'M') {
        return 2;  // DECSC, DECRC, RI
    }
    if (next == '(') {
        return in.size() >= 3 && (in[2] == '0' || in[2] == 'B') ? 3 : 0;  // G0 designation
    }
    if (next != '[') {
        return 0;
    }
    std::size_t end = 2;
    while (end < in.size() &&
           (in[end] == '?' || in[end] == ';' || (in[end] >= '0' && in[end] <= '9'))) {
        ++end;
    }
    if (end >= in.size() || !CsiOk(in.substr(2, end - 2), in[end])) {
        return 0;
    }
    return end + 1;
}

}  // namespace

std::string NonPortable(std::string_view output, Wire wire) {
    std::string found;
    for (std::size_t i = 0; i < output.size();) {
        auto c = static_cast<unsigned char>(output[i]);
        std::size_t length = 1;
        if (c == 0x1b) {
            length = EscapeLength(output.substr(i));
        } else if (c >= 0x80) {
            length = wire == Wire::kUtf8 ? Utf8Length(output.substr(i)) : 0;
        } else if (c < 0x20 || c == 0x7F) {
            // CAN abandons a sequence cut short (VT100 on; seen in tmux and
            // GNU screen here, and ignored by both where none is under way).
            length = c == '\r' || c == '\n' || c == '\a' || c == 0x18 ? 1 : 0;
        }
        if (length == 0) {
            std::string_view context = output.substr(i, 12);
            found += "at " + std::to_string(i) + ": ";
            for (char byte : context) {
                auto b = static_cast<unsigned char>(byte);
                constexpr std::string_view kHex = "0123456789ABCDEF";
                found += b >= 0x20 && b < 0x7F ? std::string(1, byte)
                                               : std::string{'<', kHex[b >> 4], kHex[b & 15], '>'};
            }
            found += "; ";
            length = 1;
        }
        i += length;
    }
    return found;
}

}  // namespace testing_support
