#include "vterm_screen.hpp"

#include <vterm.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <vector>

#include "console/cp437.hpp"
#include "console/sequences.hpp"
#include "console/utf8.hpp"

namespace testing_support {
namespace {

// The character a cell shows, as a user reads it: an empty cell is a
// blank, and the line-drawing set's diamond and its less- and
// greater-or-equal signs, for which libvterm picks look-alikes of its own,
// are the code page 437 glyphs they stand for.
char32_t Seen(std::uint32_t shown) {
    switch (shown) {
        case 0:
            return U' ';
        case 0x25C6:  // ◆
            return U'\u2666';
        case 0x2A7D:  // ⩽
            return U'\u2264';
        case 0x2A7E:  // ⩾
            return U'\u2265';
        default:
            return static_cast<char32_t>(shown);
    }
}

int OnBell(void* user) {
    ++static_cast<VtermScreen*>(user)->bells;
    return 1;
}

// A property counts when it changes: libvterm announces some again when a
// saved cursor is restored. Text properties (the title) always count.
int OnProperty(VTermProp prop, VTermValue* value, void* user) {
    auto* self = static_cast<VtermScreen*>(user);
    VTermValueType type = vterm_get_prop_type(prop);
    if (type == VTERM_VALUETYPE_BOOL || type == VTERM_VALUETYPE_INT) {
        int now = type == VTERM_VALUETYPE_BOOL ? value->boolean : value->number;
        auto known = self->properties.find(prop);
        int before = known != self->properties.end() ? known->second : 0;
        self->properties[prop] = now;
        bool shows_cursor = prop == VTERM_PROP_CURSORVISIBLE && now;
        // The alternate screen is a mode the program sets and clears; tests
        // read it from OnAlternateScreen.
        if (prop == VTERM_PROP_ALTSCREEN) {
            self->alternate_screen_entered += now && !before ? 1 : 0;
            return 1;
        }
        if (now == before || shows_cursor) {
            return 1;
        }
    }
    self->requests.push_back("property " + std::to_string(prop));
    return 1;
}

void OnOutput(const char* bytes, size_t length, void* user) {
    static_cast<VtermScreen*>(user)->answers.append(bytes, length);
}

int OnUnknownControl(unsigned char control, void* user) {
    static_cast<VtermScreen*>(user)->requests.push_back("control " + std::to_string(control));
    return 1;
}

int OnUnknownCsi(const char*, const long[], int, const char*, char command, void* user) {
    static_cast<VtermScreen*>(user)->requests.push_back(std::string("CSI ") + command);
    return 1;
}

int OnUnknownString(const char* command, size_t length, void* user) {
    static_cast<VtermScreen*>(user)->requests.push_back("string " + std::string(command, length));
    return 1;
}

// Whatever libvterm does not handle itself, an OSC 52 clipboard request
// among them, ends up here.
const VTermParserCallbacks kUnrecognised = {
    nullptr, OnUnknownControl, nullptr, OnUnknownCsi, OnUnknownString, OnUnknownString, nullptr,
};

// The code page 437 byte of a glyph the terminal shows ('?' for none), from
// a table made once for the glyphs below U+10000.
std::uint8_t ByteSeen(char32_t c) {
    constexpr std::size_t kTabled = 0x10000;
    static const std::vector<std::uint8_t> kByteOf = [] {
        std::vector<std::uint8_t> table(kTabled);
        for (std::size_t glyph = 0; glyph < kTabled; ++glyph) {
            table[glyph] = console::ByteOfGlyph(static_cast<char32_t>(glyph)).value_or('?');
        }
        return table;
    }();
    return c < kTabled ? kByteOf[c] : console::ByteOfGlyph(c).value_or('?');
}

// A row that scrolled off the top, kept as its text without trailing blanks.
int OnPushLine(int columns, const VTermScreenCell* cells, void* user) {
    std::string text;
    for (int column = 0; column < columns; ++column) {
        text += console::GlyphUtf8(ByteSeen(Seen(cells[column].chars[0])));
    }
    text.erase(text.find_last_not_of(' ') + 1);
    static_cast<VtermScreen*>(user)->scrollback.push_back(text);
    return 1;
}

const VTermScreenCallbacks kCallbacks = {
    nullptr, nullptr, nullptr, OnProperty, OnBell, nullptr, OnPushLine, nullptr,
};

int PaletteOf(const VTermColor& colour, bool background) {
    if (VTERM_COLOR_IS_DEFAULT_FG(&colour) || VTERM_COLOR_IS_DEFAULT_BG(&colour)) {
        return -1;
    }
    if (VTERM_COLOR_IS_RGB(&colour)) {
        for (int c = 0; c < 16; ++c) {
            console::Rgb rgb = console::PaletteRgb(c);
            if (rgb.red == colour.rgb.red && rgb.green == colour.rgb.green &&
                rgb.blue == colour.rgb.blue) {
                return c;
            }
        }
        return -1;
    }
    // The palette colour of each indexed colour: the ANSI 16 by their
    // order, the xterm-256 ones the renderer maps palette colours to; -1
    // for the rest.
    static const std::array<int, 256> kPaletteOfIndex = [] {
        std::array<int, 256> table{};
        table.fill(-1);
        for (int c = 0; c < 16; ++c) {
            table[static_cast<std::size_t>(console::AnsiOf(c) + (c >= 8 ? 8 : 0))] = c;
        }
        for (int c = 15; c >= 0; --c) {
            table[static_cast<std::size_t>(console::Xterm256Of(c))] = c;
        }
        return table;
    }();
    (void)background;
    return kPaletteOfIndex[static_cast<std::size_t>(colour.indexed.idx)];
}

// Where the glyph that `bytes` end in, cut short, begins; their size when
// they end in no cut glyph.
std::size_t CutGlyphStart(std::string_view bytes) {
    std::size_t size = bytes.size();
    for (std::size_t back = 1; back <= std::min(size, console::utf8::kLongest); ++back) {
        auto byte = static_cast<unsigned char>(bytes[size - back]);
        if (!console::utf8::IsContinuation(byte)) {
            return console::utf8::LengthOf(byte) > back ? size - back : size;
        }
    }
    return size;
}

}  // namespace

VtermScreen::VtermScreen(int rows, int columns)
    : vt_(vterm_new(rows, columns)), screen_(nullptr), rows_(rows), columns_(columns) {
    vterm_set_utf8(vt_, 1);
    vterm_output_set_callback(vt_, OnOutput, this);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_set_callbacks(screen_, &kCallbacks, this);
    vterm_screen_set_unrecognised_fallbacks(screen_, &kUnrecognised, this);
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
    requests.clear();  // the reset itself sets the defaults
}

VtermScreen::~VtermScreen() {
    vterm_free(vt_);
}

// libvterm loses a glyph whose bytes come in two writes when the text it
// ends in the first begins in the ASCII range: after "]", half of a line
// glyph shows as two replacement glyphs and shifts the cells after them.
// So a glyph cut at the end of a piece waits for its rest, as a terminal's
// decoder would.
void VtermScreen::Feed(std::string_view bytes) {
    constexpr std::string_view kCancelGlyph = "\u2592";  // ▒, code page 437's 0xB1
    for (std::size_t at = bytes.find(console::sequence::kCancel);
         cancel_draws_glyph && at != std::string_view::npos;
         at = bytes.find(console::sequence::kCancel)) {
        FeedWhole(bytes.substr(0, at + 1));
        FeedWhole(kCancelGlyph);
        bytes.remove_prefix(at + 1);
    }
    FeedWhole(bytes);
}

void VtermScreen::FeedWhole(std::string_view bytes) {
    std::string joined = std::exchange(cut_glyph_, {});
    joined += bytes;
    std::size_t whole = CutGlyphStart(joined);
    cut_glyph_ = joined.substr(whole);
    vterm_input_write(vt_, joined.data(), whole);
}

bool VtermScreen::OnAlternateScreen() const {
    auto shown = properties.find(VTERM_PROP_ALTSCREEN);
    return shown != properties.end() && shown->second != 0;
}

void VtermScreen::Resize(int rows, int columns) {
    vterm_set_size(vt_, rows, columns);
    rows_ = rows;
    columns_ = columns;
}

bool VtermScreen::DefaultPen() const {
    VTermState* state = vterm_obtain_state(vt_);
    VTermValue foreground{}, background{}, bold{}, reverse{};
    vterm_state_get_penattr(state, VTERM_ATTR_FOREGROUND, &foreground);
    vterm_state_get_penattr(state, VTERM_ATTR_BACKGROUND, &background);
    vterm_state_get_penattr(state, VTERM_ATTR_BOLD, &bold);
    vterm_state_get_penattr(state, VTERM_ATTR_REVERSE, &reverse);
    return VTERM_COLOR_IS_DEFAULT_FG(&foreground.color) &&
           VTERM_COLOR_IS_DEFAULT_BG(&background.color) && !bold.boolean && !reverse.boolean;
}

console::Position VtermScreen::Cursor() const {
    VTermPos cursor{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &cursor);
    return {cursor.col + 1, cursor.row + 1};
}

namespace {

// PaletteOf, remembered for the colours last seen: a screen holds few, and
// the fuzz target reads cells by the thousand.
int RememberedPaletteOf(const VTermColor& colour, bool background) {
    struct Seen {
        std::uint32_t colour;
        int palette;
    };
    static_assert(sizeof(VTermColor) == sizeof(std::uint32_t));
    constexpr std::size_t kSlots = 256;
    static std::array<Seen, kSlots> seen = [] {
        std::array<Seen, kSlots> empty{};
        empty.fill({0xFFFFFFFF, -1});  // no colour has this type and index
        return empty;
    }();
    std::uint32_t key = 0;
    std::memcpy(&key, &colour, sizeof key);
    Seen& slot = seen[(key ^ (key >> 8) ^ (key >> 16) ^ (key >> 24)) % kSlots];
    if (slot.colour != key) {
        slot = {key, PaletteOf(colour, background)};
    }
    return slot.palette;
}

}  // namespace

// A cell's palette colours; 0x80 when either is no palette colour.
console::Colours ColoursOf(const VTermScreenCell& cell) {
    int fg = RememberedPaletteOf(cell.fg, false);
    int bg = RememberedPaletteOf(cell.bg, true);
    if (fg < 0 || bg < 0 || bg > 7 || cell.attrs.bold || cell.attrs.blink || cell.attrs.reverse) {
        return 0x80;
    }
    return console::MakeColours(fg, bg);
}

console::Colours VtermScreen::ColoursAt(int column, int row) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
    return ColoursOf(cell);
}

int VtermScreen::BackgroundAt(int column, int row) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
    int bg = PaletteOf(cell.bg, true);
    return bg > 7 || cell.attrs.reverse ? -1 : bg;
}

console::Cell VtermScreen::CellAt(int column, int row) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
    return console::Cell{ByteSeen(Seen(cell.chars[0])), ColoursOf(cell)};
}

console::Frame VtermScreen::Read() const {
    console::Frame frame;
    for (int row = 1; row <= console::kRows; ++row) {
        for (int column = 1; column <= console::kColumns; ++column) {
            bool shown = row <= rows_ && column <= columns_;
            frame.At(column, row) = shown ? CellAt(column, row) : kNotShown;
        }
    }
    console::Position cursor = Cursor();
    frame.cursor_column = cursor.column;
    frame.cursor_row = cursor.row;
    return frame;
}

std::string VtermScreen::RowText(int row) const {
    std::string text;
    for (int column = 1; column <= columns_; ++column) {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
        text += console::GlyphUtf8(ByteSeen(Seen(cell.chars[0])));
    }
    return text;
}

console::Frame AsShown(console::Frame frame) {
    for (console::Cell& cell : frame.cells) {
        if (cell.character == 0 || cell.character == 255) {
            cell.character = ' ';
        }
    }
    return frame;
}

console::Frame AsShownInSevenBit(console::Frame frame) {
    static const std::array<std::uint8_t, 256> kShown = [] {
        std::array<std::uint8_t, 256> shown{};
        for (std::size_t byte = 0; byte < shown.size(); ++byte) {
            console::SevenBitGlyph glyph =
                console::SevenBitGlyphOf(static_cast<std::uint8_t>(byte));
            VtermScreen terminal(1, 2);
            terminal.Feed(
                std::string(glyph.line_drawing ? console::sequence::kLineDrawingSet : "") +
                glyph.character);
            shown[byte] = terminal.CellAt(1, 1).character;
        }
        return shown;
    }();
    for (console::Cell& cell : frame.cells) {
        cell.character = kShown[cell.character];
    }
    return frame;
}

console::Frame AsShownInAscii(console::Frame frame) {
    for (console::Cell& cell : frame.cells) {
        cell.character = static_cast<std::uint8_t>(console::AsciiGlyphOf(cell.character));
    }
    return frame;
}

}  // namespace testing_support
