// The console's screen and keyboard on the controlling terminal: the
// terminal opened and made raw, keys decoded from what it sends, and the
// screen shown through the renderer. The terminal itself (its descriptor,
// modes, every write and the hand-back) is console/tty's.
#pragma once

#include <sys/ioctl.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "console/device.hpp"
#include "console/renderer.hpp"

namespace console {

class TerminalDevice : public Device {
  public:
    // Takes over the controlling terminal; on failure returns nothing and
    // says why in `error`.
    static std::unique_ptr<TerminalDevice> Open(std::string& error);
    ~TerminalDevice() override;
    TerminalDevice(const TerminalDevice&) = delete;
    TerminalDevice& operator=(const TerminalDevice&) = delete;

    void Show(const Screen& screen, bool awaiting_key) override;
    // Terminals merge bells that come close together anyway, so one update
    // rings a few at most.
    void RingBell() override { bells_ = std::min(bells_ + 1, kMostBellsAnUpdate); }
    void NoteClear(Colours colours) override { clear_outside_ = last_clear_ = colours; }
    void CollectKeys(Keyboard& keyboard, bool wait) override;
    bool BreakNoted() const override;
    void ClearBreakNote() override;
    void DiscardTypedKeys() override;
    void Pause(std::uint16_t milliseconds) override;
    void Release(bool report_follows) override;
    // The report is out: the terminal's default colours are put in force
    // again, for the shell.
    static void ReportWritten();
    // The run ends with this status: a terminating signal while the report
    // is still being written ends it so at once.
    static void NoteReportEndStatus(int status);

  private:
    TerminalDevice(const TerminalTraits& traits, winsize size);
    void ReadAvailable(Keyboard& keyboard);
    void DecodeTyped(Keyboard& keyboard, bool complete);
    // Waits for input or a handler's note (woken through the self-pipe);
    // false when the time ran out.
    static bool WaitForInput(int timeout_ms);
    void TakeSignalNotes();
    void ForgetPicture();
    void DrawOnNormalScreen();
    void Redraw();
    void Paint(bool awaiting_key);

    TerminalTraits traits_;
    // The copies of the screen, each for one use: the console's screen is
    // the program's (Console); `shown_` is the screen last shown, to skip
    // an update that changes nothing and to draw it again on a resize or a
    // resume; `picture_.frame` is what the terminal shows as the renderer
    // knows it (size notice included), the start of the next diff; and
    // console/kept_picture keeps its own for a signal's hand-back.
    Picture picture_;
    Screen shown_;
    static constexpr int kMostBellsAnUpdate = 3;
    // How often a background job's key wait looks for the terminal.
    static constexpr int kBackgroundLookMs = 100;
    int bells_ = 0;  // bells rung since the last update
    bool awaiting_key_ = false;
    bool painted_ = false;
    bool redraw_ = false;  // Ctrl-L: draw the screen even when unchanged
    std::optional<Colours> clear_outside_;
    // The colours of the screen's last clear: what lies outside the 80 x 25
    // shows in them, whatever size the terminal had then.
    std::optional<Colours> last_clear_;
    std::string typed_;        // the start of an unfinished sequence, once decoded
    bool in_junk_ = false;     // the input so far ends inside junk (see DecodeKeys)
    bool just_read_ = false;   // the key wait read all there was, just now
    long long pause_end_ = 0;  // when the last pause ended, on the monotonic clock (ns)
};

}  // namespace console
