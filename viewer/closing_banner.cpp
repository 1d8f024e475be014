/*
 * Animates a text by redrawing a strip of it in colour, one column further on each frame.
 * ShowClosingBanner runs SweepBanner twice over the same place, and each frame takes its
 * characters from WindowText. The order of the sweeps matters, as what the last one leaves on the
 * screen stays under the title.
 */
#include "viewer/closing_banner.hpp"

#include <algorithm>
#include <array>

#include "viewer/shared.hpp"

namespace viewer {
namespace {

const std::string kClosingBanner = " kElpS TeXT VieWeR 1.0 - CoDeD BY kElpS ";
const std::string kClosingTitle = "kElpS TeXT VieWeR";
constexpr int kWindow = 12;
constexpr std::uint16_t kFramePause = 13;  // milliseconds before each frame

// The window's characters for frame i: the text from position i on
// (positions from 1, a start below 1 counts as 1), padded with its last
// character.
std::string WindowText(const std::string& text, int i) {
    auto start = static_cast<std::size_t>(std::max(i, 1) - 1);
    std::string window = text.substr(std::min(start, text.size()), kWindow);
    // At i = 40 of a 40-character text one character is left and eleven copies pad it; the text
    // must not be empty.
    window.resize(kWindow, text.back());
    return window;
}

}  // namespace

void SweepBanner(console::Console& console, std::int16_t column, std::uint8_t row,
                 std::uint16_t pause, const std::string& text, const Gradient& gradient) {
    const auto& [edge, inner] = gradient;
    const std::array<std::uint8_t, kWindow> colours = {edge,     inner[0], inner[1], inner[2],
                                                       inner[3], inner[4], inner[4], inner[3],
                                                       inner[2], inner[1], inner[0], edge};
    auto draw_frame = [&](int i) {
        console.Pause(pause);
        std::string window = WindowText(text, i);
        // From frame 1 on, column and text position advance together, so each character keeps its
        // place while the colours move over it.
        console.MoveCursor(column + i, row);
        for (int place = 0; place < kWindow; ++place) {
            console::SetColors(console, colours[static_cast<std::size_t>(place)], console::kBlack);
            console.WriteText(window.substr(static_cast<std::size_t>(place), 1));
        }
    };
    const auto length = static_cast<std::int16_t>(text.size());
    std::int16_t i = 0;
    // The text needs at least two characters, or these exit tests are stepped past.
    do {
        draw_frame(i);
        ++i;
    } while (i != length);
    do {
        draw_frame(i);
        --i;
    } while (i != 1);
}

int ShowClosingBanner(console::Console& console) {
    console.ClearScreen();
    SweepBanner(console, 1, 2, kFramePause, kClosingBanner, kFirstSweep);
    SweepBanner(console, 1, 2, kFramePause, kClosingBanner, kSecondSweep);
    // Column 3 is where the sweeps drew the banner's second character, so the title lands exactly
    // on its own letters.
    console.MoveCursor(3, 2);
    console.WriteLine(kClosingTitle);
    console.Pause(1000);
    return kStatusAfterBanner;
}

}  // namespace viewer
