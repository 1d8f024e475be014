// The text console: the screen, keyboard and timer through which every
// screen of the program is drawn and every key is read.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "console/device.hpp"
#include "console/keyboard.hpp"
#include "console/program_end.hpp"
#include "console/screen.hpp"

namespace console {

class Console {
  public:
    explicit Console(Device& device) : device_(device) {}

    void ClearScreen();
    // Moves the cursor when 1 <= column <= 80 and 1 <= row <= 25.
    void MoveCursor(int column, int row) { screen_.MoveCursor(column, row); }
    int CursorColumn() const { return screen_.CursorColumn(); }
    int CursorRow() const { return screen_.CursorRow(); }
    void SetForeground(int colour) { screen_.SetForeground(colour); }
    void SetBackground(int colour) { screen_.SetBackground(colour); }
    void WriteText(std::string_view text);
    // The text, then a carriage return and a line feed.
    void WriteLine(std::string_view text = {});
    // The same for bytes of which none is a control: drawn in one step.
    void WriteDrawnLine(std::span<const std::uint8_t> bytes);
    // The next key code; waits for a key when none is queued. A key without
    // a character gives 0 and, at the next call, its scan code.
    std::uint8_t ReadKeyCode();
    // True while a key or a scan code waits; never waits itself.
    bool KeyWaiting();
    // Shows everything written so far now, before a long task.
    void Flush() { device_.Show(screen_, false); }
    // Waits the given time; keys typed meanwhile stay queued.
    void Pause(std::uint16_t milliseconds);
    // Ends the run: the display is brought up to date, a pending break note
    // acts (and makes the status 255), and the display is handed back; with
    // `report_follows`, keeping the current colours for the report.
    int Finish(int status, bool report_follows = false);

  private:
    void Draw(std::string_view text);
    void ActOnBreak();
    void WriteBreakMark();

    Device& device_;
    Screen screen_;  // the program's screen: what it wrote, shown by the device
    Keyboard keyboard_;
};

// Sets both halves of the current colours.
void SetColors(Console& console, int foreground, int background);

}  // namespace console
