#include "viewer/viewer_screen.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "viewer/document_format.hpp"

namespace viewer {
namespace {

using console::Console;
using console::SetColors;

constexpr char kLine = '\xC4';   // ─
constexpr char kUpArrow = 30;    // ▲
constexpr char kDownArrow = 31;  // ▼
constexpr int kArrowColumn = 41;

const std::string kTitle =
    " kElpS TeXTFiLe VieWeR [1.0]" + std::string(36, ' ') + "CoDeD BY kElpS ";
const std::string kStatusTemplate =
    " FiLe : XXXXXXXX.XXX" + std::string(35, ' ') + "LiNe [----] oF [----]   ";
const std::string kTextEndMark(5, kLine);
constexpr std::string_view kFileEndMark = "[eof]";
// Byte 255 shows as a blank; a row of them clears a text row.
constexpr std::uint8_t kBlank = 0xFF;
const std::string kBlankRun(ShownColumns, static_cast<char>(kBlank));

// 39 line characters and the bracket put the arrow at column 41, which kArrowColumn must match;
// the whole is 79 wide.
std::string Separator(char arrow) {
    return std::string(39, kLine) + '[' + arrow + ']' + std::string(37, kLine);
}

struct ScrollLook {
    int up_arrow;
    int down_arrow;
    std::string_view end_mark;
    int end_mark_colour;
};

// The arrow for a direction with nothing more to show is dark grey. The end mark is a view of a
// constant that lasts for the whole run.
ScrollLook LookOf(ScrollState state) {
    switch (state) {
        case ScrollState::AtTop:
            return {console::kDarkGrey, console::kYellow, kTextEndMark, console::kLightBlue};
        case ScrollState::AtEnd:
            return {console::kYellow, console::kDarkGrey, kFileEndMark, console::kDarkGrey};
        case ScrollState::Between:
            break;
    }
    return {console::kYellow, console::kYellow, kTextEndMark, console::kLightBlue};
}

// The value with leading zeros up to four digits.
void WriteFourDigits(Console& console, std::int16_t value) {
    std::string text;
    if (value < 10) {
        text += '0';
    }
    if (value < 100) {
        text += '0';
    }
    if (value < 1000) {
        text += '0';
    }
    text += std::to_string(value);
    console.WriteText(text);
}

}  // namespace

void DrawFrame(Console& console) {
    SetColors(console, console::kLightRed, console::kRed);
    console.MoveCursor(1, 1);
    console.WriteText(kTitle);
    console.MoveCursor(1, 2);
    SetColors(console, console::kLightBlue, console::kBlack);
    // The arrow is light blue only until the first DrawScrollState recolours it.
    console.WriteText(Separator(kUpArrow));
    console.MoveCursor(1, 24);
    SetColors(console, console::kLightBlue, console::kBlack);
    console.WriteText(Separator(kDownArrow));
}

void DrawScrollState(Console& console, ScrollState state) {
    ScrollLook look = LookOf(state);
    console.MoveCursor(kArrowColumn, 2);
    SetColors(console, look.up_arrow, console::kBlack);
    console.WriteText(std::string(1, kUpArrow));
    console.MoveCursor(kArrowColumn, 24);
    SetColors(console, look.down_arrow, console::kBlack);
    console.WriteText(std::string(1, kDownArrow));
    console.MoveCursor(3, 24);
    SetColors(console, look.end_mark_colour, console::kBlack);
    console.WriteText(look.end_mark);
}

void DrawStatusBar(Console& console, std::int16_t TopLine, std::int16_t LineCount) {
    console.MoveCursor(1, 25);
    SetColors(console, console::kLightCyan, console::kCyan);
    console.WriteText(kStatusTemplate);
    console.MoveCursor(9, 25);
    SetColors(console, console::kWhite, console::kCyan);
    // The name's ten bytes and two blanks cover all twelve places of the template's name field.
    console.WriteText(std::string(DocumentName) + "  ");
    console.MoveCursor(62, 25);
    // The number of the page's bottom line. On a document of 5 lines the clamp sets TopLine to
    // -15, so this shows 0005.
    WriteFourDigits(console, static_cast<std::int16_t>(TopLine + 20));
    console.MoveCursor(72, 25);
    WriteFourDigits(console, LineCount);
}

namespace {

// A text row's bytes before they are written: the line's shown part, then
// blanks, with one blank more so that it is looked at in whole vector steps.
using RowBytes = std::array<std::uint8_t, ShownColumns + 1>;

// Whether the first `length` bytes hold one the console obeys rather than
// draws. Most rows hold none, which their least byte shows at once.
bool HoldsWriteControl(const RowBytes& row, std::size_t length) {
    std::uint8_t least = kBlank;
    for (std::uint8_t byte : row) {
        least = std::min(least, byte);
    }
    if (least > console::kHighestWriteControl) {
        return false;
    }
    return std::any_of(row.begin(), row.begin() + static_cast<std::ptrdiff_t>(length),
                       console::IsWriteControl);
}

}  // namespace

// Each text row is cleared with blanks and its line written over them. A
// line without a byte the console obeys leaves the row as its text with
// blanks after it, so such a row is written so in one piece.
void DrawPage(Console& console, const PageText& Page) {
    console.MoveCursor(1, 3);
    SetColors(console, console::kLightGrey, console::kBlack);
    RowBytes row;
    for (const std::string& line : Page) {
        std::string_view shown = std::string_view(line).substr(0, ShownColumns);
        row.fill(kBlank);
        std::memcpy(row.data(), shown.data(), shown.size());
        if (!HoldsWriteControl(row, shown.size())) {
            console.WriteDrawnLine(std::span(row.data(), ShownColumns));
            continue;
        }
        console.WriteLine(kBlankRun);
        console.MoveCursor(console.CursorColumn(), console.CursorRow() - 1);
        console.WriteLine(shown);
    }
}

}  // namespace viewer
