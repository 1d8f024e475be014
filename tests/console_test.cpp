/*
 * Tests of the console's keys, bell, interrupt and ending, run against a test device that is given
 * keys and interrupts beforehand and records what the console does to it. Output is checked on the
 * last screen the device was shown, so a test either flushes first or relies on a call that shows
 * the screen itself. An interrupt surfaces in one of two ways: as a ProgramEnd thrown from a write
 * or a key read, or as the status that Finish returns.
 */
#include "console/console.hpp"

#include <gtest/gtest.h>

#include "screen_text.hpp"
#include "test_device.hpp"

namespace {

using console::CharacterKey;
using console::Console;
using console::MakeColours;
using console::ProgramEnd;
using console::SpecialKey;
using testing_support::TestDevice;

// The screen as the console has it now: shown, and read off the device.
const console::Screen& ShownNow(Console& console, const TestDevice& device) {
    // Without the flush the device could still hold an older screen. The result refers to the
    // device's own copy, not to a snapshot.
    console.Flush();
    return device.last_shown;
}

TEST(Console, SpecialKeyGivesZeroThenItsScanCodeAtOnce) {
    TestDevice device;
    Console console(device);
    device.Type({SpecialKey(console::scan::kUp)});
    EXPECT_EQ(0, console.ReadKeyCode());
    EXPECT_TRUE(console.KeyWaiting());  // the queue is empty, the scan code is not
    EXPECT_EQ(console::scan::kUp, console.ReadKeyCode());
    EXPECT_FALSE(console.KeyWaiting());
    EXPECT_EQ(1u, device.waits.size());  // the scan code came without a wait
}

TEST(Console, KeysTypedAheadAllWait) {
    TestDevice device;
    Console console(device);
    device.Type({CharacterKey('a'), SpecialKey(console::scan::kDown),
                 CharacterKey(console::code::kEscape)});
    // Three keys give four codes, 'a', 0, kDown and kEscape, because the special key takes two
    // reads.
    EXPECT_EQ('a', console.ReadKeyCode());
    EXPECT_TRUE(console.KeyWaiting());
    EXPECT_EQ(0, console.ReadKeyCode());
    EXPECT_EQ(console::scan::kDown, console.ReadKeyCode());
    EXPECT_EQ(console::code::kEscape, console.ReadKeyCode());
    EXPECT_FALSE(console.KeyWaiting());
    // Only the wait for the first key showed the screen: keys already
    // queued are taken without sending anything.
    EXPECT_EQ(1u, device.shows.size());
}

TEST(Console, PauseReadsNoKey) {
    TestDevice device;
    Console console(device);
    device.Type({CharacterKey('x')});
    // The key is queued before the pause begins, so this also shows that a waiting key does not
    // cut the 500 ms short.
    console.Pause(500);
    EXPECT_EQ(500u, device.clock_ms);
    EXPECT_EQ('x', console.ReadKeyCode());
}

TEST(Console, BellRingsWithoutMovingTheCursor) {
    TestDevice device;
    Console console(device);
    console.WriteText("ab\acd");
    EXPECT_EQ(1, device.bells);
    // Columns count from 1: four letters leave the cursor at 5, and c stands at 3, right after b,
    // because the bell takes no cell.
    EXPECT_EQ(5, console.CursorColumn());
    EXPECT_EQ('c', ShownNow(console, device).At(3, 1).character);
    console.WriteLine("\a\a");  // each bell byte rings
    EXPECT_EQ(3, device.bells);
}

TEST(Console, InterruptActsAtTheNextWriteWithCaretCInCurrentColours) {
    TestDevice device;
    Console console(device);
    console::SetColors(console, console::kYellow, console::kBlue);
    console.MoveCursor(5, 10);
    device.BreakDuringPause(1);
    console.Pause(10);  // the interrupt key comes now; nothing happens yet
    try {
        console.WriteText("x");
        // Reached only when the write returns normally, which would mean the interrupt was lost.
        FAIL() << "the write did not end the run";
    } catch (const ProgramEnd& end) {
        EXPECT_EQ(255, end.status);
    }
    const console::Screen& screen = ShownNow(console, device);
    // The pending character is written first, at column 5, and ^C follows at 6 and 7; then the
    // cursor goes to the start of the next row, 11.
    EXPECT_EQ('x', screen.At(5, 10).character);
    EXPECT_EQ('^', screen.At(6, 10).character);
    EXPECT_EQ('C', screen.At(7, 10).character);
    EXPECT_EQ(MakeColours(console::kYellow, console::kBlue), screen.At(7, 10).colours);
    EXPECT_EQ(1, screen.CursorColumn());
    EXPECT_EQ(11, screen.CursorRow());
}

TEST(Console, InterruptWhileWaitingDiscardsQueuedKeys) {
    TestDevice device;
    Console console(device);
    device.TypeBreak();
    EXPECT_THROW(console.ReadKeyCode(), ProgramEnd);
    EXPECT_FALSE(console.KeyWaiting());
    // Nothing was written before the interrupt, so the caret lands in the top left corner.
    EXPECT_EQ('^', ShownNow(console, device).At(1, 1).character);
}

TEST(Console, InterruptDuringTheLastPauseActsAtTheEnd) {
    TestDevice device;
    Console console(device);
    device.BreakDuringPause(1);
    console.Pause(1000);
    // No write or key read follows the pause, so Finish is the call that has to notice the
    // interrupt; its 255 replaces the 0 passed in.
    EXPECT_EQ(255, console.Finish(0, true));
    EXPECT_EQ('^', device.last_shown.At(1, 1).character);
    EXPECT_TRUE(device.released);
    EXPECT_FALSE(device.released_for_report) << "the report is dropped: no colours kept for it";
}

TEST(Console, FinishShowsWhatIsPendingAndHandsBack) {
    TestDevice device;
    Console console(device);
    console.WriteText("end");
    EXPECT_EQ(2, console.Finish(2, true));
    // Read straight from the device, without ShownNow, so that the test fails unless Finish itself
    // shows the pending text.
    EXPECT_EQ('e', device.last_shown.At(1, 1).character);
    EXPECT_TRUE(device.released);
    EXPECT_TRUE(device.released_for_report);
}

}  // namespace
