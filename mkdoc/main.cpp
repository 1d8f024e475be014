// docview-mkdoc: writes the document docview shows, from ordinary text.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "mkdoc/conversion.hpp"

namespace {

// The document's name, its glyphs in UTF-8.
constexpr std::string_view kDocumentName = "THEDOC.\u25A0\u2261\u25A0";

// Exit statuses.
constexpr int kWritten = 0;
constexpr int kFailed = 1;
constexpr int kUsageError = 2;

constexpr std::string_view kUsage =
    "usage: docview-mkdoc [-C DIR] [--force] [FILE]\n"
    "Writes THEDOC.\u25A0\u2261\u25A0, the document docview shows, into DIR (the current\n"
    "directory by default) from FILE or standard input: UTF-8 text with LF or\n"
    "CR LF line ends. --force replaces a document that is there.\n";

// The most line numbers one note lists.
constexpr std::size_t kListedLines = 10;

struct Options {
    std::string directory = ".";
    std::string file;  // empty or "-": standard input
    bool force = false;
};

void Say(const std::string& message) {
    std::fprintf(stderr, "docview-mkdoc: %s\n", message.c_str());
}

[[noreturn]] void Fail(const std::string& message) {
    Say(message);
    std::exit(kFailed);
}

[[noreturn]] void UsageError(const std::string& message) {
    Say(message);
    std::fputs(kUsage.data(), stderr);
    std::exit(kUsageError);
}

Options ParseArguments(int argc, char** argv) {
    Options options;
    bool files_only = false;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (files_only || arg == "-" || !arg.starts_with("-")) {
            files.emplace_back(arg);
        } else if (arg == "--") {
            files_only = true;
        } else if (arg == "--force") {
            options.force = true;
        } else if (arg == "--help") {
            std::fputs(kUsage.data(), stdout);
            std::exit(kWritten);
        } else if (arg == "-C") {
            if (++i >= argc) {
                UsageError("-C needs a directory");
            }
            options.directory = argv[i];
        } else {
            UsageError("unknown option " + std::string(arg));
        }
    }
    if (files.size() > 1) {
        UsageError("one FILE at most");
    }
    options.file = files.empty() ? "-" : files.front();
    return options;
}

std::string ReadAll(const std::string& file) {
    int fd = file == "-" ? 0 : open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        Fail("cannot read " + file + ": " + std::strerror(errno));
    }
    std::string text;
    std::vector<char> buffer(std::size_t{64} * 1024);
    for (;;) {
        ssize_t n = read(fd, buffer.data(), buffer.size());
        if (n == 0) {
            break;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            Fail("cannot read " + (file == "-" ? std::string("standard input") : file) + ": " +
                 std::strerror(errno));
        }
        text.append(buffer.data(), static_cast<std::size_t>(n));
    }
    if (fd != 0) {
        close(fd);
    }
    return text;
}

// "1 character", "2 characters".
std::string Count(int n, const std::string& thing) {
    return std::to_string(n) + " " + thing + (n == 1 ? "" : "s");
}

std::string LineList(const std::vector<int>& lines) {
    std::string list;
    for (std::size_t i = 0; i < lines.size() && i < kListedLines; ++i) {
        list += (i == 0 ? "" : ", ") + std::to_string(lines[i]);
    }
    if (lines.size() > kListedLines) {
        list += ", ...";
    }
    return (lines.size() == 1 ? "line " : "lines ") + list;
}

// What had to change, briefly; nothing when nothing did.
void Report(const mkdoc::Conversion& c) {
    if (c.transliterated > 0) {
        Say(Count(c.transliterated, "character") +
            " without a code page 437 glyph written as the nearest glyphs (" +
            LineList(c.changed_lines) + ")");
    }
    if (c.replaced > 0) {
        Say(Count(c.replaced, "character") + " with no near glyph written as ?");
    }
    if (c.dropped > 0) {
        Say(Count(c.dropped, "control character") + " left out");
    }
    for (std::size_t i = 0; i < c.long_lines.size() && i < kListedLines; ++i) {
        Say("line " + std::to_string(c.long_lines[i].line) + " is " +
            std::to_string(c.long_lines[i].columns) + " columns long; docview shows the first " +
            std::to_string(mkdoc::kShownColumns));
    }
    if (c.long_lines.size() > kListedLines) {
        Say(std::to_string(c.long_lines.size() - kListedLines) + " more lines are longer than " +
            std::to_string(mkdoc::kShownColumns) + " columns");
    }
    if (c.lines > mkdoc::kMostLines) {
        Say("warning: " + std::to_string(c.lines) + " lines; docview shows at most " +
            std::to_string(mkdoc::kMostLines) + " and will refuse this document");
    }
}

// The directory the document goes into must be one.
void CheckDirectory(const std::string& directory) {
    struct stat status {};
    if (stat(directory.c_str(), &status) != 0) {
        Fail("cannot write in " + directory + ": " + std::strerror(errno));
    }
    if (!S_ISDIR(status.st_mode)) {
        Fail("cannot write in " + directory + ": not a directory");
    }
}

// Moves the finished temporary file into place; without `force`, only when
// no document is there (checked and done in one step).
bool MoveIntoPlace(const std::string& temporary, const std::string& target, bool force) {
    if (force) {
        return rename(temporary.c_str(), target.c_str()) == 0;
    }
    if (link(temporary.c_str(), target.c_str()) != 0) {
        return false;
    }
    unlink(temporary.c_str());
    return true;
}

// Writes through a temporary file in the same directory, renamed into
// place once complete: a crash or a full disk never leaves half a document.
void WriteDocument(const Options& options, const std::string& document) {
    std::string target = options.directory + "/" + std::string(kDocumentName);
    struct stat status {};
    if (!options.force && lstat(target.c_str(), &status) == 0) {
        Fail(target + " is there already; --force replaces it");
    }
    std::string temporary = options.directory + "/.THEDOC-XXXXXX";
    int fd = mkstemp(temporary.data());
    if (fd < 0) {
        Fail("cannot write in " + options.directory + ": " + std::strerror(errno));
    }
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    std::size_t written = 0;
    while (written < document.size()) {
        ssize_t n = write(fd, document.data() + written, document.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    int error = written == document.size() ? 0 : errno;
    if (error == 0 && fsync(fd) != 0) {
        error = errno;
    }
    if (close(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error == 0 && !MoveIntoPlace(temporary, target, options.force)) {
        error = errno;
    }
    if (error != 0) {
        unlink(temporary.c_str());
        Fail(error == EEXIST ? target + " is there already; --force replaces it"
                             : "cannot write " + target + ": " + std::strerror(error));
    }
}

}  // namespace

int main(int argc, char** argv) {
    Options options = ParseArguments(argc, argv);
    CheckDirectory(options.directory);
    std::string text = ReadAll(options.file);
    mkdoc::Conversion conversion = mkdoc::Convert(text);
    if (conversion.not_utf8) {
        std::string name = options.file == "-" ? "standard input" : options.file;
        Fail(name + " is not UTF-8 text: line " + std::to_string(conversion.not_utf8->line) +
             ", byte " + std::to_string(conversion.not_utf8->byte));
    }
    WriteDocument(options, conversion.document);
    Report(conversion);
    return kWritten;
}
