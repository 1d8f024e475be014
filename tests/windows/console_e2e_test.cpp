// The real docview.exe on a console under wine: keys written into the
// console's input, every cell's character and attribute read back from the
// console's buffer and compared whole with the screens the terminal tests
// expect.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "console_session.hpp"
#include "named_cases.hpp"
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

// The refusal's picture; the line on standard error after it goes to a
// file, with the CR LF that a line on Windows ends with, and names only
// what the zip holds.
TEST(WindowsConsole, MissingDocumentIsRefused) {
    TempDir dir;
    std::string error_file = dir.PathOf("stderr.txt");
    {
        ConsoleSession session(dir.Path(), "", error_file);
        EXPECT_EQ(2, session.WaitExit());
        EXPECT_CONSOLE_SCREEN("refusal_missing");
    }
    EXPECT_EQ("docview: there is no document here; README.txt says how to show a file\r\n",
              ReadFile(error_file));
}

// With standard error on the console, as a command prompt starts it, the
// refusal's screen is left as it was drawn, the cursor on row 7: no line
// after it, with arguments or without.
TEST(WindowsConsole, TheRefusalOnTheConsoleHasNoHintOnIt) {
    for (const char* arguments : {"", "notes.txt"}) {
        TempDir dir;
        SessionOptions options;
        options.arguments = arguments;
        ConsoleSession session(dir.Path(), options);
        EXPECT_EQ(2, session.WaitExit()) << arguments;
        EXPECT_CONSOLE_SCREEN("refusal_missing");
    }
}

// The usage, in the Windows build's own words.
const char* const kUsage =
    "Usage: docview [/? | --help | --version]\n"
    "Shows the document THEDOC.\u25A0\u2261\u25A0 in the current directory on an 80 x 25 screen,\n"
    "21 lines at a time, between a title bar and a status bar.\n"
    "Keys: Down and Up move a line, Page Down and Page Up 20 lines, Home and End\n"
    "go to the first and the last page, Escape ends with the closing banner;\n"
    "Ctrl-C or Ctrl-Break ends at once, Ctrl-L draws the screen again.\n"
    "To show a text file of your own (in code page 437) in place of the sample,\n"
    "copy it over the document at a Command Prompt in the document's folder:\n"
    "  for %f in (THEDOC.*) do copy /y FILE \"%f\"\n"
    "README.txt, beside docview.exe, says more.\n";

// The usage's lines as the console's cells show them: code page 437 bytes.
std::vector<std::string> UsageAsShown() {
    std::string text = kUsage;
    std::string glyphs = "\u25A0\u2261\u25A0";
    text.replace(text.find(glyphs), glyphs.size(), "\xFE\xF0\xFE");
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string WithoutTrailingBlanks(std::string text) {
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// --help on the console goes out as characters, not bytes: the document's
// name shows right whatever the console's output code page, the OEM one
// or UTF-8, and nothing of the usage names a tool the zip lacks.
TEST(WindowsConsole, TheUsageReadsRightOnEveryCodePage) {
    UINT kept = GetConsoleOutputCP();
    for (UINT code_page : {437U, 65001U}) {
        ASSERT_TRUE(SetConsoleOutputCP(code_page));
        TempDir dir;
        SessionOptions options;
        options.arguments = "--help";
        ConsoleSession session(dir.Path(), options);
        EXPECT_EQ(0, session.WaitExit());
        std::vector<std::string> lines = UsageAsShown();
        for (std::size_t row = 0; row < lines.size(); ++row) {
            EXPECT_EQ(lines[row], WithoutTrailingBlanks(BufferRowText(static_cast<int>(row) + 1)))
                << "code page " << code_page << ", row " << row + 1;
        }
        EXPECT_EQ("", WithoutTrailingBlanks(BufferRowText(static_cast<int>(lines.size()) + 1)));
    }
    SetConsoleOutputCP(kept);
}

// To a file, the usage is UTF-8 with CR LF line ends, as Notepad reads it;
// /?, Windows's own way to ask for it, asks as --help and -h do.
TEST(WindowsConsole, TheUsageToAFileIsUtf8WithCrLf) {
    std::string expected;
    for (char c : std::string(kUsage)) {
        expected += c == '\n' ? "\r\n" : std::string(1, c);
    }
    for (const char* asking : {"--help", "-h", "/?"}) {
        TempDir dir;
        SessionOptions options;
        options.arguments = asking;
        options.output_file = dir.PathOf("usage.txt");
        {
            ConsoleSession session(dir.Path(), options);
            EXPECT_EQ(0, session.WaitExit()) << asking;
        }
        EXPECT_EQ(expected, ReadFile(options.output_file)) << asking;
    }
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

// A command run by the command prompt in the directory, its output
// dropped; its exit status.
DWORD RunInCommandPrompt(const std::string& directory, const std::string& command) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    std::wstring line = L"cmd.exe /c " + Wide(command);
    std::wstring where = Wide(directory);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                        where.c_str(), &startup, &process)) {
        return GetLastError();
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return status;
}

// A run ended outright, as taskkill /F ends it, can hand nothing back; the
// console's input keeps the user's line input and echo all the same, so
// that the command prompt shows what is typed after it. (Its screen buffer
// and output modes are the run's to the end.)
TEST(WindowsConsole, ARunEndedOutrightLeavesTheInputAsTheUserHadIt) {
    HANDLE input = OpenConsole(L"CONIN$");
    DWORD users = 0;
    GetConsoleMode(input, &users);
    constexpr DWORD kCommandPromptInput = ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                                          ENABLE_PROCESSED_INPUT | ENABLE_INSERT_MODE |
                                          ENABLE_EXTENDED_FLAGS;
    ASSERT_TRUE(SetConsoleMode(input, kCommandPromptInput));
    {
        NumberedRun run(100);
        ASSERT_TRUE(run.session->ViewerWaiting("[0021] oF [0100]"));
        run.session->Kill();
    }
    DWORD left = 0;
    GetConsoleMode(input, &left);
    SetConsoleMode(input, users);
    CloseHandle(input);
    constexpr DWORD kLineAndEcho = ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT;
    EXPECT_EQ(kLineAndEcho, left & kLineAndEcho) << "input mode " << left;
}

// Started with no console at all (a detached process): status 1 and one
// line on standard error, the system's reason in it, in UTF-8 with CR LF.
TEST(WindowsConsole, WithoutAConsoleOneLineSaysWhy) {
    TempDir dir;
    dir.WriteDocument(NumberedLines(10));
    std::string error_file = dir.PathOf("stderr.txt");
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE error = CreateFileW(Wide(error_file).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                               CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, error);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdError = error;
    std::wstring program = WindowsPath(DOCVIEW_EXE);
    std::wstring line = L"docview.exe";
    std::wstring where = Wide(dir.Path());
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                               DETACHED_PROCESS, nullptr, where.c_str(), &startup, &process));
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    CloseHandle(error);
    EXPECT_EQ(1u, status);
    std::string said = ReadFile(error_file);
    const std::string start = "docview: no console to show the document on: ";
    EXPECT_EQ(0u, said.find(start)) << said;
    EXPECT_GT(said.size(), start.size() + 2) << "the system's reason is said";
    EXPECT_EQ(said.size() - 2, said.find("\r\n")) << said;
}

// README.txt's way to show a file of one's own on Windows, its command
// taken from README.txt itself and run by the command prompt in the
// folder of the sample: docview then shows the file.
TEST(WindowsConsole, TheReadmesWayToShowAFileWorks) {
    std::string readme = ReadFile(WINDOWS_README);
    const std::string start = "\n  for %f in (THEDOC.*)";
    std::size_t at = readme.find(start);
    ASSERT_NE(std::string::npos, at) << "README.txt names no command";
    std::string command = readme.substr(at + 3, readme.find('\n', at + 1) - at - 3);
    TempDir dir;
    dir.WriteDocument(NumberedLines(10));  // the sample
    dir.WriteDocument(NumberedLines(30), "notes.txt");
    EXPECT_EQ(0u, RunInCommandPrompt(dir.Path(), command)) << command;
    ConsoleSession session(dir.Path());
    EXPECT_TRUE(session.ViewerWaiting("[0021] oF [0030]")) << command;
    session.Send({kEscapeKey});
    EXPECT_EQ(0, session.WaitExit());
}

// Started with Ctrl-C turned off, as start /b and a new process group start
// a program, the run still hears it. What wine cannot show: a Ctrl-C
// turned off by inheritance from the parent, which wine keeps where the
// program cannot turn it on again; the flag is set here in the program's
// own process parameters instead, where Windows keeps it.
TEST(WindowsConsole, CtrlCIsHeardWhenTheParentTurnedItOff) {
    TempDir dir;
    dir.WriteDocument(NumberedLines(100));
    SessionOptions options;
    options.ctrl_c_off = true;
    ConsoleSession session(dir.Path(), options);
    ASSERT_TRUE(session.ViewerWaiting("[0021] oF [0100]"));
    RaiseCtrlC();
    EXPECT_EQ(255, session.WaitExit());
    EXPECT_EQ(0u, RowText(ReadConsoleScreen().frame, 24).find("^C"));
}

// A run ended by a fault of the program's own, made by docview_faulty.exe's
// reads: the console's modes, its active buffer (the user's, with the
// user's lines) and its attribute as they were, the cursor below the
// user's line or below the last picture, and the status named for each.
struct FaultCase {
    const char* name;
    const char* document;
    DWORD status;
    const char* error;  // on standard error
    SHORT cursor_row;   // in the user's buffer, from 1; the cursor in column 1
};

PRINT_CASES_BY_NAME(FaultCase)

class FaultEnding : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultEnding, HandsTheConsoleBack) {
    const FaultCase& c = GetParam();
    ConsoleState before = StateOfConsole();
    TempDir dir;
    dir.WriteDocument(c.document);
    SessionOptions options;
    options.program = DOCVIEW_FAULTY_EXE;
    options.earlier_lines = "C:\\DOCS>docview\r\n";
    options.error_file = dir.PathOf("stderr.txt");
    {
        ConsoleSession session(dir.Path(), options);
        EXPECT_EQ(c.status, static_cast<DWORD>(session.WaitExit()));
    }
    EXPECT_TRUE(before == StateOfConsole());
    COORD size = ActiveBufferSize();
    EXPECT_EQ(80, size.X);
    EXPECT_EQ(50, size.Y) << "the user's buffer of 50 rows is the active one";
    EXPECT_EQ(0u, BufferRowText(1).find("C:\\DOCS>docview "));
    COORD cursor = ActiveCursor();
    EXPECT_EQ(0, cursor.X);
    EXPECT_EQ(c.cursor_row, cursor.Y + 1);
    EXPECT_EQ(c.error, ReadFile(options.error_file));
}

INSTANTIATE_TEST_SUITE_P(
    WindowsConsole, FaultEnding,
    // The exception's run hands back as every ending does, the last picture
    // (the first progress line) below the user's line; the fault's and
    // std::terminate's hand the console back as it was, the latter with
    // the status of abort() and the C++ library's own line.
    ::testing::Values(FaultCase{"Exception", "throw\r\n", 1,
                                "docview: internal error: a read made to throw\r\n", 3},
                      FaultCase{"AccessViolation", "fault\r\n", EXCEPTION_ACCESS_VIOLATION, "", 2},
                      FaultCase{"Terminate", "terminate\r\n", 3,
                                "terminate called without an active exception\r\n", 2}),
    ByName);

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

// Consoles of other sizes, as their users size them. The program's buffer
// is as large as the window and at least 80 x 25.
constexpr WORD kUsersColours = 0x1E;  // yellow on blue, unlike the screen's
constexpr WORD kStartColours = console::kStartColours;
constexpr WORD kLimitClear = 0x09;  // light blue on black, the limit refusal's clear

// 120 x 40: the screen at the top left, and every cell right of it and
// below it a blank in the colours of the screen's last clear.
TEST(WindowsConsole, ALargerConsoleIsBlankAroundTheScreen) {
    TempDir dir;
    dir.WriteDocument(NumberedLines(1000));
    SessionOptions options;
    options.columns = 120;
    options.rows = 40;
    options.attribute = kUsersColours;
    ConsoleSession session(dir.Path(), options);
    ASSERT_TRUE(session.ViewerWaiting("[0021] oF [1000]"));
    COORD size = ActiveBufferSize();
    EXPECT_EQ(120, size.X);
    EXPECT_EQ(40, size.Y);
    EXPECT_CONSOLE_SCREEN("viewer_top");
    EXPECT_EQ(std::vector<std::string>{},
              CellsUnlikeBlanks({console::kColumns, 0, console::kRows - 1}, kStartColours));
    EXPECT_EQ(std::vector<std::string>{}, CellsUnlikeBlanks({0, console::kRows}, kStartColours));
    session.Send({kEscapeKey});
    EXPECT_EQ(0, session.WaitExit());
}

// The last picture in the user's 120 x 40 buffer: its rows blank to the
// right edge in the clear's colours; the user's rows below it untouched.
TEST(WindowsConsole, TheLastPictureInALargerConsoleIsBlankToTheEdge) {
    TempDir dir;
    dir.WriteDocument(NumberedLines(1001));
    SessionOptions options;
    options.columns = 120;
    options.rows = 40;
    options.attribute = kUsersColours;
    ConsoleSession session(dir.Path(), options);
    EXPECT_EQ(2, session.WaitExit());
    EXPECT_CONSOLE_SCREEN("refusal_limit");
    EXPECT_EQ(std::vector<std::string>{},
              CellsUnlikeBlanks({console::kColumns, 0, console::kRows - 1}, kLimitClear));
    EXPECT_EQ(std::vector<std::string>{}, CellsUnlikeBlanks({0, console::kRows}, kUsersColours));
}

// 60 x 20: the program's buffer stays 80 x 25, and while a key is awaited
// the size notice is on the window's last row.
TEST(WindowsConsole, ASmallerConsoleShowsTheSizeNotice) {
    TempDir dir;
    dir.WriteDocument(NumberedLines(1000));
    SessionOptions options;
    options.columns = 60;
    options.rows = 20;
    ConsoleSession session(dir.Path(), options);
    ASSERT_TRUE(session.ViewerWaiting("[0021] oF [1000]"))
        << ConsoleScreenText(ReadConsoleScreen());
    COORD size = ActiveBufferSize();
    EXPECT_EQ(80, size.X);
    EXPECT_EQ(25, size.Y);
    COORD window = ActiveWindowSize();
    EXPECT_EQ(60, window.X);
    EXPECT_EQ(20, window.Y);
    EXPECT_CONSOLE_SCREEN("viewer_top_60x20");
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
