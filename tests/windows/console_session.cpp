/*
 * Runs a console program as a child on this process's own console, feeds it key events and reads
 * back what the console shows. The constructor resets the console, writes any earlier lines,
 * empties the input and starts the child on inherited handles; the destructor ends a child still
 * running. The console is shared state: which screen buffer is active changes as the child starts
 * and ends, so the readers open it anew for each look. Callers wait for a screen or for the exit
 * before they compare cells. Coordinates count from 1 in screens and row text, but from 0 in COORD
 * results and areas.
 */
#include "console_session.hpp"

#include <winternl.h>

#include <array>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <thread>

#include "console/cp437.hpp"
#include "screen_text.hpp"

namespace testing_support {
namespace {

// The longest wait for a screen or an exit before the wait gives up and reports failure; a hung
// program costs a test this much and no more.
constexpr auto kPatience = std::chrono::seconds(10);
constexpr auto kPoll = std::chrono::milliseconds(10);
// A buffer with room for lines above the program's screen.
constexpr SHORT kTallBufferRows = 50;
// Attribute bits outside this mask are reported as stray by ReadConsoleScreen.
constexpr WORD kColourBits = 0x7F;  // a PC colour byte, nothing blinking

// Throws on failure, so the constructor never hands the child an invalid console handle.
HANDLE OpenInherited(const wchar_t* name) {
    HANDLE handle = OpenConsole(name, true);
    if (handle == INVALID_HANDLE_VALUE) {
        throw std::runtime_error("this test needs a console");
    }
    return handle;
}

// A new file, for the program's standard error, that it inherits.
HANDLE CreatedInherited(const std::wstring& path) {
    // Only handles marked inheritable reach a child, even when CreateProcessW is told to pass
    // handles on.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        throw std::runtime_error("cannot make the file for standard error");
    }
    return handle;
}

// This program's console, as every test finds it: a window of `columns` x
// `window_rows` over a buffer as wide and `rows` rows tall, blank in the
// attribute, the cursor at the top left.
void ResetConsole(HANDLE output, SHORT columns, SHORT window_rows, SHORT rows, WORD attribute) {
    // The edges are inclusive: 80 columns by 25 rows is the rectangle 0, 0, 79, 24.
    SMALL_RECT window{0, 0, static_cast<SHORT>(columns - 1), static_cast<SHORT>(window_rows - 1)};
    SMALL_RECT smallest{0, 0, 0, 0};
    // The window shrinks to one cell first because a buffer cannot be made smaller than the window
    // on it; the real window comes last because it must fit inside the new buffer.
    SetConsoleWindowInfo(output, TRUE, &smallest);
    SetConsoleScreenBufferSize(output, COORD{columns, rows});
    SetConsoleWindowInfo(output, TRUE, &window);
    DWORD cells = static_cast<DWORD>(columns) * static_cast<DWORD>(rows);
    DWORD done = 0;
    FillConsoleOutputCharacterW(output, L' ', cells, COORD{0, 0}, &done);
    FillConsoleOutputAttribute(output, attribute, cells, COORD{0, 0}, &done);
    // The fill colours only the cells that exist now; this sets the colour of text written later,
    // such as the earlier lines.
    SetConsoleTextAttribute(output, attribute);
    SetConsoleCursorPosition(output, COORD{0, 0});
}

// The byte whose glyph the console shows.
std::uint8_t ByteShown(wchar_t character) {
    // ASCII characters have the same value as their code page 437 byte and need no lookup.
    if (character < 0x80) {
        return static_cast<std::uint8_t>(character);
    }
    std::optional<std::uint8_t> byte = console::ByteOfGlyph(character);
    // A character without a byte in the code page becomes '?', so in the text it looks the same as
    // a real question mark.
    return byte ? *byte : static_cast<std::uint8_t>('?');
}

// Ctrl-C turned off in the started program's own process parameters, the
// flag Windows hands a child of start /b or of a new process group, which
// SetConsoleCtrlHandler(NULL, FALSE) clears. wine keeps a child's inherited
// flag where that call cannot reach it, so that a program started so
// never hears Ctrl-C under wine whatever it does; it reads the flag in the
// process itself too, which is what is set here, before the program runs.
// The offsets are x86-64's: the parameters' ConsoleFlags follows their
// ConsoleHandle.
void TurnCtrlCOff(HANDLE process) {
    PROCESS_BASIC_INFORMATION basic{};
    ULONG length = 0;
    // The call returns an NTSTATUS, where 0 is success. The address it yields belongs to the other
    // process, so it may only be followed with ReadProcessMemory, never dereferenced here.
    if (NtQueryInformationProcess(process, ProcessBasicInformation, &basic, sizeof basic,
                                  &length) != 0) {
        throw std::runtime_error("cannot find the program's process parameters");
    }
    char* parameters = nullptr;
    SIZE_T moved = 0;
    const auto* peb = reinterpret_cast<const char*>(basic.PebBaseAddress);
    // Reserved2 begins where ConsoleHandle lies, so one pointer further is the flag: 16 + 8 = 24
    // bytes into the parameters on x86-64.
    constexpr std::size_t kConsoleFlags =
        offsetof(RTL_USER_PROCESS_PARAMETERS, Reserved2) + sizeof(PVOID);
    constexpr DWORD kIgnoreCtrlC = 1;
    DWORD flags = 0;
    // Two hops, in this order: the pointer to the parameters out of the process's block, then the
    // flags through that pointer. The second read is not tried if the first fails.
    if (!ReadProcessMemory(process, peb + offsetof(PEB, ProcessParameters), &parameters,
                           sizeof parameters, &moved) ||
        !ReadProcessMemory(process, parameters + kConsoleFlags, &flags, sizeof flags, &moved)) {
        throw std::runtime_error("cannot read the program's process parameters");
    }
    // The other flag bits keep their values.
    flags |= kIgnoreCtrlC;
    if (!WriteProcessMemory(process, parameters + kConsoleFlags, &flags, sizeof flags, &moved)) {
        throw std::runtime_error("cannot turn Ctrl-C off for the program");
    }
}

SessionOptions WithLinesAndErrorFile(const std::string& earlier_lines,
                                     const std::string& error_file) {
    SessionOptions options;
    options.earlier_lines = earlier_lines;
    options.error_file = error_file;
    return options;
}

// This program stays when the console raises Ctrl-C for the program under
// test.
BOOL WINAPI StayOnControl(DWORD /*event*/) {
    // TRUE marks the event as handled, so the default handler, which would end this process, is
    // not reached.
    return TRUE;
}

}  // namespace

// Turns an absolute Unix path into wine's view of it, where drive Z: is the root: /tmp/a becomes
// Z:\tmp\a. A path that does not begin with a slash is only widened.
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

// The first conversion measures, the second fills. The length is passed explicitly, so no
// terminating null is counted; the three UTF-8 bytes of U+25A0 give one wide character.
std::wstring Wide(const std::string& text) {
    int size =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

// CONOUT$ names whichever screen buffer is active at the moment of opening, and the handle stays
// with that buffer afterwards. The caller closes the handle and gets INVALID_HANDLE_VALUE on
// failure.
HANDLE OpenConsole(const wchar_t* name, bool inherited) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, inherited ? TRUE : FALSE};
    return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       &inherit, OPEN_EXISTING, 0, nullptr);
}

ConsoleSession::ConsoleSession(const std::string& directory, const std::string& earlier_lines,
                               const std::string& error_file)
    : ConsoleSession(directory, WithLinesAndErrorFile(earlier_lines, error_file)) {}

// Without a file, standard output and standard error are the very handle in output_, not a copy,
// which the destructor has to allow for. Their initialisers read output_, so the class must
// declare it before them.
ConsoleSession::ConsoleSession(const std::string& directory, const SessionOptions& options)
    : input_(OpenInherited(L"CONIN$")),
      output_(OpenInherited(L"CONOUT$")),
      standard_output_(options.output_file.empty() ? output_
                                                   : CreatedInherited(Wide(options.output_file))),
      error_(options.error_file.empty() ? output_ : CreatedInherited(Wide(options.error_file))) {
    // Must be in place before RaiseCtrlC, whose event reaches this process too.
    SetConsoleCtrlHandler(StayOnControl, TRUE);
    // Earlier lines call for the 50-row buffer, so that a picture fits below them; otherwise the
    // buffer is exactly as tall as the window.
    ResetConsole(output_, options.columns, options.rows,
                 options.earlier_lines.empty() ? options.rows : kTallBufferRows, options.attribute);
    std::wstring earlier = Wide(options.earlier_lines);
    DWORD written = 0;
    WriteConsoleW(output_, earlier.data(), static_cast<DWORD>(earlier.size()), &written, nullptr);
    // Key events left over from an earlier run would otherwise be read by this one.
    FlushConsoleInputBuffer(input_);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input_;
    startup.hStdOutput = standard_output_;
    startup.hStdError = error_;
    std::wstring program = WindowsPath(options.program);
    // CreateProcessW may write into the command line, hence a modifiable string. The program to
    // run comes from the separate path, so the first word stays docview.exe even when another
    // executable is started.
    std::wstring command = L"docview.exe";
    if (!options.arguments.empty()) {
        command += L" " + Wide(options.arguments);
    }
    std::wstring where = Wide(directory);
    // Held suspended, the program cannot run any of its own code before the Ctrl-C flag is set.
    DWORD flags = options.ctrl_c_off ? CREATE_SUSPENDED : 0;
    if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, flags, nullptr,
                        where.c_str(), &startup, &process_)) {
        throw std::runtime_error("cannot start docview.exe");
    }
    if (options.ctrl_c_off) {
        TurnCtrlCOff(process_.hProcess);
        ResumeThread(process_.hThread);
    }
}

ConsoleSession::~ConsoleSession() {
    // A wait of 0 ms only asks whether the child still runs. Termination is asynchronous, so the
    // second wait makes sure the child is gone before the next test takes over the console.
    if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
        TerminateProcess(process_.hProcess, 1);
        WaitForSingleObject(process_.hProcess, INFINITE);
    }
    CloseHandle(process_.hProcess);
    CloseHandle(process_.hThread);
    CloseHandle(input_);
    for (HANDLE file : {standard_output_, error_}) {
        // These may be output_ itself, which is closed once, below.
        if (file != output_) {
            CloseHandle(file);
        }
    }
    CloseHandle(output_);
}

// Each key becomes two records, down and up, so three keys make six. They go in with a single
// write, which is what lets a test type keys ahead in one go.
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
    // A partial write counts as failure, since a lost record could leave a key without its
    // release.
    if (!WriteConsoleInputW(input_, events.data(), static_cast<DWORD>(events.size()), &written) ||
        written != events.size()) {
        throw std::runtime_error("cannot write into the console's input");
    }
}

void RaiseCtrlC() {
    // Group 0 means all processes that share this console.
    GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
}

bool ConsoleSession::WaitFor(const std::function<bool(const ConsoleScreen&)>& condition) const {
    auto until = std::chrono::steady_clock::now() + kPatience;
    for (;;) {
        // Sampled before the screen is read: if the child ends in between, the loop goes round
        // once more and the final screen still gets its look. Taken afterwards, it could give up
        // on a stale picture.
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

// Both signs must hold in the same snapshot: the status text somewhere in row 25, and the cursor
// on row 24.
bool ConsoleSession::ViewerWaiting(const std::string& status) const {
    return WaitFor([&](const ConsoleScreen& screen) {
        return RowText(screen.frame, console::kRows).find(status) != std::string::npos &&
               screen.frame.cursor_row == console::kRows - 1;
    });
}

void ConsoleSession::Kill() const {
    TerminateProcess(process_.hProcess, 1);
    // Waits so that the caller sees the console as it is after the end.
    WaitForSingleObject(process_.hProcess, INFINITE);
}

// Gives -1 if the child outlasts the patience. Statuses above the int range come out negative, so
// a caller expecting an exception code casts back to DWORD, as FaultEnding does.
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
    // The deadline runs from the caller's starting point, not from this call. If the child never
    // ends, the result is at least 10000 ms, far over the bound of 3354 that the banner's test
    // sets.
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
    // In a buffer taller than the window the picture may start further down, so rows are counted
    // from the window's top.
    SHORT top = info.srWindow.Top;
    std::array<CHAR_INFO, console::kCells> cells{};
    // The area has the full 80 x 25 size even when the window is smaller, so cells outside a 60 x
    // 20 window are read too.
    SMALL_RECT area{0, top, console::kColumns - 1, static_cast<SHORT>(top + console::kRows - 1)};
    ReadConsoleOutputW(active, cells.data(), COORD{console::kColumns, console::kRows}, COORD{0, 0},
                       &area);
    CloseHandle(active);
    ConsoleScreen screen;
    for (std::size_t i = 0; i < console::kCells; ++i) {
        WORD attribute = cells[i].Attributes;
        screen.frame.cells[i] = console::Cell{ByteShown(cells[i].Char.UnicodeChar),
                                              static_cast<console::Colours>(attribute & 0xFF)};
        // The cell is named by column and row: index 81 with attribute 0x9E has bit 0x80 left over
        // and gives "cell 2,2: 158".
        if ((attribute & ~kColourBits) != 0) {
            screen.stray_attributes.push_back("cell " + std::to_string(i % console::kColumns + 1) +
                                              "," + std::to_string(i / console::kColumns + 1) +
                                              ": " + std::to_string(attribute));
        }
    }
    screen.frame.cursor_column = info.dwCursorPosition.X + 1;
    // Relative to the window like the cells: buffer row 9 under a top of 3 is screen row 7.
    screen.frame.cursor_row = info.dwCursorPosition.Y - top + 1;
    return screen;
}

// The row counts from 1 at the top of the whole buffer, not of the window, so lines scrolled out
// of view can be read. Trailing blanks are kept.
std::string BufferRowText(int row, int columns) {
    HANDLE active = OpenConsole(L"CONOUT$");
    std::vector<CHAR_INFO> cells(static_cast<std::size_t>(columns));
    auto at = static_cast<SHORT>(row - 1);
    auto width = static_cast<SHORT>(columns);
    SMALL_RECT area{0, at, static_cast<SHORT>(width - 1), at};
    ReadConsoleOutputW(active, cells.data(), COORD{width, 1}, COORD{0, 0}, &area);
    CloseHandle(active);
    std::string text;
    for (const CHAR_INFO& cell : cells) {
        text += static_cast<char>(ByteShown(cell.Char.UnicodeChar));
    }
    return text;
}

namespace {

CONSOLE_SCREEN_BUFFER_INFO ActiveBufferInfo() {
    HANDLE active = OpenConsole(L"CONOUT$");
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(active, &info);
    CloseHandle(active);
    return info;
}

}  // namespace

COORD ActiveBufferSize() {
    return ActiveBufferInfo().dwSize;
}

// Counts from 0 in the whole buffer, unlike the cursor in ReadConsoleScreen.
COORD ActiveCursor() {
    return ActiveBufferInfo().dwCursorPosition;
}

COORD ActiveWindowSize() {
    SMALL_RECT window = ActiveBufferInfo().srWindow;
    // Both edges belong to the window, hence the + 1: columns 0 to 59 are 60 wide.
    return COORD{static_cast<SHORT>(window.Right - window.Left + 1),
                 static_cast<SHORT>(window.Bottom - window.Top + 1)};
}

std::vector<std::string> CellsUnlikeBlanks(BufferArea area, WORD attribute) {
    COORD size = ActiveBufferSize();
    HANDLE active = OpenConsole(L"CONOUT$");
    std::vector<CHAR_INFO> cells(static_cast<std::size_t>(size.X) *
                                 static_cast<std::size_t>(size.Y));
    SMALL_RECT whole{0, 0, static_cast<SHORT>(size.X - 1), static_cast<SHORT>(size.Y - 1)};
    ReadConsoleOutputW(active, cells.data(), size, COORD{0, 0}, &whole);
    CloseHandle(active);
    std::vector<std::string> unlike;
    auto width = static_cast<std::size_t>(size.X);
    // The area is clipped to the buffer: left 80 with rows 0 to 24 in a 120 x 40 buffer checks
    // columns 80 to 119. An area wholly outside checks nothing and returns an empty list, so a
    // test should confirm the buffer's size as well.
    for (int row = area.top; row < size.Y && row <= area.bottom; ++row) {
        for (int column = area.left; column < size.X; ++column) {
            const CHAR_INFO& cell =
                cells[static_cast<std::size_t>(row) * width + static_cast<std::size_t>(column)];
            // The whole attribute is compared, not just its colour byte.
            if (cell.Char.UnicodeChar != L' ' || cell.Attributes != attribute) {
                unlike.push_back(std::to_string(column + 1) + "," + std::to_string(row + 1));
            }
        }
    }
    return unlike;
}

std::string ConsoleScreenText(const ConsoleScreen& screen) {
    std::string text = ScreenText(screen.frame);
    // Stray bits have no place in the frame's cells beyond the low byte, so they are added as
    // lines after the picture; a screen without them gives the plain ScreenText.
    for (const std::string& stray : screen.stray_attributes) {
        text += "stray attribute bits at " + stray + "\n";
    }
    return text;
}

}  // namespace testing_support
