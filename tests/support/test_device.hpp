// A console device in memory: keys come from a script, Pause advances a
// virtual clock, and every screen shown while a key is awaited is kept.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "console/device.hpp"

namespace testing_support {

// Thrown when the program waits for a key the script does not have.
struct ScriptEnded {};

class TestDevice : public console::Device {
  public:
    // Keys that have all been typed by the time of the next wait for a key.
    void Type(std::vector<console::Key> keys) { script_.push_back({std::move(keys), false}); }
    // The interrupt key, pressed at the next wait for a key.
    void TypeBreak() { script_.push_back({{}, true}); }
    // The interrupt key, pressed during the nth pause (from 1).
    void BreakDuringPause(int n) { break_at_pause_ = n; }

    void Show(const console::Screen& screen, bool awaiting_key) override;
    void RingBell() override { ++bells; }
    void NoteClear(console::Colours colours) override { clears.push_back(colours); }
    void CollectKeys(console::Keyboard& keyboard, bool wait) override;
    bool BreakNoted() const override { return break_noted_; }
    void ClearBreakNote() override { break_noted_ = false; }
    void DiscardTypedKeys() override { typed_.clear(); }
    void Pause(std::uint16_t milliseconds) override;
    void Release(bool report_follows) override {
        released = true;
        released_for_report = report_follows;
    }

    std::vector<console::Screen> waits;  // the screen at each wait for a key
    std::vector<console::Screen> shows;  // the screen each time it was shown
    console::Screen last_shown;
    std::vector<std::uint16_t> pauses;
    std::uint64_t clock_ms = 0;
    int bells = 0;
    std::vector<console::Colours> clears;
    bool released = false;
    bool released_for_report = false;

  private:
    struct Batch {
        std::vector<console::Key> keys;
        bool interrupt;
    };
    std::deque<Batch> script_;
    std::vector<console::Key> typed_;
    bool break_noted_ = false;
    int break_at_pause_ = 0;
};

}  // namespace testing_support
