#include "console/keyboard.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>

#include "console/cp437.hpp"
#include "console/sequences.hpp"
#include "console/utf8.hpp"

namespace console {
namespace {

constexpr char kEsc = sequence::kEscape;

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

// A key's PC codes with Shift, Ctrl or Alt held; kNone where the PC BIOS
// delivers none (Ctrl-Up, Alt-Home and the like). F1-F10 follow one rule
// of their own (WithModifiers).
struct ModifiedKey {
    std::uint8_t plain, shift, ctrl, alt;
};
constexpr std::uint8_t kNo = scan::kNone;
constexpr std::array<ModifiedKey, 12> kModifiedKeys = {{
    {scan::kUp, scan::kUp, kNo, kNo},
    {scan::kDown, scan::kDown, kNo, kNo},
    {scan::kLeft, scan::kLeft, scan::kCtrlLeft, kNo},
    {scan::kRight, scan::kRight, scan::kCtrlRight, kNo},
    {scan::kHome, scan::kHome, scan::kCtrlHome, kNo},
    {scan::kEnd, scan::kEnd, scan::kCtrlEnd, kNo},
    {scan::kPageUp, scan::kPageUp, scan::kCtrlPageUp, kNo},
    {scan::kPageDown, scan::kPageDown, scan::kCtrlPageDown, kNo},
    {scan::kInsert, scan::kInsert, kNo, kNo},
    {scan::kDelete, scan::kDelete, kNo, kNo},
    {scan::kF11, scan::kShiftF11, scan::kCtrlF11, scan::kAltF11},
    {scan::kF12, scan::kShiftF12, scan::kCtrlF12, scan::kAltF12},
}};

// The xterm modifier parameter (ESC [ 1 ; m A) is 1 plus a set of bits:
// 1 Shift, 2 Alt, 4 Ctrl, 8 Meta. Alt or Meta wins over Ctrl, Ctrl over
// Shift.
constexpr int kShiftBit = 1, kAltBit = 2, kAltBits = kAltBit | 8, kCtrlBit = 4;

}  // namespace

int ModifierParameter(bool shift, bool alt, bool ctrl) {
    return 1 + (shift ? kShiftBit : 0) + (alt ? kAltBit : 0) + (ctrl ? kCtrlBit : 0);
}

std::uint8_t WithModifiers(std::uint8_t plain, int modifier) {
    int held = modifier - 1;
    if (held <= 0) {
        return plain;
    }
    if (plain >= scan::kF1 && plain <= scan::kF10) {
        int base = (held & kAltBits) != 0   ? scan::kAltF1
                   : (held & kCtrlBit) != 0 ? scan::kCtrlF1
                                            : scan::kShiftF1;
        return static_cast<std::uint8_t>(base + plain - scan::kF1);
    }
    const auto* found = std::find_if(kModifiedKeys.begin(), kModifiedKeys.end(),
                                     [&](const ModifiedKey& k) { return k.plain == plain; });
    if (found == kModifiedKeys.end()) {
        return scan::kNone;
    }
    if ((held & kAltBits) != 0) {
        return found->alt;
    }
    if ((held & kCtrlBit) != 0) {
        return found->ctrl;
    }
    return (held & kShiftBit) != 0 ? found->shift : plain;
}

namespace {

// Alt with a letter gives 0 and the letter key's scan code, by the rows of
// the PC keyboard; Alt with a digit, - or = the codes from 120 on; Alt with
// anything else has no code.
struct LetterRow {
    std::string_view letters;
    std::uint8_t first_scan;
};
constexpr std::array<LetterRow, 3> kLetterRows = {{
    {"qwertyuiop", 16},
    {"asdfghjkl", 30},
    {"zxcvbnm", 44},
}};
constexpr std::string_view kAltDigitRow = "1234567890-=";

}  // namespace

Key AltKey(char c) {
    char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    for (const LetterRow& row : kLetterRows) {
        std::size_t at = row.letters.find(lower);
        if (at != std::string_view::npos) {
            return SpecialKey(static_cast<std::uint8_t>(row.first_scan + at));
        }
    }
    std::size_t at = kAltDigitRow.find(c);
    if (at != std::string_view::npos) {
        return SpecialKey(static_cast<std::uint8_t>(scan::kAlt1 + at));
    }
    return kUnknownKey;
}

namespace {

// The first two numbers of a CSI sequence's parameters ("1;5": 1 and 5), a
// missing one counting as 1; nothing when they are not numbers.
std::optional<std::pair<int, int>> KeyParameters(std::string_view parameters) {
    std::array<int, 2> numbers = {1, 1};
    for (int& number : numbers) {
        std::size_t end = std::min(parameters.find(';'), parameters.size());
        std::string_view part = parameters.substr(0, end);
        if (!part.empty()) {
            auto [stop, error] = std::from_chars(part.data(), part.data() + part.size(), number);
            if (error != std::errc{} || stop != part.data() + part.size()) {
                return std::nullopt;
            }
        }
        parameters.remove_prefix(std::min(parameters.size(), end + 1));
    }
    return std::pair{numbers[0], numbers[1]};
}

std::optional<std::uint8_t> FinalScan(char final) {
    const auto* found = std::find_if(kFinalKeys.begin(), kFinalKeys.end(),
                                     [&](const FinalKey& k) { return k.final == final; });
    return found == kFinalKeys.end() ? std::nullopt : std::optional(found->scan);
}

std::optional<std::uint8_t> TildeScan(int number) {
    const auto* found = std::find_if(kTildeKeys.begin(), kTildeKeys.end(),
                                     [&](const TildeKey& k) { return k.number == number; });
    return found == kTildeKeys.end() ? std::nullopt : std::optional(found->scan);
}

// The key a complete CSI sequence names: its plain key with the modifiers
// held, or the unknown key.
Key CsiKey(std::string_view parameters, char final) {
    std::optional<std::pair<int, int>> numbers = KeyParameters(parameters);
    if (!numbers) {
        return kUnknownKey;
    }
    auto [first, modifier] = *numbers;
    std::optional<std::uint8_t> plain = final == '~' ? TildeScan(first) : FinalScan(final);
    return plain ? SpecialKey(WithModifiers(*plain, modifier)) : kUnknownKey;
}

// One step of decoding at the start of `in`.
struct Step {
    enum Kind { kKey, kUnfinished, kJunk } kind;
    std::size_t length = 0;
    Key key{};
};

Step KeyStep(std::size_t length, Key key) {
    return Step{Step::kKey, length, key};
}
Step Unfinished() {
    return Step{Step::kUnfinished, 0, {}};
}
Step Junk(std::size_t length) {
    return Step{Step::kJunk, length, {}};
}

// Bytes that may stand between a control sequence's introducer and its
// final byte (parameters and intermediates), and its final bytes.
bool InsideSequence(unsigned char c) {
    return c >= 0x20 && c <= 0x3F;
}
bool EndsSequence(unsigned char c) {
    return sequence::IsFinal(static_cast<char>(c));
}

Step DecodeCsi(std::string_view in) {
    // in starts with ESC [
    if (in.size() >= 3 && in[2] == '[') {  // Linux console F1-F5
        if (in.size() < 4) {
            return Unfinished();
        }
        std::size_t f = kLinuxFunctionFinals.find(in[3]);
        if (f == std::string_view::npos) {
            return KeyStep(4, kUnknownKey);
        }
        return KeyStep(4, SpecialKey(static_cast<std::uint8_t>(scan::kF1 + f)));
    }
    std::size_t i = 2;
    while (i < in.size()) {
        auto c = static_cast<unsigned char>(in[i]);
        if (EndsSequence(c)) {
            return KeyStep(i + 1, CsiKey(in.substr(2, i - 2), static_cast<char>(c)));
        }
        if (!InsideSequence(c)) {
            // Not part of a sequence: what came before it is one unknown key.
            return KeyStep(i, kUnknownKey);
        }
        ++i;
        if (i == kLongestSequence) {
            return Junk(i);
        }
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
        return KeyStep(3, scan ? SpecialKey(*scan) : kUnknownKey);
    }
    auto next = static_cast<unsigned char>(in[1]);
    if (next >= 0x20 && next < 0x7F) {
        return KeyStep(2, AltKey(static_cast<char>(next)));  // Alt with a key
    }
    return KeyStep(1, CharacterKey(code::kEscape));  // Escape, then whatever follows
}

Step DecodeUtf8(std::string_view in) {
    utf8::Decoded decoded = utf8::Decode(in);
    switch (decoded.kind) {
        case utf8::Decoded::Kind::kCutShort:
            return Unfinished();
        case utf8::Decoded::Kind::kInvalid:
            return KeyStep(decoded.length, kUnknownKey);  // no character, or one cut short
        case utf8::Decoded::Kind::kCharacter:
            break;
    }
    std::optional<std::uint8_t> byte = ByteOfGlyph(decoded.character);
    return KeyStep(decoded.length, byte ? CharacterKey(*byte) : kUnknownKey);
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
        return KeyStep(1, CharacterKey(code::kBackspace));
    }
    if (c >= 0x80) {
        return DecodeUtf8(in);
    }
    return KeyStep(1, CharacterKey(c));
}

// The count of bytes at the start of `bytes` that continue junk, and
// whether the junk goes on past them: up to and with its final byte, or up
// to a byte that cannot be in a sequence.
std::pair<std::size_t, bool> JunkLength(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        auto c = static_cast<unsigned char>(bytes[i]);
        if (EndsSequence(c)) {
            return {i + 1, false};
        }
        if (!InsideSequence(c)) {
            return {i, false};
        }
    }
    return {bytes.size(), true};
}

}  // namespace

Decoded DecodeKeys(std::string_view bytes, bool complete, bool in_junk) {
    Decoded out;
    out.in_junk = in_junk;
    while (out.consumed < bytes.size()) {
        std::string_view rest = bytes.substr(out.consumed);
        if (out.in_junk) {
            auto [length, goes_on] = JunkLength(rest);
            out.consumed += length;
            out.in_junk = goes_on;
            continue;
        }
        Step step = DecodeOne(rest);
        if (step.kind == Step::kJunk) {
            out.consumed += step.length;
            out.in_junk = true;
            continue;
        }
        if (step.kind == Step::kUnfinished) {
            if (!complete) {
                break;
            }
            // Nothing more came: a lone Escape is the key, the rest is one
            // unknown key.
            step = rest[0] == kEsc && rest.size() == 1 ? KeyStep(1, CharacterKey(code::kEscape))
                                                       : KeyStep(rest.size(), kUnknownKey);
        }
        out.keys.push_back(step.key);
        out.consumed += step.length;
    }
    out.in_junk = out.in_junk && !complete;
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
