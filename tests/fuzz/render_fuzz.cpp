// Fuzz target: the renderer on any sequence of frames, for any kind of
// terminal it knows, read back through libvterm. The terminal must show
// every frame exactly (the cells each frame changes at once, all of them
// at the end) with the cursor where the frame has it, and the output
// must hold only sequences of the portable set.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "console/renderer.hpp"
#include "portable_output.hpp"
#include "screen_text.hpp"
#include "vterm_screen.hpp"

namespace {

// Reads the input as frame edits: each step takes a few bytes.
class Script {
  public:
    Script(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool More() const { return at_ < size_; }
    int Next() { return at_ < size_ ? data_[at_++] : 0; }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Script script(data, size);
    int rows = 20 + script.Next() % 12;
    int columns = 70 + script.Next() % 40;
    // The colour mode, the character set and whether erasing takes the
    // colours in force, from one byte.
    int kind = script.Next();
    const console::TerminalTraits traits{static_cast<console::ColourMode>(kind % 3),
                                         static_cast<console::Charset>(kind / 3 % 3),
                                         kind / 9 % 2 == 0};
    const bool seven_bit = traits.charset != console::Charset::kUtf8;
    testing_support::VtermScreen terminal(rows, columns);
    console::Picture picture = console::Picture::Unknown(rows, columns);
    console::Frame frame;
    console::Frame previous = console::Picture::Unknown(rows, columns).frame;
    // A long history reaches no state of the renderer that a short one does
    // not (its picture is the frame, the cursor, the pen and the region),
    // so an input is at most this many frames: the fuzzer tries many short
    // histories rather than a few long ones.
    constexpr int kMostFrames = 12;
    int step = 0;
    while (script.More() && step < kMostFrames) {
        int op = script.Next() % 4;
        int row = script.Next() % console::kRows + 1;
        int column = script.Next() % console::kColumns + 1;
        int length = script.Next();
        auto colours = static_cast<console::Colours>(script.Next() % 128);
        if (op == 0) {  // a run of cells
            for (int i = 0; i < length; ++i) {
                std::size_t at = console::CellIndex(column, row) + static_cast<std::size_t>(i);
                if (at < frame.cells.size()) {
                    frame.cells[at] =
                        console::Cell{static_cast<std::uint8_t>(script.Next()), colours};
                }
            }
        } else if (op == 1) {  // a block of rows moved up or down
            int by = length % 7 - 3;
            console::Frame before = frame;
            for (int r = 1; r <= console::kRows; ++r) {
                int from = r + by;
                console::Cell* row_start = &frame.At(1, r);
                if (from >= 1 && from <= console::kRows) {
                    std::copy_n(&before.At(1, from), console::kColumns, row_start);
                } else {
                    std::fill_n(row_start, console::kColumns, console::Cell{' ', colours});
                }
            }
        } else if (op == 2) {  // a blank row end
            for (int c = column; c <= console::kColumns; ++c) {
                frame.At(c, row) = console::Cell{' ', colours};
            }
        }
        frame.cursor_column = column;
        frame.cursor_row = row;
        console::RenderRequest request;
        request.frame = frame;
        request.clear_outside = op == 3 ? std::optional(colours) : std::nullopt;
        std::string bytes = console::RenderOnto(picture, request, traits);
        if (!testing_support::NonPortable(
                 bytes, seven_bit ? testing_support::Wire::kSevenBit : testing_support::Wire::kUtf8)
                 .empty()) {
            std::abort();
        }
        terminal.Feed(bytes);
        // The cells this frame changed are read back at every step, every
        // cell after the last.
        ++step;
        bool whole = !script.More() || step == kMostFrames;
        console::Frame wanted = traits.charset == console::Charset::kSevenBit
                                    ? testing_support::AsShownInSevenBit(frame)
                                : traits.charset == console::Charset::kAscii
                                    ? testing_support::AsShownInAscii(frame)
                                    : testing_support::AsShown(frame);
        for (int r = 1; r <= std::min(rows, console::kRows); ++r) {
            bool row_changed = !std::equal(&wanted.At(1, r), &wanted.At(1, r) + console::kColumns,
                                           &previous.At(1, r));
            for (int c = 1; (whole || row_changed) && c <= std::min(columns, console::kColumns);
                 ++c) {
                if ((whole || !(wanted.At(c, r) == previous.At(c, r))) &&
                    !(terminal.CellAt(c, r) == wanted.At(c, r))) {
                    std::abort();
                }
            }
        }
        console::Position cursor = terminal.Cursor();
        if (cursor.column != std::min(frame.cursor_column, columns) ||
            cursor.row != std::min(frame.cursor_row, rows)) {
            std::abort();
        }
        previous = wanted;
        if (!terminal.requests.empty() || !terminal.answers.empty()) {
            std::abort();
        }
    }
    return 0;
}
