// The real docview-mkdoc: the document it writes, how it refuses, and the
// viewer on what it wrote.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e_support.hpp"

namespace {

using namespace testing_support;

const std::string kTool = MKDOC_BINARY;

struct ToolRun {
    int status;
    std::string errors;  // what it wrote on standard error
};

// Runs the tool in `directory` with `input` on standard input.
ToolRun RunTool(const std::vector<std::string>& args, const std::string& input,
                const std::string& directory) {
    int in[2], err[2];
    if (pipe(in) != 0 || pipe(err) != 0) {
        return {-1, "no pipe"};
    }
    pid_t child = fork();
    if (child == 0) {
        dup2(in[0], 0);
        dup2(err[1], 2);
        umask(022);
        close(in[1]);
        close(err[0]);
        if (chdir(directory.c_str()) != 0) {
            _exit(126);
        }
        std::vector<char*> argv{const_cast<char*>(kTool.c_str())};
        for (const std::string& a : args) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(in[0]);
    close(err[1]);
    [[maybe_unused]] ssize_t written = write(in[1], input.data(), input.size());
    close(in[1]);
    std::string errors = ReadToEnd(err[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, errors};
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

TEST(MkdocTool, WarnsOfTooManyLinesAndTheViewerRefuses) {
    TempDir dir;
    std::string text;
    for (int line = 1; line <= 1500; ++line) {
        text += "line " + std::to_string(line) + "\n";
    }
    ToolRun run = RunTool({}, text, dir.Path());
    EXPECT_EQ(0, run.status);
    EXPECT_NE(std::string::npos, run.errors.find("warning: 1500 lines")) << run.errors;
    PtySession session(OptionsFor(dir));
    EXPECT_EQ(2, session.WaitExit());
    EXPECT_NE(std::string::npos, session.Terminal().RowText(3).find("Anything Over 1000 Lines"));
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

TEST(MkdocTool, RefusesBadInputAndPlaces) {
    TempDir dir;
    dir.WriteDocument("x\n", "plain.txt");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string input;
        int status;
        std::string says;
    };
    for (const Case& c : {
             Case{"not UTF-8", {}, "fine\nbad \xFF here\n", 1, "not UTF-8 text: line 2, byte 5"},
             Case{"unreadable file", {"missing.txt"}, "", 1, "cannot read missing.txt"},
             Case{"missing directory", {"-C", "nowhere"}, "x\n", 1, "cannot write in nowhere"},
             Case{"not a directory", {"-C", "plain.txt"}, "x\n", 1, "not a directory"},
             Case{"unknown option", {"--frce"}, "x\n", 2, "unknown option --frce"},
             Case{"two files", {"a", "b"}, "", 2, "one FILE at most"},
         }) {
        ToolRun run = RunTool(c.args, c.input, dir.Path());
        EXPECT_EQ(c.status, run.status) << c.name;
        EXPECT_NE(std::string::npos, run.errors.find(c.says)) << c.name << ": " << run.errors;
        EXPECT_NE(0, access(dir.PathOf(kDocumentFileName).c_str(), F_OK)) << c.name;
    }
    // Nothing half-written is left behind either.
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        EXPECT_EQ("plain.txt", entry.path().filename().string());
    }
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

}  // namespace
