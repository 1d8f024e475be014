// The real docview.exe in this test program's console: started sharing it,
// as a command prompt starts a program, with keys written into the
// console's input as key events, and the screen read back cell by cell,
// characters and attributes, from whichever screen buffer is active.
#pragma once

#include <windows.h>

#include <chrono>
#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "console/renderer.hpp"

namespace testing_support {

// A key as the console reports it: virtual-key code, PC scan code, the
// character (0 for none) and the control-key state.
struct KeyPress {
    WORD virtual_key;
    WORD scan;
    wchar_t character;
    DWORD control_state;
};

inline constexpr KeyPress kUpKey{VK_UP, 72, 0, ENHANCED_KEY};
inline constexpr KeyPress kDownKey{VK_DOWN, 80, 0, ENHANCED_KEY};
inline constexpr KeyPress kPageUpKey{VK_PRIOR, 73, 0, ENHANCED_KEY};
inline constexpr KeyPress kPageDownKey{VK_NEXT, 81, 0, ENHANCED_KEY};
inline constexpr KeyPress kHomeKey{VK_HOME, 71, 0, ENHANCED_KEY};
inline constexpr KeyPress kEndKey{VK_END, 79, 0, ENHANCED_KEY};
inline constexpr KeyPress kEscapeKey{VK_ESCAPE, 1, 27, 0};

// What the console's buffer holds, read back: the 80 x 25 cells and the
// cursor, and the cells whose attribute has bits a PC colour byte has not
// (blink, or the console's own line and reverse bits).
struct ConsoleScreen {
    console::Frame frame;
    std::vector<std::string> stray_attributes;
};

// How the program is started, beyond its directory.
struct SessionOptions {
    // On a console of 50 rows under a window of 25 that shows these lines
    // first, as a command prompt would.
    std::string earlier_lines;
    // Standard output and error go to these files instead of the console.
    std::string output_file;
    std::string error_file;
    std::string arguments;  // the command line after the program's name
    std::string program = DOCVIEW_EXE;
    // The console's window and buffer, when it is not 80 x 25.
    SHORT columns = console::kColumns;
    SHORT rows = console::kRows;
    WORD attribute = 0x07;  // the user's colours: light grey on black
    // Started with Ctrl-C turned off, as start /b and a new process group
    // start a program.
    bool ctrl_c_off = false;
};

class ConsoleSession {
  public:
    // Starts the program in `directory`, on a console of 80 x 25 cleared in
    // light grey on black with the cursor at the top left; with
    // `earlier_lines`, on a console of 50 rows under a window of 25 that
    // shows those lines first, as a command prompt would; with
    // `error_file`, standard error goes to that file instead of the console.
    explicit ConsoleSession(const std::string& directory, const std::string& earlier_lines = "",
                            const std::string& error_file = "");
    ConsoleSession(const std::string& directory, const SessionOptions& options);
    ~ConsoleSession();
    ConsoleSession(const ConsoleSession&) = delete;
    ConsoleSession& operator=(const ConsoleSession&) = delete;

    // The keys written into the console's input in one go, each a key-down
    // and a key-up event.
    void Send(const std::vector<KeyPress>& keys);
    // Waits (10 s at most, and no longer than the program runs) until the
    // condition holds of the screen shown.
    bool WaitFor(const std::function<bool(const ConsoleScreen&)>& condition) const;
    // Waits until the status bar shows the text and the program waits for
    // a key with its cursor on row 24.
    bool ViewerWaiting(const std::string& status) const;
    // Ends the program outright, as taskkill /F does, and waits for it.
    void Kill() const;
    // The exit status, once the program has ended (-1 after 10 s).
    int WaitExit() const;
    // The time from `since` to the program's end, once it has ended.
    std::chrono::milliseconds EndedAfter(std::chrono::steady_clock::time_point since) const;

  private:
    HANDLE input_;
    HANDLE output_;
    HANDLE standard_output_;
    HANDLE error_;
    PROCESS_INFORMATION process_{};
};

// The console's active screen buffer: the 80 x 25 cells its window shows
// and its cursor, from the window's top.
ConsoleScreen ReadConsoleScreen();
// A row of the active screen buffer, counted from its top (1), in code
// page 437 bytes: its first 80 cells, or `columns` of them from column 1.
std::string BufferRowText(int row, int columns = console::kColumns);
// The active screen buffer's size, its cursor (from 0), and the size of
// its window.
COORD ActiveBufferSize();
COORD ActiveCursor();
COORD ActiveWindowSize();
// The cells of the active buffer in `area` (its cells from column `left`
// and row `top` on, 0-based, to its edges, or to `bottom`) that are not
// blanks in `attribute`, each named by its place ("column,row", 1-based).
struct BufferArea {
    SHORT left = 0;
    SHORT top = 0;
    SHORT bottom = SHRT_MAX;
};
std::vector<std::string> CellsUnlikeBlanks(BufferArea area, WORD attribute);
// Ctrl-C, as the console raises it for every program attached to it.
void RaiseCtrlC();

// The text in UTF-16, for the system's calls.
std::wstring Wide(const std::string& text);
// A path of the build machine ("/..."), as wine's drive Z: shows it.
std::wstring WindowsPath(const std::string& path);
// A console's input or its active screen buffer, opened afresh.
HANDLE OpenConsole(const wchar_t* name, bool inherited = false);

// The screen as text, with the cells of stray attribute bits after it.
std::string ConsoleScreenText(const ConsoleScreen& screen);

}  // namespace testing_support

// Fails the test with the rows that differ from the expected screen: every
// cell's character and colours as the console's buffer holds them.
#define EXPECT_CONSOLE_SCREEN(name)                                                      \
    do {                                                                                 \
        ::testing_support::ConsoleScreen shown = ::testing_support::ReadConsoleScreen(); \
        EXPECT_EQ("", ::testing_support::CompareWithExpected(                            \
                          ::testing_support::ScreenText(shown.frame), (name), true));    \
        EXPECT_TRUE(shown.stray_attributes.empty())                                      \
            << ::testing_support::ConsoleScreenText(shown);                              \
    } while (false)
