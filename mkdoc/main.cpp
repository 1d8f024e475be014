// docview-mkdoc: writes the document docview shows, from ordinary text.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mkdoc/conversion.hpp"
#include "mkdoc/encoding.hpp"
#include "mkdoc/report.hpp"
#include "mkdoc/temporary_file.hpp"
#include "viewer/document_format.hpp"

namespace {

using mkdoc::WriteAll;

// Exit statuses.
constexpr int kWritten = 0;
constexpr int kFailed = 1;
constexpr int kUsageError = 2;

const std::string kUsage =
    "usage: docview-mkdoc [-C DIR | --web DIR] [--force] [-f ENCODING] [-w] [FILE]\n"
    "Writes " +
    std::string(viewer::DocumentFileName) +
    ", the document docview shows, into DIR (the current\n"
    "directory by default) from FILE or standard input: text of at most " +
    std::to_string(viewer::MaxDocumentLines) +
    " lines,\n"
    "with LF, CR LF or CR line ends, in UTF-8 unless a byte order mark or -f says\n"
    "otherwise.\n"
    "  -C DIR                 write the document into DIR\n"
    "  --web DIR              write it beside docview's web page in DIR (make web)\n"
    "  --force                replace a document that is there\n"
    "  -f, --from-code ENC    read the text in encoding ENC (windows-1252, UTF-16,\n"
    "                         Shift_JIS, ... as iconv names them); cp437 keeps an old\n"
    "                         DOS text byte for byte\n"
    "  -w, --wrap             break lines longer than " +
    std::to_string(viewer::ShownColumns) +
    " columns at word ends\n"
    "  -h, --help             say this; --version says the version\n";

const std::string kVersion = "docview-mkdoc " DOCVIEW_VERSION "\n";

// How much of a refused text the charset detector looks at.
constexpr std::size_t kSampleSize = std::size_t{1} << 20;

// How much of the text is read at a time.
constexpr std::size_t kReadSize = std::size_t{64} * 1024;

struct Options {
    std::string directory = ".";
    std::string file;  // empty: standard input
    bool force = false;
    bool web = false;  // the directory holds the web page
    mkdoc::Options reading;
};

// One line on standard error; false when it cannot be written.
bool Say(const std::string& message) {
    return WriteAll(STDERR_FILENO, "docview-mkdoc: " + message + "\n");
}

[[noreturn]] void Fail(const std::vector<std::string>& messages) {
    for (const std::string& message : messages) {
        Say(message);
    }
    std::exit(kFailed);
}

[[noreturn]] void Fail(const std::string& message) {
    Fail(std::vector<std::string>{message});
}

// A failed call's message: what could not be done, and why.
[[noreturn]] void FailWithError(const std::string& what, int error) {
    Fail(what + ": " + std::strerror(error));
}

[[noreturn]] void UsageError(const std::string& message) {
    Say(message);
    WriteAll(STDERR_FILENO, kUsage);
    std::exit(kUsageError);
}

// The usage or the version on standard output, and the end.
[[noreturn]] void Print(const std::string& text, const std::string& what) {
    if (!WriteAll(STDOUT_FILENO, text)) {
        FailWithError("cannot write " + what, errno);
    }
    std::exit(kWritten);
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
        } else if (arg == "--help" || arg == "-h") {
            Print(kUsage, "the usage");
        } else if (arg == "--version") {
            Print(kVersion, "the version");
        } else if (arg == "-w" || arg == "--wrap") {
            options.reading.wrap = true;
        } else if (arg == "-f" || arg == "--from-code" || arg.starts_with("--from-code=")) {
            if (arg.starts_with("--from-code=")) {
                options.reading.encoding = arg.substr(arg.find('=') + 1);
            } else if (++i < argc) {
                options.reading.encoding = argv[i];
            } else {
                UsageError(std::string(arg) + " needs an encoding");
            }
            if (!mkdoc::IsKnownEncoding(options.reading.encoding)) {
                UsageError("unknown encoding " + mkdoc::Shown(options.reading.encoding) +
                           " (iconv -l lists encodings by name)");
            }
        } else if (arg == "-C" || arg == "--web") {
            if (++i >= argc) {
                UsageError(std::string(arg) + " needs a directory");
            }
            options.directory = argv[i];
            options.web = arg == "--web";
        } else {
            UsageError("unknown option " + mkdoc::Shown(arg));
        }
    }
    if (files.size() > 1) {
        UsageError("one FILE at most");
    }
    if (!files.empty() && files.front().empty()) {
        // An empty name, as from an unset variable, names no file; it is
        // not standard input.
        FailWithError("cannot read ''", ENOENT);
    }
    if (!files.empty() && files.front() != "-") {
        options.file = files.front();
    }
    return options;
}

// The name of the text in messages.
std::string TextName(const Options& options) {
    return options.file.empty() ? "standard input" : mkdoc::Shown(options.file);
}

// The directory the document goes into must be one.
void CheckDirectory(const std::string& directory) {
    struct stat status {};
    if (stat(directory.c_str(), &status) != 0) {
        int error = errno;
        FailWithError("cannot write in " + mkdoc::Shown(directory), error);
    }
    if (!S_ISDIR(status.st_mode)) {
        Fail("cannot write in " + mkdoc::Shown(directory) + ": not a directory");
    }
}

// The web page's own files, without which a directory holds no page.
constexpr std::array<std::string_view, 3> kPageFiles = {"index.html", "docview.js", "docview.wasm"};

// A document for the web page goes where the page is.
void CheckPage(const std::string& directory) {
    for (std::string_view file : kPageFiles) {
        struct stat status {};
        std::string path = directory + "/" + std::string(file);
        if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
            Fail(mkdoc::Shown(directory) + " holds no docview web page (no " + std::string(file) +
                 "); make web builds one in build-web");
        }
    }
}

int OpenText(const Options& options) {
    if (options.file.empty()) {
        return STDIN_FILENO;
    }
    int fd = open(options.file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        int error = errno;
        FailWithError("cannot read " + TextName(options), error);
    }
    return fd;
}

// Reads the text a piece at a time into the temporary file, until it ends
// or is refused.
// The next bytes of the text; empty at its end.
std::string_view ReadText(const Options& options, int text, std::vector<char>& buffer,
                          mkdoc::TemporaryFile& temporary) {
    for (;;) {
        ssize_t n = read(text, buffer.data(), buffer.size());
        if (n >= 0) {
            return {buffer.data(), static_cast<std::size_t>(n)};
        }
        if (errno != EINTR) {
            int error = errno;
            temporary.Remove();
            FailWithError("cannot read " + TextName(options), error);
        }
    }
}

// What the charset detector makes of a text refused for its encoding:
// the bytes kept of its start, and more of it read, up to a sample.
mkdoc::Guess GuessOf(const Options& options, int text, std::string sample, bool ended,
                     const mkdoc::Refusal& refusal, mkdoc::TemporaryFile& temporary) {
    std::vector<char> buffer(kReadSize);
    while (!ended && sample.size() < kSampleSize) {
        std::string_view more = ReadText(options, text, buffer, temporary);
        sample += more.substr(0, kSampleSize - sample.size());
        ended = more.empty();
    }
    std::string refused =
        refusal.not_encoded ? refusal.not_encoded->encoding : std::string("UTF-8");
    return mkdoc::GuessEncoding(sample, ended, refused);
}

void ConvertInto(const Options& options, int text, mkdoc::Converter& converter,
                 mkdoc::TemporaryFile& temporary, const std::string& target) {
    std::vector<char> buffer(kReadSize);
    std::string sample;  // the text's first bytes, for the charset detector
    bool going = true;
    bool ended = false;
    while (going) {
        std::string_view bytes = ReadText(options, text, buffer, temporary);
        if (sample.size() < kSampleSize) {
            sample += bytes.substr(0, kSampleSize - sample.size());
        }
        if (bytes.empty()) {
            converter.Finish();
            going = false;
            ended = true;
        } else {
            going = converter.Feed(bytes);
        }
        if (!temporary.Write(converter.TakeDocument())) {
            int error = errno;
            temporary.Remove();
            FailWithError("cannot write " + mkdoc::Shown(target), error);
        }
    }
    const mkdoc::Refusal& refusal = converter.Refused();
    mkdoc::Destination destination{options.directory, options.force, options.reading.wrap,
                                   options.reading.encoding};
    if (refusal.not_utf8 || refusal.not_encoded) {
        mkdoc::Guess guess = GuessOf(options, text, std::move(sample), ended, refusal, temporary);
        temporary.Remove();
        Fail(mkdoc::RefusalOf(refusal, options.file, destination, guess));
    }
    if (refusal.too_many_lines) {
        temporary.Remove();
        Fail(mkdoc::RefusalOf(refusal, options.file, destination));
    }
}

// Writes through a temporary file in the same directory, moved into place
// once complete: a crash, a signal or a full disk never leaves half a
// document, and an ending before then leaves nothing.
mkdoc::Account WriteDocument(const Options& options, int text) {
    std::string target = options.directory + "/" + std::string(viewer::DocumentFileName);
    std::string there = mkdoc::Shown(target) + " is there already; --force replaces it";
    struct stat status {};
    if (!options.force && lstat(target.c_str(), &status) == 0) {
        Fail(there);
    }
    mkdoc::TemporaryFile temporary;
    if (!temporary.Create(options.directory)) {
        int error = errno;
        temporary.Remove();
        FailWithError("cannot write in " + mkdoc::Shown(options.directory), error);
    }
    std::optional<mkdoc::Converter> converter;
    try {
        converter.emplace(options.reading);
        ConvertInto(options, text, *converter, temporary, target);
    } catch (const std::exception& error) {  // the Unicode library failed, or memory ran out
        temporary.Remove();
        Fail("cannot convert " + TextName(options) + ": " + error.what());
    }
    if (!temporary.MoveTo(target, options.force)) {
        int error = errno;
        temporary.Remove();
        if (error == EEXIST) {
            Fail(there);
        }
        FailWithError("cannot write " + mkdoc::Shown(target), error);
    }
    return converter->Changed();
}

}  // namespace

int main(int argc, char** argv) {
    mkdoc::TemporaryFile::RemoveOnSignals();
    Options options = ParseArguments(argc, argv);
    CheckDirectory(options.directory);
    if (options.web) {
        CheckPage(options.directory);
    }
    int text = OpenText(options);
    mkdoc::Account account = WriteDocument(options, text);
    bool said = true;
    for (const std::string& line : mkdoc::AccountOf(account)) {
        said = Say(line) && said;
    }
    return said ? kWritten : kFailed;
}
