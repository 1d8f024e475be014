#include "mkdoc/conversion.hpp"

#include <algorithm>
#include <utility>

#include "mkdoc/binary.hpp"
#include "viewer/document_format.hpp"

namespace mkdoc {
namespace {

namespace utf8 = console::utf8;

// The first bytes that say the byte order of UTF-16 or UTF-32 named
// without one, and with no byte order mark.
constexpr std::size_t kOrderLook = std::size_t{4} * 1024;

// Code page 437 bytes the viewer obeys, and the glyphs nearest to theirs:
// the bell's • as ∙, backspace's ◘ as ■.
constexpr unsigned char kBell = 7;
constexpr char kTab = '\t';  // expanded to blanks, as in any text
constexpr unsigned char kBackspace = 8;
constexpr unsigned char kSmallDot = 0xF9;
constexpr unsigned char kSquare = 0xFE;
// The two code page 437 bytes whose glyph is a blank: NUL and the
// no-break space.
constexpr unsigned char kNul = 0;
constexpr unsigned char kBlank = 0xFF;

// Before the first LF: a text whose lone CRs have started this many
// segments, more than half of them shorter than the line they would write
// over, reads them as line ends.
constexpr int kLeastRewrites = 3;

}  // namespace

Converter::Converter(Options options) : options_(std::move(options)) {
    if (!options_.encoding.empty() && !NamesCp437(options_.encoding) &&
        !NamesUtf8(options_.encoding)) {
        Decoder check(options_.encoding);  // throws now when nothing reads it
    }
    nul_is_text_ = NamesUtf8(options_.encoding);
    bool wrap = options_.wrap;
    switch (options_.line_ends) {
        case LineEnds::kRead:
            by_lf_ = std::make_unique<LineWriter>(LineEnds::kLf, wrap);
            by_cr_ = std::make_unique<LineWriter>(LineEnds::kCr, wrap);
            break;
        case LineEnds::kCr:
            by_cr_ = std::make_unique<LineWriter>(LineEnds::kCr, wrap);
            chosen_ = by_cr_.get();
            break;
        case LineEnds::kLf:
        case LineEnds::kCrLf:
            by_lf_ = std::make_unique<LineWriter>(options_.line_ends, wrap);
            chosen_ = by_lf_.get();
            break;
    }
    if (chosen_ != nullptr) {
        chosen_->Changed().line_ends_forced = true;
        chosen_->Changed().read_as = options_.line_ends;
    }
}

Converter::~Converter() = default;

template <typename Change>
void Converter::ForEachWriter(Change change) {
    if (chosen_ != nullptr) {
        change(*chosen_);
        return;
    }
    for (LineWriter* writer : {by_lf_.get(), by_cr_.get()}) {
        if (writer != nullptr) {
            change(*writer);
        }
    }
}

LineWriter& Converter::Current() const {
    return chosen_ != nullptr ? *chosen_ : *by_cr_;
}

bool Converter::Feed(std::string_view bytes) {
    if (IsRefused() || ended_) {
        return false;
    }
    if (reading_ == Reading::kStart) {
        start_ += bytes;
        return FeedStart(false) || !IsRefused();
    }
    return FeedBytes(bytes, false);
}

// The first bytes, once they tell whether a byte order mark begins the
// text, and what it is; true when they were fed on.
bool Converter::FeedStart(bool complete) {
    std::optional<ByteOrderMark> mark;
    if (!FindByteOrderMark(start_, complete, mark)) {
        return false;
    }
    // The byte order is to come from the text's bytes where -f names
    // none and no mark it agrees with says one: as many of them whole or
    // in pieces.
    bool by_order =
        UnitBytes(options_.encoding) > 0 && !(mark && MarkFits(options_.encoding, mark->encoding));
    if (!complete && by_order && start_.size() < kOrderLook) {
        return false;
    }
    if (!complete && SignatureMayFollow(start_)) {
        return false;
    }
    if (IsAProgram(start_)) {
        refusal_.binary = true;
        return false;
    }
    std::string first = std::exchange(start_, {});
    std::string_view rest(first);
    ReadWith(mark, rest);
    return FeedBytes(rest, complete);
}

// How the text is read, now that its start is known; `first` loses the
// byte order mark that is read as one.
void Converter::ReadWith(const std::optional<ByteOrderMark>& mark, std::string_view& first) {
    const std::string& named = options_.encoding;
    std::string encoding;  // for the decoder; empty: none
    std::size_t skipped = 0;
    if (named.empty()) {
        if (mark) {
            encoding = mark->encoding;
            skipped = mark->length;
            ForEachWriter([&](LineWriter& w) { w.Changed().marked = mark->encoding; });
        }
    } else if (mark && MarkFits(named, mark->encoding)) {
        encoding = mark->encoding.empty() ? named : mark->encoding;
        skipped = mark->length;
        if (UnitBytes(named) > 0) {
            ForEachWriter([&](LineWriter& w) { w.Changed().marked = mark->encoding; });
        }
    } else {
        if (mark) {
            std::string said = mark->encoding.empty() ? "UTF-8" : mark->encoding;
            ForEachWriter([&](LineWriter& w) { w.Changed().contradicted = said; });
        }
        encoding = named;
        int unit = UnitBytes(named);
        if (unit > 0) {
            encoding = ByteOrderOf(first, unit);
            ForEachWriter([&](LineWriter& w) { w.Changed().byte_order = encoding; });
        }
    }
    reading_ = Reading::kUtf8;
    if (NamesCp437(named)) {
        reading_ = Reading::kGlyphBytes;
    } else if (!encoding.empty() && !NamesUtf8(encoding)) {
        decoder_ = std::make_unique<Decoder>(encoding);
        reading_ = Reading::kDecoder;
    }
    first.remove_prefix(skipped);
    ForEachWriter([&](LineWriter& w) { w.Skip(skipped); });
}

bool Converter::FeedBytes(std::string_view bytes, bool last) {
    switch (reading_) {
        case Reading::kStart:
        case Reading::kUtf8:
            return FeedUtf8(bytes);
        case Reading::kDecoder:
            return FeedDecoded(bytes, last);
        case Reading::kGlyphBytes:
            return FeedCp437(bytes);
    }
    return false;
}

bool Converter::FeedUtf8(std::string_view bytes) {
    if (!pending_.empty() && !bytes.empty()) {  // a character cut short by the last piece
        std::size_t taken = std::min(utf8::kLongest - pending_.size(), bytes.size());
        std::string joined = pending_ + std::string(bytes.substr(0, taken));
        utf8::Decoded first = utf8::Decode(joined);
        if (first.kind == utf8::Decoded::Kind::kCutShort) {
            pending_ = joined;
            return true;
        }
        std::size_t held = pending_.size();
        pending_.clear();
        if (!Read(first)) {
            return false;
        }
        bytes.remove_prefix(first.length - held);
    }
    while (!bytes.empty()) {
        utf8::Decoded next = utf8::Decode(bytes);
        if (next.kind == utf8::Decoded::Kind::kCutShort) {
            pending_ = std::string(bytes);
            return true;
        }
        if (!Read(next)) {
            return false;
        }
        bytes.remove_prefix(next.length);
    }
    return true;
}

bool Converter::FeedDecoded(std::string_view bytes, bool last) {
    decoded_.clear();
    decoded_at_.clear();
    bool read = decoder_->Decode(bytes, last, decoded_, &decoded_at_);
    for (std::size_t i = 0; i < decoded_.size(); ++i) {
        std::int64_t next = i + 1 < decoded_.size() ? decoded_at_[i + 1] : decoder_->Offset();
        auto length = static_cast<std::size_t>(std::max<std::int64_t>(next - decoded_at_[i], 0));
        if (decoded_[i] == 0) {
            ForEachWriter([&](LineWriter& w) { w.PutNul(length); });
            Look(U' ');
        } else {
            Take(decoded_[i], length);
        }
        NoteRefusal();
        if (IsRefused()) {
            return false;
        }
    }
    if (!read) {
        ChooseAtTheEnd();
        const DecodeError& error = *decoder_->Error();
        refusal_.not_encoded =
            NotEncoded{decoder_->Name(), Current().Line(), error, Current().Column()};
    }
    return read;
}

// Code page 437 bytes as their glyphs, but for the line ends and the
// bytes the viewer obeys; a Ctrl-Z ends the text, as it ends a DOS file.
bool Converter::FeedCp437(std::string_view bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [this](char c) { return TakeCp437(c); });
}

// One byte of a code page 437 text; false once the text has ended.
bool Converter::TakeCp437(char c) {
    auto byte = static_cast<unsigned char>(c);
    if (c == viewer::kCtrlZ) {
        ChooseAtTheEnd();
        chosen_->Changed().ctrl_z = chosen_->Line();
        EndText();
        return false;
    }
    if (c == viewer::kCr || c == viewer::kLf || c == kTab) {
        Take(static_cast<char32_t>(byte), 1);
    } else if (byte == kBell || byte == kBackspace) {
        ForEachWriter([&](LineWriter& w) { w.Changed().obeyed.Add(w.Line()); });
        Take(Cp437Glyph(byte == kBell ? kSmallDot : kSquare), 1);
    } else if (byte == kNul || byte == kBlank) {
        ForEachWriter([&](LineWriter& w) { w.Changed().blank_bytes.Add(w.Line()); });
        Take(U' ', 1);
    } else {
        Take(Cp437Glyph(byte), 1);
    }
    NoteRefusal();
    return !IsRefused();
}

bool Converter::Finish() {
    if (IsRefused()) {
        return false;
    }
    if (ended_) {
        return true;
    }
    if (reading_ == Reading::kStart) {
        if (!FeedStart(true) && IsRefused()) {
            return false;
        }
    } else if (reading_ == Reading::kDecoder) {
        FeedDecoded({}, true);
    }
    if (!IsRefused() && !pending_.empty()) {
        if (options_.bad_bytes != BadBytes::kRefuse) {
            std::string cut = std::exchange(pending_, {});
            for (std::size_t i = 0; i < cut.size(); ++i) {
                ForEachWriter([&](LineWriter& w) { w.PutBadByte(options_.bad_bytes); });
            }
        } else {
            ChooseAtTheEnd();
            Refuse(Position{Current().Line(), Current().Byte(), Current().Column()}, false);
        }
    }
    if (IsRefused()) {
        return false;
    }
    ChooseAtTheEnd();  // no LF in the whole text
    EndText();
    return !IsRefused();
}

void Converter::EndText() {
    if (!IsRefused()) {
        chosen_->End();
        NoteRefusal();
    }
    ended_ = true;
}

// Until the text has a CR, both readings write the same bytes: those are
// given as they come.
std::string Converter::TakeDocument() {
    if (chosen_ != nullptr) {
        return chosen_->TakeDocument();
    }
    if (saw_cr_) {
        return {};
    }
    by_cr_->TakeDocument();
    return by_lf_->TakeDocument();
}

void Converter::Refuse(std::optional<Position> not_utf8, bool nul) {
    if (!IsRefused()) {
        refusal_.not_utf8 = not_utf8;
        refusal_.nul = nul;
    }
}

// The chosen reading's refusal for too many lines, once it has one.
void Converter::NoteRefusal() {
    LineWriter* refused = chosen_;
    if (refused == nullptr && by_lf_->TooManyLines() && by_cr_->TooManyLines()) {
        Choose(LineEnds::kCr);  // both passed the most lines: say so as a Mac text would
        refused = chosen_;
    }
    if (refused == nullptr || !refused->TooManyLines() || refusal_.too_many_lines) {
        return;
    }
    refusal_.too_many_lines = true;
    refusal_.text_line = refused->TextLine();
    refusal_.fitting_bytes = refused->FittingBytes();
    refusal_.lines_by_lf = refused == by_lf_.get() && options_.line_ends != LineEnds::kCrLf &&
                           (decoder_ == nullptr || decoder_->LfIsOneByte());
}

// One character read, or bytes that are none; false once refused. A NUL
// is no text either, unless -f says UTF-8: UTF-16 and UTF-32 hold them,
// UTF-8 text does not.
bool Converter::Read(const utf8::Decoded& decoded) {
    bool character = decoded.kind == utf8::Decoded::Kind::kCharacter;
    if (character && decoded.character == 0 && nul_is_text_) {
        ForEachWriter([&](LineWriter& w) { w.PutNul(1); });
        Look(U' ');
    } else if (!character && options_.bad_bytes != BadBytes::kRefuse) {
        for (std::size_t i = 0; i < decoded.length; ++i) {
            ForEachWriter([&](LineWriter& w) { w.PutBadByte(options_.bad_bytes); });
        }
        Look(U'?');
    } else if (!character || decoded.character == 0) {
        ChooseAtTheEnd();
        Refuse(Position{Current().Line(), Current().Byte(), Current().Column()}, character);
        return false;
    } else {
        Take(decoded.character, decoded.length);
    }
    NoteRefusal();
    return !IsRefused();
}

// A character and its length in bytes, for each reading still open.
void Converter::Take(char32_t c, std::size_t length) {
    ForEachWriter([&](LineWriter& w) { w.Put(c, length); });
    Look(c);
}

// What the character says of the line ends, while they are open.
void Converter::Look(char32_t c) {
    if (chosen_ != nullptr) {
        return;
    }
    if (after_cr_ && c != U'\n') {
        in_rewrite_ = true;  // the CR before was a lone one
    }
    if (c == U'\r' || c == U'\n') {
        if (in_rewrite_) {
            ++rewrites_;
            short_rewrites_ += segment_ < longest_ ? 1 : 0;
        }
        longest_ = std::max(longest_, segment_);
        segment_ = 0;
        in_rewrite_ = false;
    } else {
        ++segment_;
    }
    saw_cr_ = saw_cr_ || c == U'\r';
    after_cr_ = c == U'\r';
    if (c == U'\n') {
        bool own_lines = rewrites_ >= kLeastRewrites && short_rewrites_ * 2 > rewrites_;
        Choose(own_lines ? LineEnds::kCr : LineEnds::kLf);
    }
}

void Converter::ChooseAtTheEnd() {
    if (chosen_ == nullptr) {
        Choose(LineEnds::kCr);
    }
}

// The reading the text chose; the other goes.
void Converter::Choose(LineEnds ends) {
    if (chosen_ != nullptr) {
        return;
    }
    bool by_cr = ends == LineEnds::kCr;
    chosen_ = by_cr ? by_cr_.get() : by_lf_.get();
    (by_cr ? by_lf_ : by_cr_).reset();
    if (!by_cr || saw_cr_) {
        chosen_->Changed().read_as = ends;
    }
}

Conversion Convert(std::string_view text, const Options& options) {
    Converter converter(options);
    if (converter.Feed(text)) {
        converter.Finish();
    }
    return {converter.TakeDocument(), converter.Changed(), converter.Refused()};
}

}  // namespace mkdoc
