#include "console/console.hpp"

namespace console {

void Console::ClearScreen() {
    screen_.Clear();
    device_.NoteClear(screen_.CurrentColours());
}

void Console::WriteText(std::string_view text) {
    Draw(text);
    ActOnBreak();
}

void Console::WriteLine(std::string_view text) {
    Draw(text);
    screen_.NewLine();
    ActOnBreak();
}

void Console::WriteDrawnLine(std::span<const std::uint8_t> bytes) {
    screen_.WriteDrawn(bytes);
    screen_.NewLine();
    ActOnBreak();
}

// The text onto the screen by the write rules; each bell byte in it rings.
void Console::Draw(std::string_view text) {
    for (int bells = screen_.Write(text); bells > 0; --bells) {
        device_.RingBell();
    }
}

// A queued key or scan code is taken at once, with nothing shown: the
// display is brought up to date when the program is about to wait. It is
// shown before the keyboard is looked at, so that the answer to a key goes
// out without waiting on another read of the terminal.
std::uint8_t Console::ReadKeyCode() {
    ActOnBreak();
    if (!keyboard_.Waiting()) {
        device_.Show(screen_, true);
        do {
            device_.CollectKeys(keyboard_, true);
            ActOnBreak();
        } while (!keyboard_.Waiting());
    }
    return keyboard_.Take();
}

bool Console::KeyWaiting() {
    if (!keyboard_.Waiting()) {
        device_.CollectKeys(keyboard_, false);
    }
    return keyboard_.Waiting() || device_.BreakNoted();
}

void Console::Pause(std::uint16_t milliseconds) {
    device_.Show(screen_, false);
    device_.Pause(milliseconds);
}

int Console::Finish(int status, bool report_follows) {
    if (device_.BreakNoted()) {
        WriteBreakMark();
        status = 255;
        report_follows = false;
    }
    device_.Show(screen_, false);
    device_.Release(report_follows);
    // A break noted on the way out, before the display was handed back,
    // still makes the status 255; after it, nothing is noted.
    return device_.BreakNoted() ? 255 : status;
}

// The break note acts: queued keys go, "^C" and a line break appear at the
// cursor in the current colours, and the run ends with status 255.
void Console::ActOnBreak() {
    if (device_.BreakNoted()) {
        WriteBreakMark();
        throw ProgramEnd{255, {}};
    }
}

void Console::WriteBreakMark() {
    device_.ClearBreakNote();
    keyboard_.Discard();
    device_.DiscardTypedKeys();
    screen_.Write("^C\r\n");
}

void SetColors(Console& console, int foreground, int background) {
    console.SetForeground(foreground);
    console.SetBackground(background);
}

}  // namespace console
