/*
 * Records what the program shows and how long it pauses, and hands it scripted keys one batch per
 * wait, without real time passing.
 */
#include "test_device.hpp"

namespace testing_support {

void TestDevice::Show(const console::Screen& screen, bool awaiting_key) {
    last_shown = screen;
    shows.push_back(screen);
    if (awaiting_key) {
        waits.push_back(screen);
    }
}

void TestDevice::CollectKeys(console::Keyboard& keyboard, bool wait) {
    // Keys left over or a break still noted answer the wait first, so no batch is used up.
    if (wait && typed_.empty() && !break_noted_) {
        if (script_.empty()) {
            throw ScriptEnded{};
        }
        Batch batch = script_.front();
        script_.pop_front();
        typed_ = batch.keys;
        break_noted_ = batch.interrupt;
    }
    keyboard.Push(typed_);
    typed_.clear();
}

void TestDevice::Pause(std::uint16_t milliseconds) {
    pauses.push_back(milliseconds);
    clock_ms += milliseconds;
    if (static_cast<int>(pauses.size()) == break_at_pause_) {
        break_noted_ = true;
    }
}

}  // namespace testing_support
