/*
 * Ties a scratch directory on disk to the lifetime of a TempDir object, writes documents into it
 * by path, and reads files or descriptors back whole. Whether a directory supports holes is found
 * by trying it with a short-lived probe file.
 */
#include "temp_dir.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace testing_support {
namespace {

// The unit of st_blocks.
constexpr off_t kBlockBytes = 512;

}  // namespace

bool HasHoles(const std::string& path) {
    struct stat status {};
    // A failed stat counts as no holes. A 1048577-byte file with 8 blocks allocated takes 4096
    // bytes, so it has some.
    return stat(path.c_str(), &status) == 0 && status.st_blocks * kBlockBytes < status.st_size;
}

bool KeepsHoles(const std::string& directory) {
    std::string probe = directory + "/holes-probe";
    int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    bool written = pwrite(fd, "x", 1, off_t{1} << 20) == 1;
    close(fd);
    bool holes = written && HasHoles(probe);
    // Removed only now, because HasHoles looks the probe up by its path.
    unlink(probe.c_str());
    return holes;
}

TempDir::TempDir(const std::string& base) {
    std::filesystem::path parent =
        base.empty() ? std::filesystem::temp_directory_path() : std::filesystem::path(base);
    std::string pattern = (parent / "docview-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern then holds the real name.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    // With an error code remove_all reports failure without throwing, which in a destructor would
    // end the program.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void TempDir::WriteDocument(const std::string& bytes, const std::string& name) const {
    std::ofstream(PathOf(name), std::ios::binary) << bytes;
}

void TempDir::WriteNumberedDocument(int lines) const {
    if (lines > 0) {
        WriteDocument(NumberedLines(lines));
    }
}

std::string ReadToEnd(int fd) {
    std::string text;
    char buffer[4096];
    // End of input (0) and an error (-1) both stop the loop, keeping what was already read.
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    return text;
}

std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace testing_support
