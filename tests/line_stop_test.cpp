// Where a line stops, held against the plain rule (the first CR or Ctrl-Z,
// else the end): a CR, a Ctrl-Z or both at every place of every length up
// to several vectors, from every alignment, so that each lane of each
// vector, the bytes after the last whole vector, and both halves of a
// vector are each met.
#include "viewer/line_stop.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "viewer/document_format.hpp"

namespace {

std::size_t FirstStopByByte(const std::string& bytes, std::size_t from) {
    for (std::size_t i = from; i < bytes.size(); ++i) {
        if (bytes[i] == viewer::kCr || bytes[i] == viewer::kCtrlZ) {
            return i - from;
        }
    }
    return bytes.size() - from;
}

TEST(LineStop, FirstCrOrCtrlZAtEveryPlaceAndAlignment) {
    constexpr std::size_t kLongest = 70;
    constexpr std::size_t kAlignments = 16;
    for (std::size_t length = 0; length <= kLongest; ++length) {
        for (std::size_t place = 0; place <= length; ++place) {
            for (char stop : {viewer::kCr, viewer::kCtrlZ}) {
                for (std::size_t from = 0; from < kAlignments; ++from) {
                    // Text bytes, the line feed and NUL among them, which stop nothing.
                    std::string bytes(from + length, 'a');
                    for (std::size_t i = 0; i < bytes.size(); i += 7) {
                        bytes[i] = i % 2 == 0 ? viewer::kLf : '\0';
                    }
                    if (place < length) {
                        bytes[from + place] = stop;
                    }
                    // A second stop of the other kind later, which must not win.
                    if (place + 3 < length) {
                        bytes[from + place + 3] =
                            stop == viewer::kCr ? viewer::kCtrlZ : viewer::kCr;
                    }
                    ASSERT_EQ(FirstStopByByte(bytes, from),
                              viewer::FindLineStop(bytes.data() + from, length))
                        << "length " << length << ", stop at " << place << ", from " << from;
                }
            }
        }
    }
}

}  // namespace
