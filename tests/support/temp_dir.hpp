// A directory of its own for each test, removed afterwards, and documents
// to put in it.
#pragma once

#include <string>

#include "viewer/document_format.hpp"

namespace testing_support {

// The document's name on disk, as the program looks for it first.
inline const std::string kDocumentFileName(viewer::DocumentFileName);

class TempDir {
  public:
    // In the system's temporary directory, or under `base` when one is given.
    explicit TempDir(const std::string& base = "");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return path_; }
    std::string PathOf(const std::string& name) const { return path_ + "/" + name; }
    // Writes the document under its name (or another one).
    void WriteDocument(const std::string& bytes, const std::string& name = kDocumentFileName) const;
    // A document of that many numbered lines; none at all for 0.
    void WriteNumberedDocument(int lines) const;

  private:
    std::string path_;
};

// True when the file takes fewer blocks on disk than its size needs: some
// of it is holes, which read as NUL bytes.
bool HasHoles(const std::string& path);
// True when a file in the directory can have holes: one byte written 1 MiB
// past the start of an empty file leaves one.
bool KeepsHoles(const std::string& directory);

// The whole content of a file; empty when it cannot be read.
std::string ReadFile(const std::string& path);
// Everything a descriptor gives until its end, which it then closes.
std::string ReadToEnd(int fd);

// Line n of the numbered document, "Line 0001 of the numbered document".
std::string NumberedLine(int n);
// A document of `count` numbered lines from line `first` on, CR LF after
// each.
std::string NumberedLines(int count, int first = 1);

}  // namespace testing_support
