// Fuzz target: docview-mkdoc's conversion on hostile bytes, read in every
// encoding -f takes (by the Unicode library, by iconv, code page 437),
// with and without --wrap, every --line-ends and --bad-bytes. The
// document must be one the viewer reads as written (CR LF line ends, no
// byte it would obey, at most its lines, each at most as long as it
// keeps), the same whole and in pieces, and the account must count its
// lines; a reading offered for a refused text must read it.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "mkdoc/advice.hpp"
#include "mkdoc/conversion.hpp"
#include "viewer/document_format.hpp"

namespace {

constexpr std::array<const char*, 12> kEncodings = {
    "",          "UTF-8",      "cp437",        "UTF-16",  "UTF-16BE",  "UTF-32",
    "Shift_JIS", "ISO-8859-1", "windows-1252", "UCS-2LE", "EBCDIC-US", "ISO-2022-JP"};
constexpr std::array<mkdoc::LineEnds, 4> kLineEnds = {mkdoc::LineEnds::kRead, mkdoc::LineEnds::kLf,
                                                      mkdoc::LineEnds::kCr, mkdoc::LineEnds::kCrLf};
constexpr std::array<mkdoc::BadBytes, 3> kBadBytes = {
    mkdoc::BadBytes::kRefuse, mkdoc::BadBytes::kDrop, mkdoc::BadBytes::kMark};
// The bytes of the input that choose the options.
constexpr std::size_t kChoiceBytes = 2;

bool Refused(const mkdoc::Refusal& r) {
    return r.not_utf8 || r.not_encoded || r.binary || r.too_many_lines;
}

bool ReadsEveryByte(const mkdoc::Refusal& r) {
    return !r.not_utf8 && !r.not_encoded && !r.binary;
}

// The document as the viewer reads it: lines ended by CR LF, each at most
// MaxLineLength bytes, none it would obey, at most MaxDocumentLines.
void CheckDocument(std::string_view document, int lines) {
    int counted = 0;
    std::size_t at = 0;
    while (at < document.size()) {
        std::size_t end = document.find(viewer::kLineEnd, at);
        if (end == std::string_view::npos || end - at > viewer::MaxLineLength) {
            std::abort();
        }
        for (std::size_t i = at; i < end; ++i) {
            auto byte = static_cast<std::uint8_t>(document[i]);
            if (viewer::IsObeyed(byte) || byte == '\n' || byte == '\r') {
                std::abort();
            }
        }
        at = end + viewer::kLineEnd.size();
        ++counted;
    }
    if (counted != lines || counted > viewer::MaxDocumentLines) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < kChoiceBytes) {
        return 0;
    }
    mkdoc::Options options;
    options.encoding = kEncodings[data[0] % kEncodings.size()];
    options.wrap = (data[0] / kEncodings.size()) % 2 == 1;
    options.line_ends = kLineEnds[data[1] % kLineEnds.size()];
    bool utf8 = options.encoding.empty() || options.encoding == std::string("UTF-8");
    options.bad_bytes = utf8 ? kBadBytes[(data[1] / kLineEnds.size()) % kBadBytes.size()]
                             : mkdoc::BadBytes::kRefuse;
    std::string_view text(reinterpret_cast<const char*>(data) + kChoiceBytes, size - kChoiceBytes);
    if (!mkdoc::IsKnownEncoding(options.encoding.empty() ? "UTF-8" : options.encoding)) {
        return 0;  // a C library whose iconv lacks it (a static one, under qemu)
    }
    mkdoc::Conversion whole = mkdoc::Convert(text, options);
    if (!Refused(whole.refusal)) {
        CheckDocument(whole.document, whole.account.lines);
    }
    // In pieces of a few bytes, cut where the input says: the same.
    mkdoc::Converter converter(options);
    std::string document;
    std::size_t piece = 1 + data[1] % 7;
    bool going = true;
    for (std::size_t at = 0; going && at < text.size(); at += piece) {
        going = converter.Feed(text.substr(at, piece));
        document += converter.TakeDocument();
    }
    bool finished = going ? converter.Finish() : !Refused(converter.Refused());
    document += converter.TakeDocument();
    if (finished == Refused(whole.refusal) || (finished && document != whole.document) ||
        converter.Changed().lines != whole.account.lines) {
        std::abort();
    }
    // A reading offered for a refused text reads every byte of it.
    if (whole.refusal.not_utf8 || whole.refusal.not_encoded) {
        mkdoc::Advice advice = mkdoc::Advise(text, options);
        mkdoc::Options offered = options;
        offered.bad_bytes = mkdoc::BadBytes::kRefuse;
        if (advice.keep_utf8) {
            offered.encoding = advice.name_utf8 ? "UTF-8" : options.encoding;
            offered.bad_bytes = mkdoc::BadBytes::kDrop;
        } else if (advice.utf8_with_nul) {
            offered.encoding = "UTF-8";
        } else if (!advice.encoding.empty()) {
            offered.encoding = advice.encoding;
        } else {
            return 0;
        }
        if (!ReadsEveryByte(mkdoc::Convert(text, offered).refusal)) {
            std::abort();
        }
    }
    return 0;
}
