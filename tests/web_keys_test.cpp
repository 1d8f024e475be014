// The page's key rule: a browser's keydown event gives the PC's key codes
// that the terminal's bytes for the same key give.
#include <gtest/gtest.h>

#include "named_cases.hpp"
#include "web/keys.hpp"

namespace {

using console::CharacterKey;
using console::Key;
using console::SpecialKey;
using console::web::ActionOf;
using console::web::KeyAction;
using console::web::KeyDown;
namespace scan = console::scan;

// One keydown event and the action it must give. The key is compared for every kind of action, so
// cases that give no key, or an interrupt, expect the default Key{} and not a leftover code.
struct BrowserKeyCase {
    const char* name;
    // Filled in the order key name, Shift, Alt, Ctrl, with those left out being false: {"Home",
    // false, true} is Alt with Home, and {"End", false, false, true} is Ctrl with End.
    KeyDown event;
    KeyAction::Kind kind;
    // Function keys are counted from the first of their row: F5 is kF1 + 4 and Alt with F10 is
    // kAltF1 + 9, while F11 and F12 have codes of their own. Ctrl with a letter gives its place in
    // the alphabet, 18 for R and 12 for L. Alt with a letter gives the scan code of that key, 46
    // for C and 45 for X.
    Key key;
};

PRINT_CASES_BY_NAME(BrowserKeyCase)

class BrowserKeys : public ::testing::TestWithParam<BrowserKeyCase> {};

// Calls ActionOf directly with a made-up event, so neither a browser nor a console is needed.
TEST_P(BrowserKeys, GiveThePcCodes) {
    const BrowserKeyCase& c = GetParam();
    KeyAction action = ActionOf(c.event);
    EXPECT_EQ(c.kind, action.kind);
    EXPECT_EQ(c.key, action.key);
}

// Also the kind for a key that the PC has no code for: the euro sign, which code page 437 lacks,
// still counts as a key press and carries kUnknownKey. Ctrl and Alt held together are AltGr, so q
// with both stays the character 'q'.
constexpr auto kKey = KeyAction::Kind::kKey;
// For keys that do nothing by themselves, such as Shift, Control and CapsLock. They must not be
// reported as unknown keys, or pressing Shift on the way to a capital would count as a key of its
// own.
constexpr auto kNone = KeyAction::Kind::kNone;
// Ctrl+C with or without Shift, where the browser names the key "C" or "c", and Ctrl+Break, which
// it names "Cancel". Alt+C is no interrupt but an ordinary key.
constexpr auto kInterrupt = KeyAction::Kind::kInterrupt;

// The viewer's keys, as they come with their modifiers (the shared table's
// rules: Shift leaves a cursor key as it is, Ctrl and Alt give the PC's
// own codes or none), the keys a page could lose to the browser, and the
// characters.
INSTANTIATE_TEST_SUITE_P(
    Web, BrowserKeys,
    ::testing::Values(
        BrowserKeyCase{"Up", {"ArrowUp"}, kKey, SpecialKey(scan::kUp)},
        BrowserKeyCase{"Down", {"ArrowDown"}, kKey, SpecialKey(scan::kDown)},
        BrowserKeyCase{"ShiftDown", {"ArrowDown", true}, kKey, SpecialKey(scan::kDown)},
        BrowserKeyCase{"CtrlUp", {"ArrowUp", false, false, true}, kKey, SpecialKey(scan::kNone)},
        BrowserKeyCase{"Left", {"ArrowLeft"}, kKey, SpecialKey(scan::kLeft)},
        BrowserKeyCase{
            "CtrlRight", {"ArrowRight", false, false, true}, kKey, SpecialKey(scan::kCtrlRight)},
        BrowserKeyCase{"PageUp", {"PageUp"}, kKey, SpecialKey(scan::kPageUp)},
        BrowserKeyCase{"PageDown", {"PageDown"}, kKey, SpecialKey(scan::kPageDown)},
        BrowserKeyCase{"CtrlPageDown",
                       {"PageDown", false, false, true},
                       kKey,
                       SpecialKey(scan::kCtrlPageDown)},
        BrowserKeyCase{"Home", {"Home"}, kKey, SpecialKey(scan::kHome)},
        BrowserKeyCase{"AltHome", {"Home", false, true}, kKey, SpecialKey(scan::kNone)},
        BrowserKeyCase{"End", {"End"}, kKey, SpecialKey(scan::kEnd)},
        BrowserKeyCase{"CtrlEnd", {"End", false, false, true}, kKey, SpecialKey(scan::kCtrlEnd)},
        BrowserKeyCase{"Delete", {"Delete"}, kKey, SpecialKey(scan::kDelete)},
        BrowserKeyCase{"F1", {"F1"}, kKey, SpecialKey(scan::kF1)},
        BrowserKeyCase{"F5", {"F5"}, kKey, SpecialKey(scan::kF1 + 4)},
        BrowserKeyCase{"ShiftF5", {"F5", true}, kKey, SpecialKey(scan::kShiftF1 + 4)},
        BrowserKeyCase{"AltF10", {"F10", false, true}, kKey, SpecialKey(scan::kAltF1 + 9)},
        BrowserKeyCase{"F12", {"F12"}, kKey, SpecialKey(scan::kF12)},
        BrowserKeyCase{"CtrlF11", {"F11", false, false, true}, kKey, SpecialKey(scan::kCtrlF11)},
        BrowserKeyCase{"Escape", {"Escape"}, kKey, CharacterKey(27)},
        BrowserKeyCase{"Tab", {"Tab"}, kKey, CharacterKey('\t')},
        BrowserKeyCase{"Enter", {"Enter"}, kKey, CharacterKey('\r')},
        BrowserKeyCase{"Backspace", {"Backspace"}, kKey, CharacterKey(8)},
        BrowserKeyCase{"CtrlC", {"c", false, false, true}, kInterrupt, Key{}},
        BrowserKeyCase{"CtrlShiftC", {"C", true, false, true}, kInterrupt, Key{}},
        BrowserKeyCase{"CtrlBreak", {"Cancel", false, false, true}, kInterrupt, Key{}},
        BrowserKeyCase{"AltC", {"c", false, true}, kKey, SpecialKey(46)},
        BrowserKeyCase{"CtrlR", {"r", false, false, true}, kKey, CharacterKey(18)},
        BrowserKeyCase{"CtrlL", {"l", false, false, true}, kKey, CharacterKey(12)},
        BrowserKeyCase{"CtrlAt", {"2", false, false, true}, kKey, SpecialKey(scan::kCtrlAt)},
        BrowserKeyCase{"SmallLetter", {"q"}, kKey, CharacterKey('q')},
        BrowserKeyCase{"CapitalLetter", {"P", true}, kKey, CharacterKey('P')},
        BrowserKeyCase{"AltLetter", {"x", false, true}, kKey, SpecialKey(45)},
        BrowserKeyCase{"AltGrLetter", {"q", false, true, true}, kKey, CharacterKey('q')},
        BrowserKeyCase{"AltDigit", {"1", false, true}, kKey, SpecialKey(scan::kAlt1)},
        BrowserKeyCase{"GlyphOfCodePage437", {"\u00e9"}, kKey, CharacterKey(0x82)},
        BrowserKeyCase{"GlyphOfNone", {"\u20ac"}, kKey, console::kUnknownKey},
        BrowserKeyCase{"CharacterOutsideThePlane", {"\U0001F600"}, kKey, console::kUnknownKey},
        BrowserKeyCase{"KeyWithNoPcCode", {"ContextMenu"}, kKey, console::kUnknownKey},
        BrowserKeyCase{"Shift", {"Shift", true}, kNone, Key{}},
        BrowserKeyCase{"Control", {"Control", false, false, true}, kNone, Key{}},
        BrowserKeyCase{"CapsLock", {"CapsLock"}, kNone, Key{}},
        BrowserKeyCase{"Empty", {""}, kKey, console::kUnknownKey}),
    testing_support::ByName);

}  // namespace
