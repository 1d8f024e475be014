// The temporary directories of tests/support/temp_dir.hpp on Windows: paths
// in UTF-8, made and written through the wide-character calls, so that the
// document's name on disk has its glyphs.
#include "temp_dir.hpp"

#include <windows.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace testing_support {
namespace {

// The bytes pass through std::u8string because a path built from a plain string is read in the
// system's code page on Windows.
std::filesystem::path PathFromUtf8(const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string Utf8Of(const std::filesystem::path& path) {
    std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// Atomic, so directories made at once on several threads get different numbers.
std::atomic<int> g_made{0};

}  // namespace

TempDir::TempDir(const std::string& base) {
    std::filesystem::path parent =
        base.empty() ? std::filesystem::temp_directory_path() : PathFromUtf8(base);
    std::filesystem::path path;
    // A directory that already exists gives false, so the next number is tried; other failures
    // throw.
    do {
        path = parent / ("docview-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                         std::to_string(g_made++));
    } while (!std::filesystem::create_directory(path));
    path_ = Utf8Of(path);
}

TempDir::~TempDir() {
    // Taking the error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(PathFromUtf8(path_), ignored);
}

void TempDir::WriteDocument(const std::string& bytes, const std::string& name) const {
    // Binary mode keeps CR and LF as given; the temporary stream closes before the call returns.
    std::ofstream(PathFromUtf8(PathOf(name)), std::ios::binary) << bytes;
}

void TempDir::WriteNumberedDocument(int lines) const {
    // Zero lines leave no document at all, rather than an empty one.
    if (lines > 0) {
        WriteDocument(NumberedLines(lines));
    }
}

std::string ReadFile(const std::string& path) {
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(PathFromUtf8(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace testing_support
