// Odd and hostile documents, end to end: huge, sparse, binary, changing
// under the viewer, or not a file at all.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "e2e_support.hpp"
#include "screen_text.hpp"

namespace {

using namespace testing_support;
using Clock = std::chrono::steady_clock;

// Bytes written at an offset of a document that is otherwise holes.
struct Piece {
    off_t at;
    std::string bytes;
};

// The document, `size` bytes long, holes but for the pieces; whether it
// was made so, holes kept.
bool MakeSparseDocument(const TempDir& dir, off_t size, const std::vector<Piece>& pieces) {
    std::string path = dir.PathOf(kDocumentFileName);
    int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0644);
    if (fd < 0) {
        return false;
    }
    bool made = ftruncate(fd, size) == 0;
    for (const Piece& piece : pieces) {
        made = made && pwrite(fd, piece.bytes.data(), piece.bytes.size(), piece.at) ==
                           static_cast<ssize_t>(piece.bytes.size());
    }
    close(fd);
    return made && HasHoles(path);
}

// The file is made only where the file system keeps holes: elsewhere it
// would take 10 GiB of disk.
TEST(Hostile, SparseTenGigabyteDocumentIsReadToItsEndAndRefused) {
    TempDir dir;
    if (!KeepsHoles(dir.Path())) {
        GTEST_SKIP() << "this file system keeps no holes";
    }
    // 2000 line ends spread over the holes: more than 1000 lines.
    const off_t size = off_t{10} << 30;
    std::vector<Piece> line_ends;
    for (int i = 0; i < 2000; ++i) {
        line_ends.push_back({size / 2000 * i, "\r\n"});
    }
    ASSERT_TRUE(MakeSparseDocument(dir, size, line_ends));
    auto start = Clock::now();
    PtySession session(OptionsFor(dir));
    EXPECT_EQ(2, session.WaitExit(120000));
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    RecordProperty("seconds", std::to_string(seconds));
    std::printf("a sparse 10 GiB document was read and refused in %.2f s\n", seconds);
    EXPECT_TERMINAL_SCREEN(session.Terminal(), "refusal_limit");
}

// A sparse document of 3 GiB, past what 32 bits count: five lines at its
// start, five past 2.5 GiB, and the hole to its end an eleventh line of
// NUL bytes. It is shown, and its last page reads the lines past 2.5 GiB.
TEST(Hostile, ThreeGigabyteDocumentIsShown) {
    TempDir dir;
    if (!KeepsHoles(dir.Path())) {
        GTEST_SKIP() << "this file system keeps no holes";
    }
    const off_t size = off_t{3} << 30;
    ASSERT_TRUE(MakeSparseDocument(dir, size,
                                   {{0, NumberedLines(5)}, {size / 6 * 5, NumberedLines(5, 6)}}));
    PtySession session(OptionsFor(dir));
    ASSERT_TRUE(ViewerWaiting(session, "[0011] oF [0011]"));
    EXPECT_EQ(NumberedLine(10), session.Terminal().RowText(12).substr(0, NumberedLine(10).size()));
    session.Send(kEscape);
    EXPECT_EQ(0, session.WaitExit(60000));
}

TEST(Hostile, ManyShortLinesAreRefused) {
    TempDir dir;
    dir.WriteDocument(std::string(65600, '\r'));
    PtySession session(OptionsFor(dir));
    EXPECT_EQ(2, session.WaitExit());
    EXPECT_TERMINAL_SCREEN(session.Terminal(), "refusal_limit");
}

TEST(Hostile, BinaryDocumentsShowOnlyGlyphs) {
    std::string every_byte;
    for (int b = 0; b < 256; ++b) {
        every_byte += static_cast<char>(b);
    }
    struct Binary {
        std::string bytes;
        std::string status;
        int cursor_row;  // the line feed in the first line pushes the page down a row
    };
    for (const Binary& document : {Binary{std::string(1 << 20, '\0'), "[0001] oF [0001]", 24},
                                   Binary{every_byte, "[0002] oF [0002]", 25}}) {
        TempDir dir;
        dir.WriteDocument(document.bytes);
        PtySession session(OptionsFor(dir));
        ASSERT_TRUE(session.WaitFor([&] {
            return session.Terminal().Read().cursor_row == document.cursor_row &&
                   RowBytes(session, 25).find(document.status) != std::string::npos;
        })) << document.status;
        session.Send(kEscape);
        EXPECT_EQ(0, session.WaitExit());
        EXPECT_TRUE(session.Terminal().requests.empty());
        EXPECT_EQ("", session.Terminal().answers);
        EXPECT_TRUE(ModesLeftOn(session.Output()).empty());
    }
}

TEST(Hostile, DocumentChangingWhileViewedShowsWhatItHoldsNow) {
    TempDir dir;
    std::string path = dir.PathOf(kDocumentFileName);
    dir.WriteDocument(NumberedLines(30));
    PtySession session(OptionsFor(dir));
    ASSERT_TRUE(ViewerWaiting(session, "[0021] oF [0030]"));
    // It grows: the count stays what it was, so the last page still ends at
    // line 30.
    dir.WriteDocument(NumberedLines(100));
    session.Send(kEnd);
    ASSERT_TRUE(ViewerWaiting(session, "[0030] oF [0030]"));
    EXPECT_EQ(0u, RowBytes(session, 23).find(NumberedLine(30)));
    // Its lines change: the next turn shows what the file holds now.
    std::string changed;
    for (int n = 1; n <= 100; ++n) {
        changed += "changed line " + std::to_string(n) + "\r\n";
    }
    dir.WriteDocument(changed);
    session.Send(kUp);
    ASSERT_TRUE(ViewerWaiting(session, "[0029] oF [0030]"));
    EXPECT_EQ(0u, RowBytes(session, 3).find("changed line 9 "));
    session.Send(kDown);
    ASSERT_TRUE(ViewerWaiting(session, "[0030] oF [0030]"));
    // It shrinks to nothing: every text row is blank.
    std::filesystem::resize_file(path, 0);
    session.Send(kUp);
    ASSERT_TRUE(ViewerWaiting(session, "[0029] oF [0030]"));
    session.Settle(50);
    for (int row = 3; row <= 23; ++row) {
        EXPECT_EQ(std::string(80, ' '), RowBytes(session, row)) << row;
    }
    // It becomes a directory: the reopen fails with access denied.
    std::filesystem::remove(path);
    std::filesystem::create_directory(path);
    session.Send(kDown);
    EXPECT_EQ(5, session.WaitExit());
    EXPECT_NE(std::string::npos, RowBytes(session, 24).find("Runtime error 005 at 0001:0000."));
}

TEST(Hostile, ThingsThatAreNotFilesAreAbsent) {
    struct Thing {
        const char* name;
        std::function<void(const std::string&)> make;
    };
    const Thing things[] = {
        {"directory", [](const std::string& p) { std::filesystem::create_directory(p); }},
        {"fifo", [](const std::string& p) { ASSERT_EQ(0, mkfifo(p.c_str(), 0644)); }},
        {"socket",
         [](const std::string& p) {
             int fd = socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             std::snprintf(address.sun_path, sizeof address.sun_path, "%s", p.c_str());
             ASSERT_EQ(0, bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address));
             close(fd);
         }},
        {"device", [](const std::string& p) { std::filesystem::create_symlink("/dev/zero", p); }},
        {"dangling link",
         [](const std::string& p) { std::filesystem::create_symlink("/nowhere/at/all", p); }},
    };
    for (const Thing& thing : things) {
        TempDir dir;
        // A socket's path must be short: make it in the directory itself.
        ASSERT_EQ(0, chdir(dir.Path().c_str()));
        thing.make(kDocumentFileName);
        ASSERT_EQ(0, chdir("/"));
        PtySession::Options options = OptionsFor(dir);
        options.stderr_file = dir.PathOf("stderr.txt");  // the picture alone
        PtySession session(options);
        EXPECT_EQ(2, session.WaitExit(5000)) << thing.name;
        EXPECT_TERMINAL_SCREEN(session.Terminal(), "refusal_missing");
    }
}

// An escape sequence that never ends (ESC [ then a megabyte of digits) is
// junk: dropped to its end, its final byte included, which as a key of its
// own ("P", Down) would move the page. The next key is answered as usual.
TEST(Hostile, EndlessEscapeSequenceIsDroppedToItsEnd) {
    TempDir dir;
    dir.WriteDocument(NumberedLines(50));
    PtySession session(OptionsFor(dir));
    ASSERT_TRUE(ViewerWaiting(session, "[0021] oF [0050]"));
    session.Send("\x1b[");
    const std::string piece(4096, '7');
    for (int i = 0; i < 256; ++i) {
        session.Send(piece);
        session.Settle(0);
    }
    session.Send("P");
    session.Settle(200);
    EXPECT_NE(std::string::npos, RowBytes(session, 25).find("[0021] oF [0050]"));
    session.Send("P");
    EXPECT_TRUE(ViewerWaiting(session, "[0022] oF [0050]"));
    session.Send(kEscape);
    EXPECT_EQ(0, session.WaitExit());
}

TEST(Hostile, DocumentWithoutReadPermissionForAnOrdinaryUser) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to run the viewer as the user nobody";
    }
    const char* setpriv = "/usr/bin/setpriv";
    if (access(setpriv, X_OK) != 0) {
        GTEST_SKIP() << "no setpriv to change user with";
    }
    TempDir dir;
    chmod(dir.Path().c_str(), 0755);
    dir.WriteDocument(NumberedLines(10));
    chmod(dir.PathOf(kDocumentFileName).c_str(), 0200);
    PtySession::Options options =
        OptionsFor(dir, {setpriv, "--reuid=65534", "--regid=65534", "--clear-groups"});
    PtySession session(options);
    EXPECT_EQ(5, session.WaitExit());
    EXPECT_EQ(0u, RowBytes(session, 1).find("Runtime error 005 at 0001:0000."));
}

}  // namespace
