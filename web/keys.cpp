#include "web/keys.hpp"

#include <algorithm>
#include <array>

#include "console/cp437.hpp"
#include "console/utf8.hpp"

namespace console::web {
namespace {

// Keys without a character, by their `key` names.
struct NamedKey {
    std::string_view name;
    std::uint8_t scan;
};
constexpr std::array<NamedKey, 22> kNamedKeys = {{
    {"ArrowUp", scan::kUp},       {"ArrowDown", scan::kDown}, {"ArrowLeft", scan::kLeft},
    {"ArrowRight", scan::kRight}, {"PageUp", scan::kPageUp},  {"PageDown", scan::kPageDown},
    {"Home", scan::kHome},        {"End", scan::kEnd},        {"Insert", scan::kInsert},
    {"Delete", scan::kDelete},    {"F1", scan::kF1},          {"F2", scan::kF1 + 1},
    {"F3", scan::kF1 + 2},        {"F4", scan::kF1 + 3},      {"F5", scan::kF1 + 4},
    {"F6", scan::kF1 + 5},        {"F7", scan::kF1 + 6},      {"F8", scan::kF1 + 7},
    {"F9", scan::kF1 + 8},        {"F10", scan::kF10},        {"F11", scan::kF11},
    {"F12", scan::kF12},
}};

// Keys with a character of their own that their name does not spell.
struct NamedCharacter {
    std::string_view name;
    std::uint8_t code;
};
constexpr std::array<NamedCharacter, 4> kNamedCharacters = {{
    {"Escape", code::kEscape},
    {"Backspace", code::kBackspace},
    {"Tab", '\t'},
    {"Enter", '\r'},
}};

// Keys the page reports on their own, before the key they modify.
constexpr std::array<std::string_view, 11> kModifierKeys = {
    "Shift",    "Control", "Alt", "AltGraph", "Meta",       "OS",
    "CapsLock", "NumLock", "Fn",  "FnLock",   "ScrollLock",
};

constexpr char kInterruptLetter = 'c';
// Ctrl-Break, which browsers name by what the key does with Ctrl held.
constexpr std::string_view kBreakKey = "Cancel";
// Ctrl with a character from @ to _ (or its small letter) gives that
// character's code less 64, as on the PC.
constexpr char32_t kControlMask = 0x1F;
constexpr char32_t kFirstCtrlCharacter = '@', kLastCtrlCharacter = '_';
constexpr char32_t kCaseBit = 0x20;
constexpr char32_t kFirstNonAscii = 0x80;

KeyAction KeyIs(Key key) {
    return KeyAction{KeyAction::Kind::kKey, key};
}

// The one character a key's name spells, if it spells exactly one.
std::optional<char32_t> OnlyCharacter(std::string_view name) {
    if (name.empty()) {
        return std::nullopt;
    }
    utf8::Decoded first = utf8::Decode(name);
    if (first.kind != utf8::Decoded::Kind::kCharacter || first.length != name.size()) {
        return std::nullopt;
    }
    return first.character;
}

KeyAction CharacterAction(char32_t c, const KeyDown& event) {
    char32_t upper = (c >= 'a' && c <= 'z') ? c - kCaseBit : c;
    if (event.ctrl && !event.alt) {
        if (upper == kInterruptLetter - kCaseBit) {
            return KeyAction{KeyAction::Kind::kInterrupt, {}};
        }
        if (c == '2' || c == ' ') {
            return KeyIs(SpecialKey(scan::kCtrlAt));
        }
        if (upper >= kFirstCtrlCharacter && upper <= kLastCtrlCharacter) {
            return KeyIs(CharacterKey(static_cast<std::uint8_t>(upper & kControlMask)));
        }
    }
    if (c < kFirstNonAscii) {
        // Alt with a key, but not AltGr, which is Ctrl and Alt together.
        bool alt_key = event.alt && !event.ctrl;
        return KeyIs(alt_key ? AltKey(static_cast<char>(c))
                             : CharacterKey(static_cast<std::uint8_t>(c)));
    }
    std::optional<std::uint8_t> byte = ByteOfGlyph(c);
    return KeyIs(byte ? CharacterKey(*byte) : kUnknownKey);
}

}  // namespace

KeyAction ActionOf(const KeyDown& event) {
    if (event.key == kBreakKey) {
        return KeyAction{KeyAction::Kind::kInterrupt, {}};
    }
    if (std::find(kModifierKeys.begin(), kModifierKeys.end(), event.key) != kModifierKeys.end()) {
        return KeyAction{};
    }
    const auto* special = std::find_if(kNamedKeys.begin(), kNamedKeys.end(),
                                       [&](const NamedKey& k) { return k.name == event.key; });
    if (special != kNamedKeys.end()) {
        return KeyIs(SpecialKey(
            WithModifiers(special->scan, ModifierParameter(event.shift, event.alt, event.ctrl))));
    }
    const auto* named = std::find_if(kNamedCharacters.begin(), kNamedCharacters.end(),
                                     [&](const NamedCharacter& k) { return k.name == event.key; });
    if (named != kNamedCharacters.end()) {
        return KeyIs(CharacterKey(named->code));
    }
    std::optional<char32_t> character = OnlyCharacter(event.key);
    return character ? CharacterAction(*character, event) : KeyIs(kUnknownKey);
}

}  // namespace console::web
