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

#include "mkdoc/advice.hpp"
#include "mkdoc/conversion.hpp"
#include "mkdoc/encoding.hpp"
#include "mkdoc/replay.hpp"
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
    "usage: docview-mkdoc [-C DIR | --web DIR] [--force] [-f ENCODING] [-w]\n"
    "                     [--line-ends=ENDS] [--bad-bytes=drop|mark] [FILE]\n"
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
    "  --line-ends=ENDS       lf, cr or crlf: the line ends to read, where the text\n"
    "                         would be read otherwise (a CR as a terminal shows it,\n"
    "                         or as a line end)\n"
    "  --bad-bytes=drop|mark  in UTF-8 text, leave out the bytes that are not UTF-8,\n"
    "                         or write each as ?\n"
    "  -h, --help             say this; --version says the version\n";

const std::string kVersion = "docview-mkdoc " DOCVIEW_VERSION "\n";

// How much of a refused text the charset detector looks at.
constexpr std::size_t kSampleSize = std::size_t{1} << 20;

// The most of a refused text each reading is tried on: past it, no
// reading is offered.
constexpr std::int64_t kMostTried = std::int64_t{256} * 1024 * 1024;

struct Options {
    std::string directory = ".";
    std::string file;  // empty: standard input
    bool force = false;
    bool web = false;       // the directory holds the web page
    std::string line_ends;  // as --line-ends gave it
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

// The value of an option: attached (-fcp437, --from-code=cp437) or the
// next argument (-f cp437), as getopt takes it.
std::string ValueOf(int argc, char** argv, int& i, std::string_view arg, std::string_view option,
                    const std::string& needs) {
    if (arg.size() > option.size()) {
        return std::string(arg.substr(option.size() + (option.starts_with("--") ? 1 : 0)));
    }
    if (++i >= argc) {
        UsageError(std::string(option) + " needs " + needs);
    }
    return argv[i];
}

// Whether `arg` is the option, alone or with its value attached.
bool Is(std::string_view arg, std::string_view option) {
    if (!arg.starts_with(option)) {
        return false;
    }
    return arg.size() == option.size() || !option.starts_with("--") || arg[option.size()] == '=';
}

void CheckEncoding(const std::string& name) {
    if (mkdoc::IsKnownEncoding(name)) {
        return;
    }
    std::string close;
    for (const std::string& other : mkdoc::CloseEncodingNames(name)) {
        close += (close.empty() ? "" : ", ") + other;
    }
    UsageError("unknown encoding " + mkdoc::Shown(name) +
               (close.empty() ? "" : "; close names: " + close) +
               " (iconv -l lists encodings by name)");
}

mkdoc::LineEnds LineEndsOf(const std::string& value) {
    if (value == "lf") {
        return mkdoc::LineEnds::kLf;
    }
    if (value == "cr") {
        return mkdoc::LineEnds::kCr;
    }
    if (value == "crlf") {
        return mkdoc::LineEnds::kCrLf;
    }
    UsageError("--line-ends takes lf, cr or crlf, not " + mkdoc::Shown(value));
}

mkdoc::BadBytes BadBytesOf(const std::string& value) {
    if (value == "drop") {
        return mkdoc::BadBytes::kDrop;
    }
    if (value == "mark") {
        return mkdoc::BadBytes::kMark;
    }
    UsageError("--bad-bytes takes drop or mark, not " + mkdoc::Shown(value));
}

// Takes one option; false when `arg` is none this knows.
bool TakeOption(int argc, char** argv, int& i, Options& options) {
    std::string_view arg = argv[i];
    if (arg == "--force") {
        options.force = true;
    } else if (arg == "--help") {
        Print(kUsage, "the usage");
    } else if (arg == "--version") {
        Print(kVersion, "the version");
    } else if (arg == "--wrap") {
        options.reading.wrap = true;
    } else if (Is(arg, "--from-code")) {
        options.reading.encoding = ValueOf(argc, argv, i, arg, "--from-code", "an encoding");
        CheckEncoding(options.reading.encoding);
    } else if (Is(arg, "--web")) {
        options.directory = ValueOf(argc, argv, i, arg, "--web", "a directory");
        options.web = true;
    } else if (Is(arg, "--line-ends")) {
        options.line_ends = ValueOf(argc, argv, i, arg, "--line-ends", "lf, cr or crlf");
        options.reading.line_ends = LineEndsOf(options.line_ends);
    } else if (Is(arg, "--bad-bytes")) {
        options.reading.bad_bytes =
            BadBytesOf(ValueOf(argc, argv, i, arg, "--bad-bytes", "drop or mark"));
    } else {
        return false;
    }
    return true;
}

// Short options run together, as getopt takes them: -w, -wC DIR, -fcp437,
// -wfcp437; an option that takes a value takes the rest of the argument,
// or else the next one.
bool TakeShortOptions(int argc, char** argv, int& i, Options& options) {
    std::string_view arg = argv[i];
    for (std::size_t at = 1; at < arg.size(); ++at) {
        char option = arg[at];
        if (option == 'w') {
            options.reading.wrap = true;
        } else if (option == 'h') {
            Print(kUsage, "the usage");
        } else if (option == 'f' || option == 'C') {
            std::string name = std::string("-") + option;
            std::string value = ValueOf(argc, argv, i, name + std::string(arg.substr(at + 1)), name,
                                        option == 'f' ? "an encoding" : "a directory");
            if (option == 'f') {
                options.reading.encoding = value;
                CheckEncoding(value);
            } else {
                options.directory = value;
                options.web = false;
            }
            return true;
        } else {
            return false;
        }
    }
    return true;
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
        } else if (arg.starts_with("--") ? !TakeOption(argc, argv, i, options)
                                         : !TakeShortOptions(argc, argv, i, options)) {
            UsageError("unknown option " + mkdoc::Shown(arg));
        }
    }
    if (options.reading.bad_bytes != mkdoc::BadBytes::kRefuse &&
        !options.reading.encoding.empty() && !mkdoc::NamesUtf8(options.reading.encoding)) {
        UsageError("--bad-bytes is for UTF-8 text, not " + mkdoc::Shown(options.reading.encoding));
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

[[noreturn]] void FailToRead(const Options& options, mkdoc::TemporaryFile& temporary) {
    int error = errno;
    temporary.Remove();
    FailWithError("cannot read " + TextName(options), error);
}

// What to do with a text refused for its encoding: each reading worth
// trying, tried on the whole text.
mkdoc::Advice AdviceOn(const Options& options, mkdoc::Replay& text,
                       mkdoc::TemporaryFile& temporary) {
    if (!text.Fill()) {
        FailToRead(options, temporary);
    }
    mkdoc::Trials trials(text.Start(), text.Ended(), options.reading);
    errno = 0;
    bool whole = text.Again([&](std::string_view bytes) { return trials.Feed(bytes); });
    if (!whole && errno != 0) {
        FailToRead(options, temporary);
    }
    return trials.Finish(whole);
}

// Reads the text a piece at a time into the temporary file, until it ends
// or is refused.
void ConvertInto(const Options& options, int fd, mkdoc::Converter& converter,
                 mkdoc::TemporaryFile& temporary, const std::string& target) {
    mkdoc::Replay text(fd, kSampleSize, kMostTried);
    bool going = true;
    while (going) {
        std::string_view bytes;
        if (!text.Read(bytes)) {
            FailToRead(options, temporary);
        }
        if (bytes.empty()) {
            converter.Finish();
            going = false;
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
                                   options.reading.encoding, options.line_ends};
    if (refusal.not_utf8 || refusal.not_encoded) {
        mkdoc::Advice advice = AdviceOn(options, text, temporary);
        temporary.Remove();
        Fail(mkdoc::RefusalOf(refusal, options.file, destination, advice));
    }
    if (refusal.too_many_lines || refusal.binary) {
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
