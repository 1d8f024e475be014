// The real docview-mkdoc on what authors bring: each text read whole, or
// refused with a command that reads it; the command is run, and what it
// writes is checked against the same text decoded by iconv (or cut by
// head, or its NULs made blanks by tr), byte for byte: nothing lost.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "temp_dir.hpp"

namespace {

using testing_support::kDocumentFileName;
using testing_support::ReadFile;
using testing_support::TempDir;

// The build must give MKDOC_BINARY as an absolute path, since Shell changes directory before the
// PATH is searched, and the program's own file name must be docview-mkdoc, by which the commands
// call it.
const std::string kTool = MKDOC_BINARY;

// A status of -1 stands for a command that could not be started or whose status line never came;
// it fails a check for 0 or for 1.
struct Said {
    int status;
    std::string output;  // standard error and standard output
};

// A command run by the shell in `dir`, the tool on the PATH.
Said Shell(const TempDir& dir, const std::string& command) {
    // The braces put the standard error of every stage of a pipeline into the one stream, and the
    // echo after them adds the exit status as a last line. For a pipeline that is the status of
    // its last command, so "cat t | docview-mkdoc" reports the tool's. The paths stand in single
    // quotes and must hold none themselves.
    std::string line = "cd '" + dir.Path() + "' && export PATH='" +
                       std::filesystem::path(kTool).parent_path().string() + "':\"$PATH\" && { " +
                       command + " ; } 2>&1; echo \"status $?\"";
    std::string output;
    FILE* pipe = popen(line.c_str(), "r");
    if (pipe == nullptr) {
        return {-1, ""};
    }
    std::array<char, 4096> buffer{};
    // Appended by count, not as a C string, so that NULs in the output are kept; a read of 0 bytes
    // ends the loop.
    for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) {
        output.append(buffer.data(), n);
    }
    // The shell's own status is that of the echo, which says nothing of the command, so it is
    // dropped and the printed one is used.
    pclose(pipe);
    // Searched from the end, as the command may itself have written "status ". The word and its
    // blank are 7 characters: "abc\nstatus 1\n" gives status 1 and output "abc\n".
    std::size_t at = output.rfind("status ");
    int status = at == std::string::npos ? -1 : std::stoi(output.substr(at + 7));
    return {status, output.substr(0, at)};
}

// The command a refusal offers: the first one after a colon, or on a line
// of its own; standard input's "... |" as the file piped in.
std::string OfferedCommand(const std::string& said, const std::string& file) {
    std::smatch found;
    // A command follows ": " in a sentence, or the tool's prefix and two blanks of indent on a
    // line of its own. The name must be followed by a blank, so the prefix "docview-mkdoc:" is not
    // taken for a command. The match stops at the line's end or before the aside on marking: "out:
    // docview-mkdoc --bad-bytes=drop t (--bad-bytes=mark ...)" gives "docview-mkdoc
    // --bad-bytes=drop t". The leftmost match wins where several are offered.
    if (!std::regex_search(said, found,
                           std::regex("(?:: |docview-mkdoc:   )((?:head|docview-mkdoc|\\.\\.\\.) "
                                      "[^\n(]*?)( \\(--bad-bytes=mark[^\n]*)?\n"))) {
        return "";
    }
    std::string command = found[1].str();
    // The 5 characters of "... |" are replaced, and the blank after them stays: "... |
    // docview-mkdoc" becomes "cat 't' | docview-mkdoc".
    if (command.starts_with("... |")) {
        command = "cat '" + file + "' |" + command.substr(5);
    }
    return command;
}

struct RefusalCase {
    const char* name;
    std::string text;
    // Joined with blanks and not quoted, so an argument must hold nothing the shell would read in
    // its own way.
    std::vector<std::string> args;  // before the file's name
    bool on_standard_input;
    std::string says;  // in the refusal
    // The shell command that writes the document the offered one must
    // write, into ref/, from the file `t`: iconv, head or tr, then the
    // tool on plain UTF-8.
    std::string reference;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in a failure, where it
// would otherwise dump the bytes of the struct.
void PrintTo(const RefusalCase& c, std::ostream* out) {
    *out << c.name;
}

class Refused : public ::testing::TestWithParam<RefusalCase> {};

// Three runs in one directory: the refusal, the command it offers, and the reference, which writes
// into ref/ so that both documents are there to compare.
TEST_P(Refused, TheOfferedCommandReadsEveryByte) {
    const RefusalCase& c = GetParam();
    TempDir dir;
    dir.WriteDocument(c.text, "t");
    std::string args;
    for (const std::string& arg : c.args) {
        args += " " + arg;
    }
    Said refused = Shell(
        dir, c.on_standard_input ? "cat t | docview-mkdoc" + args : "docview-mkdoc" + args + " t");
    EXPECT_EQ(1, refused.status) << refused.output;
    EXPECT_NE(std::string::npos, refused.output.find("nothing was written")) << refused.output;
    EXPECT_NE(std::string::npos, refused.output.find(c.says)) << refused.output;
    // Checked before the offered command runs, because that one writes its document at this same
    // path.
    EXPECT_FALSE(std::filesystem::exists(dir.PathOf(kDocumentFileName)));
    std::string command = OfferedCommand(refused.output, "t");
    ASSERT_NE("", command) << refused.output;
    Said taken = Shell(dir, command);
    ASSERT_EQ(0, taken.status) << command << "\n" << taken.output;
    EXPECT_EQ(std::string::npos, taken.output.find("nothing was written")) << taken.output;
    // Made before the reference runs, since its last stage writes with -C ref.
    std::filesystem::create_directory(dir.PathOf("ref"));
    Said reference = Shell(dir, c.reference);
    ASSERT_EQ(0, reference.status) << c.reference << "\n" << reference.output;
    std::string document = ReadFile(dir.PathOf(kDocumentFileName));
    // Two empty documents would be equal too, so the comparison below would not notice that
    // nothing was written.
    EXPECT_FALSE(document.empty());
    EXPECT_EQ(ReadFile(dir.PathOf("ref/" + kDocumentFileName)), document) << command;
}

std::string Repeated(const std::string& line, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) {
        // The number makes each line its own, and its digits count in the sizes the cases expect.
        // For "a line\r" the first 1000 lines are 1000 * 8 bytes, a blank and 7 of text, and 10 +
        // 180 + 2700 digits: the 10890 of the head -c case.
        text += std::to_string(i) + " " + line;
    }
    return text;
}

// Columns count characters, not bytes: 0xFF is the 15th byte, but the two characters before it
// that take 2 and 3 bytes make it column 12.
const std::string kStray = "caf\xC3\xA9 \xE2\x9C\x93 bad \xFF byte\n";
// 0xA4, 0xA6 and 0xBD are other characters in ISO-8859-15 than in ISO-8859-1, while 0xE8 and 0xE9
// are the same in both, so the letters alone cannot settle which is meant.
const std::string kLatin9 =
    "5 \xA4 pour l'\xBD"
    "uvre de \xA6koda, tr\xE8s \xE9l\xE9gant.\n";
// 0x93, 0x94, 0x96 and 0x85 are punctuation in windows-1252 but control codes in ISO-8859-1, which
// tells the two apart. None of them can begin a UTF-8 character.
const std::string kWindows = "\x93Quoted\x94 \x96 the caf\xE9's text\x85 and more of it\n";

// Lines of 2100 bytes: 1000 of them are 2 MiB, more than is kept in
// memory of standard input, so that the rest is read again from where it
// was kept; one bad byte near the end.
std::string LongUtf8Lines() {
    std::string text;
    for (int i = 0; i < 1000; ++i) {
        text += std::string(2096, 'a') + (i == 998 ? "\x80" : "\xC3\xA9") + "z\n";
    }
    return text;
}

// iconv -c leaves out what it cannot read but may still report failure, hence the "|| true". The
// ISO-8859-15 reference takes its encoding from the first command the tool offers, as either of
// the two may come first; the test then holds for both orders. The Mac reference turns CR into LF,
// so that it needs no guess about line ends.
INSTANTIATE_TEST_SUITE_P(
    MkdocAdvice, Refused,
    ::testing::Values(
        RefusalCase{"UTF-8 with a stray byte",
                    kStray,
                    {},
                    false,
                    "it is UTF-8 but for 1 byte (line 1, column 12)",
                    "{ iconv -c -f UTF-8 -t UTF-8 t || true; } | docview-mkdoc -C ref"},
        RefusalCase{"UTF-8 with a stray byte on standard input",
                    kStray,
                    {},
                    true,
                    "... | docview-mkdoc --bad-bytes=drop",
                    "{ iconv -c -f UTF-8 -t UTF-8 t || true; } | docview-mkdoc -C ref"},
        RefusalCase{"UTF-8 with bad bytes past what is kept, on standard input",
                    LongUtf8Lines(),
                    {"--force"},
                    true,
                    "(line 999, column 2097)",
                    "{ iconv -c -f UTF-8 -t UTF-8 t || true; } | docview-mkdoc -C ref"},
        RefusalCase{"UTF-8 with bad bytes past what is kept, in a file",
                    LongUtf8Lines(),
                    {},
                    false,
                    "(line 999, column 2097)",
                    "{ iconv -c -f UTF-8 -t UTF-8 t || true; } | docview-mkdoc -C ref"},
        RefusalCase{"windows-1252",
                    Repeated(kWindows, 30),
                    {},
                    false,
                    "windows-1252",
                    "iconv -f windows-1252 -t UTF-8 t | docview-mkdoc -C ref"},
        RefusalCase{"windows-1252 past the most lines",
                    Repeated(kWindows, 1200),
                    {},
                    false,
                    "head -n 1000 t | docview-mkdoc -f windows-1252",
                    "head -n 1000 t | iconv -f windows-1252 -t UTF-8 | docview-mkdoc -C ref"},
        RefusalCase{
            "ISO-8859-15, which ISO-8859-1 reads otherwise",
            Repeated(kLatin9, 20),
            {},
            false,
            "0xA4 is \xC2\xA4 or \xE2\x82\xAC",
            "iconv -f $(docview-mkdoc -C ref t 2>&1 | sed -n 's/.*  docview-mkdoc -f \\([^ ]*\\) "
            ".*/\\1/p' | head -n 1) -t UTF-8 t | docview-mkdoc -C ref"},
        RefusalCase{"a log with NULs",
                    "a crashed log\nline two" + std::string(5, '\0') + "\n",
                    {},
                    false,
                    "-f UTF-8 t",
                    "tr '\\000' ' ' < t | docview-mkdoc -C ref"},
        RefusalCase{"UTF-16 without a mark",
                    [] {
                        std::string wide;
                        for (char ch : Repeated("Line of a wide text.\n", 30)) {
                            // The braces make a string of two characters, the NUL among them;
                            // ASCII followed by a zero byte is UTF-16 with the low byte first,
                            // here with no mark to say so.
                            wide += std::string{ch, '\0'};
                        }
                        return wide;
                    }(),
                    {},
                    false,
                    "UTF-16LE",
                    "iconv -f UTF-16LE -t UTF-8 t | docview-mkdoc -C ref"},
        RefusalCase{"a Mac text past the most lines",
                    Repeated("a line\r", 1100),
                    {"-f", "cp437"},
                    false,
                    "head -c 10890 t | docview-mkdoc -f cp437",
                    "head -c 10890 t | tr '\\r' '\\n' | docview-mkdoc -C ref"}),
    [](const ::testing::TestParamInfo<RefusalCase>& param) {
        // GoogleTest takes only letters, digits and underscores in a test's name, so "UTF-8 with a
        // stray byte" becomes "UTF_8_with_a_stray_byte". Names that differ only in punctuation
        // would clash.
        std::string name;
        for (const char* c = param.param.name; *c != '\0'; ++c) {
            // The cast is needed because isalnum is undefined for a negative char.
            name += std::isalnum(static_cast<unsigned char>(*c)) != 0 ? *c : '_';
        }
        return name;
    });

// Texts the tool reads as they are, with a word in the account where it
// chose how.
TEST(MkdocAdvice, ReadsWhatItCanAndSaysHow) {
    std::string progress = "x";
    for (int i = 0; i < 900; ++i) {
        std::array<char, 80> state{};
        // A CR and 75 columns, 76 characters and the closing NUL, fit the 80 bytes. The last state
        // is 72 blanks and "899", and its first blank covers the "x". With a line for each state
        // the text would have 902 lines, still within 1000, so a wrong choice of line ends would
        // not be refused but would show in the document.
        std::snprintf(state.data(), state.size(), "\r%75d", i);
        progress += state.data();
    }
    progress += "\ndone\n";
    std::string wide;
    for (char ch : std::string("Hello\n")) {
        wide += std::string{ch, '\0'};
    }
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> args;
        std::string document;
        // An empty string is found in any output, so a case that leaves this empty asks nothing of
        // the account.
        std::string says;
    };
    for (const Case& c : {
             Case{"a late first LF",
                  progress,
                  {},
                  std::string(72, ' ') + "899\r\ndone\r\n",
                  "read with LF line ends"},
             Case{"UTF-16 named without its byte order",
                  wide,
                  {"-f", "UTF-16"},
                  "Hello\r\n",
                  "read as UTF-16LE"},
             Case{"an attached encoding", "\xB0\xB1\r\n", {"-fcp437"}, "\xB0\xB1\r\n", ""},
             Case{"an attached long option", "\xB0\r\n", {"--from-code=cp437"}, "\xB0\r\n", ""},
             Case{"UCS-2LE, known to iconv", wide, {"-f", "UCS-2LE"}, "Hello\r\n", ""},
             Case{"line ends forced", "a\rb\n", {"--line-ends=cr"}, "a\r\nb\r\n", ""},
             Case{"bad bytes marked",
                  "a\xFF"
                  "b\n",
                  {"--bad-bytes", "mark"},
                  "a?b\r\n",
                  "1 byte that is not UTF-8 written as ? (line 1, column 2)"},
         }) {
        // A directory for each case, so that the document read below can only be this run's own.
        TempDir dir;
        dir.WriteDocument(c.text, "t");
        std::string args;
        for (const std::string& arg : c.args) {
            args += " " + arg;
        }
        Said run = Shell(dir, "docview-mkdoc" + args + " t");
        EXPECT_EQ(0, run.status) << c.name << ": " << run.output;
        EXPECT_EQ(c.document, ReadFile(dir.PathOf(kDocumentFileName))) << c.name;
        EXPECT_NE(std::string::npos, run.output.find(c.says)) << c.name << ": " << run.output;
    }
    // Short options run together, as getopt takes them.
    TempDir dir;
    std::filesystem::create_directory(dir.PathOf("out"));
    // -w takes no value, so the C after it is read as an option too, with "out" as its value. The
    // line is far shorter than 79 columns, and wrapping leaves it as it is.
    Said run = Shell(dir, "printf '%s\\n' 'word word' | docview-mkdoc -wC out");
    EXPECT_EQ(0, run.status) << run.output;
    EXPECT_EQ("word word\r\n", ReadFile(dir.PathOf("out/" + kDocumentFileName)));
}

TEST(MkdocAdvice, RefusesWhatIsNoText) {
    struct Case {
        const char* name;
        std::string command;
        std::string says;
    };
    // The cases on options read /dev/null: with no text to object to, only the option can be the
    // cause of the refusal. The PNG case writes the signature's bytes in octal, as the shell's
    // printf takes them.
    for (const Case& c : {
             Case{"a program", "docview-mkdoc '" + kTool + "'", "is a binary file, not a text"},
             Case{"a program read as cp437", "docview-mkdoc -f cp437 < '" + kTool + "'",
                  "standard input is a binary file, not a text"},
             Case{"a PNG picture",
                  "printf '\\211PNG\\r\\n\\032\\n\\0\\0\\0\\rIHDR' | docview-mkdoc",
                  "is a binary file, not a text"},
             Case{"an unknown encoding", "docview-mkdoc -f utf-16el < /dev/null",
                  "unknown encoding utf-16el; close names: UTF-16, UTF-16BE, UTF-16LE"},
             Case{"a bad --line-ends", "docview-mkdoc --line-ends=dos < /dev/null",
                  "--line-ends takes lf, cr or crlf, not dos"},
             Case{"--bad-bytes on another encoding",
                  "docview-mkdoc --bad-bytes=drop -f latin1 < /dev/null",
                  "--bad-bytes is for UTF-8 text, not latin1"},
         }) {
        TempDir dir;
        Said run = Shell(dir, c.command);
        EXPECT_NE(0, run.status) << c.name;
        EXPECT_NE(std::string::npos, run.output.find(c.says)) << c.name << ": " << run.output;
        // No reading may be offered here: a command with -f in the output would invite the author
        // to convert what is no text.
        EXPECT_EQ(std::string::npos, run.output.find("docview-mkdoc -f"))
            << c.name << ": " << run.output;
        EXPECT_FALSE(std::filesystem::exists(dir.PathOf(kDocumentFileName))) << c.name;
    }
}

// The help, word for word.
TEST(MkdocAdvice, TheHelpWordForWord) {
    TempDir dir;
    Said run = Shell(dir, "docview-mkdoc --help");
    EXPECT_EQ(0, run.status);
    // Standard error is joined to the output, so a stray warning fails this too. A change to an
    // option or to its wording has to be made here as well.
    EXPECT_EQ(
        "usage: docview-mkdoc [-C DIR | --web DIR] [--force] [-f ENCODING] [-w]\n"
        "                     [--line-ends=ENDS] [--bad-bytes=drop|mark] [FILE]\n"
        "Writes THEDOC.\xE2\x96\xA0\xE2\x89\xA1\xE2\x96\xA0, the document docview shows, into "
        "DIR (the current\n"
        "directory by default) from FILE or standard input: text of at most 1000 lines,\n"
        "with LF, CR LF or CR line ends, in UTF-8 unless a byte order mark or -f says\n"
        "otherwise.\n"
        "  -C DIR                 write the document into DIR\n"
        "  --web DIR              write it beside docview's web page in DIR (make web)\n"
        "  --force                replace a document that is there\n"
        "  -f, --from-code ENC    read the text in encoding ENC (windows-1252, UTF-16,\n"
        "                         Shift_JIS, ... as iconv names them); cp437 keeps an old\n"
        "                         DOS text byte for byte\n"
        "  -w, --wrap             break lines longer than 79 columns at word ends\n"
        "  --line-ends=ENDS       lf, cr or crlf: the line ends to read, where the text\n"
        "                         would be read otherwise (a CR as a terminal shows it,\n"
        "                         or as a line end)\n"
        "  --bad-bytes=drop|mark  in UTF-8 text, leave out the bytes that are not UTF-8,\n"
        "                         or write each as ?\n"
        "  -h, --help             say this; --version says the version\n",
        run.output);
}

}  // namespace
