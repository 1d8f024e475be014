// The hidden file in the document's directory that the document is
// written to, and moved into place from once it is complete. Every ending
// but success removes it: an error, and every signal that ends a program
// too, a crash's included.
#pragma once

#include <string>
#include <string_view>

namespace mkdoc {

// Writes all of the bytes to `fd`; false with errno set when it cannot (a
// write that takes nothing sets EIO, so that no stale errno is reported).
bool WriteAll(int fd, std::string_view bytes);

class TemporaryFile {
  public:
    // Makes every signal whose default ends the program, faults included,
    // remove the file before the program ends by the signal as it would
    // have; a signal that was ignored when the program started stays
    // ignored. Called once, at the start.
    static void RemoveOnSignals();

    TemporaryFile() = default;
    ~TemporaryFile() { Remove(); }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // Each returns false with errno set when it fails.
    bool Create(const std::string& directory);
    bool Write(std::string_view bytes) const;
    // Makes the file complete on disk and gives it the name `target`;
    // without `replace`, only when no file has that name (checked and done
    // in one step).
    bool MoveTo(const std::string& target, bool replace);

    void Remove();

  private:
    std::string path_;
    int fd_ = -1;
};

}  // namespace mkdoc
