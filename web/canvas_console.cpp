// The run in a web page: the console device on a canvas (web/page.js
// draws the cells with the font's glyphs), keys from the page's keydown
// events, and the process's start-up and ending (console/platform.hpp).
//
// The device sends the page only the cells that changed since the last
// picture, and the cursor. A key wait and a pause hand control back to
// the browser until a key comes or the time is up (the build's ASYNCIFY):
// the page never freezes.
#include <emscripten.h>

#include <algorithm>
#include <array>
#include <vector>

#include "console/platform.hpp"
#include "web/keys.hpp"

namespace console {
namespace {

// The page's half of the device, in web/page.js.

EM_JS(int, PageReady, (), { return Module.page && Module.page.ready() ? 1 : 0; });

// The cells that changed, as (index, character | colours << 8) pairs.
EM_JS(void, PageDrawCells, (const std::uint16_t* changes, int count),
      { Module.page.drawCells(HEAPU16.subarray(changes >> 1, (changes >> 1) + 2 * count)); });
EM_JS(void, PageMoveCursor, (int column, int row), { Module.page.moveCursor(column, row); });
EM_JS(void, PageRingBell, (), { Module.page.ringBell(); });
// The next key press typed, its `key` name into `name`: its modifiers as
// bits (1 Shift, 2 Alt, 4 Ctrl), or -1 when none is waiting.
EM_JS(int, PageNextKey, (char* name, int size), { return Module.page.nextKey(name, size); });
EM_JS(void, PageDiscardKeys, (), { Module.page.discardKeys(); });
// Waits until a key press is waiting in the page.
EM_ASYNC_JS(void, PageAwaitKey, (), { await Module.page.keyTyped(); });
EM_ASYNC_JS(void, PageSleep, (double milliseconds), { await Module.page.sleep(milliseconds); });
// The run is over; a report in `colours` follows when they are not -1.
EM_JS(void, PageRelease, (int colours), { Module.page.release(colours); });

// The modifier bits of a key press the page reports.
constexpr int kShiftBit = 1, kAltBit = 2, kCtrlBit = 4;
// The longest `key` name the page reports ("AudioVolumeDown" and the
// like), with room to spare.
constexpr int kLongestKeyName = 64;
constexpr int kNoReport = -1;
constexpr unsigned kColoursShift = 8;

// A cell as the page takes it: the character, the colour byte above it.
std::uint16_t CellValue(Cell cell) {
    return static_cast<std::uint16_t>(cell.character | (unsigned{cell.colours} << kColoursShift));
}

class CanvasConsole : public Device {
  public:
    void Show(const Screen& screen, bool awaiting_key) override;
    void RingBell() override { PageRingBell(); }
    // The canvas is the 80 x 25 cells and no more: nothing outside them
    // to clear.
    void NoteClear(Colours /*colours*/) override {}
    void CollectKeys(Keyboard& keyboard, bool wait) override;
    bool BreakNoted() const override;
    void ClearBreakNote() override { break_noted_ = false; }
    void DiscardTypedKeys() override;
    void Pause(std::uint16_t milliseconds) override;
    void Release(bool report_follows) override;

  private:
    void TakeTypedKeys() const;

    Screen shown_;
    bool painted_ = false;
    bool repaint_ = false;  // Ctrl-L: every cell again
    bool released_ = false;
    double pause_end_ = 0;  // when the last pause ended, in milliseconds
    // Keys taken from the page, not yet in the queue; the interrupt is
    // noted as it is taken, as a terminal's signal is.
    mutable std::vector<Key> typed_;
    mutable bool break_noted_ = false;
};

void CanvasConsole::Show(const Screen& screen, bool /*awaiting_key*/) {
    std::vector<std::uint16_t> changes;
    const auto& cells = screen.Cells();
    for (std::size_t i = 0; i < kCells; ++i) {
        if (!painted_ || repaint_ || !(cells[i] == shown_.Cells()[i])) {
            changes.push_back(static_cast<std::uint16_t>(i));
            changes.push_back(CellValue(cells[i]));
        }
    }
    if (!changes.empty()) {
        PageDrawCells(changes.data(), static_cast<int>(changes.size() / 2));
    }
    PageMoveCursor(screen.CursorColumn(), screen.CursorRow());
    shown_ = screen;
    painted_ = true;
    repaint_ = false;
}

// Every key press waiting in the page, through the key rules.
void CanvasConsole::TakeTypedKeys() const {
    std::array<char, kLongestKeyName> name{};
    for (;;) {
        int modifiers = PageNextKey(name.data(), static_cast<int>(name.size()));
        if (modifiers < 0) {
            return;
        }
        web::KeyAction action =
            web::ActionOf(web::KeyDown{name.data(), (modifiers & kShiftBit) != 0,
                                       (modifiers & kAltBit) != 0, (modifiers & kCtrlBit) != 0});
        if (action.kind == web::KeyAction::Kind::kInterrupt) {
            break_noted_ = true;
        } else if (action.kind == web::KeyAction::Kind::kKey) {
            typed_.push_back(action.key);
        }
    }
}

bool CanvasConsole::BreakNoted() const {
    if (!released_) {
        TakeTypedKeys();
    }
    return break_noted_;
}

void CanvasConsole::DiscardTypedKeys() {
    TakeTypedKeys();
    typed_.clear();
    PageDiscardKeys();
}

void CanvasConsole::CollectKeys(Keyboard& keyboard, bool wait) {
    TakeTypedKeys();
    while (wait && typed_.empty() && !break_noted_) {
        PageAwaitKey();
        TakeTypedKeys();
    }
    bool redraw =
        std::find(typed_.begin(), typed_.end(), CharacterKey(code::kRedraw)) != typed_.end();
    keyboard.Push(typed_);
    typed_.clear();
    if (redraw) {
        repaint_ = true;
        Show(shown_, wait);
    }
}

// A pause that follows another within its own length counts from where the
// other ended, so that drawing between the frames of a sweep does not
// stretch it; one that starts late does not wait to make up for it.
void CanvasConsole::Pause(std::uint16_t milliseconds) {
    double now = emscripten_get_now();
    double from = now - pause_end_ < milliseconds ? pause_end_ : now;
    pause_end_ = std::max(from + milliseconds, now);
    if (pause_end_ > now) {
        PageSleep(pause_end_ - now);
    }
}

// The last picture stays on the canvas; with `report_follows` the report
// is written onto it at the cursor in the screen's current colours.
void CanvasConsole::Release(bool report_follows) {
    if (released_) {
        return;
    }
    released_ = true;
    PageRelease(report_follows ? int{shown_.CurrentColours()} : kNoReport);
}

}  // namespace

namespace platform {

// Nothing to take over: standard output is the page's report writer.
void TakeOverProcess() {}

std::unique_ptr<Device> OpenDevice(std::string& error) {
    if (PageReady() == 0) {
        error = "no canvas to show the document on";
        return nullptr;
    }
    return std::make_unique<CanvasConsole>();
}

// No interrupt reaches the page once the run is over.
void NoteReportEndStatus(int /*status*/) {}

void ReportWritten() {}

}  // namespace platform
}  // namespace console
