// Every control sequence docview sends to a terminal, each with its
// mnemonic, built from its named parts. Nothing else in the program spells
// an escape.
//
// They are the portable set: what xterm, VTE, konsole, the Linux console,
// tmux, GNU screen and the Windows console host all implement. In
// particular there is no SU/SD (CSI S, CSI T), which the Linux console
// lacks: a block of rows is scrolled inside a scroll region by line feeds
// at its bottom margin (IND) or reverse index at its top margin (RI).
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace console::sequence {

// C0 controls.
inline constexpr char kEscape = '\x1b';        // ESC: every sequence starts with it
inline constexpr char kBell = '\a';            // BEL
inline constexpr char kCarriageReturn = '\r';  // CR
inline constexpr char kLineFeed = '\n';        // LF; IND at the bottom margin
// CAN: abandons any sequence under way and does nothing else (ignored where
// none is); a glyph cut short ends at it too.
inline constexpr char kCancel = '\x18';

// The bytes after ESC that say what follows.
inline constexpr char kControlIntroducer = '[';  // CSI: parameters, then a final byte
inline constexpr char kDesignateG0 = '(';        // the G0 character set, in one byte

// Inside a CSI sequence: the parameters, numbers apart by a separator, a
// DEC private mode marked at their start, and the final byte, which ends
// the sequence.
inline constexpr char kSeparator = ';';
inline constexpr char kPrivateMode = '?';
inline constexpr char kFirstFinal = '@';
inline constexpr char kLastFinal = '~';
constexpr bool IsFinal(char byte) {
    return byte >= kFirstFinal && byte <= kLastFinal;
}

// Final bytes of the ESC sequences.
inline constexpr char kReverseIndexFinal = 'M';   // RI
inline constexpr char kSaveCursorFinal = '7';     // DECSC
inline constexpr char kRestoreCursorFinal = '8';  // DECRC
// The character sets ESC ( puts in G0.
inline constexpr char kLineDrawingFinal = '0';  // DEC line drawing
inline constexpr char kAsciiFinal = 'B';        // US ASCII

// Final bytes of the CSI sequences, with their mnemonics.
inline constexpr char kCursorUp = 'A';         // CUU
inline constexpr char kCursorDown = 'B';       // CUD
inline constexpr char kCursorForward = 'C';    // CUF
inline constexpr char kCursorBack = 'D';       // CUB
inline constexpr char kCursorPosition = 'H';   // CUP
inline constexpr char kEraseInLine = 'K';      // EL
inline constexpr char kEraseInDisplay = 'J';   // ED
inline constexpr char kSelectGraphic = 'm';    // SGR
inline constexpr char kScrollRegion = 'r';     // DECSTBM
inline constexpr char kWindowOperation = 't';  // XTWINOPS
inline constexpr char kSetMode = 'h';          // SM; DECSET with the private mode marker
inline constexpr char kResetMode = 'l';        // RM; DECRST with it

// The DEC private modes used.
inline constexpr int kCursorVisible = 25;      // DECTCEM
inline constexpr int kAlternateScreen = 1049;  // the cursor saved, the screen cleared
inline constexpr int kAlternateScroll = 1007;  // the wheel sends Up and Down

// The window operation that asks the terminal to take a size.
inline constexpr int kResizeWindow = 8;

// SGR parameters. A colour of the 16 is a base plus its ANSI number (0-7);
// an extended colour is 38 or 48, the form, then the colour itself.
inline constexpr int kSgrReset = 0;          // default colours, no attributes
inline constexpr int kNormalIntensity = 22;  // neither bold nor faint
inline constexpr int kForegroundBase = 30;
inline constexpr int kBackgroundBase = 40;
inline constexpr int kBrightForegroundBase = 90;
inline constexpr int kExtendedForeground = 38;
inline constexpr int kExtendedBackground = 48;
inline constexpr int kDirectColour = 2;   // then red ; green ; blue
inline constexpr int kIndexedColour = 5;  // then an xterm-256 index

namespace detail {

// A part of a sequence: a character, a string of them, or a number written
// in decimal.
constexpr std::size_t SizeOf(char) {
    return 1;
}
constexpr std::size_t SizeOf(std::string_view part) {
    return part.size();
}
constexpr std::size_t SizeOf(int number) {
    std::size_t digits = 1;
    for (; number >= 10; number /= 10) {
        ++digits;
    }
    return digits;
}

constexpr char* Put(char* out, char part) {
    *out = part;
    return out + 1;
}
constexpr char* Put(char* out, std::string_view part) {
    for (char c : part) {
        *out++ = c;
    }
    return out;
}
constexpr char* Put(char* out, int number) {
    char* end = out + SizeOf(number);
    for (char* at = end; at != out; number /= 10) {
        *--at = static_cast<char>('0' + number % 10);
    }
    return end;
}

template <const auto&... Parts>
struct Joined {
    static constexpr std::array<char, (SizeOf(Parts) + ...)> kBytes = [] {
        std::array<char, (SizeOf(Parts) + ...)> bytes{};
        char* out = bytes.data();
        ((out = Put(out, Parts)), ...);
        return bytes;
    }();
};

}  // namespace detail

// The parts one after the other, joined once when the program is built.
template <const auto&... Parts>
inline constexpr std::string_view kJoin{detail::Joined<Parts...>::kBytes.data(),
                                        detail::Joined<Parts...>::kBytes.size()};

inline constexpr std::string_view kCsi = kJoin<kEscape, kControlIntroducer>;

// Whole sequences.
inline constexpr std::string_view kReverseIndex = kJoin<kEscape, kReverseIndexFinal>;    // RI
inline constexpr std::string_view kSaveCursor = kJoin<kEscape, kSaveCursorFinal>;        // DECSC
inline constexpr std::string_view kRestoreCursor = kJoin<kEscape, kRestoreCursorFinal>;  // DECRC
inline constexpr std::string_view kShowCursor =
    kJoin<kCsi, kPrivateMode, kCursorVisible, kSetMode>;                            // DECTCEM on
inline constexpr std::string_view kEraseRowEnd = kJoin<kCsi, kEraseInLine>;         // EL 0
inline constexpr std::string_view kEraseBelow = kJoin<kCsi, kEraseInDisplay>;       // ED 0
inline constexpr std::string_view kWholeScreenRegion = kJoin<kCsi, kScrollRegion>;  // DECSTBM
inline constexpr std::string_view kLineDrawingSet = kJoin<kEscape, kDesignateG0, kLineDrawingFinal>;
inline constexpr std::string_view kAsciiSet = kJoin<kEscape, kDesignateG0, kAsciiFinal>;
inline constexpr std::string_view kDefaultColours =
    kJoin<kCsi, kSgrReset, kSelectGraphic>;  // SGR 0

// What ends a glyph or sequence that output cut short left unfinished:
// CAN abandons a sequence in every terminal's parser (where ESC would
// start a new one whose meaning depends on the next byte); a blank drawn
// at home then ends a glyph cut short even in a decoder that keeps it
// pending across controls (libvterm's). Sent only on the alternate screen,
// where that blank is never seen, or where the picture is drawn over it.
inline constexpr char kBlank = ' ';
inline constexpr std::string_view kCancelAll = kJoin<kCancel>;
inline constexpr std::string_view kEndCutShort = kJoin<kCancel, kCsi, kCursorPosition, kBlank>;

// The alternate screen (the cursor saved, the screen cleared) with the
// wheel as cursor keys on it, and back to the normal screen. Terminals
// without an alternate screen ignore both.
inline constexpr std::string_view kEnterAlternateScreen =
    kJoin<kCsi, kPrivateMode, kAlternateScreen, kSetMode,  //
          kCsi, kPrivateMode, kAlternateScroll, kSetMode>;
inline constexpr std::string_view kLeaveAlternateScreen =
    kJoin<kCsi, kPrivateMode, kAlternateScroll, kResetMode,  //
          kCsi, kPrivateMode, kAlternateScreen, kResetMode>;

// Removes a scroll region, keeping the cursor where it is: setting the
// region sends the cursor home, so it is saved and restored around it.
inline constexpr std::string_view kResetRegion =
    kJoin<kSaveCursor, kWholeScreenRegion, kRestoreCursor>;

// CSI 8 ; rows ; columns t: asks the terminal to take that size (a window
// operation; terminals that do not allow it ignore it).
inline std::string SizeRequest(int rows, int columns) {
    return std::string(kCsi) + std::to_string(kResizeWindow) + kSeparator + std::to_string(rows) +
           kSeparator + std::to_string(columns) + kWindowOperation;
}

// Where the parts of a sequence built at run time go: onto a string, or
// only counted, so that the sizes of two ways of saying a thing can be
// weighed before either is built. Numbers are never negative.
class Appender {
  public:
    explicit Appender(std::string& out) : out_(out) {}
    void operator()(char part) { out_ += part; }
    void operator()(std::string_view part) { out_ += part; }
    void operator()(int number) {
        std::array<char, detail::SizeOf(2147483647)> digits{};
        const char* end = detail::Put(digits.data(), number);
        out_.append(digits.data(), static_cast<std::size_t>(end - digits.data()));
    }

  private:
    std::string& out_;
};

class Counter {
  public:
    void operator()(char part) { size_ += detail::SizeOf(part); }
    void operator()(std::string_view part) { size_ += detail::SizeOf(part); }
    void operator()(int number) { size_ += detail::SizeOf(number); }
    std::size_t Size() const { return size_; }

  private:
    std::size_t size_ = 0;
};

// A sequence put together in place, in a fixed room that the longest of
// those built at run time fits: a cursor move over numbers of five digits.
class Buffer {
  public:
    static constexpr std::size_t kRoom = 32;
    void operator()(char part) { bytes_[size_++] = part; }
    void operator()(std::string_view part) {
        for (char c : part) {
            bytes_[size_++] = c;
        }
    }
    void operator()(int number) {
        size_ =
            static_cast<std::size_t>(detail::Put(bytes_.data() + size_, number) - bytes_.data());
    }
    std::size_t Size() const { return size_; }
    std::string_view View() const { return {bytes_.data(), size_}; }

  private:
    std::array<char, kRoom> bytes_;
    std::size_t size_ = 0;
};

// CSI n <final>, with n left out when it is 1 (every one of ours defaults
// to 1).
template <typename Sink>
void PutCsi(Sink& sink, int n, char final) {
    sink(kCsi);
    if (n != 1) {
        sink(n);
    }
    sink(final);
}

// CUP in its shortest form: CSI row ; column H, the column left out when
// it is 1 and both when the place is the top left corner.
template <typename Sink>
void PutCursorPosition(Sink& sink, int row, int column) {
    sink(kCsi);
    if (row != 1 || column != 1) {
        sink(row);
    }
    if (column != 1) {
        sink(kSeparator);
        sink(column);
    }
    sink(kCursorPosition);
}

inline std::string Csi(int n, char final) {
    std::string s;
    Appender append(s);
    PutCsi(append, n, final);
    return s;
}
inline std::size_t CsiSize(int n, char final) {
    Counter count;
    PutCsi(count, n, final);
    return count.Size();
}

inline std::string CursorPosition(int row, int column) {
    std::string s;
    Appender append(s);
    PutCursorPosition(append, row, column);
    return s;
}

// DECSTBM with margins: CSI top ; bottom r.
inline std::string ScrollRegion(int top, int bottom) {
    std::string s(kCsi);
    s += std::to_string(top);
    s += kSeparator;
    s += std::to_string(bottom);
    s += kScrollRegion;
    return s;
}

}  // namespace console::sequence
