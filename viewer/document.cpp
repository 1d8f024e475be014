#include "viewer/document.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "viewer/file_calls.hpp"
#include "viewer/line_scan.hpp"
#include "viewer/line_stop.hpp"
#include "viewer/shared.hpp"

namespace viewer {
namespace {

// Sizes and places in the document are measured in 64 bits on every
// target, the 32-bit ones too (the build asks for 64-bit file offsets):
// a document of several GiB is measured, never taken for missing.
static_assert(sizeof(off_t) == 8, "file offsets must be 64 bits");

// A page load mostly stops well before the end: it reads in pieces the size
// of what the page load before took, with room for a longer line, so that
// a one-line move takes one read.
constexpr std::size_t kLargestPageRead = std::size_t{256} * 1024;
constexpr std::size_t kPageReadStep = std::size_t{4} * 1024;
constexpr std::int16_t kMaxCount = 32767;
// Skipping lines passes over blocks of this size by counting their CRs:
// large enough that the scan's own work per block is small beside the
// bytes, small enough that the CRs of the last block are soon found one
// by one.
constexpr std::size_t kSkipBlock = 2048;
// The page size when the system does not say.
constexpr std::size_t kFallbackPageSize = 4096;

// The name on disk: first with its last three bytes as their glyphs in
// UTF-8, then as the raw bytes an archive made on DOS unpacks to.
const std::vector<std::string> kDiskNames = {
    std::string(DocumentFileName),
    std::string(DocumentName),
};

// Of the bytes read, those that belong to the document: the bytes before
// the first Ctrl-Z, where the document ends, and whether there is one.
struct DocumentBytes {
    std::string_view bytes;  // cppcheck-suppress unusedStructMember
    bool ctrl_z;             // cppcheck-suppress unusedStructMember
};
DocumentBytes DocumentBytesIn(std::string_view bytes) {
    const void* ctrl_z = std::memchr(bytes.data(), kCtrlZ, bytes.size());
    if (ctrl_z == nullptr) {
        return {bytes, false};
    }
    return {
        bytes.substr(0, static_cast<std::size_t>(static_cast<const char*>(ctrl_z) - bytes.data())),
        true};
}

// Where the next CR or Ctrl-Z stands in the bytes, or their size.
std::size_t FindStop(std::string_view bytes) {
    return FindLineStop(bytes.data(), bytes.size());
}

// Takes text up to the next CR or Ctrl-Z, at most MaxLineLength bytes in
// all.
void TakeText(DocumentFile& document, std::string& text) {
    std::size_t taken = 0;
    while (taken < MaxLineLength) {
        std::string_view bytes = document.Fill();
        if (bytes.empty()) {
            return;
        }
        std::size_t stop = FindStop(bytes);
        std::size_t count = std::min(stop, MaxLineLength - taken);
        text.append(bytes.data(), count);
        document.Consume(count);
        taken += count;
        if (count < bytes.size()) {
            return;  // a CR or Ctrl-Z is next, or the line is full
        }
    }
}

// Consumes the rest of the line up to and including its CR (and an LF right
// after it); stops before a Ctrl-Z and at the end of the file.
void SkipToLineEnd(DocumentFile& document) {
    for (;;) {
        document.SkipHole();
        std::string_view bytes = document.Fill();
        if (bytes.empty()) {
            return;
        }
        std::size_t stop = FindStop(bytes);
        document.Consume(stop);
        if (stop < bytes.size()) {
            if (bytes[stop] == kCtrlZ) {
                return;
            }
            document.Consume(1);
            if (document.Peek() == kLf) {
                document.Consume(1);
            }
            return;
        }
    }
}

// Where the document ends in a block that holds a Ctrl-Z: at the first.
const char* FirstCtrlZ(const char* block, std::size_t size) {
    return static_cast<const char*>(std::memchr(block, kCtrlZ, size));
}

// Skips `count` lines as that many reads of a line would. Only the line
// ends matter, so blocks that hold fewer CRs than the lines still to skip,
// and no Ctrl-Z, are passed over by their count; in the block that holds
// the last line end wanted, or the Ctrl-Z where the document ends, the CRs
// are found one by one (and an LF right after each).
void SkipLines(DocumentFile& document, int count) {
    int skipped = 0;
    int counted = 0;
    auto count_so_far = [&] {
        document.CountLinesRead(skipped - counted);
        counted = skipped;
    };
    while (skipped < count) {
        count_so_far();
        document.SkipHole();
        std::string_view bytes = document.Fill();
        if (bytes.empty()) {
            break;  // the end of the file
        }
        const char* start = bytes.data();
        const char* buffer_end = start + bytes.size();
        const char* p = start;
        bool ctrl_z = false;
        bool cr_ends_buffer = false;
        while (skipped < count && p != buffer_end && !ctrl_z && !cr_ends_buffer) {
            std::size_t block = std::min(kSkipBlock, static_cast<std::size_t>(buffer_end - p));
            StretchScan scan = ScanStretch(p, block);
            if (!scan.ctrl_z && scan.crs < static_cast<std::size_t>(count - skipped)) {
                skipped += static_cast<int>(scan.crs);
                p += block;
                continue;
            }
            ctrl_z = scan.ctrl_z;
            const char* end = ctrl_z ? FirstCtrlZ(p, block) : p + block;
            while (skipped < count) {
                const auto* cr = static_cast<const char*>(
                    std::memchr(p, kCr, static_cast<std::size_t>(end - p)));
                if (cr == nullptr) {
                    p = end;
                    break;
                }
                p = cr + 1;
                ++skipped;
                if (p == buffer_end) {
                    cr_ends_buffer = true;  // its LF, if any, starts the next read
                    break;
                }
                if (*p == kLf) {
                    ++p;
                }
            }
        }
        document.Consume(static_cast<std::size_t>(p - start));
        if (cr_ends_buffer) {
            count_so_far();
            if (document.Peek() == kLf) {
                document.Consume(1);
            }
        } else if (ctrl_z) {
            break;  // the document ends at the Ctrl-Z, or the lines wanted end before it
        }
    }
    document.CountLinesRead(count - counted);
}

// The next line into `text`, which it replaces: its first MaxLineLength
// bytes up to the line end (CR, or CR LF), the rest of it skipped. At the
// document's end (Ctrl-Z or the end of the file) the line is empty.
// The usual line, whole in the bytes read ahead with its CR and the byte
// after it, and no longer than MaxLineLength, is taken in one step.
void ReadDocumentLine(DocumentFile& document, std::string& text) {
    text.clear();
    std::string_view bytes = document.Fill();
    std::size_t stop = FindStop(bytes.substr(0, MaxLineLength + 1));
    if (stop <= MaxLineLength && stop + 1 < bytes.size() && bytes[stop] == kCr) {
        text.assign(bytes.data(), stop);
        document.Consume(bytes[stop + 1] == kLf ? stop + 2 : stop + 1);
    } else {
        TakeText(document, text);
        SkipToLineEnd(document);
    }
    document.CountLineRead();
}

}  // namespace

std::size_t PageSize() {
    static const std::size_t size = [] {
        std::size_t page = file_calls::PageSize();
        return page > 0 ? page : kFallbackPageSize;
    }();
    return size;
}

// Allocated with new, whose failure the program reports as out of memory,
// one page more than asked, and used from the first page boundary in it.
void ReadBuffer::Reserve(std::size_t size) {
    if (size <= room_) {
        return;
    }
    std::size_t page = PageSize();
    storage_.reset();
    // Left uninitialised, as the read fills it.
    storage_ = std::unique_ptr<char[]>(new char[size + page]);
    auto address = reinterpret_cast<std::uintptr_t>(storage_.get());
    data_ = storage_.get() + (page - address % page) % page;
    room_ = size;
}

DocumentFile::~DocumentFile() {
    if (file_ != file_calls::kNoFile) {
        file_calls::Close(file_);
    }
}

void DocumentFile::Open(std::size_t read_size) {
    lines_read_ = 0;
    if (file_ != file_calls::kNoFile) {
        int closing = file_calls::Close(file_);
        file_ = file_calls::kNoFile;
        if (closing != 0) {
            EndWithRuntimeError(closing, FailedOperation::kClose, lines_read_);
        }
    }
    // Only a regular file is read.
    file_calls::Opened opened = file_calls::OpenForReading(path_);
    if (opened.error != 0) {
        EndWithRuntimeError(opened.error, FailedOperation::kOpen, lines_read_);
    }
    file_ = opened.file;
    sparse_ = opened.sparse;
    buffer_.Reserve(read_size);
    read_size_ = read_size;
    position_ = 0;
    filled_ = 0;
    taken_ = 0;
    offset_ = 0;
    data_end_ = 0;
}

std::string_view DocumentFile::Fill() {
    if (position_ == filled_) {
        taken_ += filled_;
        std::size_t size = read_size_;
        if (sparse_ && offset_ < data_end_) {
            size = std::min(size, static_cast<std::size_t>(data_end_ - offset_));
        }
        file_calls::ReadResult read = file_calls::Read(file_, buffer_.Data(), size);
        if (read.error != 0) {
            EndWithRuntimeError(read.error, FailedOperation::kRead, lines_read_);
        }
        position_ = 0;
        filled_ = read.count;
        offset_ += static_cast<std::int64_t>(read.count);
    }
    return {buffer_.Data() + position_, filled_ - position_};
}

// Finds the next data and where it ends, and goes back to where the data
// starts: a few calls for each stretch of data, none while reading within
// it.
std::uint64_t DocumentFile::SkipHole() {
    if (!sparse_ || position_ != filled_ || offset_ < data_end_) {
        return 0;
    }
    file_calls::DataStretch stretch = file_calls::FindData(file_, offset_);
    if (stretch.error != 0) {
        EndWithRuntimeError(stretch.error, FailedOperation::kRead, lines_read_);
    }
    if (!stretch.found) {  // holes cannot be found here: read on, every byte
        sparse_ = false;
        return 0;
    }
    std::int64_t data = stretch.start;
    data_end_ = stretch.end;
    std::uint64_t hole = data > offset_ ? static_cast<std::uint64_t>(data - offset_) : 0;
    offset_ = std::max(offset_, data);
    return hole;
}

int DocumentFile::Peek() {
    std::string_view bytes = Fill();
    return bytes.empty() ? -1 : static_cast<unsigned char>(bytes[0]);
}

void BindDocument(DocumentFile& document) {
    document.names_ = kDiskNames;
    document.path_.clear();
}

bool DocumentPresent(DocumentFile& document) {
    for (const std::string& name : document.names_) {
        std::string path = file_calls::PathIn(document.directory_, name);
        if (file_calls::IsRegularFile(path)) {
            document.path_ = path;
            return true;
        }
    }
    return false;
}

void OpenDocument(DocumentFile& document) {
    document.Open(kCountReadSize);
}

namespace {

// Of a buffer read by the count: how many of its bytes belong to the
// document (those before the first Ctrl-Z), how many CRs they hold when
// they are still counted, and whether the document ends there. Once the
// count is full only the Ctrl-Z is looked for.
struct CountedPart {
    std::size_t length;  // cppcheck-suppress unusedStructMember
    std::size_t crs;     // cppcheck-suppress unusedStructMember
    bool ctrl_z;         // cppcheck-suppress unusedStructMember
};
CountedPart DocumentPartIn(std::string_view bytes, bool counting) {
    if (!counting) {
        auto [own, ctrl_z] = DocumentBytesIn(bytes);
        return {own.size(), 0, ctrl_z};
    }
    StretchScan scan = ScanStretch(bytes.data(), bytes.size());
    if (!scan.ctrl_z) {
        return {bytes.size(), scan.crs, false};
    }
    auto length = static_cast<std::size_t>(FirstCtrlZ(bytes.data(), bytes.size()) - bytes.data());
    return {length, ScanStretch(bytes.data(), length).crs, true};
}

}  // namespace

// Counting reads every byte up to the document's end but keeps no text: the
// count is the number of line ends (one per CR) before the first Ctrl-Z,
// plus one for a last line without a line end, or 1 for an empty document.
// Each buffer is scanned once for CRs and the Ctrl-Z together; the holes
// of a sparse file, all NUL bytes, are stepped over.
std::int16_t CountLines(DocumentFile& document) {
    long line_ends = 0;
    char last = 0;
    char before_last = 0;
    bool any = false;
    for (;;) {
        if (std::uint64_t hole = document.SkipHole(); hole > 0) {
            before_last = hole > 1 ? '\0' : last;  // the hole's NUL bytes
            last = 0;
            any = true;
        }
        std::string_view bytes = document.Fill();
        if (bytes.empty()) {
            break;
        }
        auto [length, crs, ctrl_z] = DocumentPartIn(bytes, line_ends < kMaxCount);
        line_ends += static_cast<long>(crs);
        document.CountLinesRead(static_cast<int>(crs));
        if (length > 0) {
            before_last = length > 1 ? bytes[length - 2] : last;
            last = bytes[length - 1];
            any = true;
        }
        document.Consume(length);
        if (ctrl_z) {
            break;
        }
    }
    bool ends_with_line_end = last == kCr || (last == kLf && before_last == kCr);
    long count = any && ends_with_line_end ? line_ends : line_ends + 1;
    return static_cast<std::int16_t>(std::min<long>(count, kMaxCount));
}

// The size of a page load's reads after one that took `taken` bytes: that,
// rounded up a step and a step more.
std::size_t PageReadSize(std::size_t taken) {
    std::size_t size = (taken / kPageReadStep + 2) * kPageReadStep;
    return std::clamp(size, kSmallestPageRead, kLargestPageRead);
}

void LoadPage(DocumentFile& document, std::int16_t TopLine, PageText& Page) {
    document.Open(PageReadSize(document.Taken()));
    if (TopLine > 1) {
        SkipLines(document, TopLine - 1);
    }
    // Each line is read into the string that held it before, so that a page
    // load needs no new memory.
    for (std::string& line : Page) {
        ReadDocumentLine(document, line);
    }
}

}  // namespace viewer
