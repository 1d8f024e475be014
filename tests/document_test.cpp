#include "viewer/document.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "console/console.hpp"
#include "line_rules.hpp"
#include "named_cases.hpp"
#include "temp_dir.hpp"
#include "viewer/line_scan.hpp"
#include "viewer/program.hpp"

namespace {

using testing_support::TempDir;
using viewer::DocumentFile;

// A document in a directory of its own, bound and found.
struct BoundDocument {
    TempDir dir;
    DocumentFile document{dir.Path()};
    explicit BoundDocument(const std::string& bytes) {
        dir.WriteDocument(bytes);
        viewer::BindDocument(document);
        EXPECT_TRUE(viewer::DocumentPresent(document));
    }
};

// The page that the reference lines give for a top line of 1 or more.
viewer::PageText ReferencePage(const std::vector<std::string>& lines, int top) {
    viewer::PageText page;
    for (std::size_t i = 0; i < page.size(); ++i) {
        std::size_t n = static_cast<std::size_t>(top - 1) + i;
        page[i] = n < lines.size() ? lines[n] : "";
    }
    return page;
}

const std::string T = "text";
const std::string CR = "\r", LF = "\n", CRLF = "\r\n", Z = "\x1a";

struct LinesCase {
    const char* name;
    std::string bytes;
    int count;
    std::vector<std::string> lines;  // the first page entries; the rest are empty
};

PRINT_CASES_BY_NAME(LinesCase)

class LineRules : public ::testing::TestWithParam<LinesCase> {};

// Every target, the 32-bit ones too, is built for 64-bit file offsets and
// times, so documents past 2 GiB open and are measured.
TEST(Document, FileOffsetsAndTimesAre64Bits) {
    EXPECT_EQ(8U, sizeof(off_t));
    EXPECT_EQ(8U, sizeof(time_t));
    struct stat status {};
    EXPECT_EQ(8U, sizeof(status.st_size));
}

// Counts the document and loads its first page, as a run does.
TEST_P(LineRules, CountAndFirstPage) {
    const LinesCase& c = GetParam();
    BoundDocument bound(c.bytes);
    DocumentFile& document = bound.document;
    viewer::OpenDocument(document);
    EXPECT_EQ(c.count, viewer::CountLines(document));
    viewer::PageText page;
    page.fill("stale");
    viewer::LoadPage(document, 1, page);
    for (std::size_t i = 0; i < page.size(); ++i) {
        std::string expected = i < c.lines.size() ? c.lines[i] : "";
        EXPECT_EQ(expected, page[i]) << "entry " << i + 1;
    }
}

const std::string k300(300, 'x');
const std::string k255(255, 'x');

INSTANTIATE_TEST_SUITE_P(
    Document, LineRules,
    ::testing::Values(
        LinesCase{"Empty", "", 1, {}}, LinesCase{"CtrlZAlone", Z, 1, {}},
        LinesCase{"TextOnly", T, 1, {T}}, LinesCase{"TextCrLf", T + CRLF, 1, {T}},
        LinesCase{"TextCrLfCtrlZ", T + CRLF + Z, 1, {T}},
        LinesCase{"TwoLines", T + CRLF + "two", 2, {T, "two"}},
        LinesCase{"EmptyLastLine", T + CRLF + CRLF, 2, {T, ""}},
        LinesCase{"CrLfAlone", CRLF, 1, {""}},
        LinesCase{"LoneCrEndsALine", T + CR + "two", 2, {T, "two"}},
        LinesCase{"CrCrLfIsTwoLineEnds", T + CR + CRLF + "three", 3, {T, "", "three"}},
        LinesCase{"LfOnlyIsText", T + LF + "two" + LF, 1, {T + LF + "two" + LF}},
        LinesCase{"LfCrKeepsTheLf", T + LF + CR + "two", 2, {T + LF, "two"}},
        LinesCase{"NothingAfterCtrlZ", T + CRLF + Z + "more" + CRLF, 1, {T}},
        LinesCase{"CtrlZInsideLine3", "a\r\nb\r\nc3" + Z + "rest\r\nd\r\n", 3, {"a", "b", "c3"}},
        LinesCase{"LongLineKeeps255", k300 + CRLF + "second", 2, {k255, "second"}},
        LinesCase{"LineOf255IsWhole", k255 + CRLF + "second", 2, {k255, "second"}},
        LinesCase{"LineOf256Keeps255", k255 + "y" + CRLF + "second", 2, {k255, "second"}},
        LinesCase{"CtrlZRightAfterCr", T + CR + Z + LF + "more", 1, {T}},
        LinesCase{"LongLfOnlyDocument",
                  std::string(200, 'a') + LF + std::string(200, 'b'),
                  1,
                  {std::string(200, 'a') + LF + std::string(54, 'b')}},
        LinesCase{"AllOtherBytesAreText",
                  std::string("\0\t\x1b\x7f\xff", 5) + CRLF,
                  1,
                  {std::string("\0\t\x1b\x7f\xff", 5)}}),
    testing_support::ByName);

TEST(Document, RandomDocumentsFollowTheLineRules) {
    std::mt19937 random(7);
    const std::string alphabet = "ab\r\n\r\n\x1a\t";
    for (int round = 0; round < 300; ++round) {
        std::string bytes;
        // Every third document is long enough for skipping to pass whole
        // blocks of lines by counting them.
        int length = std::uniform_int_distribution<int>(0, round % 3 ? 1200 : 6000)(random);
        while (static_cast<int>(bytes.size()) < length) {
            if (random() % 40 == 0) {
                bytes += std::string(random() % 400, 'x');  // now and then a long line
            } else {
                bytes += alphabet[random() % (round % 2 ? alphabet.size() : alphabet.size() - 2)];
            }
        }
        std::vector<std::string> lines = testing_support::ReferenceLines(bytes);
        BoundDocument bound(bytes);
        DocumentFile& document = bound.document;
        viewer::OpenDocument(document);
        ASSERT_EQ(static_cast<int>(lines.size()), viewer::CountLines(document)) << round;
        for (int top : {1, 2, 7, 40, 200}) {
            viewer::PageText page;
            viewer::LoadPage(document, static_cast<std::int16_t>(top), page);
            ASSERT_EQ(ReferencePage(lines, top), page) << round << " top " << top;
        }
    }
}

// The scan of a stretch of bytes counts every CR and sees any Ctrl-Z,
// whatever the stretch's length and wherever it starts: short ones, ones
// ending anywhere in a vector, and long ones of nothing but CRs, which fill
// the counting lanes.
TEST(Document, ScanCountsEveryCrAndSeesAnyCtrlZ) {
    std::mt19937 random(5);
    std::string bytes(70'000, 'a');
    for (char& byte : bytes) {
        unsigned pick = random() % 64;
        byte = pick == 0 ? '\x1a' : pick < 20 ? '\r' : static_cast<char>(random() % 256);
    }
    auto expect_scan = [](const char* at, std::size_t size, const std::string& what) {
        std::string_view stretch(at, size);
        viewer::StretchScan scan = viewer::ScanStretch(at, size);
        EXPECT_EQ(static_cast<std::size_t>(std::count(stretch.begin(), stretch.end(), '\r')),
                  scan.crs)
            << what;
        EXPECT_EQ(stretch.find('\x1a') != std::string_view::npos, scan.ctrl_z) << what;
    };
    for (std::size_t start = 0; start < 4; ++start) {
        for (std::size_t size = 0; size <= 700; ++size) {
            expect_scan(bytes.data() + start, size,
                        "from " + std::to_string(start) + ", " + std::to_string(size) + " bytes");
        }
    }
    for (std::size_t size : {8'063U, 8'064U, 8'065U, 16'129U, 69'997U}) {
        expect_scan(bytes.data() + 3, size, std::to_string(size) + " bytes");
    }
    const std::string crs(70'000, '\r');
    for (std::size_t size : {255U, 256U, 4'080U, 8'064U, 8'065U, 70'000U}) {
        expect_scan(crs.data(), size, std::to_string(size) + " CRs");
    }
    std::string late_ctrl_z = std::string(70'000, 'b') + '\x1a';
    expect_scan(late_ctrl_z.data(), late_ctrl_z.size(), "a Ctrl-Z after 70000 bytes");
}

// Skipping passes over blocks of bytes by counting their CRs and finds the
// last line end wanted one CR at a time, in the block that holds it: line
// ends and a Ctrl-Z on every byte around the edges of such blocks and of
// the reads, and pages that begin on either side of them.
TEST(Document, LineEndsAndCtrlZAtTheEdgesOfScannedBlocks) {
    for (std::size_t edge : {2'048U, 4'096U, 16'384U}) {
        for (std::size_t at = edge - 6; at <= edge + 6; ++at) {
            for (const std::string& mark : {CRLF, CR, Z}) {
                // Lines of 39 bytes and a CR LF, the mark's first byte at `at`.
                std::string bytes;
                while (bytes.size() < at) {
                    bytes +=
                        std::string(39, 'a' + static_cast<char>(bytes.size() / 40 % 26)) + CRLF;
                }
                bytes.resize(at);
                bytes += mark + "after the mark";
                while (bytes.size() < at + 4'000) {
                    bytes += std::string(39, 'z') + CRLF;
                }
                std::vector<std::string> lines = testing_support::ReferenceLines(bytes);
                BoundDocument bound(bytes);
                int near = static_cast<int>(at / 40);
                for (int top :
                     {1, near - 21, near - 20, near - 1, near, near + 1, near + 2, near + 30}) {
                    viewer::PageText page;
                    viewer::LoadPage(bound.document, static_cast<std::int16_t>(std::max(top, 1)),
                                     page);
                    ASSERT_EQ(ReferencePage(lines, std::max(top, 1)), page)
                        << "mark " << static_cast<int>(mark[0]) << " at " << at << ", top " << top;
                }
            }
        }
    }
}

// A page load reads in pieces the size of what the one before it took, so
// that the pieces end anywhere in a line, between a CR and its LF, or
// inside a long line: on documents of a few hundred KiB, pages reached by
// single steps and by jumps, in both directions, hold the reference lines.
TEST(Document, PagesReadInPiecesOfEverySizeFollowTheLineRules) {
    std::mt19937 random(11);
    const std::string alphabet = "abc\r\n\r\n\r\t";
    for (int round = 0; round < 12; ++round) {
        std::string bytes;
        auto length = std::uniform_int_distribution<std::size_t>(20'000, 400'000)(random);
        while (bytes.size() < length) {
            if (random() % 60 == 0) {
                bytes += std::string(random() % 3000, 'x');  // now and then a long line
            } else {
                bytes += alphabet[random() % alphabet.size()];
            }
        }
        std::vector<std::string> lines = testing_support::ReferenceLines(bytes);
        BoundDocument bound(bytes);
        int last = std::min<int>(static_cast<int>(lines.size()), 32767);
        int top = 1;
        for (int load = 0; load < 60; ++load) {
            int step = random() % 3 == 0 ? std::uniform_int_distribution<int>(-last, last)(random)
                                         : (random() % 2 ? 1 : -1);
            top = std::clamp(top + step, 1, last);
            viewer::PageText page;
            viewer::LoadPage(bound.document, static_cast<std::int16_t>(top), page);
            ASSERT_EQ(ReferencePage(lines, top), page) << "round " << round << " top " << top;
        }
    }
}

// Pieces are whole 4 KiB steps; in this document each step ends after a CR
// whose LF starts the next. Every page reached from every page a little
// above it, whatever the size of its pieces, holds the reference lines: one
// of them ends its skipping with such a CR.
TEST(Document, PiecesEndingBetweenCrAndLfAfterAnyPageLoad) {
    std::string bytes = std::string(4095, 'a') + CRLF;
    for (int n = 2; n <= 120; ++n) {
        bytes += std::string(4094, 'b') + CRLF;
    }
    std::vector<std::string> lines = testing_support::ReferenceLines(bytes);
    BoundDocument bound(bytes);
    for (int before : {1, 9, 30}) {
        for (int top = before + 1; top <= before + 80; ++top) {
            viewer::PageText page;
            viewer::LoadPage(bound.document, static_cast<std::int16_t>(before), page);
            viewer::LoadPage(bound.document, static_cast<std::int16_t>(top), page);
            ASSERT_EQ(ReferencePage(lines, top), page) << "from " << before << " to " << top;
        }
    }
}

// Writes a sparse document: each piece of text at its offset, holes in
// between, and the file `size` bytes long.
void WriteSparse(const std::string& path, const std::vector<std::pair<off_t, std::string>>& pieces,
                 off_t size) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    for (const auto& [at, text] : pieces) {
        ASSERT_EQ(static_cast<ssize_t>(text.size()), pwrite(fd, text.data(), text.size(), at));
    }
    ASSERT_EQ(0, ftruncate(fd, size));
    close(fd);
}

// Counts and loads the first page of a document, against the line rules
// applied to every byte of it.
void ExpectTheLineRules(const TempDir& dir, const std::string& what) {
    std::string bytes = testing_support::ReadFile(dir.PathOf(testing_support::kDocumentFileName));
    std::vector<std::string> lines = testing_support::ReferenceLines(bytes);
    DocumentFile document{dir.Path()};
    viewer::BindDocument(document);
    ASSERT_TRUE(viewer::DocumentPresent(document));
    viewer::OpenDocument(document);
    ASSERT_EQ(static_cast<int>(lines.size()), viewer::CountLines(document)) << what;
    for (int top : {1, 2, 5, 30}) {
        viewer::PageText page;
        viewer::LoadPage(document, static_cast<std::int16_t>(top), page);
        ASSERT_EQ(ReferencePage(lines, top), page) << what << " top " << top;
    }
}

constexpr const char* kNoHoles = "this file system keeps no holes";

// Holes met where a read begins: after a line end, before a line end, in
// the middle of a line, at the start, and up to the end.
TEST(Document, HolesAtTheEdgesOfReads) {
    if (!testing_support::KeepsHoles(TempDir().Path())) {
        GTEST_SKIP() << kNoHoles;
    }
    constexpr auto kRead = static_cast<off_t>(viewer::kCountReadSize);
    struct Case {
        const char* name;
        std::vector<std::pair<off_t, std::string>> pieces;
        off_t size;
    };
    for (const Case& c : {
             // The count's first read ends with the data.
             Case{"line end, then a hole to the end",
                  {{0, std::string(kRead - 1, 'a') + "\r"}},
                  3 * kRead},
             Case{"CR LF, then a hole to the end",
                  {{0, std::string(kRead - 2, 'a') + "\r\n"}},
                  3 * kRead},
             Case{"a hole after a line's text", {{0, std::string(kRead, 'a')}}, 2 * kRead},
             Case{"a hole, then the last line end",
                  {{kRead - 1, "a"}, {2 * kRead, "\r"}},
                  2 * kRead + 1},
             Case{"a line across a hole",
                  {{0, "one\rtwo"}, {5 * kRead, "three\r\nfour"}},
                  6 * kRead},
             Case{"a hole first", {{4 * kRead, "after\r\nthe hole"}}, 5 * kRead},
             Case{"nothing but a hole", {}, 4 * kRead},
             Case{"a Ctrl-Z after a hole", {{0, "x\r"}, {3 * kRead, "y\x1a\rz\r"}}, 4 * kRead},
             // One NUL byte after the last line end is a last line of its
             // own.
             Case{"a hole of one byte at the end",
                  {{0, std::string(kRead - 2, 'a') + "\r\n"}},
                  kRead + 1},
         }) {
        TempDir dir;
        std::string path = dir.PathOf(testing_support::kDocumentFileName);
        WriteSparse(path, c.pieces, c.size);
        ASSERT_TRUE(testing_support::HasHoles(path)) << c.name;
        ExpectTheLineRules(dir, c.name);
    }
}

// A sparse document: pieces of text with holes between them (and maybe
// before the first and after the last), which read as NUL bytes. The
// reader steps over the holes, and what it finds must be what reading
// every byte finds.
TEST(Document, SparseDocumentsFollowTheLineRules) {
    if (!testing_support::KeepsHoles(TempDir().Path())) {
        GTEST_SKIP() << kNoHoles;
    }
    std::mt19937 random(23);
    int with_holes = 0;
    const std::string alphabet = "ab\r\n\r\x1a";
    for (int round = 0; round < 60; ++round) {
        TempDir dir;
        std::string path = dir.PathOf(testing_support::kDocumentFileName);
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        off_t at = 0;
        int pieces = static_cast<int>(random() % 5);
        for (int piece = 0; piece <= pieces; ++piece) {
            // Holes of a few blocks up to a few reads, so that some lie
            // across the reads' boundaries.
            constexpr auto kBlocks = static_cast<off_t>(viewer::kCountReadSize / 16);
            at += random() % 3 == 0 ? 0 : static_cast<off_t>(random() % 40) * kBlocks;
            std::string text;
            int length = static_cast<int>(random() % 300);
            for (int i = 0; i < length; ++i) {
                text += random() % 8 == 0
                            ? std::string(random() % 300, 'x')
                            : std::string(1, alphabet[random() % (round % 3 ? 5 : 6)]);
            }
            // Half the pieces end where a read of the count ends (and so
            // where one of a first page load ends), so that the hole after
            // them is met at the start of a read.
            constexpr auto kReadEnd = static_cast<off_t>(viewer::kCountReadSize);
            if (random() % 2 == 0) {
                off_t end = (at + static_cast<off_t>(text.size()) + kReadEnd) / kReadEnd * kReadEnd;
                at = end - static_cast<off_t>(text.size());
            }
            ASSERT_EQ(static_cast<ssize_t>(text.size()), pwrite(fd, text.data(), text.size(), at));
            at += static_cast<off_t>(text.size());
        }
        if (random() % 2 == 0) {
            at += static_cast<off_t>((random() % 60) * 4096);  // a hole up to the end
            ASSERT_EQ(0, ftruncate(fd, at));
        }
        close(fd);
        with_holes += testing_support::HasHoles(path) ? 1 : 0;
        ExpectTheLineRules(dir, "round " + std::to_string(round));
    }
    // Most documents have holes, or the test would not test stepping over
    // them.
    EXPECT_GE(with_holes, 40) << with_holes << " of 60 documents have holes";
}

// Reads the open document to its end as the count does, stepping over its
// holes: where each piece read from the file lies in memory.
std::vector<const char*> PiecesRead(DocumentFile& document) {
    std::vector<const char*> pieces;
    for (;;) {
        document.SkipHole();
        std::string_view bytes = document.Fill();
        if (bytes.empty()) {
            return pieces;
        }
        pieces.push_back(bytes.data());
        document.Consume(bytes.size());
    }
}

// Every read lands at the start of a page, whatever the piece size, after
// smaller and after larger ones, in plain and in sparse documents: the
// kernel's copy into a buffer off a page is several times slower on some
// processors, and an ordinary container puts its block 16 bytes past one.
TEST(Document, EveryReadLandsOnAPageBoundary) {
    std::string text = testing_support::NumberedLines(3000);
    TempDir sparse_dir;
    std::string sparse_path = sparse_dir.PathOf(testing_support::kDocumentFileName);
    WriteSparse(sparse_path,
                {{0, text.substr(0, 70000)}, {off_t{3} << 20, text.substr(70000, 5000)}},
                off_t{4} << 20);
    // Where the file system keeps no holes, the sparse document is a plain
    // one full of NUL bytes.
    if (testing_support::KeepsHoles(sparse_dir.Path())) {
        ASSERT_TRUE(testing_support::HasHoles(sparse_path));
    }
    BoundDocument plain(text);
    DocumentFile sparse{sparse_dir.Path()};
    viewer::BindDocument(sparse);
    ASSERT_TRUE(viewer::DocumentPresent(sparse));
    const std::size_t page = viewer::PageSize();
    ASSERT_GE(page, 4096U);
    for (DocumentFile* document : {&plain.document, &sparse}) {
        viewer::OpenDocument(*document);  // as the count reads
        std::vector<const char*> pieces = PiecesRead(*document);
        // Then as page loads read, in their sizes, and larger than before.
        for (std::size_t size :
             {viewer::kSmallestPageRead, viewer::kSmallestPageRead + 4096, viewer::kCountReadSize,
              std::size_t{1}, std::size_t{4097}, 2 * viewer::kCountReadSize + 1}) {
            document->Open(size);
            std::vector<const char*> more = PiecesRead(*document);
            pieces.insert(pieces.end(), more.begin(), more.end());
        }
        ASSERT_GT(pieces.size(), 10U);
        for (const char* piece : pieces) {
            ASSERT_EQ(0U, reinterpret_cast<std::uintptr_t>(piece) % page)
                << static_cast<const void*>(piece);
        }
    }
}

// A sparse document's data is read up to where its hole begins, never into
// the hole: counting it, and loading a page past a hole, use no more bytes
// than the file has on disk.
TEST(Document, HolesAreNotRead) {
    std::string text = testing_support::NumberedLines(200);
    TempDir dir;
    std::string path = dir.PathOf(testing_support::kDocumentFileName);
    WriteSparse(path, {{0, text.substr(0, 3000)}, {off_t{4} << 20, text.substr(3000)}},
                off_t{8} << 20);
    struct stat status {};
    ASSERT_EQ(0, stat(path.c_str(), &status));
    const auto on_disk = static_cast<std::size_t>(status.st_blocks) * 512;
    if (on_disk >= static_cast<std::size_t>(status.st_size)) {
        GTEST_SKIP() << kNoHoles;
    }
    DocumentFile document{dir.Path()};
    viewer::BindDocument(document);
    ASSERT_TRUE(viewer::DocumentPresent(document));
    viewer::OpenDocument(document);
    viewer::CountLines(document);
    EXPECT_LE(document.Taken(), on_disk) << "the count";
    viewer::PageText page;
    viewer::LoadPage(document, 150, page);
    EXPECT_LE(document.Taken(), on_disk) << "a page load";
    EXPECT_EQ(testing_support::NumberedLine(150), page[0]);
}

std::int16_t CountOf(const std::string& bytes) {
    BoundDocument bound(bytes);
    viewer::OpenDocument(bound.document);
    return viewer::CountLines(bound.document);
}

TEST(Document, CountStopsAt32767AndReadsOn) {
    std::string lines;
    for (int i = 0; i < 40000; ++i) {
        lines += "l\r\n";
    }
    EXPECT_EQ(32767, CountOf(lines));
    EXPECT_EQ(32767, CountOf(std::string(65600, '\r')));
}

TEST(Document, LineEndSplitAcrossReadsIsOneLineEnd) {
    // A read ends with the CR; its LF starts the next one, in the count and
    // in a document's first page load.
    for (std::size_t length :
         {viewer::kSmallestPageRead - 1, viewer::kSmallestPageRead, viewer::kCountReadSize - 2,
          viewer::kCountReadSize - 1, viewer::kCountReadSize}) {
        EXPECT_EQ(2, CountOf(std::string(length, 'a') + CRLF + "b")) << length;
        EXPECT_EQ(2, CountOf(std::string(length, 'a') + CRLF + "b" + CRLF)) << length;
        // Skipped on the way to a page, too.
        BoundDocument bound(std::string(length, 'a') + CRLF + "b" + CRLF + "c");
        viewer::PageText page;
        viewer::LoadPage(bound.document, 2, page);
        EXPECT_EQ("b", page[0]) << length;
        EXPECT_EQ("c", page[1]) << length;
    }
}

struct PageCase {
    const char* name;
    int line_count;
    int top_line;
    int first;   // number of the line in entry 1; 0 when it is empty
    int filled;  // how many entries hold lines
};

PRINT_CASES_BY_NAME(PageCase)

class PageLoading : public ::testing::TestWithParam<PageCase> {};

TEST_P(PageLoading, EntriesHoldTheLinesFromTopLine) {
    const PageCase& c = GetParam();
    BoundDocument bound(testing_support::NumberedLines(c.line_count));
    viewer::PageText page;
    page.fill("stale");
    viewer::LoadPage(bound.document, static_cast<std::int16_t>(c.top_line), page);
    for (int i = 0; i < 21; ++i) {
        std::string expected;
        if (i < c.filled) {
            expected = testing_support::NumberedLine(c.first + i);
        }
        EXPECT_EQ(expected, page[static_cast<std::size_t>(i)]) << "entry " << i + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(Document, PageLoading,
                         ::testing::Values(PageCase{"TopLineOne", 100, 1, 1, 21},
                                           PageCase{"TopLineZero", 100, 0, 1, 21},
                                           PageCase{"TopLineNegative", 100, -19, 1, 21},
                                           PageCase{"LastPage", 100, 80, 80, 21},
                                           PageCase{"Middle", 100, 37, 37, 21},
                                           PageCase{"ShortDocument", 5, -15, 1, 5},
                                           PageCase{"BeyondTheEnd", 100, 150, 0, 0},
                                           PageCase{"PastLastPage", 100, 90, 90, 11}),
                         testing_support::ByName);

TEST(Document, PresentOnlyAsARegularFile) {
    TempDir dir;
    const std::string name = testing_support::kDocumentFileName;
    auto present = [&] {
        DocumentFile document(dir.Path());
        viewer::BindDocument(document);
        return viewer::DocumentPresent(document);
    };
    EXPECT_FALSE(present()) << "no file";
    std::filesystem::create_directory(dir.PathOf(name));
    EXPECT_FALSE(present()) << "directory";
    std::filesystem::remove(dir.PathOf(name));
    ASSERT_EQ(0, mkfifo(dir.PathOf(name).c_str(), 0600));
    EXPECT_FALSE(present()) << "fifo";
    std::filesystem::remove(dir.PathOf(name));
    std::filesystem::create_symlink("nowhere", dir.PathOf(name));
    EXPECT_FALSE(present()) << "dangling link";
    std::filesystem::remove(dir.PathOf(name));
    dir.WriteDocument("x", "target");
    std::filesystem::create_symlink("target", dir.PathOf(name));
    EXPECT_TRUE(present()) << "link to a file";
    std::filesystem::remove(dir.PathOf(name));
    dir.WriteDocument("x", std::string(viewer::DocumentName));
    EXPECT_TRUE(present()) << "raw DOS bytes";
    std::filesystem::remove(dir.PathOf(std::string(viewer::DocumentName)));
    dir.WriteDocument("x", "thedoc.\xE2\x96\xA0\xE2\x89\xA1\xE2\x96\xA0");
    EXPECT_FALSE(present()) << "letter case counts on Linux";
}

TEST(Document, UnicodeNameIsPreferredOverRawBytes) {
    TempDir dir;
    dir.WriteDocument("unicode\r\n");
    dir.WriteDocument("raw\r\n", std::string(viewer::DocumentName));
    DocumentFile document(dir.Path());
    viewer::BindDocument(document);
    ASSERT_TRUE(viewer::DocumentPresent(document));
    viewer::PageText page;
    viewer::LoadPage(document, 1, page);
    EXPECT_EQ("unicode", page[0]);
}

// A failed open ends the run with the error number and the report.
console::ProgramEnd EndOfOpen(DocumentFile& document) {
    try {
        viewer::OpenDocument(document);
    } catch (const console::ProgramEnd& end) {
        return end;
    }
    ADD_FAILURE() << "the open did not fail";
    return {};
}

TEST(Document, ChangedAfterTheSearchFailsToOpen) {
    struct Change {
        const char* name;
        bool directory;  // removed, or replaced by a directory
        int status;
        std::string report;
    };
    for (const Change& change :
         {Change{"removed", false, 2, "Runtime error 002 at 0001:0000.\r\n"},
          Change{"a directory", true, 5, "Runtime error 005 at 0001:0000.\r\n"}}) {
        BoundDocument bound("x");
        std::string path = bound.dir.PathOf(testing_support::kDocumentFileName);
        std::filesystem::remove(path);
        if (change.directory) {
            std::filesystem::create_directory(path);
        }
        console::ProgramEnd end = EndOfOpen(bound.document);
        EXPECT_EQ(change.status, end.status) << change.name;
        EXPECT_EQ(change.report, end.report) << change.name;
    }
}

TEST(Document, ReportNamesTheOperationAndTheLinesRead) {
    using viewer::FailedOperation;
    EXPECT_EQ("Runtime error 154 at 0002:03E8.\r\n",
              viewer::RuntimeErrorReport(154, FailedOperation::kRead, 1000));
    EXPECT_EQ("Runtime error 005 at 0003:0000.\r\n",
              viewer::RuntimeErrorReport(5, FailedOperation::kClose, 0));
    EXPECT_EQ("Runtime error 162 at 0002:FFFF.\r\n",
              viewer::RuntimeErrorReport(162, FailedOperation::kRead, 100000));
    EXPECT_EQ(2, viewer::ErrorNumberOf(ENOENT));
    EXPECT_EQ(154, viewer::ErrorNumberOf(EIO));
    EXPECT_EQ(162, viewer::ErrorNumberOf(EOVERFLOW));
}

}  // namespace
