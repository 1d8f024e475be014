// The real docview-mkdoc: the document it writes, how it refuses, how it
// ends under signals and floods, and the viewer on what it wrote.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "console/cp437.hpp"
#include "console/utf8.hpp"
#include "e2e_support.hpp"
#include "posix/ending_signals.hpp"

namespace {

using namespace testing_support;

const std::string kTool = MKDOC_BINARY;

// A generous bound on the tool's peak memory, whatever its input: its code,
// its libraries and a piece of the text.
constexpr long kMostKilobytes = 16 * 1024;

struct ToolRun {
    int status;          // the exit status, or 128 + the signal that ended it
    std::string errors;  // what it wrote on standard error
    long peak_kilobytes = 0;
};

struct SpawnOptions {
    std::string stdout_file{};  // when set, standard output goes there
    std::string stderr_file{};  // when set, standard error goes there instead of a pipe
    bool ignore_hangup = false;
    std::vector<std::string> prefix{};  // a command the tool runs under, such as strace
};

// The tool running in `directory`, its standard input and error piped.
class Tool {
  public:
    Tool(const std::vector<std::string>& args, const std::string& directory,
         const SpawnOptions& options = {}) {
        int in[2], err[2];
        if (pipe(in) != 0 || pipe(err) != 0) {
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(err[1], 2);
            if (!options.stderr_file.empty()) {
                dup2(open(options.stderr_file.c_str(), O_WRONLY), 2);
            }
            if (!options.stdout_file.empty()) {
                dup2(open(options.stdout_file.c_str(), O_WRONLY), 1);
            }
            std::signal(SIGHUP, options.ignore_hangup ? SIG_IGN : SIG_DFL);
            std::signal(SIGPIPE, SIG_DFL);
            rlimit no_core{0, 0};  // a fault's signal leaves no core file behind
            setrlimit(RLIMIT_CORE, &no_core);
            umask(022);
            closefrom(3);
            if (chdir(directory.c_str()) != 0) {
                _exit(126);
            }
            std::vector<char*> argv;
            for (const std::string& a : options.prefix) {
                argv.push_back(const_cast<char*>(a.c_str()));
            }
            argv.push_back(const_cast<char*>(kTool.c_str()));
            for (const std::string& a : args) {
                argv.push_back(const_cast<char*>(a.c_str()));
            }
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(in[0]);
        close(err[1]);
        input_ = in[1];
        errors_ = err[0];
    }
    ~Tool() {
        CloseInput();
        if (errors_ >= 0) {
            close(errors_);
        }
        if (pid_ > 0 && !waited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    Tool(const Tool&) = delete;
    Tool& operator=(const Tool&) = delete;

    // False once the tool has stopped reading.
    bool Write(const std::string& bytes) {
        std::size_t written = 0;
        while (written < bytes.size()) {
            ssize_t n = write(input_, bytes.data() + written, bytes.size() - written);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0 && errno == EAGAIN) {
                return true;
            }
            if (n <= 0) {
                return false;
            }
            written += static_cast<std::size_t>(n);
        }
        return true;
    }
    void WriteWithoutWaiting() { fcntl(input_, F_SETFL, O_NONBLOCK); }
    void CloseInput() {
        if (input_ >= 0) {
            close(input_);
            input_ = -1;
        }
    }
    void Signal(int sig) const { kill(pid_, sig); }

    ToolRun Wait() {
        CloseInput();
        std::string errors = ReadToEnd(errors_);
        errors_ = -1;
        int status = 0;
        rusage usage{};
        wait4(pid_, &status, 0, &usage);
        waited_ = true;
        return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), errors,
                usage.ru_maxrss};
    }

  private:
    pid_t pid_ = -1;
    int input_ = -1;
    int errors_ = -1;
    bool waited_ = false;
};

// Runs the tool in `directory` with `input` on standard input.
ToolRun RunTool(const std::vector<std::string>& args, const std::string& input,
                const std::string& directory, const SpawnOptions& options = {}) {
    Tool tool(args, directory, options);
    tool.Write(input);
    return tool.Wait();
}

std::vector<std::string> Entries(const TempDir& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The size of the tool's hidden temporary file; -1 while there is none.
long TemporarySize(const TempDir& dir) {
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        if (entry.path().filename().string().starts_with(".THEDOC-")) {
            std::error_code error;
            auto size = std::filesystem::file_size(entry.path(), error);
            return error ? -1 : static_cast<long>(size);
        }
    }
    return -1;
}

bool WaitUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 1000; ++i) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// The document's lines, without their CR LF.
std::vector<std::string> LinesOf(const std::string& document) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < document.size();) {
        std::size_t end = document.find("\r\n", at);
        lines.push_back(document.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

std::string Status(int bottom, int count) {
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "[%04d] oF [%04d]", bottom, count);
    return text.data();
}

// The viewer, paging through the document in `dir` to its end, shows each
// of its lines as written: every page's text rows whole, cut at 79 columns.
void ExpectTheViewerShowsEveryLine(const TempDir& dir) {
    std::vector<std::string> lines = LinesOf(ReadFile(dir.PathOf(kDocumentFileName)));
    auto count = static_cast<int>(lines.size());
    ASSERT_GT(count, 21);
    PtySession session(OptionsFor(dir));
    for (int bottom = 21;; bottom = std::min(bottom + 20, count)) {
        ASSERT_TRUE(ViewerWaiting(session, Status(bottom, count)))
            << RowText(session.Terminal().Read(), 25);
        for (int row = 3; row <= 23; ++row) {
            std::string line = lines[static_cast<std::size_t>(bottom - 24 + row)].substr(0, 79);
            line.resize(80, ' ');
            ASSERT_EQ(line, RowBytes(session, row))
                << "row " << row << " of the page to " << bottom;
        }
        if (bottom == count) {
            break;
        }
        session.Send(kPageDown);
    }
    session.Send(kEscape);
    EXPECT_EQ(0, session.WaitExit());
}

// What a program prints, or empty when it cannot run.
std::string OutputOf(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return output;
    }
    std::array<char, 4096> buffer{};
    for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) {
        output.append(buffer.data(), n);
    }
    pclose(pipe);
    return output;
}

// A command line a refusal offers, run by the shell in `dir` with the tool
// on the PATH: what it says, and "status N".
std::string RunOffered(const TempDir& dir, const std::string& command) {
    return OutputOf("cd '" + dir.Path() + "' && export PATH='" +
                    std::filesystem::path(kTool).parent_path().string() + "':\"$PATH\" && " +
                    command + " 2>&1; echo status $?");
}

// Text struck over as a formatted manual page is: the character before
// each backspace taken away, as a printer would hide it.
std::string WithoutOverstrike(const std::string& text) {
    std::string plain;
    for (char c : text) {
        if (c == '\b') {
            plain.pop_back();
        } else {
            plain += c;
        }
    }
    return plain;
}

std::string WithCrLf(const std::string& text) {
    std::string document;
    for (char c : text) {
        document += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    return document;
}

TEST(MkdocTool, WritesWhatTheViewerShows) {
    TempDir dir;
    ToolRun run = RunTool({}, "caf\xC3\xA9 \xE2\x80\x94 na\xC3\xAFve\n\tindented\n", dir.Path());
    EXPECT_EQ(0, run.status);
    EXPECT_EQ("caf\x82 - na\x8Bve\r\n        indented\r\n",
              ReadFile(dir.PathOf(kDocumentFileName)));
    EXPECT_NE(std::string::npos, run.errors.find("1 character without a code page 437 glyph"))
        << run.errors;
    PtySession session(OptionsFor(dir));
    ASSERT_TRUE(ViewerWaiting(session, "[0002] oF [0002]"));
    EXPECT_EQ(0u, session.Terminal().RowText(3).find("caf\u00E9 - na\u00EFve"));
    EXPECT_EQ(0u, session.Terminal().RowText(4).find("        indented"));
    session.Send(kEscape);
    EXPECT_EQ(0, session.WaitExit());
}

// A licence text as Debian ships it: plain text the viewer shows as it is.
TEST(MkdocTool, TheViewerShowsALicenceText) {
    const std::string licence = "/usr/share/common-licenses/GPL-3";
    std::string text = ReadFile(licence);
    if (text.empty()) {
        GTEST_SKIP() << "no " << licence;
    }
    TempDir dir;
    ToolRun run = RunTool({licence}, "", dir.Path());
    ASSERT_EQ(0, run.status) << run.errors;
    EXPECT_EQ("", run.errors);
    std::string document = ReadFile(dir.PathOf(kDocumentFileName));
    EXPECT_EQ(WithCrLf(text), document);
    EXPECT_EQ(std::string::npos, document.find('?'));
    ExpectTheViewerShowsEveryLine(dir);
}

// A manual page formatted for a terminal, bold and underlined letters
// struck over, and coloured text: the viewer shows the letters once, with
// nothing of the escape sequences.
TEST(MkdocTool, TheViewerShowsFormattedText) {
    std::string fixture;
    for (int i = 1; i <= 30; ++i) {
        fixture += "N\bNA\bAM\bME\bE ";
        fixture += std::to_string(i);
        fixture += " \x1B[1;31mred\x1B[0m _\bu_\bn_\bd_\be_\br\n";
    }
    std::string manual =
        OutputOf("MAN_KEEP_FORMATTING=1 MANWIDTH=79 LC_ALL=C man -P cat ls 2>/dev/null");
    for (const std::string& text : {fixture, manual}) {
        if (text.empty()) {
            continue;  // no manual pages here: the fixture alone
        }
        TempDir dir;
        ToolRun run = RunTool({}, text, dir.Path());
        ASSERT_EQ(0, run.status) << run.errors;
        EXPECT_NE(std::string::npos, run.errors.find("overstruck characters written once"))
            << run.errors;
        std::string plain = WithoutOverstrike(text);
        if (text == fixture) {
            EXPECT_NE(std::string::npos, run.errors.find("60 escape sequences taken out"))
                << run.errors;
            plain = WithoutOverstrike(
                std::regex_replace(text, std::regex("\x1B\\[[0-9;]*m"), std::string()));
        }
        std::string document = ReadFile(dir.PathOf(kDocumentFileName));
        EXPECT_EQ(WithCrLf(plain), document);
        EXPECT_EQ(std::count(plain.begin(), plain.end(), '?'),
                  std::count(document.begin(), document.end(), '?'));
        EXPECT_EQ(std::string::npos, document.find('\x1B'));
        EXPECT_EQ(std::string::npos, document.find('\b'));
        ExpectTheViewerShowsEveryLine(dir);
    }
}

TEST(MkdocTool, RefusesMoreThan1000LinesAndWritesNothing) {
    std::string text;
    for (int line = 1; line <= 1000; ++line) {
        text += "line " + std::to_string(line) + "\n";
    }
    TempDir dir;
    ToolRun refused = RunTool({}, text + "line 1001\n", dir.Path());
    EXPECT_EQ(1, refused.status);
    EXPECT_NE(std::string::npos, refused.errors.find("more than 1000 lines")) << refused.errors;
    EXPECT_NE(std::string::npos, refused.errors.find("head -n 1000")) << refused.errors;
    EXPECT_EQ(std::vector<std::string>{}, Entries(dir));
    ToolRun taken = RunTool({}, text, dir.Path());
    EXPECT_EQ(0, taken.status) << taken.errors;
    PtySession session(OptionsFor(dir));
    ASSERT_TRUE(ViewerWaiting(session, "[0021] oF [1000]"));
    session.Send(kEscape);
    EXPECT_EQ(0, session.WaitExit());
}

TEST(MkdocTool, KeepsADocumentThatIsThereWithoutForce) {
    TempDir dir;
    dir.WriteDocument("old\r\n");
    ToolRun kept = RunTool({}, "new\n", dir.Path());
    EXPECT_EQ(1, kept.status);
    EXPECT_NE(std::string::npos, kept.errors.find("--force")) << kept.errors;
    EXPECT_EQ("old\r\n", ReadFile(dir.PathOf(kDocumentFileName)));
    ToolRun forced = RunTool({"--force"}, "new\n", dir.Path());
    EXPECT_EQ(0, forced.status);
    EXPECT_EQ("new\r\n", ReadFile(dir.PathOf(kDocumentFileName)));
}

// Texts in other encodings, refused without -f: the refusal names what
// ICU's charset detector finds, and the command it offers, run as it is,
// writes the text with none of its characters lost.
TEST(MkdocTool, TheRefusalsSuggestedCommandReadsTheText) {
    std::string windows;  // “Quoted” – text… in windows-1252, a line at a time
    std::string windows_document;
    std::string utf16;  // the same in UTF-16LE without a byte order mark
    for (int i = 1; i <= 30; ++i) {
        std::string n = std::to_string(i);
        windows += "\x93Quoted " + n + "\x94 \x96 the caf\xE9's text\x85 and more of it\n";
        windows_document += "\"Quoted " + n + "\" - the caf\x82's text... and more of it\r\n";
        for (char c : "Line " + n + " of a text with no byte order mark.\n") {
            utf16 += std::string{c, '\0'};
        }
    }
    std::string utf16_document;
    for (int i = 1; i <= 30; ++i) {
        utf16_document += "Line " + std::to_string(i) + " of a text with no byte order mark.\r\n";
    }
    // 日本語のテキスト、です。 in Shift_JIS.
    std::string japanese;
    std::string japanese_document;
    for (int i = 0; i < 20; ++i) {
        japanese +=
            "\x93\xFA\x96\x7B\x8C\xEA\x82\xCC\x83\x65\x83\x4C\x83\x58\x83\x67\x81\x41\x82\xC5"
            "\x82\xB7\x81\x42\n";
        japanese_document += "nihongo no tekisuto, desu.\r\n";
    }
    // Line and block art as DOS texts have it: frames, shades and blocks.
    std::string art;
    for (int i = 0; i < 30; ++i) {
        art += "\xC9\xCD\xCD\xCD\xCD\xBB \xB0\xB1\xB2\xDB\xDB\xDF\xDC \xBA x \xBA \xDA\xC4\xBF\r\n";
    }
    struct Case {
        const char* name;
        std::string file;
        std::vector<std::string> args;
        std::string text;
        std::string detected;  // what the refusal names
        std::string document;
    };
    for (const Case& c : {
             Case{"windows-1252", "notes.txt", {}, windows, "windows-1252", windows_document},
             Case{"a C1 control from ISO-8859-1",
                  "notes.txt",
                  {"-f", "ISO-8859-1"},
                  windows,
                  "windows-1252",
                  windows_document},
             Case{"UTF-16 without a byte order mark",
                  "-wide.txt",
                  {},
                  utf16,
                  "UTF-16LE",
                  utf16_document},
             Case{"Shift_JIS", "j.txt", {}, japanese, "Shift_JIS", japanese_document},
             Case{"code page 437 art", "art.nfo", {}, art, "-f cp437", art},
         }) {
        TempDir dir;
        dir.WriteDocument(c.text, c.file);
        std::vector<std::string> args = c.args;
        if (c.file.starts_with("-")) {
            args.emplace_back("--");  // the command offered must not take it for an option
        }
        args.push_back(c.file);
        ToolRun refused = RunTool(args, "", dir.Path());
        EXPECT_EQ(1, refused.status) << c.name;
        EXPECT_NE(std::string::npos, refused.errors.find("nothing was written")) << c.name;
        EXPECT_NE(std::string::npos, refused.errors.find(c.detected)) << c.name << refused.errors;
        EXPECT_EQ((std::vector<std::string>{c.file}), Entries(dir)) << c.name;
        std::smatch offered;
        ASSERT_TRUE(std::regex_search(refused.errors, offered,
                                      std::regex(": (docview-mkdoc -f [^\n]*)\n$")))
            << c.name << ": " << refused.errors;
        std::string command = offered[1].str();
        std::string said = RunOffered(dir, command);
        EXPECT_NE(std::string::npos, said.find("status 0")) << c.name << ": " << command << said;
        EXPECT_EQ(c.document, ReadFile(dir.PathOf(kDocumentFileName))) << c.name << ": " << command;
        EXPECT_EQ(std::string::npos, said.find("?")) << c.name << ": " << said;
    }
}

// An old DOS file taken with -f cp437: every glyph byte from 1 to 254, and
// line and block art, the same bytes in the document, and the same glyphs
// on every row of the viewer, page by page.
// A byte of a code page 437 text in the document: itself, but the bell and
// backspace as the nearest glyphs (∙ and ■), and the tab, in column 9 of
// the art below, as blanks to column 17.
std::string ShownCp437Byte(int byte) {
    constexpr int kBell = 7;
    constexpr int kBackspace = 8;
    constexpr int kTab = 9;
    if (byte == kTab) {
        return std::string(8, ' ');
    }
    int shown = byte == kBell ? 0xF9 : byte == kBackspace ? 0xFE : byte;
    return std::string(1, static_cast<char>(shown));
}

TEST(MkdocTool, TheViewerShowsCp437ArtAsItWas) {
    std::string art;
    std::string document;
    for (int byte = 1; byte <= 254; ++byte) {
        if (byte != 10 && byte != 13 && byte != 26) {
            art += static_cast<char>(byte);
            document += ShownCp437Byte(byte);
        }
        if (byte % 16 == 15) {
            art += "\r\n";
            document += "\r\n";
        }
    }
    art += "\r\n";
    document += "\r\n";
    for (int i = 0; i < 12; ++i) {
        std::string row =
            " \xC9\xCD\xCD\xBB \xB0\xB1\xB2\xDB\xDF\xDC\xDD\xDE \xDA\xC4\xC2\xC4\xBF \x01\x02 " +
            std::string(static_cast<std::size_t>(i), '\xDB') + "\r\n";
        art += row;
        document += row;
    }
    TempDir dir;
    dir.WriteDocument(art +
                          "\x1A"
                          "SAUCE00",
                      "art.nfo");
    ToolRun run = RunTool({"-f", "cp437", "art.nfo"}, "", dir.Path());
    ASSERT_EQ(0, run.status) << run.errors;
    EXPECT_NE(std::string::npos, run.errors.find("2 bell or backspace bytes")) << run.errors;
    EXPECT_NE(std::string::npos, run.errors.find("ends at its Ctrl-Z (line 29)")) << run.errors;
    EXPECT_EQ(document, ReadFile(dir.PathOf(kDocumentFileName)));
    ExpectTheViewerShowsEveryLine(dir);
}

// A text of long lines taken with --wrap: rows of at most 79 columns that
// hold the text's words in order, each row whole on the viewer's screen.
TEST(MkdocTool, TheViewerShowsAWrappedText) {
    std::string text;
    std::vector<std::string> words;
    for (int line = 1; line <= 12; ++line) {
        for (int word = 1; word <= 30; ++word) {
            words.push_back("w" + std::to_string(line) + "." + std::to_string(word));
            text += words.back() + (word == 30 ? "\n" : " ");
        }
    }
    TempDir dir;
    ToolRun run = RunTool({"--wrap"}, text, dir.Path());
    ASSERT_EQ(0, run.status) << run.errors;
    EXPECT_NE(std::string::npos, run.errors.find("12 lines longer than 79 columns wrapped into"))
        << run.errors;
    std::vector<std::string> rows = LinesOf(ReadFile(dir.PathOf(kDocumentFileName)));
    std::vector<std::string> seen;
    for (const std::string& row : rows) {
        EXPECT_LE(row.size(), 79u) << row;
        EXPECT_NE(' ', row.back()) << row;
        std::istringstream in(row);
        for (std::string word; in >> word;) {
            seen.push_back(word);
        }
    }
    EXPECT_EQ(words, seen);
    ExpectTheViewerShowsEveryLine(dir);
}

// Wrapped rows count towards the 1000 lines: 600 lines of two rows each
// are refused, and the command offered keeps the lines that fit.
// Code page 437 bytes of a line written as its glyphs in UTF-8.
std::string Cp437Of(std::string_view glyphs) {
    std::string bytes;
    while (!glyphs.empty()) {
        console::utf8::Decoded next = console::utf8::Decode(glyphs);
        bytes += static_cast<char>(console::ByteOfGlyph(next.character).value_or('?'));
        glyphs.remove_prefix(next.length);
    }
    return bytes;
}

// Lines in twelve scripts, each as the viewer must show it, spelled by
// hand by its script's scheme: the real tool writes them and the viewer
// shows them.
TEST(MkdocTool, TheViewerShowsEveryScriptInLatinLetters) {
    const std::vector<std::pair<std::string, std::string>> lines = {
        {"Ελληνικά: ψυχή, 10 μm, β", "Ellêniká: psychê, 10 µm, ß"},
        {"Щука и сука, объём, йод", "Shchuka i suka, ob\"yëm, ìod"},
        {"Київ, гай", "Kyyiv, haì"},
        {"Ђак, ћерка, чаша", "Djak, c'erka, chasha"},
        {"България", "Bùlgariya"},
        {"日本語の東京、こんにちは。", "nihongo no toukyou, kon'nichiha."},
        {"北京欢迎你", "bei jing huan yíng ni"},
        {"한국어", "hangug-eo"},
        {"مرحبا", "mrh.ba."},
        {"สวัสดี", "s-wa.s-dî"},
        {"हिन्दी", "hindî"},
        {"H₂O\tx⁴", "H2O     x4"},
    };
    std::string text;
    std::string document;
    for (int round = 0; round < 2; ++round) {
        for (const auto& [line, shown] : lines) {
            text += line + "\n";
            document += Cp437Of(shown) + "\r\n";
        }
    }
    TempDir dir;
    ToolRun run = RunTool({}, text, dir.Path());
    ASSERT_EQ(0, run.status) << run.errors;
    EXPECT_EQ(std::string::npos, run.errors.find("with no near glyph")) << run.errors;
    EXPECT_NE(std::string::npos, run.errors.find("2 tabs expanded to blanks")) << run.errors;
    EXPECT_EQ(document, ReadFile(dir.PathOf(kDocumentFileName)));
    ExpectTheViewerShowsEveryLine(dir);
}

TEST(MkdocTool, WrappingPastTheMostLinesIsRefused) {
    std::string text;
    for (int line = 1; line <= 600; ++line) {
        text +=
            std::string(60, 'a') + " " + std::to_string(line) + " " + std::string(30, 'b') + "\n";
    }
    TempDir dir;
    dir.WriteDocument(text, "long.txt");
    ToolRun refused = RunTool({"--wrap", "long.txt"}, "", dir.Path());
    EXPECT_EQ(1, refused.status);
    EXPECT_NE(std::string::npos,
              refused.errors.find("long.txt has more than 1000 lines once its long lines are "
                                  "wrapped, the most docview views; nothing was written"))
        << refused.errors;
    const std::string offered = "head -n 500 long.txt | docview-mkdoc --wrap";
    ASSERT_NE(std::string::npos, refused.errors.find(offered)) << refused.errors;
    EXPECT_EQ((std::vector<std::string>{"long.txt"}), Entries(dir));
    std::string said = RunOffered(dir, offered);
    EXPECT_NE(std::string::npos,
              said.find("500 lines longer than 79 columns wrapped into 1000 rows"))
        << said;
    EXPECT_NE(std::string::npos, said.find("status 0")) << said;
    EXPECT_EQ(1000u, LinesOf(ReadFile(dir.PathOf(kDocumentFileName))).size());
}

// -h and --version answer as the viewer's do, on standard output.
TEST(MkdocTool, AnswersHelpAndVersion) {
    TempDir dir;
    dir.WriteDocument("", "out.txt");
    for (const auto& [option, start] :
         {std::pair<std::string, std::string>{"-h", "usage: docview-mkdoc"},
          {"--help", "usage: docview-mkdoc"},
          {"--version", "docview-mkdoc 1.0.0\n"}}) {
        ToolRun run = RunTool({option}, "", dir.Path(), {.stdout_file = dir.PathOf("out.txt")});
        EXPECT_EQ(0, run.status) << option;
        EXPECT_EQ(0u, ReadFile(dir.PathOf("out.txt")).find(start)) << option;
        EXPECT_EQ("", run.errors) << option;
    }
    EXPECT_NE(0, access(dir.PathOf(kDocumentFileName).c_str(), F_OK));
}

TEST(MkdocTool, RefusesBadInputAndPlaces) {
    TempDir dir;
    dir.WriteDocument("x\n", "plain.txt");
    dir.WriteDocument("caf\xE9\n", "latin1.txt");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string input;
        int status;
        std::string says;
    };
    for (const Case& c : {
             Case{"not UTF-8", {}, "fine\nbad \xFF here\n", 1, "not UTF-8 text: line 2, column 5"},
             Case{"Latin-1, too short for the charset detector to guess",
                  {"latin1.txt"},
                  "",
                  1,
                  "name its encoding (iconv -l lists them): docview-mkdoc -f ENCODING latin1.txt"},
             Case{"an unknown encoding", {"-f", "klingon"}, "x\n", 2, "unknown encoding klingon"},
             Case{"-f without an encoding", {"-f"}, "x\n", 2, "-f needs an encoding"},
             Case{"unreadable file", {"missing.txt"}, "", 1, "cannot read missing.txt"},
             Case{"an empty name, as from an unset variable: no file, not standard input",
                  {""},
                  "x\n",
                  1,
                  "cannot read '': No such file or directory"},
             Case{"a name with an escape sequence",
                  {"a\x1B]0;owned\x07.txt"},
                  "",
                  1,
                  "cannot read a\\x1B]0;owned\\x07.txt"},
             Case{"missing directory", {"-C", "nowhere"}, "x\n", 1, "cannot write in nowhere"},
             Case{"a directory with an escape sequence",
                  {"-C", "\x1B[2Jgone"},
                  "x\n",
                  1,
                  "cannot write in \\x1B[2Jgone"},
             Case{"not a directory", {"-C", "plain.txt"}, "x\n", 1, "not a directory"},
             Case{"no web page in the directory",
                  {"--web", "."},
                  "x\n",
                  1,
                  ". holds no docview web page (no index.html); make web builds one"},
             Case{"--web without a directory", {"--web"}, "x\n", 2, "--web needs a directory"},
             Case{"unknown option", {"--frce"}, "x\n", 2, "unknown option --frce"},
             Case{"an option with an escape sequence",
                  {"--\x1B]2;x\x07"},
                  "x\n",
                  2,
                  "unknown option --\\x1B]2;x\\x07"},
             Case{"two files", {"a", "b"}, "", 2, "one FILE at most"},
         }) {
        ToolRun run = RunTool(c.args, c.input, dir.Path());
        EXPECT_EQ(c.status, run.status) << c.name;
        EXPECT_NE(std::string::npos, run.errors.find(c.says)) << c.name << ": " << run.errors;
        EXPECT_EQ(std::string::npos, run.errors.find('\x1B')) << c.name;
        EXPECT_NE(0, access(dir.PathOf(kDocumentFileName).c_str(), F_OK)) << c.name;
    }
    // Nothing half-written is left behind either.
    EXPECT_EQ((std::vector<std::string>{"latin1.txt", "plain.txt"}), Entries(dir));
}

TEST(MkdocTool, ReadsAFileIntoAnotherDirectory) {
    TempDir dir;
    dir.WriteDocument("from a file\r\n", "notes.txt");
    std::filesystem::create_directory(dir.PathOf("out"));
    ToolRun run = RunTool({"-C", "out", "notes.txt"}, "", dir.Path());
    EXPECT_EQ(0, run.status) << run.errors;
    EXPECT_EQ("", run.errors);
    EXPECT_EQ("from a file\r\n", ReadFile(dir.PathOf("out/" + kDocumentFileName)));
    struct stat status {};
    ASSERT_EQ(0, stat(dir.PathOf("out/" + kDocumentFileName).c_str(), &status));
    EXPECT_EQ(0644u, status.st_mode & 0777u);  // as the umask allows
}

// The page's document goes beside the page, once its files are all there.
TEST(MkdocTool, WritesTheDocumentBesideTheWebPage) {
    TempDir dir;
    dir.WriteDocument("for the page\r\n", "notes.txt");
    std::filesystem::create_directory(dir.PathOf("page"));
    for (const char* file : {"index.html", "docview.js", "docview.wasm"}) {
        ToolRun refused = RunTool({"--web", "page", "notes.txt"}, "", dir.Path());
        EXPECT_EQ(1, refused.status) << file;
        EXPECT_NE(std::string::npos, refused.errors.find(std::string("(no ") + file + ")"))
            << refused.errors;
        dir.WriteDocument("", std::string("page/") + file);
    }
    ToolRun run = RunTool({"--web", "page", "notes.txt"}, "", dir.Path());
    EXPECT_EQ(0, run.status) << run.errors;
    EXPECT_EQ("for the page\r\n", ReadFile(dir.PathOf("page/" + kDocumentFileName)));
}

// Every signal whose default ends a program, by the rule both programs
// take their signals from (console/ending_signals), from 1 to SIGRTMAX.
std::vector<int> SignalsThatEndAProgram() {
    std::vector<int> signals;
    for (int sig = 1; sig <= SIGRTMAX; ++sig) {
        if (console::EndsAProgram(sig) && sig != SIGKILL) {
            signals.push_back(sig);
        }
    }
    return signals;
}

class EndingSignal : public ::testing::TestWithParam<int> {};

// Every signal whose default ends the tool, while it waits for more text
// or while it is busy with one endless line, removes the temporary file;
// the tool then ends by the signal, a fault's too. Some come from the
// user's limits and keys: SIGXFSZ from `ulimit -f`, SIGXCPU from `ulimit
// -t`, SIGQUIT from Ctrl-\.
TEST_P(EndingSignal, LeavesNoTemporaryFile) {
    int sig = GetParam();
    std::signal(SIGPIPE, SIG_IGN);
    for (bool busy : {false, true}) {
        TempDir dir;
        Tool tool({}, dir.Path());
        if (busy) {  // one endless line, written as fast as the tool reads
            tool.WriteWithoutWaiting();
            std::string piece(64 * 1024, 'x');
            auto busy_for = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
            ASSERT_TRUE(WaitUntil([&] {
                return tool.Write(piece) && TemporarySize(dir) > 0 &&
                       std::chrono::steady_clock::now() > busy_for;
            }));
        } else {
            tool.Write(NumberedLines(50));
            ASSERT_TRUE(WaitUntil([&] { return TemporarySize(dir) > 0; }));
        }
        tool.Signal(sig);
        ToolRun run = tool.Wait();
        EXPECT_EQ(128 + sig, run.status) << strsignal(sig) << (busy ? " busy" : " waiting");
        EXPECT_EQ(std::vector<std::string>{}, Entries(dir))
            << strsignal(sig) << (busy ? " busy" : " waiting");
    }
}

INSTANTIATE_TEST_SUITE_P(MkdocTool, EndingSignal, ::testing::ValuesIn(SignalsThatEndAProgram()),
                         [](const ::testing::TestParamInfo<int>& signal) {
                             return "Signal" + std::to_string(signal.param);
                         });

// A hang-up ignored when the tool starts, as under nohup, stays ignored.
TEST(MkdocTool, AnIgnoredHangupStaysIgnored) {
    TempDir dir;
    Tool tool({}, dir.Path(), {.ignore_hangup = true});
    tool.Write("before\n");
    ASSERT_TRUE(WaitUntil([&] { return TemporarySize(dir) > 0; }));
    tool.Signal(SIGHUP);
    tool.Write("after\n");
    ToolRun run = tool.Wait();
    EXPECT_EQ(0, run.status) << run.errors;
    EXPECT_EQ("before\r\nafter\r\n", ReadFile(dir.PathOf(kDocumentFileName)));
}

// Memory does not grow with the text: an endless stream of lines is
// refused at line 1001, and one endless line is written a piece at a time.
TEST(MkdocTool, MemoryStaysBounded) {
    std::signal(SIGPIPE, SIG_IGN);
    {
        TempDir dir;
        Tool tool({}, dir.Path());
        std::string lines;
        for (int i = 0; i < 32 * 1024; ++i) {
            lines += "y\n";
        }
        int written = 0;
        while (tool.Write(lines) && written < 100000) {  // like yes: until the tool stops reading
            ++written;
        }
        EXPECT_LT(written, 100000) << "the tool never stopped reading";
        ToolRun run = tool.Wait();
        EXPECT_EQ(1, run.status);
        EXPECT_NE(std::string::npos, run.errors.find("more than 1000 lines")) << run.errors;
        EXPECT_LT(run.peak_kilobytes, kMostKilobytes);
        EXPECT_EQ(std::vector<std::string>{}, Entries(dir));
    }
    {
        TempDir dir;
        Tool tool({}, dir.Path());
        std::string piece(1 << 20, 'x');
        for (int mebibytes = 0; mebibytes < 64; ++mebibytes) {
            ASSERT_TRUE(tool.Write(piece));
        }
        ToolRun run = tool.Wait();
        EXPECT_EQ(0, run.status) << run.errors;
        EXPECT_NE(std::string::npos, run.errors.find("line 1 is 67108864 columns long"))
            << run.errors;
        EXPECT_LT(run.peak_kilobytes, kMostKilobytes);
        // The viewer keeps a line's first 255 bytes: only those are written.
        EXPECT_EQ("x" + std::string(254, 'x') + "\r\n", ReadFile(dir.PathOf(kDocumentFileName)));
    }
}

// A write of the document that takes none of its bytes and sets no error
// is told as an input/output error, not as whatever error an earlier call
// left (the look for a document already there leaves "No such file or
// directory").
TEST(MkdocTool, AWriteThatTakesNothingIsAnInputOutputError) {
    if (access(kStrace.c_str(), X_OK) != 0) {
        GTEST_SKIP() << "strace is not installed";
    }
    TempDir dir;
    ToolRun run = RunTool({}, "x\n", dir.Path(),
                          {.prefix = {kStrace, "-qq", "-o", "/dev/null", "-e", "trace=write", "-e",
                                      "inject=write:retval=0:when=1"}});
    EXPECT_EQ(1, run.status);
    EXPECT_NE(std::string::npos, run.errors.find(": Input/output error")) << run.errors;
    EXPECT_EQ(std::vector<std::string>{}, Entries(dir));
}

// A help or an account that cannot be written is a failure.
TEST(MkdocTool, FailsWhenItCannotSaySo) {
    TempDir dir;
    ToolRun help = RunTool({"--help"}, "", dir.Path(), {.stdout_file = "/dev/full"});
    EXPECT_EQ(1, help.status);
    EXPECT_NE(std::string::npos, help.errors.find("cannot write the usage")) << help.errors;
    ToolRun account = RunTool({}, "\xE2\x80\x94\n", dir.Path(), {.stderr_file = "/dev/full"});
    EXPECT_EQ(1, account.status);
    EXPECT_EQ("-\r\n", ReadFile(dir.PathOf(kDocumentFileName)));  // written all the same
    ToolRun quiet = RunTool({"--force"}, "plain\n", dir.Path(), {.stderr_file = "/dev/full"});
    EXPECT_EQ(0, quiet.status);  // nothing to say
    ToolRun usage = RunTool({"--help"}, "", dir.Path());
    EXPECT_EQ(0, usage.status);
}

}  // namespace
