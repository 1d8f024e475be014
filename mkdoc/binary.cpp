#include "mkdoc/binary.hpp"

#include <array>
#include <cstdint>

namespace mkdoc {
namespace {

constexpr std::array<std::string_view, 5> kSignatures = {
    std::string_view("\x7F"
                     "ELF"),
    std::string_view("PK\x03\x04"),
    std::string_view("PK\x05\x06"),  // an empty ZIP archive
    std::string_view("\x89PNG\r\n\x1A\n"),
    std::string_view("%PDF-"),
};

// A Windows program: "MZ", and at the offset its header's bytes 60 to 63
// hold (least significant first), "PE" and two NULs.
constexpr std::string_view kDosSignature = "MZ";
constexpr std::string_view kPeSignature("PE\0\0", 4);
constexpr std::size_t kPeOffsetAt = 60;
constexpr std::size_t kPeOffsetBytes = 4;
// The furthest a text's start is held for it.
constexpr std::uint64_t kMostPeOffset = 4096;

// Bytes of text that are controls all the same: tab, LF, form feed, CR,
// backspace and ESC (of a formatted manual page or a typescript).
bool IsTextControl(unsigned char byte) {
    return byte == '\t' || byte == '\n' || byte == '\f' || byte == '\r' || byte == '\b' ||
           byte == 0x1B;
}

// One byte in ten or more.
constexpr std::size_t kControlsInTen = 1;

// Where a Windows program's header says its second signature is.
std::uint64_t PeOffset(std::string_view start) {
    std::uint64_t at = 0;
    for (std::size_t i = kPeOffsetBytes; i-- > 0;) {
        at = (at << 8) | static_cast<unsigned char>(start[kPeOffsetAt + i]);
    }
    return at;
}

bool IsWindowsProgram(std::string_view start) {
    if (!start.starts_with(kDosSignature) || start.size() < kPeOffsetAt + kPeOffsetBytes) {
        return false;
    }
    std::uint64_t at = PeOffset(start);
    return at + kPeSignature.size() <= start.size() &&
           start.substr(static_cast<std::size_t>(at), kPeSignature.size()) == kPeSignature;
}

}  // namespace

bool IsAProgram(std::string_view start) {
    for (std::string_view signature : kSignatures) {
        if (start.starts_with(signature)) {
            return true;
        }
    }
    return IsWindowsProgram(start);
}

bool SignatureMayFollow(std::string_view start) {
    for (std::string_view signature : kSignatures) {
        if (start.size() < signature.size() && signature.starts_with(start)) {
            return true;
        }
    }
    if (!start.starts_with(kDosSignature)) {
        return kDosSignature.starts_with(start) && !start.empty();
    }
    if (start.size() < kPeOffsetAt + kPeOffsetBytes) {
        return true;
    }
    std::uint64_t at = PeOffset(start);
    return start.size() < at + kPeSignature.size() && at < kMostPeOffset;
}

bool MostlyControls(std::string_view sample) {
    std::size_t controls = 0;
    for (char c : sample) {
        auto byte = static_cast<unsigned char>(c);
        controls += (byte > 0 && byte < 0x20 && !IsTextControl(byte)) || byte == 0x7F ? 1 : 0;
    }
    return !sample.empty() && controls * 10 >= sample.size() * kControlsInTen;
}

}  // namespace mkdoc
