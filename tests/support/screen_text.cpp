/*
 * Turns a frame into plain text and compares it with expected screens kept as files. ScreenText
 * writes the glyph rows, the foreground digits, the background digits and the cursor, with a blank
 * line between parts; ExpectedForegrounds relies on that layout to find its rows.
 * CompareWithExpected reports the lines that differ, or rewrites the file when UPDATE_SCREENS is
 * 1.
 */
#include "screen_text.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "console/cp437.hpp"

namespace testing_support {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// Bytes 0 and 255 look like blanks on screen; here they get marks of their
// own so that an expected screen tells them from a space.
std::string GlyphText(std::uint8_t byte) {
    if (byte == 0) {
        return "\u2400";  // ␀
    }
    if (byte == 255) {
        return "\u2423";  // ␣
    }
    return std::string(console::GlyphUtf8(byte));
}

// A newline at the very end adds no empty line, so texts that differ only in that compare equal.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

}  // namespace

std::string RowText(const console::Frame& frame, int row) {
    std::string text;
    for (int column = 1; column <= console::kColumns; ++column) {
        text += GlyphText(frame.At(column, row).character);
    }
    return text;
}

// One byte per column, so column c is at index c - 1; in RowText a glyph can take several bytes.
std::string RowBytes(const console::Frame& frame, int row) {
    std::string bytes;
    for (int column = 1; column <= console::kColumns; ++column) {
        bytes += static_cast<char>(frame.At(column, row).character);
    }
    return bytes;
}

std::string ScreenText(const console::Frame& frame) {
    std::string text;
    for (int row = 1; row <= console::kRows; ++row) {
        // The bar marks the row's end, so trailing blanks can be seen in the file.
        text += RowText(frame, row) + "|\n";
    }
    for (int half = 0; half < 2; ++half) {
        text += "\n";
        for (int row = 1; row <= console::kRows; ++row) {
            for (int column = 1; column <= console::kColumns; ++column) {
                console::Colours colours = frame.At(column, row).colours;
                // A value with bit 7 set gets a question mark in both the foreground and the
                // background part.
                if (colours & 0x80) {
                    text += '?';
                } else {
                    text += kHex[half == 0 ? console::ForegroundOf(colours)
                                           : console::BackgroundOf(colours)];
                }
            }
            text += "|\n";
        }
    }
    text += "\ncursor " + std::to_string(frame.cursor_column) + "," +
            std::to_string(frame.cursor_row) + "\n";
    return text;
}

// The search resumes after the inserted text, so "a" to "aa" turns "aba" into "aabaa" and ends.
// `from` must not be empty, as it would match without end.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
    return text;
}

std::vector<std::string> ExpectedForegrounds(const std::string& name) {
    std::ifstream file(std::string(SCREENS_DIR) + "/" + name + ".txt");
    std::stringstream text;
    text << file.rdbuf();
    std::vector<std::string> lines = Lines(text.str());
    std::vector<std::string> rows;
    // The glyph rows and a blank line come first.
    for (std::size_t i = console::kRows + 1; i < lines.size() && rows.size() < console::kRows;
         ++i) {
        // The cut drops the closing bar.
        rows.push_back(lines[i].substr(0, console::kColumns));
    }
    return rows;
}

// Returns an empty string when the texts agree, or when the file was rewritten.
std::string CompareWithExpected(const std::string& actual, const std::string& name, bool as_shown) {
    std::string path = std::string(SCREENS_DIR) + "/" + name + ".txt";
    const char* update = std::getenv("UPDATE_SCREENS");
    // Text compared as shown has plain blanks for the two marks, so it must not overwrite the file
    // that holds them.
    if (update && std::string(update) == "1" && !as_shown) {
        std::ofstream(path) << actual;
        return {};
    }
    std::ifstream file(path);
    if (!file) {
        return "no expected screen " + path;
    }
    std::stringstream expected;
    expected << file.rdbuf();
    std::string wanted = expected.str();
    if (as_shown) {
        wanted = ReplaceAll(ReplaceAll(wanted, "\u2400", " "), "\u2423", " ");
    }
    std::vector<std::string> want = Lines(wanted);
    std::vector<std::string> got = Lines(actual);
    std::string report;
    for (std::size_t i = 0; i < std::max(want.size(), got.size()); ++i) {
        // The shorter text is padded, so missing and surplus lines are reported too.
        std::string w = i < want.size() ? want[i] : "<none>";
        std::string g = i < got.size() ? got[i] : "<none>";
        if (w != g) {
            report += "line " + std::to_string(i + 1) + "\n  expected: " + w +
                      "\n  actual:   " + g + "\n";
        }
    }
    return report.empty() ? report : name + " differs:\n" + report;
}

}  // namespace testing_support
