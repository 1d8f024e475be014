// The run on Windows: the console device on the Win32 console, and the
// process's start-up and ending (console/platform.hpp).
//
// The console's cell attribute is the PC's colour byte, and its key events
// carry the PC's keys, so the screen goes out as cells, never as control
// sequences: one WriteConsoleOutputW of the 80 x 25 cells into a screen
// buffer of the program's own, made active for the run as the terminal's
// alternate screen is. At the end the last picture is drawn into the
// user's own screen buffer, below the lines the user had.
#include "windows/console.hpp"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "console/cp437.hpp"
#include "console/notices.hpp"
#include "console/platform.hpp"
#include "console/program_end.hpp"
#include "console/renderer.hpp"
#include "windows/system_text.hpp"

namespace console {
namespace windows {
namespace {

// Keys without a character, by their virtual-key codes.
struct VirtualKeyScan {
    std::uint16_t virtual_key;
    std::uint8_t scan;
};
constexpr std::array<VirtualKeyScan, 22> kVirtualKeyScans = {{
    {VK_UP, scan::kUp},         {VK_DOWN, scan::kDown},    {VK_LEFT, scan::kLeft},
    {VK_RIGHT, scan::kRight},   {VK_PRIOR, scan::kPageUp}, {VK_NEXT, scan::kPageDown},
    {VK_HOME, scan::kHome},     {VK_END, scan::kEnd},      {VK_INSERT, scan::kInsert},
    {VK_DELETE, scan::kDelete}, {VK_F1, scan::kF1},        {VK_F2, scan::kF1 + 1},
    {VK_F3, scan::kF1 + 2},     {VK_F4, scan::kF1 + 3},    {VK_F5, scan::kF1 + 4},
    {VK_F6, scan::kF1 + 5},     {VK_F7, scan::kF1 + 6},    {VK_F8, scan::kF1 + 7},
    {VK_F9, scan::kF1 + 8},     {VK_F10, scan::kF10},      {VK_F11, scan::kF11},
    {VK_F12, scan::kF12},
}};

// Keys the console reports on their own, before the key they modify.
constexpr std::array<std::uint16_t, 12> kModifierKeys = {
    VK_SHIFT,  VK_CONTROL, VK_MENU,     VK_CAPITAL,  VK_NUMLOCK, VK_SCROLL,
    VK_LSHIFT, VK_RSHIFT,  VK_LCONTROL, VK_RCONTROL, VK_LWIN,    VK_RWIN,
};

constexpr std::uint32_t kAltHeld = LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED;
constexpr std::uint32_t kCtrlHeld = LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED;
constexpr char16_t kDelete = 0x7F;
constexpr char16_t kFirstSurrogate = 0xD800, kLastSurrogate = 0xDFFF;

}  // namespace

std::optional<Key> KeyOf(const KeyDown& event) {
    if (std::find(kModifierKeys.begin(), kModifierKeys.end(), event.virtual_key) !=
        kModifierKeys.end()) {
        return std::nullopt;
    }
    bool alt = (event.control_state & kAltHeld) != 0;
    bool ctrl = (event.control_state & kCtrlHeld) != 0;
    bool shift = (event.control_state & SHIFT_PRESSED) != 0;
    if (event.virtual_key == VK_ESCAPE) {  // it comes with no character under some consoles
        return CharacterKey(code::kEscape);
    }
    const auto* special =
        std::find_if(kVirtualKeyScans.begin(), kVirtualKeyScans.end(),
                     [&](const VirtualKeyScan& k) { return k.virtual_key == event.virtual_key; });
    if (special != kVirtualKeyScans.end()) {
        return SpecialKey(WithModifiers(special->scan, ModifierParameter(shift, alt, ctrl)));
    }
    char16_t c = event.character;
    if (c == 0) {
        bool ctrl_at = ctrl && (event.virtual_key == '2' || event.virtual_key == VK_SPACE);
        return ctrl_at ? SpecialKey(scan::kCtrlAt) : kUnknownKey;
    }
    if (c == kDelete) {
        return CharacterKey(code::kBackspace);
    }
    if (c < 0x80) {
        // Alt with a key, but not AltGr, which is Ctrl and Alt together.
        bool alt_key = alt && !ctrl && c >= 0x20;
        return alt_key ? AltKey(static_cast<char>(c)) : CharacterKey(static_cast<std::uint8_t>(c));
    }
    if (c >= kFirstSurrogate && c <= kLastSurrogate) {
        return kUnknownKey;  // a character of no code page 437 glyph
    }
    std::optional<std::uint8_t> byte = ByteOfGlyph(c);
    return byte ? CharacterKey(*byte) : kUnknownKey;
}

}  // namespace windows

namespace {

// The exit status of a window closed, or of the interrupt key.
constexpr int kInterruptStatus = 255;
// While a key is awaited, the window's size is looked at this often: a
// console resized by its window alone sends no event.
constexpr DWORD kSizeLookMs = 250;
constexpr std::size_t kEventsARead = 128;
constexpr LONGLONG kHundredNsPerMs = 10'000;
// CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, from Windows 10 version 1803 on,
// which the compiler's headers may not name.
constexpr DWORD kHighResolutionTimer = 0x00000002;
// The exit status of abort() on Windows.
constexpr int kAbortStatus = 3;
// The system's tick asked for where there is no fine timer, in ms.
constexpr UINT kFineTickMs = 1;

// What a control handler, on its own thread, needs: the break note, the
// wake of the key wait, and what the hand-back of a closed window restores.
// Set once by Open, before the handler is installed.
struct HandBack {
    HANDLE input = INVALID_HANDLE_VALUE;
    HANDLE user_buffer = INVALID_HANDLE_VALUE;
    DWORD input_mode = 0;
    DWORD output_mode = 0;
    WORD attribute = 0;
};
HandBack g_hand_back;
HANDLE g_wake = nullptr;
std::atomic<bool> g_break_noted{false};
std::atomic<bool> g_handed_back{false};
std::atomic<int> g_report_status{-1};

// The user's console as it was: its active buffer, modes and colours.
void RestoreUserConsole() {
    SetConsoleActiveScreenBuffer(g_hand_back.user_buffer);
    SetConsoleMode(g_hand_back.input, g_hand_back.input_mode);
    SetConsoleMode(g_hand_back.user_buffer, g_hand_back.output_mode);
    SetConsoleTextAttribute(g_hand_back.user_buffer, g_hand_back.attribute);
}

// A fault no part of the program caught (an access violation, say): the
// console handed back as the user had it, and the end with the fault's
// code, as Windows ends a program that faults.
LONG WINAPI OnFault(EXCEPTION_POINTERS* fault) {
    if (!g_handed_back.exchange(true)) {
        RestoreUserConsole();
    }
    TerminateProcess(GetCurrentProcess(), fault->ExceptionRecord->ExceptionCode);
    return EXCEPTION_CONTINUE_SEARCH;
}

// abort(), where std::terminate ends (an exception thrown where nothing can
// catch it, or none at all): the console handed back as the user had it,
// and the status abort ends with on Windows. abort raises the signal in
// its own thread, at a call, not between any two instructions, so the
// console's calls are safe here.
void OnAbort(int /*signal*/) {
    if (!g_handed_back.exchange(true)) {
        RestoreUserConsole();
    }
    _exit(kAbortStatus);
}

// Ctrl-C and Ctrl-Break set the break note and wake the key wait; once the
// console is handed back they end a report being written with its status.
// A closed window (or the session's end) hands the console back and ends
// the run at once with 255.
BOOL WINAPI OnControl(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            if (g_handed_back.load()) {
                int status = g_report_status.load();
                if (status >= 0) {
                    ExitProcess(static_cast<UINT>(status));
                }
                return TRUE;
            }
            g_break_noted.store(true);
            SetEvent(g_wake);
            return TRUE;
        default:
            if (!g_handed_back.exchange(true)) {
                RestoreUserConsole();
            }
            ExitProcess(kInterruptStatus);
    }
}

// The system's message for its last error, in a line.
std::string LastErrorText() {
    return windows::SystemMessage(GetLastError());
}

HANDLE OpenConsoleFile(const wchar_t* name) {
    return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, 0, nullptr);
}

struct Size {
    SHORT columns;
    SHORT rows;
};

Size WindowSize(HANDLE buffer) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(buffer, &info)) {
        return Size{kColumns, kRows};
    }
    return Size{static_cast<SHORT>(info.srWindow.Right - info.srWindow.Left + 1),
                static_cast<SHORT>(info.srWindow.Bottom - info.srWindow.Top + 1)};
}

// The screen's cells as the console takes them: the glyph's code point and
// the colour byte as the attribute, which has the PC's layout.
void FillCells(std::array<CHAR_INFO, kCells>& out, const Frame& frame) {
    for (std::size_t i = 0; i < kCells; ++i) {
        out[i].Char.UnicodeChar = static_cast<WCHAR>(GlyphOf(frame.cells[i].character));
        out[i].Attributes = frame.cells[i].colours;
    }
}

// Writes the 80 x 25 cells with their top row at `top` of the buffer.
void WriteCells(HANDLE buffer, const Frame& frame, SHORT top) {
    std::array<CHAR_INFO, kCells> cells{};
    FillCells(cells, frame);
    SMALL_RECT area{0, top, kColumns - 1, static_cast<SHORT>(top + kRows - 1)};
    WriteConsoleOutputW(buffer, cells.data(), COORD{kColumns, kRows}, COORD{0, 0}, &area);
}

void FillBlank(HANDLE buffer, COORD from, DWORD count, Colours colours) {
    DWORD done = 0;
    FillConsoleOutputCharacterW(buffer, L' ', count, from, &done);
    FillConsoleOutputAttribute(buffer, colours, count, from, &done);
}

// Blanks the buffer's cells right of the 80 x 25 from row `top` on, and
// every row below it.
void BlankOutside(HANDLE buffer, SHORT top, Colours colours) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(buffer, &info)) {
        return;
    }
    if (info.dwSize.X > kColumns) {
        auto count = static_cast<DWORD>(info.dwSize.X - kColumns);
        for (SHORT row = top; row < top + kRows && row < info.dwSize.Y; ++row) {
            FillBlank(buffer, COORD{kColumns, row}, count, colours);
        }
    }
    auto below = static_cast<SHORT>(top + kRows);
    if (info.dwSize.Y > below) {
        FillBlank(buffer, COORD{0, below},
                  static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y - below),
                  colours);
    }
}

long long NowMs100ns() {
    LARGE_INTEGER count{};
    LARGE_INTEGER frequency{};
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    // In 100 ns units, without overflow for years of uptime.
    long long seconds = count.QuadPart / frequency.QuadPart;
    long long rest = count.QuadPart % frequency.QuadPart;
    return seconds * 10'000'000LL + rest * 10'000'000LL / frequency.QuadPart;
}

class WindowsConsole : public Device {
  public:
    WindowsConsole(HANDLE input, HANDLE user_buffer, HANDLE screen_buffer, HANDLE timer,
                   bool tick_raised)
        : input_(input),
          user_buffer_(user_buffer),
          screen_buffer_(screen_buffer),
          timer_(timer),
          tick_raised_(tick_raised) {
        window_ = WindowSize(screen_buffer_);
    }
    ~WindowsConsole() override {
        WindowsConsole::Release(false);
        CloseHandle(timer_);
    }
    WindowsConsole(const WindowsConsole&) = delete;
    WindowsConsole& operator=(const WindowsConsole&) = delete;

    void Show(const Screen& screen, bool awaiting_key) override;
    void RingBell() override { ++bells_; }
    void NoteClear(Colours colours) override { clear_outside_ = last_clear_ = colours; }
    void CollectKeys(Keyboard& keyboard, bool wait) override;
    bool BreakNoted() const override { return g_break_noted.load(); }
    void ClearBreakNote() override { g_break_noted.store(false); }
    void DiscardTypedKeys() override { FlushConsoleInputBuffer(input_); }
    void Pause(std::uint16_t milliseconds) override;
    void Release(bool report_follows) override;

  private:
    void Paint();
    void FitToWindow();
    void ReadEvents(Keyboard& keyboard);
    void Wait(DWORD milliseconds);
    void DrawOnUserBuffer();

    HANDLE input_;
    HANDLE user_buffer_;
    HANDLE screen_buffer_;
    HANDLE timer_;
    bool tick_raised_;  // the system's tick made fine for the ordinary timer
    Size window_;
    Screen shown_;
    bool painted_ = false;
    bool awaiting_key_ = false;
    bool repaint_ = false;  // a resize or Ctrl-L: every cell again, and the outside
    int bells_ = 0;
    std::optional<Colours> clear_outside_;
    std::optional<Colours> last_clear_;
    long long pause_end_ = 0;  // when the last pause ended, in 100 ns units
};

// The window moved over the buffer's top left cells, at the size it has
// now, read just before: never at a size looked at earlier, which the
// user may have changed since (a window just grown would shrink again).
void ShowFromTopLeft(HANDLE buffer) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(buffer, &info) ||
        (info.srWindow.Left == 0 && info.srWindow.Top == 0)) {
        return;
    }
    SMALL_RECT view{0, 0, static_cast<SHORT>(info.srWindow.Right - info.srWindow.Left),
                    static_cast<SHORT>(info.srWindow.Bottom - info.srWindow.Top)};
    SetConsoleWindowInfo(buffer, TRUE, &view);
}

// The program's screen buffer as large as the window and at least 80 x 25,
// so that a window smaller than that scrolls over the whole screen.
void SizeScreenBuffer(HANDLE buffer, Size window) {
    COORD size{std::max<SHORT>(window.columns, kColumns), std::max<SHORT>(window.rows, kRows)};
    SetConsoleScreenBufferSize(buffer, size);
    ShowFromTopLeft(buffer);
}

void WindowsConsole::FitToWindow() {
    Size now = WindowSize(screen_buffer_);
    if (now.columns != window_.columns || now.rows != window_.rows) {
        window_ = now;
        SizeScreenBuffer(screen_buffer_, window_);
        repaint_ = true;
    }
}

void WindowsConsole::Show(const Screen& screen, bool awaiting_key) {
    FitToWindow();
    bool unchanged = painted_ && screen == shown_ && awaiting_key == awaiting_key_ && bells_ == 0 &&
                     !clear_outside_ && !repaint_;
    if (unchanged) {
        return;
    }
    shown_ = screen;
    awaiting_key_ = awaiting_key;
    Paint();
}

void WindowsConsole::Paint() {
    Frame frame = Frame::Of(shown_);
    bool small = window_.rows < kRows || window_.columns < kColumns;
    bool notice = awaiting_key_ && small;
    if (notice) {
        AddSizeNotice(frame, window_.rows, window_.columns);
    }
    // The cursor, the window and the cells outside the screen first, the
    // screen's cells last: once the picture shows, all of it is in place,
    // and a user who resizes the window on seeing the notice resizes it
    // after the program has put it back.
    SetConsoleCursorPosition(screen_buffer_, COORD{static_cast<SHORT>(frame.cursor_column - 1),
                                                   static_cast<SHORT>(frame.cursor_row - 1)});
    if (notice) {
        // The console scrolls the window to a cursor outside it; the notice
        // is on the window's last row with the window at the top.
        ShowFromTopLeft(screen_buffer_);
    }
    std::optional<Colours> outside = repaint_ ? last_clear_ : clear_outside_;
    if (outside) {
        BlankOutside(screen_buffer_, 0, *outside);
    }
    WriteCells(screen_buffer_, frame, 0);
    for (; bells_ > 0; --bells_) {
        DWORD written = 0;
        WriteConsoleW(screen_buffer_, L"\a", 1, &written, nullptr);
    }
    painted_ = true;
    repaint_ = false;
    clear_outside_.reset();
}

// Every event waiting, read without waiting: key presses become keys (as
// many as the key repeated), a buffer resize repaints.
void WindowsConsole::ReadEvents(Keyboard& keyboard) {
    std::array<INPUT_RECORD, kEventsARead> events{};
    for (;;) {
        DWORD waiting = 0;
        if (!GetNumberOfConsoleInputEvents(input_, &waiting) || waiting == 0) {
            return;
        }
        DWORD count = 0;
        if (!ReadConsoleInputW(input_, events.data(), static_cast<DWORD>(events.size()), &count)) {
            throw ProgramEnd{kInterruptStatus, {}};  // the console is gone
        }
        std::vector<Key> keys;
        for (DWORD i = 0; i < count; ++i) {
            const INPUT_RECORD& event = events[i];
            if (event.EventType == WINDOW_BUFFER_SIZE_EVENT) {
                repaint_ = true;
            }
            if (event.EventType != KEY_EVENT || !event.Event.KeyEvent.bKeyDown) {
                continue;
            }
            const KEY_EVENT_RECORD& press = event.Event.KeyEvent;
            std::optional<Key> key = windows::KeyOf(windows::KeyDown{
                press.wVirtualKeyCode, static_cast<char16_t>(press.uChar.UnicodeChar),
                press.dwControlKeyState});
            if (key) {
                keys.insert(keys.end(), std::max<WORD>(press.wRepeatCount, 1), *key);
                repaint_ = repaint_ || *key == CharacterKey(code::kRedraw);
            }
        }
        keyboard.Push(keys);
    }
}

// Sleeps until console input or a control handler's wake comes, or the
// time runs out.
void WindowsConsole::Wait(DWORD milliseconds) {
    std::array<HANDLE, 2> handles = {input_, g_wake};
    WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, milliseconds);
}

void WindowsConsole::CollectKeys(Keyboard& keyboard, bool wait) {
    ReadEvents(keyboard);
    while (wait && !keyboard.Waiting() && !BreakNoted()) {
        if (repaint_) {
            Show(shown_, true);
        }
        Wait(kSizeLookMs);
        FitToWindow();
        ReadEvents(keyboard);
    }
    if (repaint_ && wait) {
        Show(shown_, true);
    }
}

// A pause that follows another within its own length counts from where the
// other ended, so that drawing between the frames of a sweep does not
// stretch it; one that starts late does not wait to make up for it. The
// wait is on a high-resolution timer: the system's usual tick of 15.6 ms
// would stretch the banner's 13 ms frames by a fifth.
void WindowsConsole::Pause(std::uint16_t milliseconds) {
    long long now = NowMs100ns();
    long long length = milliseconds * kHundredNsPerMs;
    long long from = now - pause_end_ < length ? pause_end_ : now;
    pause_end_ = std::max(from + length, now);
    long long left = pause_end_ - now;
    if (left <= 0) {
        return;
    }
    LARGE_INTEGER due{};
    due.QuadPart = -left;  // negative: relative to now
    if (SetWaitableTimer(timer_, &due, 0, nullptr, nullptr, FALSE)) {
        WaitForSingleObject(timer_, INFINITE);
    } else {
        Sleep(static_cast<DWORD>(left / kHundredNsPerMs));
    }
}

// The last picture into the user's own buffer, on the rows below the
// user's last line (the buffer scrolled up as far as it must), shown in
// the window, with the cursor where the screen has it.
void WindowsConsole::DrawOnUserBuffer() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(user_buffer_, &info)) {
        return;
    }
    auto top = static_cast<SHORT>(info.dwCursorPosition.Y + (info.dwCursorPosition.X > 0 ? 1 : 0));
    SHORT height = info.dwSize.Y;
    if (top + kRows > height) {
        auto shift = static_cast<SHORT>(std::min<int>(top + kRows - height, top));
        SMALL_RECT moved{0, shift, static_cast<SHORT>(info.dwSize.X - 1),
                         static_cast<SHORT>(height - 1)};
        CHAR_INFO fill{};
        fill.Char.UnicodeChar = L' ';
        fill.Attributes = info.wAttributes;
        ScrollConsoleScreenBufferW(user_buffer_, &moved, nullptr, COORD{0, 0}, &fill);
        top = static_cast<SHORT>(top - shift);
    }
    Frame frame = Frame::Of(shown_);
    WriteCells(user_buffer_, frame, top);
    if (last_clear_ && info.dwSize.X > kColumns) {
        for (SHORT row = top; row < top + kRows && row < height; ++row) {
            FillBlank(user_buffer_, COORD{kColumns, row},
                      static_cast<DWORD>(info.dwSize.X - kColumns), *last_clear_);
        }
    }
    auto window_rows = static_cast<SHORT>(info.srWindow.Bottom - info.srWindow.Top + 1);
    auto window_top = static_cast<SHORT>(
        std::clamp<int>(top + kRows - window_rows, 0, std::max<int>(height - window_rows, 0)));
    SMALL_RECT window{info.srWindow.Left, window_top, info.srWindow.Right,
                      static_cast<SHORT>(window_top + window_rows - 1)};
    SetConsoleWindowInfo(user_buffer_, TRUE, &window);
    SetConsoleCursorPosition(user_buffer_, COORD{static_cast<SHORT>(frame.cursor_column - 1),
                                                 static_cast<SHORT>(top + frame.cursor_row - 1)});
}

// With `report_follows` the screen's current colours stay in force for the
// report, until ReportWritten puts the user's back.
void WindowsConsole::Release(bool report_follows) {
    if (g_handed_back.exchange(true)) {
        return;
    }
    if (painted_) {
        DrawOnUserBuffer();
    }
    RestoreUserConsole();
    if (report_follows) {
        SetConsoleTextAttribute(user_buffer_, shown_.CurrentColours());
    }
    CloseHandle(screen_buffer_);
    if (tick_raised_) {
        timeEndPeriod(kFineTickMs);
    }
}

}  // namespace

namespace platform {

// Standard output in binary: the report's CR LF goes out as it is.
void TakeOverProcess() {
    _setmode(_fileno(stdout), _O_BINARY);
}

std::unique_ptr<Device> OpenDevice(std::string& error) {
    HANDLE input = OpenConsoleFile(L"CONIN$");
    HANDLE user_buffer = OpenConsoleFile(L"CONOUT$");
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (input == INVALID_HANDLE_VALUE || user_buffer == INVALID_HANDLE_VALUE ||
        !GetConsoleMode(input, &g_hand_back.input_mode) ||
        !GetConsoleMode(user_buffer, &g_hand_back.output_mode) ||
        !GetConsoleScreenBufferInfo(user_buffer, &info)) {
        error = "no console to show the document on: " + LastErrorText();
        return nullptr;
    }
    HANDLE screen_buffer =
        CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
    g_wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    // The fine timer where the system has it; otherwise a finer tick for
    // the ordinary one, which raises it for the whole system while the run
    // lasts.
    HANDLE timer = CreateWaitableTimerExW(nullptr, nullptr, kHighResolutionTimer, TIMER_ALL_ACCESS);
    bool tick_raised = timer == nullptr;
    if (tick_raised) {
        timer = CreateWaitableTimerW(nullptr, TRUE, nullptr);
    }
    if (screen_buffer == INVALID_HANDLE_VALUE || g_wake == nullptr || timer == nullptr) {
        error = "cannot make the console's screen: " + LastErrorText();
        return nullptr;
    }
    if (tick_raised) {
        timeBeginPeriod(kFineTickMs);
    }
    g_hand_back.input = input;
    g_hand_back.user_buffer = user_buffer;
    g_hand_back.attribute = info.wAttributes;
    // Ctrl-C heard even when the parent started the run with it turned off
    // (start /b, a new process group), as a terminal's Ctrl-C is heard
    // with SIGINT ignored.
    SetConsoleCtrlHandler(nullptr, FALSE);
    SetConsoleCtrlHandler(OnControl, TRUE);
    SetUnhandledExceptionFilter(OnFault);
    std::signal(SIGABRT, OnAbort);
    // Keys as events, Ctrl-C and Ctrl-Break to the handler, resizes told.
    // Line input and echo, which only the console's own reads of text
    // obey, stay as the user had them, and so do quick edit and insert: a
    // run ended from outside (taskkill /F), which cannot hand anything
    // back, leaves the command prompt its echo. The keys are read as the
    // console's events, so neither mouse events nor keys as VT sequences.
    DWORD kept = g_hand_back.input_mode & (ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                                           ENABLE_QUICK_EDIT_MODE | ENABLE_INSERT_MODE);
    SetConsoleMode(input,
                   kept | ENABLE_EXTENDED_FLAGS | ENABLE_PROCESSED_INPUT | ENABLE_WINDOW_INPUT);
    // Only the bell is obeyed; the cells are written as cells.
    SetConsoleMode(screen_buffer, ENABLE_PROCESSED_OUTPUT);
    Size window{static_cast<SHORT>(info.srWindow.Right - info.srWindow.Left + 1),
                static_cast<SHORT>(info.srWindow.Bottom - info.srWindow.Top + 1)};
    SizeScreenBuffer(screen_buffer, window);
    CONSOLE_CURSOR_INFO cursor{};
    if (!GetConsoleCursorInfo(user_buffer, &cursor)) {
        cursor.dwSize = 25;
    }
    cursor.bVisible = TRUE;  // the cursor is always shown
    SetConsoleCursorInfo(screen_buffer, &cursor);
    SetConsoleActiveScreenBuffer(screen_buffer);
    return std::make_unique<WindowsConsole>(input, user_buffer, screen_buffer, timer, tick_raised);
}

void NoteReportEndStatus(int status) {
    g_report_status.store(status);
}

void ReportWritten() {
    SetConsoleTextAttribute(g_hand_back.user_buffer, g_hand_back.attribute);
}

}  // namespace platform
}  // namespace console
