// The document reader: the program's only contact with the file system. It
// finds the document, counts its lines, and fills the page with the lines
// that begin at the top line, reading the file again from its first byte
// every time.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "viewer/document_format.hpp"
#include "viewer/file_calls.hpp"

namespace viewer {

inline constexpr int kPageLines = 21;

using PageText = std::array<std::string, kPageLines>;

// The count reads the whole file in 256 KiB pieces: large enough that system
// calls cost little (in 64 KiB pieces it took a tenth longer), small enough
// that the buffer stays in the processor's second-level cache. A page load
// reads at least 16 KiB at a time. Every read lands at the start of a
// page-aligned buffer: on some processors the kernel's copy into a buffer
// 16 bytes past a page (where the allocator puts a block this large) takes
// up to five times as long as into one on a page.
inline constexpr std::size_t kCountReadSize = std::size_t{256} * 1024;
inline constexpr std::size_t kSmallestPageRead = std::size_t{16} * 1024;

// The read buffer: room for a number of bytes, starting on a page boundary.
// It keeps its room when asked for less, so that a run allocates it once.
class ReadBuffer {
  public:
    void Reserve(std::size_t size);
    char* Data() const { return data_; }

  private:
    std::unique_ptr<char[]> storage_;
    char* data_ = nullptr;
    std::size_t room_ = 0;
};

// The size of the machine's memory pages, which the read buffer is aligned
// to.
std::size_t PageSize();

// The one document file object of a run: its bound name, whether it is
// open, and a read buffer that gives one byte of look-ahead.
class DocumentFile {
  public:
    // The document is looked for in `directory`: the current one in a run.
    explicit DocumentFile(std::string directory = ".") : directory_(std::move(directory)) {}
    ~DocumentFile();
    DocumentFile(const DocumentFile&) = delete;
    DocumentFile& operator=(const DocumentFile&) = delete;

    // Opens the document afresh, to be read `read_size` bytes at a time.
    void Open(std::size_t read_size);
    // The bytes read ahead, reading the next part of the file when none are
    // left; empty at the file's physical end.
    std::string_view Fill();
    void Consume(std::size_t count) { position_ += count; }
    // When the bytes read ahead are used up and a hole of a sparse file
    // comes next, steps over it and says how long it was; 0 otherwise. A
    // hole reads as NUL bytes, which hold no line end and no Ctrl-Z, so
    // stepping over one changes nothing but the time it takes. The data
    // after it is then read only up to the next hole.
    std::uint64_t SkipHole();
    // The next byte, or -1 at the physical end.
    int Peek();
    // The bytes read from the file and used since it was last opened.
    std::size_t Taken() const { return taken_ + position_; }
    void CountLineRead() { ++lines_read_; }
    void CountLinesRead(int count) { lines_read_ += count; }

  private:
    friend void BindDocument(DocumentFile& document);
    friend bool DocumentPresent(DocumentFile& document);

    std::string directory_;
    std::vector<std::string> names_;
    std::string path_;
    file_calls::Handle file_ = file_calls::kNoFile;
    bool sparse_ = false;  // the open file has holes
    ReadBuffer buffer_;
    std::size_t read_size_ = 0;
    std::size_t position_ = 0;
    std::size_t filled_ = 0;
    std::size_t taken_ = 0;      // by the reads before the one in the buffer
    std::int64_t offset_ = 0;    // in the file, of the next read
    std::int64_t data_end_ = 0;  // where the data found by the last step over a hole ends
    int lines_read_ = 0;
};

void BindDocument(DocumentFile& document);
// True when a regular file of the document's name stands in the directory;
// any failure of the search means absent.
bool DocumentPresent(DocumentFile& document);
// Opens the document for reading from its first byte, closing it first
// when it is open.
void OpenDocument(DocumentFile& document);
// Reads the document to its end: the number of lines, 1 to 32767.
std::int16_t CountLines(DocumentFile& document);
// Fills the page with the 21 lines from TopLine on (from line 1 when
// TopLine is 1 or less); lines past the end are empty.
void LoadPage(DocumentFile& document, std::int16_t TopLine, PageText& Page);

}  // namespace viewer
