#include "viewer/navigation.hpp"

#include "viewer/closing_banner.hpp"
#include "viewer/viewer_screen.hpp"

namespace viewer {
namespace {

// The viewer acts on key codes, not on keys. A key without a character
// gives 0 and then its PC scan code, and the scan code is what the turn
// acts on; the capital letters H, P, I, Q, G and O have the same codes as
// the scan codes of Up, Down, Page Up, Page Down, Home and End, so they act
// as those keys.
using namespace console::scan;
using console::code::kEscape;

// A page move keeps one line of the page before in view.
constexpr int kPageStep = kPageLines - 1;

// TopLine is a 16-bit number: arithmetic on it wraps as it does there.
std::int16_t WrapToInt16(int value) {
    return static_cast<std::int16_t>(value);
}

// Brings TopLine back inside the document and shows where the page stands.
void ClampTopLine(ViewerState& state) {
    console::Console& console = state.console;
    std::int16_t last_page = WrapToInt16(state.LineCount - (kPageLines - 1));
    if (state.TopLine < 2) {
        state.TopLine = 1;
        DrawScrollState(console, ScrollState::AtTop);
    }
    if (state.TopLine >= last_page) {
        state.TopLine = last_page;
        DrawScrollState(console, ScrollState::AtEnd);
    }
    if (state.TopLine > 1 && state.TopLine < last_page) {
        DrawScrollState(console, ScrollState::Between);
    }
}

void ActOn(std::uint8_t code, ViewerState& state) {
    switch (code) {
        case kUp:
            state.TopLine = WrapToInt16(state.TopLine - 1);
            break;
        case kDown:
            state.TopLine = WrapToInt16(state.TopLine + 1);
            break;
        case kPageUp:
            state.TopLine = WrapToInt16(state.TopLine - kPageStep);
            break;
        case kPageDown:
            state.TopLine = WrapToInt16(state.TopLine + kPageStep);
            break;
        case kHome:
            state.TopLine = 1;
            break;
        case kEnd:
            // One below the last page's top line; the clamp brings it back.
            state.TopLine = WrapToInt16(state.LineCount - (kPageLines - 2));
            break;
        default:
            break;
    }
}

}  // namespace

int RunViewer(ViewerState& state) {
    DrawFrame(state.console);
    for (;;) {
        ClampTopLine(state);
        LoadPage(state.document, state.TopLine, state.Page);
        DrawStatusBar(state.console, state.TopLine, state.LineCount);
        DrawPage(state.console, state.Page);
        std::uint8_t code = ReadCommandKey(state.console);
        if (code == kEscape) {
            return ShowClosingBanner(state.console);  // the run's end
        }
        ActOn(code, state);
    }
}

std::uint8_t ReadCommandKey(console::Console& console) {
    std::uint8_t code = console.ReadKeyCode();
    while (console.KeyWaiting()) {
        code = console.ReadKeyCode();
    }
    return code;
}

}  // namespace viewer
