// The document reader's file calls on Windows, and the Windows error
// codes' table of error numbers. The name is taken as UTF-8 and opened as
// UTF-16, so the document's name on disk is THEDOC.■≡■ with those glyphs.
// Holes are not looked for: the file is read, every byte.
#include "viewer/file_calls.hpp"

#include <windows.h>

#include <algorithm>
#include <array>
#include <string>

#include "viewer/shared.hpp"
#include "windows/system_text.hpp"

namespace viewer {
namespace {

// Windows error codes 2 to 8, 32 and 33 are the DOS codes themselves (32
// and 33 for a file another program holds or has locked); the disk's
// critical errors, 19 (write-protected) to 31 (general failure), are the
// critical-error codes 0 to 12, which the run ends with as 150 plus that.
struct ErrorMapping {
    int system_error;
    int error_number;  // cppcheck-suppress unusedStructMember
};
constexpr std::array<ErrorMapping, 10> kErrorNumbers = {{
    {ERROR_FILE_NOT_FOUND, 2},
    {ERROR_PATH_NOT_FOUND, 3},
    {ERROR_INVALID_NAME, 3},
    {ERROR_FILENAME_EXCED_RANGE, 3},
    {ERROR_TOO_MANY_OPEN_FILES, 4},
    {ERROR_ACCESS_DENIED, 5},
    {ERROR_INVALID_HANDLE, 6},
    {ERROR_NOT_ENOUGH_MEMORY, 8},
    {ERROR_SHARING_VIOLATION, 32},
    {ERROR_LOCK_VIOLATION, 33},
}};
constexpr int kFirstCriticalError = ERROR_WRITE_PROTECT;
constexpr int kLastCriticalError = ERROR_GEN_FAILURE;
constexpr int kCriticalErrorBase = 150;
constexpr int kGeneralFailure = 162;
// What a path that is not a regular file gives: access denied.
constexpr int kNotAFile = 5;

std::wstring Utf16(const std::string& text) {
    return console::windows::Utf16(text);
}

// The handle's bits, kept as an integer by the reader, which names no
// platform's types.
HANDLE HandleOf(file_calls::Handle file) {
    return reinterpret_cast<HANDLE>(file);  // NOLINT(performance-no-int-to-ptr)
}

int LastErrorNumber() {
    return ErrorNumberOf(static_cast<int>(GetLastError()));
}

}  // namespace

int ErrorNumberOf(int system_error) {
    if (system_error >= kFirstCriticalError && system_error <= kLastCriticalError) {
        return kCriticalErrorBase + system_error - kFirstCriticalError;
    }
    const auto* found =
        std::find_if(kErrorNumbers.begin(), kErrorNumbers.end(),
                     [&](const ErrorMapping& m) { return m.system_error == system_error; });
    return found == kErrorNumbers.end() ? kGeneralFailure : found->error_number;
}

namespace file_calls {

std::string PathIn(const std::string& directory, const std::string& name) {
    return directory == "." ? name : directory + "\\" + name;
}

// A directory, or anything else not a disk file, named like the document
// is not it. A symbolic link is followed, as the open follows it: one to
// nowhere is no document. Opened for no access, which no other program's
// sharing refuses, to be asked what it is.
bool IsRegularFile(const std::string& path) {
    HANDLE file =
        CreateFileW(Utf16(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    bool regular = GetFileType(file) == FILE_TYPE_DISK &&
                   GetFileInformationByHandle(file, &information) &&
                   (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    CloseHandle(file);
    return regular;
}

// Shared with writers and deleters, as a read-only program's open should
// be; only a disk file is read.
Opened OpenForReading(const std::string& path) {
    HANDLE file = CreateFileW(Utf16(path).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return Opened{kNoFile, LastErrorNumber(), false};
    }
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        return Opened{kNoFile, kNotAFile, false};
    }
    return Opened{reinterpret_cast<Handle>(file), 0, false};
}

int Close(Handle file) {
    return CloseHandle(HandleOf(file)) ? 0 : LastErrorNumber();
}

ReadResult Read(Handle file, char* into, std::size_t size) {
    DWORD got = 0;
    auto asked = static_cast<DWORD>(std::min<std::size_t>(size, MAXDWORD));
    if (!ReadFile(HandleOf(file), into, asked, &got, nullptr)) {
        return ReadResult{0, LastErrorNumber()};
    }
    return ReadResult{got, 0};
}

DataStretch FindData(Handle /*file*/, std::int64_t /*offset*/) {
    return DataStretch{false, 0, 0, 0};
}

std::size_t PageSize() {
    SYSTEM_INFO system{};
    GetSystemInfo(&system);
    return system.dwPageSize;
}

}  // namespace file_calls
}  // namespace viewer
