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

// "line 4", "lines 2, 4", "lines 1, 2, ..., 10 and 5 more".
std::string LineList(const std::vector<int>& lines) {
    std::string list = lines.size() == 1 ? "line " : "lines ";
    for (std::size_t i = 0; i < lines.size() && i < kListedLines; ++i) {
        list += (i == 0 ? "" : ", ") + std::to_string(lines[i]);
    }
    if (lines.size() > kListedLines) {
        list += " and " + std::to_string(lines.size() - kListedLines) + " more";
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
    return said;
}

std::vector<std::string> RefusalOf(const Refusal& refusal, std::string_view name,
                                   const Destination& destination) {
    std::string shown = name.empty() ? "standard input" : Shown(name);
    std::string tool = "docview-mkdoc";
    if (destination.directory != ".") {
        tool += " -C " + Quoted(Shown(destination.directory));
    }
    if (destination.force) {
        tool += " --force";
    }
    // A command line that mends the text on its way in. A name that begins
    // with '-' would be taken for an option there: it goes as ./name.
    std::string operand = (name.starts_with('-') ? "./" : "") + std::string(name);
    auto mended = [&](const std::string& command) {
        return name.empty() ? "... | " + command + " | " + tool
                            : command + " " + Quoted(Shown(operand)) + " | " + tool;
    };
    std::string most = std::to_string(viewer::MaxDocumentLines);
    if (refusal.too_many_lines) {
        return {shown + " has more than " + most +
                    " lines, the most docview views; nothing was written",
                "cut it first, for example: " + mended("head -n " + most)};
    }
    if (refusal.not_utf8) {
        return {shown + " is not UTF-8 text: line " + std::to_string(refusal.not_utf8->line) +
                    ", byte " + std::to_string(refusal.not_utf8->byte) + "; nothing was written",
                "if it is Latin-1, convert it first: " + mended("iconv -f LATIN1 -t UTF-8")};
    }
    return {};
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
