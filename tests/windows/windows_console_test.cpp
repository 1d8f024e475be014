// The Windows build's own rules: console key events to the PC's key codes,
// Windows error codes to error numbers, and the document found by its
// name in UTF-16.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "console/keyboard.hpp"
#include "console_session.hpp"
#include "named_cases.hpp"
#include "temp_dir.hpp"
#include "viewer/document.hpp"
#include "viewer/shared.hpp"
#include "windows/console.hpp"
#include "windows/system_text.hpp"

namespace {

using console::CharacterKey;
using console::Key;
using console::SpecialKey;
using console::windows::KeyDown;
using console::windows::KeyOf;

struct KeyCase {
    const char* name;
    KeyDown event;
    const char* terminal_bytes;  // what a terminal sends for the same key
};

PRINT_CASES_BY_NAME(KeyCase)

constexpr std::uint32_t kShift = SHIFT_PRESSED, kCtrl = LEFT_CTRL_PRESSED, kAlt = LEFT_ALT_PRESSED,
                        kAltGr = RIGHT_ALT_PRESSED | LEFT_CTRL_PRESSED;

// Every kind of key: the console's event gives what the terminal's bytes
// for the key give, modified keys and F11/F12 included.
const KeyCase kKeyCases[] = {
    {"Up", {VK_UP, 0, 0}, "\x1b[A"},
    {"Down", {VK_DOWN, 0, 0}, "\x1b[B"},
    {"Left", {VK_LEFT, 0, 0}, "\x1b[D"},
    {"Right", {VK_RIGHT, 0, 0}, "\x1b[C"},
    {"PageUp", {VK_PRIOR, 0, 0}, "\x1b[5~"},
    {"PageDown", {VK_NEXT, 0, 0}, "\x1b[6~"},
    {"Home", {VK_HOME, 0, 0}, "\x1b[H"},
    {"End", {VK_END, 0, 0}, "\x1b[F"},
    {"Insert", {VK_INSERT, 0, 0}, "\x1b[2~"},
    {"Delete", {VK_DELETE, 0, 0}, "\x1b[3~"},
    {"F1", {VK_F1, 0, 0}, "\x1bOP"},
    {"F10", {VK_F10, 0, 0}, "\x1b[21~"},
    {"F11", {VK_F11, 0, 0}, "\x1b[23~"},
    {"F12", {VK_F12, 0, 0}, "\x1b[24~"},
    {"ShiftUp", {VK_UP, 0, kShift}, "\x1b[1;2A"},
    {"CtrlUp", {VK_UP, 0, kCtrl}, "\x1b[1;5A"},
    {"CtrlHome", {VK_HOME, 0, kCtrl}, "\x1b[1;5H"},
    {"CtrlPageUp", {VK_PRIOR, 0, kCtrl}, "\x1b[5;5~"},
    {"CtrlPageDown", {VK_NEXT, 0, kCtrl}, "\x1b[6;5~"},
    {"AltHome", {VK_HOME, 0, kAlt}, "\x1b[1;3H"},
    {"ShiftF1", {VK_F1, 0, kShift}, "\x1b[1;2P"},
    {"CtrlF5", {VK_F5, 0, kCtrl}, "\x1b[15;5~"},
    {"AltF10", {VK_F10, 0, kAlt}, "\x1b[21;3~"},
    {"ShiftF11", {VK_F11, 0, kShift}, "\x1b[23;2~"},
    {"CtrlF12", {VK_F12, 0, kCtrl}, "\x1b[24;5~"},
    {"AltF11", {VK_F11, 0, kAlt}, "\x1b[23;3~"},
    {"EscapeWithoutCharacter", {VK_ESCAPE, 0, 0}, "\x1b"},
    {"EscapeWithCharacter", {VK_ESCAPE, 27, 0}, "\x1b"},
    {"Letter", {'A', u'a', 0}, "a"},
    {"CapitalLetter", {'A', u'A', kShift}, "A"},
    {"CtrlL", {'L', 12, kCtrl}, "\x0c"},
    {"Backspace", {VK_BACK, 8, 0}, "\x7f"},
    {"CtrlBackspace", {VK_BACK, 0x7F, kCtrl}, "\x7f"},
    {"Enter", {VK_RETURN, 13, 0}, "\r"},
    {"AltX", {'X', u'x', kAlt}, "\x1bx"},
    {"Alt1",
     {'1', u'1', kAlt},
     "\x1b"
     "1"},
    {"AltGrAt", {'Q', u'@', kAltGr}, "@"},
    {"EAcute", {0, u'\u00E9', 0}, "\xC3\xA9"},
    {"Smiley", {0, u'\u263A', 0}, "\xE2\x98\xBA"},
    {"NoGlyph", {0, u'\u20AC', 0}, "\xE2\x82\xAC"},
    {"CtrlSpace", {VK_SPACE, 0, kCtrl}, ""},  // the NUL byte
};

class WindowsKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(WindowsKeys, GiveTheTerminalsCodes) {
    const KeyCase& c = GetParam();
    std::string bytes(c.terminal_bytes);
    if (bytes.empty()) {
        bytes.assign(1, '\0');  // Ctrl-Space: the NUL byte
    }
    console::Decoded decoded = console::DecodeKeys(bytes, true);
    ASSERT_EQ(1u, decoded.keys.size());
    std::optional<Key> key = KeyOf(c.event);
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(decoded.keys[0].code, key->code);
    EXPECT_EQ(decoded.keys[0].scan, key->scan);
}

INSTANTIATE_TEST_SUITE_P(Windows, WindowsKeys, ::testing::ValuesIn(kKeyCases),
                         testing_support::ByName);

// The keys the console reports on their own before the key they modify
// give nothing, and neither do locks.
TEST(WindowsKeys, ModifiersAndLocksGiveNoKey) {
    for (int key : {VK_SHIFT, VK_CONTROL, VK_MENU, VK_CAPITAL, VK_NUMLOCK, VK_LWIN}) {
        EXPECT_FALSE(KeyOf(KeyDown{static_cast<std::uint16_t>(key), 0, kShift})) << key;
    }
}

// The scan codes the viewer moves by, spelled out.
TEST(WindowsKeys, MoveKeysGiveThePcScanCodes) {
    EXPECT_EQ(SpecialKey(72), KeyOf(KeyDown{VK_UP, 0, ENHANCED_KEY}));
    EXPECT_EQ(SpecialKey(80), KeyOf(KeyDown{VK_DOWN, 0, ENHANCED_KEY}));
    EXPECT_EQ(SpecialKey(73), KeyOf(KeyDown{VK_PRIOR, 0, ENHANCED_KEY}));
    EXPECT_EQ(SpecialKey(81), KeyOf(KeyDown{VK_NEXT, 0, ENHANCED_KEY}));
    EXPECT_EQ(SpecialKey(71), KeyOf(KeyDown{VK_HOME, 0, ENHANCED_KEY}));
    EXPECT_EQ(SpecialKey(79), KeyOf(KeyDown{VK_END, 0, ENHANCED_KEY}));
    EXPECT_EQ(CharacterKey(27), KeyOf(KeyDown{VK_ESCAPE, 0, 0}));
}

struct ErrorCase {
    const char* name;
    int system_error;
    int error_number;
};

PRINT_CASES_BY_NAME(ErrorCase)

const ErrorCase kErrorCases[] = {
    {"FileNotFound", ERROR_FILE_NOT_FOUND, 2},
    {"PathNotFound", ERROR_PATH_NOT_FOUND, 3},
    {"TooManyOpenFiles", ERROR_TOO_MANY_OPEN_FILES, 4},
    {"AccessDenied", ERROR_ACCESS_DENIED, 5},
    {"InvalidHandle", ERROR_INVALID_HANDLE, 6},
    {"NotEnoughMemory", ERROR_NOT_ENOUGH_MEMORY, 8},
    {"WriteProtect", ERROR_WRITE_PROTECT, 150},
    {"NotReady", ERROR_NOT_READY, 152},
    {"Crc", ERROR_CRC, 154},
    {"Seek", ERROR_SEEK, 156},
    {"SectorNotFound", ERROR_SECTOR_NOT_FOUND, 158},
    {"ReadFault", ERROR_READ_FAULT, 161},
    {"GenFailure", ERROR_GEN_FAILURE, 162},
    {"SharingViolation", ERROR_SHARING_VIOLATION, 32},
    {"LockViolation", ERROR_LOCK_VIOLATION, 33},
    {"InvalidName", ERROR_INVALID_NAME, 3},
    {"NetworkGone", ERROR_NETNAME_DELETED, 162},
    {"none", 0, 162},
};

class WindowsErrorNumbers : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(WindowsErrorNumbers, EachWindowsErrorGivesItsNumber) {
    EXPECT_EQ(GetParam().error_number, viewer::ErrorNumberOf(GetParam().system_error));
}

INSTANTIATE_TEST_SUITE_P(Windows, WindowsErrorNumbers, ::testing::ValuesIn(kErrorCases),
                         testing_support::ByName);

// The document's name on disk is the UTF-16 one, with the glyphs; a
// directory of that name is no document.
TEST(WindowsDocument, FoundByItsUtf16NameAndNotAsADirectory) {
    testing_support::TempDir dir;
    std::wstring directory = testing_support::Wide(dir.Path());
    std::wstring name = directory + L"\\THEDOC.\u25A0\u2261\u25A0";
    {
        viewer::DocumentFile document(dir.Path());
        ASSERT_TRUE(CreateDirectoryW(name.c_str(), nullptr));
        viewer::BindDocument(document);
        EXPECT_FALSE(viewer::DocumentPresent(document));
        RemoveDirectoryW(name.c_str());
    }
    HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    DWORD written = 0;
    WriteFile(file, "one\r\ntwo\r\nthree", 15, &written, nullptr);
    CloseHandle(file);
    viewer::DocumentFile document(dir.Path());
    viewer::BindDocument(document);
    ASSERT_TRUE(viewer::DocumentPresent(document));
    viewer::OpenDocument(document);
    EXPECT_EQ(3, viewer::CountLines(document));
    viewer::PageText page;
    viewer::LoadPage(document, 2, page);
    EXPECT_EQ("two", page[0]);
    EXPECT_EQ("three", page[1]);
    EXPECT_EQ("", page[2]);
}

// Text both ways between the program's UTF-8 and the system's UTF-16, a
// character beyond the first 65536 included.
TEST(WindowsSystemText, Utf8AndUtf16BothWays) {
    const std::string text = "THEDOC.\u25A0\u2261\u25A0 \U0001F600";
    const std::wstring wide = L"THEDOC.\u25A0\u2261\u25A0 \xD83D\xDE00";
    EXPECT_EQ(wide, console::windows::Utf16(text));
    EXPECT_EQ(text, console::windows::Utf8(wide));
    EXPECT_EQ(L"", console::windows::Utf16(""));
}

// The system's message in a line: no line end or full stop after it; the
// number where the system has no message.
TEST(WindowsSystemText, SystemMessagesInALine) {
    std::string message = console::windows::SystemMessage(ERROR_FILE_NOT_FOUND);
    ASSERT_FALSE(message.empty());
    EXPECT_EQ(std::string::npos, message.find_first_of("\r\n")) << message;
    EXPECT_NE('.', message.back()) << message;
    EXPECT_NE(' ', message.back()) << message;
    constexpr unsigned long kNoSuchError = 0x2FFFFFFF;
    EXPECT_EQ("error " + std::to_string(kNoSuchError),
              console::windows::SystemMessage(kNoSuchError));
}

}  // namespace
