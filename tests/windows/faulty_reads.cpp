// docview's reads with a fault in front of them, for docview_faulty.exe,
// which is docview linked with this file wrapped around the reader's
// read: a document that begins with "throw" ends the run with an exception
// that no part of the program catches, one that begins with "fault" with
// an access violation, one that begins with "terminate" in
// std::terminate. No real run can be made to reach any of them.
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string_view>

#include "viewer/file_calls.hpp"

using viewer::file_calls::Handle;
using viewer::file_calls::ReadResult;

// The read itself and this one in front of it, by the names the linker's
// --wrap of viewer::file_calls::Read gives them.
ReadResult RealRead(Handle file, char* into,
                    std::size_t size) asm("__real__ZN6viewer10file_calls4ReadExPcy");
ReadResult FaultyRead(Handle file, char* into,
                      std::size_t size) asm("__wrap__ZN6viewer10file_calls4ReadExPcy");

namespace {

constexpr std::string_view kThrow = "throw";
constexpr std::string_view kFault = "fault";
constexpr std::string_view kTerminate = "terminate";

bool Begins(const char* bytes, std::size_t count, std::string_view with) {
    return count >= with.size() && std::memcmp(bytes, with.data(), with.size()) == 0;
}

// Where the fault writes: nowhere, read at run time, so that the write is
// made as written.
int* volatile g_nowhere = nullptr;

}  // namespace

ReadResult FaultyRead(Handle file, char* into, std::size_t size) {
    ReadResult read = RealRead(file, into, size);
    if (Begins(into, read.count, kThrow)) {
        throw std::runtime_error("a read made to throw");
    }
    if (Begins(into, read.count, kFault)) {
        *g_nowhere = 1;
    }
    if (Begins(into, read.count, kTerminate)) {
        std::terminate();
    }
    return read;
}
