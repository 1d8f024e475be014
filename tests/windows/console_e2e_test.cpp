// The real docview.exe on a console under wine: keys written into the
// console's input, every cell's character and attribute read back from the
// console's buffer and compared whole with the screens the terminal tests
// expect.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "console_session.hpp"
#include "screen_text.hpp"
#include "temp_dir.hpp"

namespace {

using namespace testing_support;

// The console's modes and colours, to be found again after the run.
struct ConsoleState {
    DWORD input_mode = 0;
    DWORD output_mode = 0;
    WORD attribute = 0;
    friend bool operator==(const ConsoleState&, const ConsoleState&) = default;
};

ConsoleState StateOfConsole() {
    ConsoleState state;
    HANDLE input = OpenConsole(L"CONIN$");
    HANDLE output = OpenConsole(L"CONOUT$");
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleMode(input, &state.input_mode);
    GetConsoleMode(output, &state.output_mode);
    GetConsoleScreenBufferInfo(output, &info);
    state.attribute = info.wAttributes;
    CloseHandle(input);
    CloseHandle(output);
    return state;
}

// The program started on a numbered document of that many lines.
struct NumberedRun {
    TempDir dir;
    std::unique_ptr<ConsoleSession> session;

    explicit NumberedRun(int lines) {
        dir.WriteDocument(NumberedLines(lines));
        session = std::make_unique<ConsoleSession>(dir.Path());
    }
};

// The refusal's picture; the line on standard error after it, which names
// the tool that makes a document, goes to a file, with the CR LF that a
// line on Windows ends with.
TEST(WindowsConsole, MissingDocumentIsRefused) {
    TempDir dir;
    std::string error_file = dir.PathOf("stderr.txt");
    {
        ConsoleSession session(dir.Path(), "", error_file);
        EXPECT_EQ(2, session.WaitExit());
        EXPECT_CONSOLE_SCREEN("refusal_missing");
    }
    EXPECT_EQ(
        "docview: there is no document here; to show a file, make it the document first: "
        "docview-mkdoc FILE && docview\r\n",
        ReadFile(error_file));
}

// The last picture lands in the user's own buffer below the lines that
// were there, which stay above it; the window shows the picture.
TEST(WindowsConsole, TheLastPictureFollowsTheUsersLines) {
    TempDir dir;
    ConsoleSession session(dir.Path(), "C:\\DOCS>dir\r\nC:\\DOCS>docview\r\n",
                           dir.PathOf("stderr.txt"));
    EXPECT_EQ(2, session.WaitExit());
    EXPECT_CONSOLE_SCREEN("refusal_missing");
    EXPECT_EQ(0u, BufferRowText(1).find("C:\\DOCS>dir "));
    EXPECT_EQ(0u, BufferRowText(2).find("C:\\DOCS>docview "));
    EXPECT_EQ(0u, BufferRowText(3).find(" kElpS RoVURovUzA - eRRoR..."));
}

// A directory named like the document is not the document.
TEST(WindowsConsole, DirectoryNamedLikeTheDocumentIsRefusedAsMissing) {
    TempDir dir;
    std::string path = dir.PathOf(kDocumentFileName);
    ASSERT_TRUE(CreateDirectoryW(Wide(path).c_str(), nullptr));
    ConsoleSession session(dir.Path(), "", dir.PathOf("stderr.txt"));
    EXPECT_EQ(2, session.WaitExit());
    EXPECT_CONSOLE_SCREEN("refusal_missing");
}

TEST(WindowsConsole, LongDocumentIsRefused) {
    NumberedRun run(1001);
    ConsoleSession& session = *run.session;
    EXPECT_EQ(2, session.WaitExit());
    EXPECT_CONSOLE_SCREEN("refusal_limit");
}

// The whole road: first screen, paging, the last page, Escape and the
// banner; the console's modes and colours as they were.
TEST(WindowsConsole, PagesAndCloses) {
    ConsoleState before = StateOfConsole();
    NumberedRun run(1000);
    ConsoleSession& session = *run.session;
    ASSERT_TRUE(session.ViewerWaiting("[0021] oF [1000]"));
    EXPECT_CONSOLE_SCREEN("viewer_top");
    session.Send({kPageDownKey});
    ASSERT_TRUE(session.ViewerWaiting("[0041] oF [1000]"));
    EXPECT_CONSOLE_SCREEN("viewer_between");
    session.Send({kEndKey});
    ASSERT_TRUE(session.ViewerWaiting("[1000] oF [1000]"));
    EXPECT_CONSOLE_SCREEN("viewer_end");
    session.Send({kUpKey});
    ASSERT_TRUE(session.ViewerWaiting("[0999] oF [1000]"));
    session.Send({kEscapeKey});
    EXPECT_EQ(0, session.WaitExit());
    EXPECT_CONSOLE_SCREEN("closing_banner");
    EXPECT_TRUE(before == StateOfConsole());
}

TEST(WindowsConsole, EveryMoveKey) {
    NumberedRun run(100);
    ConsoleSession& session = *run.session;
    ASSERT_TRUE(session.ViewerWaiting("[0021] oF [0100]"));
    struct Step {
        KeyPress key;
        const char* status;
    };
    for (const Step& step :
         {Step{kDownKey, "[0022]"}, Step{kPageDownKey, "[0042]"}, Step{kUpKey, "[0041]"},
          Step{kPageUpKey, "[0021]"}, Step{kEndKey, "[0100]"}, Step{kHomeKey, "[0021]"}}) {
        session.Send({step.key});
        EXPECT_TRUE(session.ViewerWaiting(std::string(step.status) + " oF [0100]"))
            << step.status << "\n"
            << ConsoleScreenText(ReadConsoleScreen());
    }
    session.Send({kEscapeKey});
    EXPECT_EQ(0, session.WaitExit());
}

// Keys typed ahead in one go: only the last one acts.
TEST(WindowsConsole, TypedAheadKeysCollapseIntoTheLast) {
    NumberedRun run(100);
    ConsoleSession& session = *run.session;
    ASSERT_TRUE(session.ViewerWaiting("[0021] oF [0100]"));
    session.Send({kDownKey, kDownKey, kDownKey});
    EXPECT_TRUE(session.ViewerWaiting("[0022] oF [0100]"));
    session.Send({kPageDownKey, kPageDownKey, kEndKey, kUpKey});
    EXPECT_TRUE(session.ViewerWaiting("[0021] oF [0100]"))
        << RowText(ReadConsoleScreen().frame, 25);
    session.Send({kEscapeKey});
    EXPECT_EQ(0, session.WaitExit());
}

// A document held open by another program that shares it with nobody: the
// open fails with the DOS sharing violation, and the report stands on row
// 1 of a blank screen.
TEST(WindowsConsole, DocumentThatCannotBeOpenedEndsWithTheReport) {
    TempDir dir;
    dir.WriteDocument(NumberedLines(10));
    HANDLE held = CreateFileW(Wide(dir.PathOf(kDocumentFileName)).c_str(), GENERIC_READ, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    ConsoleSession session(dir.Path());
    EXPECT_EQ(32, session.WaitExit());
    CloseHandle(held);
    ConsoleScreen shown = ReadConsoleScreen();
    EXPECT_EQ(std::string("Runtime error 032 at 0001:0000.") + std::string(49, ' '),
              RowText(shown.frame, 1));
    for (int row = 2; row <= 25; ++row) {
        EXPECT_EQ(std::string(80, ' '), RowText(shown.frame, row)) << row;
    }
    for (const console::Cell& cell : shown.frame.cells) {
        EXPECT_EQ(console::kStartColours, cell.colours);
    }
    EXPECT_EQ(1, shown.frame.cursor_column);
    EXPECT_EQ(2, shown.frame.cursor_row);
}

// Ctrl-C: "^C" and a line break at the cursor, status 255, the rest of the
// screen as it was.
TEST(WindowsConsole, CtrlCEndsWithTheMarkAnd255) {
    NumberedRun run(1000);
    ConsoleSession& session = *run.session;
    ASSERT_TRUE(session.ViewerWaiting("[0021] oF [1000]"));
    ConsoleScreen before = ReadConsoleScreen();
    RaiseCtrlC();
    EXPECT_EQ(255, session.WaitExit());
    ConsoleScreen after = ReadConsoleScreen();
    EXPECT_EQ(0u, RowText(after.frame, 24).find("^C"));
    EXPECT_EQ(1, after.frame.cursor_column);
    EXPECT_EQ(25, after.frame.cursor_row);
    for (int row = 1; row <= 25; ++row) {
        if (row != 24) {
            EXPECT_EQ(RowText(before.frame, row), RowText(after.frame, row)) << row;
        }
    }
}

// The console's window made smaller than 80 x 25 while a key is awaited:
// the size notice on its last row, and the screen whole again once it has
// its size back. The console sends no event for a window resized alone,
// so the program finds the change by looking.
TEST(WindowsConsole, ASmallWindowShowsTheSizeNoticeUntilItGrows) {
    NumberedRun run(1000);
    ConsoleSession& session = *run.session;
    ASSERT_TRUE(session.ViewerWaiting("[0021] oF [1000]"));
    HANDLE program_screen = OpenConsole(L"CONOUT$");
    SMALL_RECT small{0, 0, 69, 19};
    ASSERT_TRUE(SetConsoleWindowInfo(program_screen, TRUE, &small));
    const std::string notice = " Terminal is 70x20; docview needs 80x25 ";
    EXPECT_TRUE(session.WaitFor([&](const ConsoleScreen& screen) {
        return RowText(screen.frame, 20).find(notice) == 0;
    })) << ConsoleScreenText(ReadConsoleScreen());
    SMALL_RECT whole{0, 0, 79, 24};
    ASSERT_TRUE(SetConsoleWindowInfo(program_screen, TRUE, &whole));
    CloseHandle(program_screen);
    EXPECT_TRUE(session.WaitFor([&](const ConsoleScreen& screen) {
        return RowText(screen.frame, 20).find(notice) == std::string::npos;
    }));
    EXPECT_CONSOLE_SCREEN("viewer_top");
    session.Send({kEscapeKey});
    EXPECT_EQ(0, session.WaitExit());
}

// Two sweeps of 79 frames, 13 ms before each, then a second: the run ends
// that long after Escape, not a fifth longer as with the system's usual
// 15.6 ms tick.
TEST(WindowsConsole, TheBannerKeepsItsTime) {
    NumberedRun run(50);
    ConsoleSession& session = *run.session;
    ASSERT_TRUE(session.ViewerWaiting("oF [0050]"));
    auto start = std::chrono::steady_clock::now();
    session.Send({kEscapeKey});
    auto took = session.EndedAfter(start).count();
    constexpr long long kBannerMs = 2 * 79 * 13 + 1000;
    EXPECT_GE(took, kBannerMs - 20);
    EXPECT_LT(took, kBannerMs + 300);
    EXPECT_CONSOLE_SCREEN("closing_banner");
}

}  // namespace
