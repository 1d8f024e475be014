#include "console_session.hpp"

#include <array>
#include <optional>
#include <stdexcept>
#include <thread>

#include "console/cp437.hpp"
#include "screen_text.hpp"

namespace testing_support {
namespace {

constexpr auto kPatience = std::chrono::seconds(10);
constexpr auto kPoll = std::chrono::milliseconds(10);
constexpr WORD kStartAttribute = 0x07;  // light grey on black
// A buffer with room for lines above the program's screen.
constexpr SHORT kTallBufferRows = 50;
constexpr WORD kColourBits = 0x7F;  // a PC colour byte, nothing blinking

// A path of the build machine ("/..."), as wine's drive Z: shows it.
std::wstring WindowsPath(const std::string& path) {
    std::wstring wide = Wide(path);
    if (!wide.empty() && wide[0] == L'/') {
        for (wchar_t& c : wide) {
            c = c == L'/' ? L'\\' : c;
        }
        wide = L"Z:" + wide;
    }
    return wide;
}

HANDLE OpenInherited(const wchar_t* name) {
    HANDLE handle = OpenConsole(name, true);
    if (handle == INVALID_HANDLE_VALUE) {
        throw std::runtime_error("this test needs a console");
    }
    return handle;
}

// A new file, for the program's standard error, that it inherits.
HANDLE CreatedInherited(const std::wstring& path) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        throw std::runtime_error("cannot make the file for standard error");
    }
    return handle;
}

// This program's console, as every test finds it: a window of 80 x 25
// over a buffer of `rows` rows, blank in light grey on black, the cursor
// at the top left.
void ResetConsole(HANDLE output, SHORT rows) {
    SMALL_RECT window{0, 0, console::kColumns - 1, console::kRows - 1};
    SetConsoleWindowInfo(output, TRUE, &window);
    SetConsoleScreenBufferSize(output, COORD{console::kColumns, rows});
    SetConsoleWindowInfo(output, TRUE, &window);
    DWORD cells = static_cast<DWORD>(console::kColumns) * static_cast<DWORD>(rows);
    DWORD done = 0;
    FillConsoleOutputCharacterW(output, L' ', cells, COORD{0, 0}, &done);
    FillConsoleOutputAttribute(output, kStartAttribute, cells, COORD{0, 0}, &done);
    SetConsoleTextAttribute(output, kStartAttribute);
    SetConsoleCursorPosition(output, COORD{0, 0});
}

// The byte whose glyph the console shows.
std::uint8_t ByteShown(wchar_t character) {
    if (character < 0x80) {
        return static_cast<std::uint8_t>(character);
    }
    std::optional<std::uint8_t> byte = console::ByteOfGlyph(character);
    return byte ? *byte : static_cast<std::uint8_t>('?');
}

// This program stays when the console raises Ctrl-C for the program under
// test.
BOOL WINAPI StayOnControl(DWORD /*event*/) {
    return TRUE;
}

}  // namespace

std::wstring Wide(const std::string& text) {
    int size =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

HANDLE OpenConsole(const wchar_t* name, bool inherited) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, inherited ? TRUE : FALSE};
    return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       &inherit, OPEN_EXISTING, 0, nullptr);
}

ConsoleSession::ConsoleSession(const std::string& directory, const std::string& earlier_lines,
                               const std::string& error_file)
    : input_(OpenInherited(L"CONIN$")),
      output_(OpenInherited(L"CONOUT$")),
      error_(error_file.empty() ? output_ : CreatedInherited(Wide(error_file))) {
    SetConsoleCtrlHandler(StayOnControl, TRUE);
    ResetConsole(output_, earlier_lines.empty() ? console::kRows : kTallBufferRows);
    std::wstring earlier = Wide(earlier_lines);
    DWORD written = 0;
    WriteConsoleW(output_, earlier.data(), static_cast<DWORD>(earlier.size()), &written, nullptr);
    FlushConsoleInputBuffer(input_);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input_;
    startup.hStdOutput = output_;
    startup.hStdError = error_;
    std::wstring program = WindowsPath(DOCVIEW_EXE);
    std::wstring command = L"docview.exe";
    std::wstring where = Wide(directory);
    if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                        where.c_str(), &startup, &process_)) {
        throw std::runtime_error("cannot start docview.exe");
    }
}

ConsoleSession::~ConsoleSession() {
    if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
        TerminateProcess(process_.hProcess, 1);
        WaitForSingleObject(process_.hProcess, INFINITE);
    }
    CloseHandle(process_.hProcess);
    CloseHandle(process_.hThread);
    CloseHandle(input_);
    if (error_ != output_) {
        CloseHandle(error_);
    }
    CloseHandle(output_);
}

void ConsoleSession::Send(const std::vector<KeyPress>& keys) {
    std::vector<INPUT_RECORD> events;
    for (const KeyPress& key : keys) {
        for (BOOL down : {TRUE, FALSE}) {
            INPUT_RECORD event{};
            event.EventType = KEY_EVENT;
            event.Event.KeyEvent.bKeyDown = down;
            event.Event.KeyEvent.wRepeatCount = 1;
            event.Event.KeyEvent.wVirtualKeyCode = key.virtual_key;
            event.Event.KeyEvent.wVirtualScanCode = key.scan;
            event.Event.KeyEvent.uChar.UnicodeChar = key.character;
            event.Event.KeyEvent.dwControlKeyState = key.control_state;
            events.push_back(event);
        }
    }
    DWORD written = 0;
    if (!WriteConsoleInputW(input_, events.data(), static_cast<DWORD>(events.size()), &written) ||
        written != events.size()) {
        throw std::runtime_error("cannot write into the console's input");
    }
}

void RaiseCtrlC() {
    GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
}

bool ConsoleSession::WaitFor(const std::function<bool(const ConsoleScreen&)>& condition) const {
    auto until = std::chrono::steady_clock::now() + kPatience;
    for (;;) {
        bool ended = WaitForSingleObject(process_.hProcess, 0) == WAIT_OBJECT_0;
        if (condition(ReadConsoleScreen())) {
            return true;
        }
        if (ended || std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(kPoll);
    }
}

bool ConsoleSession::ViewerWaiting(const std::string& status) const {
    return WaitFor([&](const ConsoleScreen& screen) {
        return RowText(screen.frame, console::kRows).find(status) != std::string::npos &&
               screen.frame.cursor_row == console::kRows - 1;
    });
}

int ConsoleSession::WaitExit() const {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(kPatience).count();
    if (WaitForSingleObject(process_.hProcess, static_cast<DWORD>(ms)) != WAIT_OBJECT_0) {
        return -1;
    }
    DWORD status = 0;
    GetExitCodeProcess(process_.hProcess, &status);
    return static_cast<int>(status);
}

std::chrono::milliseconds ConsoleSession::EndedAfter(
    std::chrono::steady_clock::time_point since) const {
    auto until = since + kPatience;
    while (WaitForSingleObject(process_.hProcess, 1) == WAIT_TIMEOUT &&
           std::chrono::steady_clock::now() < until) {
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 since);
}

// The buffer active now, opened afresh: the program's own while it runs,
// this one's again after it.
ConsoleScreen ReadConsoleScreen() {
    HANDLE active = OpenConsole(L"CONOUT$");
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(active, &info);
    SHORT top = info.srWindow.Top;
    std::array<CHAR_INFO, console::kCells> cells{};
    SMALL_RECT area{0, top, console::kColumns - 1, static_cast<SHORT>(top + console::kRows - 1)};
    ReadConsoleOutputW(active, cells.data(), COORD{console::kColumns, console::kRows}, COORD{0, 0},
                       &area);
    CloseHandle(active);
    ConsoleScreen screen;
    for (std::size_t i = 0; i < console::kCells; ++i) {
        WORD attribute = cells[i].Attributes;
        screen.frame.cells[i] = console::Cell{ByteShown(cells[i].Char.UnicodeChar),
                                              static_cast<console::Colours>(attribute & 0xFF)};
        if ((attribute & ~kColourBits) != 0) {
            screen.stray_attributes.push_back("cell " + std::to_string(i % console::kColumns + 1) +
                                              "," + std::to_string(i / console::kColumns + 1) +
                                              ": " + std::to_string(attribute));
        }
    }
    screen.frame.cursor_column = info.dwCursorPosition.X + 1;
    screen.frame.cursor_row = info.dwCursorPosition.Y - top + 1;
    return screen;
}

std::string BufferRowText(int row) {
    HANDLE active = OpenConsole(L"CONOUT$");
    std::array<CHAR_INFO, console::kColumns> cells{};
    auto at = static_cast<SHORT>(row - 1);
    SMALL_RECT area{0, at, console::kColumns - 1, at};
    ReadConsoleOutputW(active, cells.data(), COORD{console::kColumns, 1}, COORD{0, 0}, &area);
    CloseHandle(active);
    std::string text;
    for (const CHAR_INFO& cell : cells) {
        text += static_cast<char>(ByteShown(cell.Char.UnicodeChar));
    }
    return text;
}

std::string ConsoleScreenText(const ConsoleScreen& screen) {
    std::string text = ScreenText(screen.frame);
    for (const std::string& stray : screen.stray_attributes) {
        text += "stray attribute bits at " + stray + "\n";
    }
    return text;
}

}  // namespace testing_support
