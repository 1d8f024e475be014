#include "console/keyboard.hpp"

#include <algorithm>
#include <array>
#include <charconv>

#include "console/cp437.hpp"

namespace console {
namespace {

constexpr char kEsc = '\x1b';

// Final bytes of CSI and SS3 sequences that name a key on their own
// (ESC [ A, ESC O A, ESC [ 1 ; 5 A, ...).
struct FinalKey {
    char final;
    std::uint8_t scan;
};
constexpr std::array<FinalKey, 10> kFinalKeys = {{
    {'A', scan::kUp},
    {'B', scan::kDown},
    {'C', scan::kRight},
    {'D', scan::kLeft},
    {'H', scan::kHome},
    {'F', scan::kEnd},
    {'P', scan::kF1},
    {'Q', scan::kF1 + 1},
    {'R', scan::kF1 + 2},
    {'S', scan::kF1 + 3},
}};

// The number of ESC [ n ~ sequences.
struct TildeKey {
    int number;
    std::uint8_t scan;
};
constexpr std::array<TildeKey, 20> kTildeKeys = {{
    {1, scan::kHome}, {2, scan::kInsert}, {3, scan::kDelete},
    {4, scan::kEnd},  {5, scan::kPageUp}, {6, scan::kPageDown},
    {7, scan::kHome}, {8, scan::kEnd},    {11, 59},
    {12, 60},         {13, 61},           {14, 62},
    {15, 63},         {17, 64},           {18, 65},
    {19, 66},         {20, 67},           {21, scan::kF10},
    {23, scan::kF11}, {24, scan::kF12},
}};

// The Linux console's function keys: ESC [ [ A to ESC [ [ E.
constexpr std::string_view kLinuxFunctionFinals = "ABCDE";

std::optional<std::uint8_t> FinalScan(char final) {
    const auto* found = std::find_if(kFinalKeys.begin(), kFinalKeys.end(),
                                     [&](const FinalKey& k) { return k.final == final; });
    return found == kFinalKeys.end() ? std::nullopt : std::optional(found->scan);
}

std::optional<std::uint8_t> TildeScan(std::string_view parameters) {
    int number = 0;
    std::string_view first = parameters.substr(0, parameters.find(';'));
    auto [end, error] = std::from_chars(first.data(), first.data() + first.size(), number);
    if (error != std::errc{} || end != first.data() + first.size()) {
        return std::nullopt;
    }
    const auto* found = std::find_if(kTildeKeys.begin(), kTildeKeys.end(),
                                     [&](const TildeKey& k) { return k.number == number; });
    return found == kTildeKeys.end() ? std::nullopt : std::optional(found->scan);
}

// One step of decoding at the start of `in`.
struct Step {
    enum Kind { kKey, kNothing, kUnfinished } kind;
    std::size_t length = 0;
    Key key{};
};

Step KeyStep(std::size_t length, Key key) {
    return Step{Step::kKey, length, key};
}
Step NothingStep(std::size_t length) {
    return Step{Step::kNothing, length, {}};
}
Step Unfinished() {
    return Step{Step::kUnfinished, 0, {}};
}

Step DecodeCsi(std::string_view in) {
    // in starts with ESC [
    if (in.size() >= 3 && in[2] == '[') {  // Linux console F1-F5
        if (in.size() < 4) {
            return Unfinished();
        }
        std::size_t f = kLinuxFunctionFinals.find(in[3]);
        if (f == std::string_view::npos) {
            return NothingStep(4);
        }
        return KeyStep(4, SpecialKey(static_cast<std::uint8_t>(scan::kF1 + f)));
    }
    std::size_t i = 2;
    while (i < in.size()) {
        auto c = static_cast<unsigned char>(in[i]);
        if (c >= 0x40 && c <= 0x7E) {
            std::string_view parameters = in.substr(2, i - 2);
            std::optional<std::uint8_t> scan =
                c == '~' ? TildeScan(parameters) : FinalScan(static_cast<char>(c));
            if (scan) {
                return KeyStep(i + 1, SpecialKey(*scan));
            }
            return NothingStep(i + 1);
        }
        if (c < 0x20 || c > 0x3F) {
            // Not part of a sequence: drop what came before it.
            return NothingStep(i);
        }
        ++i;
    }
    return Unfinished();
}

Step DecodeEscape(std::string_view in) {
    if (in.size() < 2) {
        return Unfinished();
    }
    if (in[1] == '[') {
        return DecodeCsi(in);
    }
    if (in[1] == 'O') {
        if (in.size() < 3) {
            return Unfinished();
        }
        std::optional<std::uint8_t> scan = FinalScan(in[2]);
        return scan ? KeyStep(3, SpecialKey(*scan)) : NothingStep(3);
    }
    auto next = static_cast<unsigned char>(in[1]);
    if (next >= 0x20 && next < 0x7F) {
        return NothingStep(2);  // Alt with a key: no PC code of ours
    }
    return KeyStep(1, CharacterKey(27));  // Escape, then whatever follows
}

std::size_t Utf8Length(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) {
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        return 4;
    }
    return 0;
}

Step DecodeUtf8(std::string_view in) {
    auto lead = static_cast<unsigned char>(in[0]);
    std::size_t length = Utf8Length(lead);
    if (length == 0) {
        return NothingStep(1);
    }
    char32_t c = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if (i >= in.size()) {
            return Unfinished();
        }
        auto b = static_cast<unsigned char>(in[i]);
        if ((b & 0xC0) != 0x80) {
            return NothingStep(i);
        }
        c = (c << 6) | (b & 0x3F);
    }
    std::optional<std::uint8_t> byte = ByteOfGlyph(c);
    return byte ? KeyStep(length, CharacterKey(*byte)) : NothingStep(length);
}

Step DecodeOne(std::string_view in) {
    auto c = static_cast<unsigned char>(in[0]);
    if (c == kEsc) {
        return DecodeEscape(in);
    }
    if (c == 0) {
        return KeyStep(1, SpecialKey(scan::kCtrlAt));
    }
    if (c == 0x7F) {
        return KeyStep(1, CharacterKey(8));  // Backspace
    }
    if (c >= 0x80) {
        return DecodeUtf8(in);
    }
    return KeyStep(1, CharacterKey(c));
}

}  // namespace

Decoded DecodeKeys(std::string_view bytes, bool complete) {
    Decoded out;
    while (out.consumed < bytes.size()) {
        std::string_view rest = bytes.substr(out.consumed);
        Step step = DecodeOne(rest);
        if (step.kind == Step::kUnfinished) {
            if (!complete) {
                break;
            }
            // Nothing more came: a lone Escape is the key, the rest is dropped.
            step = rest[0] == kEsc && rest.size() == 1 ? KeyStep(1, CharacterKey(27))
                                                       : NothingStep(rest.size());
        }
        if (step.kind == Step::kKey) {
            out.keys.push_back(step.key);
        }
        out.consumed += step.length;
    }
    return out;
}

std::uint8_t Keyboard::Take() {
    if (pending_scan_) {
        std::uint8_t scan = *pending_scan_;
        pending_scan_.reset();
        return scan;
    }
    Key key = queue_.front();
    queue_.pop_front();
    if (key.code == 0) {
        pending_scan_ = key.scan;
    }
    return key.code;
}

void Keyboard::Discard() {
    queue_.clear();
    pending_scan_.reset();
}

}  // namespace console
