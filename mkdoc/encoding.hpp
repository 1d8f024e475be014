// The text's encoding: UTF-8 unless a byte order mark or -f says another,
// any other through the Unicode library's converters, and code page 437
// as the viewer's own glyphs. When a text is not what it was taken for,
// the library's charset detector guesses what it is.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mkdoc {

// The name -f takes for code page 437, kept byte for byte; the converters'
// own names for it (IBM437, 437, ...) are the same.
inline constexpr std::string_view kCp437 = "cp437";

// Whether -f names code page 437.
bool NamesCp437(std::string_view name);

// Whether -f names UTF-8.
bool NamesUtf8(std::string_view name);

// Whether the Unicode library, or else the C library's iconv, reads the
// encoding.
bool IsKnownEncoding(const std::string& name);

// Known encodings whose names are close to one that is not (a typing
// slip, a dash too many or too few), the closest first.
std::vector<std::string> CloseEncodingNames(const std::string& name);

// The bytes of a unit of UTF-16 (2) or UTF-32 (4) when the encoding is one
// of them named without its byte order; 0 otherwise.
int UnitBytes(const std::string& name);

// The byte order the first bytes of a text without a mark have, in UTF-16
// or UTF-32 (`unit` 2 or 4): its encoding named with it, UTF-16LE and so
// on. Text in the Latin letters has a zero byte in each unit, on the side
// of the order; where none says, little-endian, as Windows writes it.
std::string ByteOrderOf(std::string_view start, int unit);

// Whether a byte order mark of `marked` (empty: UTF-8) is one a text in
// `named` may begin with: the same encoding, or the one that names its
// byte order.
bool MarkFits(const std::string& named, const std::string& marked);

// The encoding a byte order mark at the start of `bytes` names, and its
// length; nothing when `bytes` begins with none. `complete` says no more
// bytes follow, so that a short start is no mark cut short.
struct ByteOrderMark {
    std::string encoding;  // empty: UTF-8
    std::size_t length;
};
// False while the start is too short to tell.
bool FindByteOrderMark(std::string_view bytes, bool complete, std::optional<ByteOrderMark>& mark);

// One decoded character and the bytes it came from, as the text gives it.
struct Decoded32 {
    char32_t character;
    std::size_t length;
};

// Where and why decoding stopped.
struct DecodeError {
    std::int64_t offset;   // from 0, of the first byte that is no character
    std::string bytes;     // those bytes
    bool control = false;  // a C1 control from a single-byte encoding, no bad bytes
};

// A text in an encoding other than UTF-8, read a piece at a time.
class Decoder {
  public:
    // Throws std::runtime_error when the library cannot open it.
    explicit Decoder(const std::string& encoding);
    ~Decoder();
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    // Appends the characters of the next bytes to `out`, and where each
    // begins in the text to `at` when it is given; false once the bytes
    // are no characters in the encoding (or give a C1 control, in a
    // single-byte encoding), `error` then says where.
    bool Decode(std::string_view bytes, bool last, std::vector<char32_t>& out,
                std::vector<std::int64_t>* at = nullptr);
    const std::optional<DecodeError>& Error() const { return error_; }
    const std::string& Name() const { return name_; }
    // Where the next character begins: the bytes decoded so far, less
    // those of a character still to be completed.
    std::int64_t Offset() const;
    // Whether an LF is the one byte 0x0A, as in every encoding that keeps
    // ASCII's bytes.
    bool LfIsOneByte() const { return lf_is_one_byte_; }

  private:
    struct Converter;
    struct Iconv;
    bool DecodeByIconv(std::string_view bytes, bool last, std::vector<char32_t>& out,
                       std::vector<std::int64_t>* at);
    std::unique_ptr<Converter> converter_;
    std::unique_ptr<Iconv> iconv_;  // where the Unicode library has no converter
    std::string name_;
    std::int64_t offset_ = 0;  // bytes decoded so far
    bool single_byte_ = false;
    bool lf_is_one_byte_ = true;
    std::optional<DecodeError> error_;
};

// Code page 437's glyph for a byte, as the viewer shows it.
char32_t Cp437Glyph(unsigned char byte);

// What the charset detector makes of a text that was refused.
struct Guess {
    std::string encoding;    // empty when nothing fits
    int confidence = 0;      // 0 to 100
    bool cp437_art = false;  // no good match, but the bytes look like code page 437 art
    // A DOS code page whose letters make words, found apart from the
    // detector: the language it is for.
    std::string language{};
};

// The likeliest encoding of `sample` (the text's first bytes, `complete`
// when it is the whole text) that reads it without losing a character:
// none of its bytes refused, no C1 control from a single-byte encoding,
// no NUL. `refused` is left out: the encoding it was just refused in.
Guess GuessEncoding(std::string_view sample, bool complete, const std::string& refused);
// Every such encoding, the likeliest first: a DOS code page whose letters
// make more words than the detector's best match, a good match, then code
// page 437 art, then a weak match.
std::vector<Guess> GuessEncodings(std::string_view sample, bool complete,
                                  const std::string& refused);

}  // namespace mkdoc
