// What the console needs of the thing that shows its screen and gives its
// keys: the terminal, or an in-memory stand-in for tests.
#pragma once

#include <cstdint>

#include "console/keyboard.hpp"
#include "console/screen.hpp"

namespace console {

class Device {
  public:
    virtual ~Device() = default;
    // Brings the display up to date with the screen. `awaiting_key` says the
    // program is about to wait for a key.
    virtual void Show(const Screen& screen, bool awaiting_key) = 0;
    virtual void RingBell() = 0;
    // The screen was cleared in these colours.
    virtual void NoteClear(Colours colours) = 0;
    // Moves the keys typed so far into the queue. With `wait`, blocks until
    // at least one key has come or the break note is set. Ctrl-L
    // (code::kRedraw) is the device's own: it draws the screen again, and
    // the key is queued like any other, for the program to ignore.
    virtual void CollectKeys(Keyboard& keyboard, bool wait) = 0;
    virtual bool BreakNoted() const = 0;
    virtual void ClearBreakNote() = 0;
    // Drops whatever has been typed and not yet collected.
    virtual void DiscardTypedKeys() = 0;
    virtual void Pause(std::uint16_t milliseconds) = 0;
    // Hands the display back to its owner: the end of the run. With
    // `report_follows`, the current colours stay in force for the report
    // written after it, until ReportWritten.
    virtual void Release(bool report_follows) = 0;
};

}  // namespace console
