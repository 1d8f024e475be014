#include "mkdoc/report.hpp"

#include <algorithm>
#include <array>
#include <cstdio>

#include "console/utf8.hpp"
#include "viewer/document_format.hpp"

namespace mkdoc {
namespace {

// The most line numbers one line of the account lists.
constexpr std::size_t kListedLines = 10;

// "1 character", "2 characters".
std::string Count(int n, const std::string& thing) {
    return std::to_string(n) + " " + thing + (n == 1 ? "" : "s");
}

// "line 4", "lines 2, 4", "lines 1, 2, ..., 10 and 5 others".
std::string LineList(const std::vector<int>& lines) {
    std::string list = lines.size() == 1 ? "line " : "lines ";
    for (std::size_t i = 0; i < lines.size() && i < kListedLines; ++i) {
        list += (i == 0 ? "" : ", ") + std::to_string(lines[i]);
    }
    if (lines.size() > kListedLines) {
        list += " and " + std::to_string(lines.size() - kListedLines) + " others";
    }
    return list;
}

std::string Said(const Changes& changes, const std::string& thing, const std::string& what) {
    return Count(changes.count, thing) + " " + what + " (" + LineList(changes.lines) + ")";
}

// A name for a shell command line: as it is when nothing in it needs
// quoting, otherwise in single quotes.
std::string Quoted(const std::string& name) {
    constexpr std::string_view kPlain =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._/-+,:=@%";
    if (!name.empty() && name.find_first_not_of(kPlain) == std::string::npos) {
        return name;
    }
    std::string quoted = "'";
    for (char c : name) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

std::string Hex(unsigned char byte) {
    std::array<char, 5> text{};
    std::snprintf(text.data(), text.size(), "\\x%02X", byte);
    return text.data();
}

// How many bytes the UTF-8 character at `at` has; 0 when it is not one.
std::size_t CharacterLength(std::string_view text, std::size_t at) {
    console::utf8::Decoded decoded = console::utf8::Decode(text.substr(at));
    return decoded.kind == console::utf8::Decoded::Kind::kCharacter ? decoded.length : 0;
}

}  // namespace

std::vector<std::string> AccountOf(const Account& account) {
    std::vector<std::string> said;
    if (!account.marked.empty()) {
        said.push_back("read as " + account.marked + ", as its byte order mark says");
    }
    if (account.nearest.count > 0) {
        said.push_back(Said(account.nearest, "character",
                            "without a code page 437 glyph written as the nearest glyphs"));
    }
    if (account.replaced.count > 0) {
        said.push_back(Said(account.replaced, "character", "with no near glyph written as ?"));
    }
    if (account.controls.count > 0) {
        said.push_back(Said(account.controls, "control character", "left out"));
    }
    if (account.escapes.count > 0) {
        said.push_back(Said(account.escapes, "escape sequence", "taken out"));
    }
    if (account.overstrikes.count > 0) {
        said.push_back(Said(account.overstrikes, "overstruck character", "written once"));
    }
    if (account.returns.count > 0) {
        said.push_back(Said(account.returns, "carriage return",
                            "inside a line: what followed written over the line's start, as a "
                            "terminal shows it"));
    }
    if (account.obeyed.count > 0) {
        said.push_back(Said(account.obeyed, "bell or backspace byte",
                            "the viewer would obey written as the nearest glyph, \u2219 or "
                            "\u25A0"));
    }
    if (account.wrapped.count > 0) {
        auto wrapped = static_cast<int>(account.wrapped.lines.size());
        said.push_back(Count(wrapped, "line") + " longer than " +
                       std::to_string(viewer::ShownColumns) + " columns wrapped into " +
                       Count(account.wrapped.count, "row") + " (" +
                       LineList(account.wrapped.lines) + ")");
    }
    if (account.broken.count > 0) {
        said.push_back(Said(account.broken, "row", "broken inside a word longer than a row"));
    }
    if (account.tabs.count > 0) {
        said.push_back(Said(
            account.tabs, "tab",
            "expanded to blanks, up to the next column of every " + std::to_string(kTabWidth)));
    }
    if (account.moved.count > 0) {
        said.push_back("the columns moved on " + Count(account.moved.count, "table line") +
                       ", where no spelling fits the text's cells (" +
                       LineList(account.moved.lines) + ")");
    }
    if (account.kanji_as_chinese) {
        said.emplace_back(
            "kanji of this Japanese text spelled as Chinese, in pinyin: the dictionary that "
            "gives their Japanese readings (MeCab's IPADIC in UTF-8) is not installed");
    }
    if (account.ctrl_z) {
        said.push_back("the text ends at its Ctrl-Z (line " + std::to_string(*account.ctrl_z) +
                       "), as a DOS file does; what follows it is left out");
    }
    const std::vector<LongLine>& long_lines = account.long_lines;
    for (std::size_t i = 0; i < long_lines.size() && i < kListedLines; ++i) {
        said.push_back("line " + std::to_string(long_lines[i].line) + " is " +
                       std::to_string(long_lines[i].columns) +
                       " columns long; docview shows the first " +
                       std::to_string(viewer::ShownColumns));
    }
    if (long_lines.size() > kListedLines) {
        auto more = static_cast<int>(long_lines.size() - kListedLines);
        said.push_back(Count(more, "more line") + (more == 1 ? " is" : " are") + " longer than " +
                       std::to_string(viewer::ShownColumns) + " columns");
    }
    if (std::any_of(long_lines.begin(), long_lines.end(),
                    [](const LongLine& l) { return l.text; })) {
        said.emplace_back("--wrap breaks long lines at word ends instead of cutting them");
    }
    return said;
}

std::vector<std::string> RefusalOf(const Refusal& refusal, std::string_view name,
                                   const Destination& destination, const Guess& guess) {
    std::string shown = name.empty() ? "standard input" : Shown(name);
    // The command, with the options and the destination the refused one had.
    auto tool = [&](const std::string& options) {
        std::string command = "docview-mkdoc" + options;
        if (destination.directory != ".") {
            command += " -C " + Argument(Shown(destination.directory));
        }
        if (destination.force) {
            command += " --force";
        }
        return command;
    };
    // The tool on the file, or on standard input.
    auto on_text = [&](const std::string& options) {
        return name.empty() ? "... | " + tool(options)
                            : tool(options) + " " + Argument(Shown(name));
    };
    // A command line that mends the text on its way in.
    auto mended = [&](const std::string& command, const std::string& options) {
        return name.empty() ? "... | " + command + " | " + tool(options)
                            : command + " " + Argument(Shown(name)) + " | " + tool(options);
    };
    std::string wrap = destination.wrap ? " --wrap" : "";
    std::string given = destination.encoding.empty() ? "" : " -f " + Argument(destination.encoding);
    std::string from = guess.encoding.empty() ? "" : " -f " + guess.encoding;
    std::string most = std::to_string(viewer::MaxDocumentLines);
    if (refusal.too_many_lines && destination.wrap) {
        std::vector<std::string> said = {
            shown + " has more than " + most +
            " lines once its long lines are wrapped, the most docview views; nothing was written"};
        int fit = refusal.text_line - 1;
        said.push_back(fit > 0
                           ? "cut it first, for example: " +
                                 mended("head -n " + std::to_string(fit), given + wrap)
                           : "without --wrap its long lines are cut instead: " + on_text(given));
        return said;
    }
    if (refusal.too_many_lines) {
        return {shown + " has more than " + most +
                    " lines, the most docview views; nothing was written",
                "cut it first, for example: " + mended("head -n " + most, given + wrap)};
    }
    std::vector<std::string> said;
    if (refusal.not_utf8) {
        std::string place = "line " + std::to_string(refusal.not_utf8->line) + ", byte " +
                            std::to_string(refusal.not_utf8->byte);
        said.push_back(shown + " is not UTF-8 text: " + place +
                       (refusal.nul ? " is a NUL, as UTF-16 and UTF-32 text holds" : "") +
                       "; nothing was written");
    } else if (refusal.not_encoded) {
        const NotEncoded& bad = *refusal.not_encoded;
        std::string place = "byte " + std::to_string(bad.error.offset + 1) + " (line " +
                            std::to_string(bad.line) + ")";
        std::string bytes;
        for (char c : bad.error.bytes) {
            bytes += (bytes.empty() ? "0x" : " 0x") + Hex(static_cast<unsigned char>(c)).substr(2);
        }
        said.push_back(
            bad.error.control
                ? shown + ": " + place + ", " + bytes + ", is a C1 control character in " +
                      bad.encoding +
                      ", which text does not hold: a sign that it is in another encoding; "
                      "nothing was written"
                : shown + " is not " + bad.encoding + " text: " + place + ", " + bytes +
                      ", is no character in it; nothing was written");
    } else {
        return {};
    }
    if (guess.cp437_art) {
        said.push_back(
            "its bytes look like code page 437 line and block art, as DOS texts have; to keep "
            "them as they are: " +
            on_text(" -f " + std::string(kCp437) + wrap));
    } else if (!guess.encoding.empty()) {
        said.push_back("ICU's charset detector finds it most likely " + guess.encoding +
                       " (confidence " + std::to_string(guess.confidence) +
                       " of 100); to read it as that: " + on_text(from + wrap));
    } else {
        said.push_back("name its encoding (iconv -l lists them): " +
                       on_text(" -f ENCODING" + wrap));
    }
    return said;
}

std::string Argument(std::string_view name) {
    return Quoted(name.starts_with('-') ? "./" + std::string(name) : std::string(name));
}

std::string Shown(std::string_view name) {
    std::string shown;
    for (std::size_t at = 0; at < name.size();) {
        std::size_t length = CharacterLength(name, at);
        auto byte = static_cast<unsigned char>(name[at]);
        bool control =
            byte < 0x20 || byte == 0x7F ||
            (length == 2 && byte == 0xC2 && static_cast<unsigned char>(name[at + 1]) < 0xA0);
        if (length == 0 || control) {
            for (std::size_t i = 0; i < std::max<std::size_t>(length, 1); ++i) {
                shown += Hex(static_cast<unsigned char>(name[at + i]));
            }
            at += std::max<std::size_t>(length, 1);
        } else {
            shown += name.substr(at, length);
            at += length;
        }
    }
    return shown;
}

}  // namespace mkdoc
