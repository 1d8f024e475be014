// Fuzz target: the document reader on any bytes, against the line rules.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "line_rules.hpp"
#include "temp_dir.hpp"
#include "viewer/document.hpp"

namespace {

// The document lives in memory (tmpfs) where the machine has one, so that
// writing it costs little; the reader still opens and reads a file.
std::string InMemoryDirectory() {
    std::error_code error;
    return std::filesystem::is_directory("/dev/shm", error) ? "/dev/shm" : "";
}

}  // namespace

// One document file object for all inputs, as a run has one for all its
// page loads: its buffer is made once.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static testing_support::TempDir dir(InMemoryDirectory());
    static viewer::DocumentFile document(dir.Path());
    std::string bytes(reinterpret_cast<const char*>(data), size);
    dir.WriteDocument(bytes);
    std::vector<std::string> lines = testing_support::ReferenceLines(bytes);
    viewer::BindDocument(document);
    if (!viewer::DocumentPresent(document)) {
        std::abort();
    }
    viewer::OpenDocument(document);
    int expected_count = std::min<int>(static_cast<int>(lines.size()), 32767);
    if (viewer::CountLines(document) != expected_count) {
        std::abort();
    }
    for (int top : {-5, 0, 1, 2, 20, static_cast<int>(lines.size()) - 20}) {
        viewer::PageText page;
        viewer::LoadPage(document, static_cast<std::int16_t>(top), page);
        for (std::size_t i = 0; i < page.size(); ++i) {
            std::size_t n = static_cast<std::size_t>(std::max(top, 1) - 1) + i;
            if (page[i] != (n < lines.size() ? lines[n] : "")) {
                std::abort();
            }
        }
    }
    return 0;
}
