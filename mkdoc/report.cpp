/*
 * Puts the outcome of a conversion into lines of plain English for the terminal. AccountOf lists
 * what was changed in a text that was written; RefusalOf says why a text was not written and gives
 * shell commands that would get it through. Both build on small helpers that join counts, line
 * lists and places. Names pass through Shown, which makes their bytes printable, and Argument then
 * quotes them where they stand in a command. Nothing is printed here and no state is kept: the
 * caller writes out the returned lines.
 */
#include "mkdoc/report.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <iterator>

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

// "line 2, column 5".
std::string PlaceOf(const Place& place) {
    return "line " + std::to_string(place.line) + ", column " + std::to_string(place.column);
}

// The first places, and how many more there are.
std::string PlaceList(const std::vector<Place>& places, int count) {
    std::string list;
    for (const Place& place : places) {
        list += (list.empty() ? "" : "; ") + PlaceOf(place);
    }
    // The places may be only the first of `count`: 5 with 3 places listed ends in "and 2 others".
    // The cast keeps the subtraction signed, so a count below the number of places gives a
    // negative number and adds nothing.
    auto more = count - static_cast<int>(places.size());
    if (more > 0) {
        list += " and " + std::to_string(more) + (more == 1 ? " other" : " others");
    }
    return list;
}

// The command that cuts a text to the lines that fit: by its LFs where the
// document's lines are counted by them, by its bytes otherwise.
std::string Cut(const Refusal& refusal, bool wrap) {
    if (!refusal.lines_by_lf) {
        return "head -c " + std::to_string(refusal.fitting_bytes);
    }
    // Wrapping can make several document lines of one text line, so the limit on document lines
    // does not say how many text lines fit. The cut then keeps those before text_line: 120 gives
    // "head -n 119".
    int lines = wrap ? refusal.text_line - 1 : viewer::MaxDocumentLines;
    return "head -n " + std::to_string(lines);
}

// A name for a shell command line: as it is when nothing in it needs
// quoting, otherwise in single quotes.
std::string Quoted(const std::string& name) {
    constexpr std::string_view kPlain =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._/-+,:=@%";
    // An empty name goes on to the quotes, as '' is still an argument to a shell while nothing at
    // all is not.
    if (!name.empty() && name.find_first_not_of(kPlain) == std::string::npos) {
        return name;
    }
    std::string quoted = "'";
    for (char c : name) {
        // A single quote cannot stand inside single quotes, so the quoting is closed, an escaped
        // quote put in and the quoting opened again: it's becomes 'it'\''s'.
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

std::string Hex(unsigned char byte) {
    // Room for the backslash, the x, two digits and the ending NUL. Callers that want the 0x form
    // drop the first two characters with substr(2).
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

// An empty string or a zero count in the account means there is nothing to say of it, so a
// conversion that changed nothing gives an empty list.
std::vector<std::string> AccountOf(const Account& account) {
    std::vector<std::string> said;
    if (!account.marked.empty()) {
        said.push_back("read as " + account.marked + ", as its byte order mark says");
    }
    if (!account.byte_order.empty()) {
        said.push_back("read as " + account.byte_order +
                       ": -f names no byte order and no byte order mark says one, so its bytes "
                       "said which");
    }
    if (!account.contradicted.empty()) {
        said.push_back("the text begins with the byte order mark of " + account.contradicted +
                       ", but -f names another encoding: its bytes were read as -f says");
    }
    // The hints on line ends are for a choice made without --line-ends; a user who gave the option
    // needs no pointer to it.
    if (!account.line_ends_forced && account.read_as == LineEnds::kCr) {
        said.push_back(
            "read with CR line ends, as a classic Mac text has them; --line-ends=lf would "
            "read a CR inside a line as a return to its start instead");
    }
    if (!account.line_ends_forced && account.read_as == LineEnds::kLf &&
        account.returns.count > 0) {
        said.push_back(
            "read with LF line ends, a CR inside a line returning to its start as on a "
            "terminal; --line-ends=cr would end a line at each CR instead");
    }
    // Bad bytes are given by line and column, not by line alone, so PlaceList is used here in
    // place of Said.
    if (account.bad_bytes.count > 0) {
        bool dropped = account.bad_bytes_as == BadBytes::kDrop;
        said.push_back(Count(account.bad_bytes.count, "byte") + " that " +
                       (account.bad_bytes.count == 1 ? "is" : "are") + " not UTF-8 " +
                       (dropped ? "left out" : "written as ?") + " (" +
                       PlaceList(account.bad_places, account.bad_bytes.count) + ")");
    }
    if (account.nuls.count > 0) {
        said.push_back(
            Said(account.nuls, "NUL character", "written as blanks, as docview shows them"));
    }
    if (account.blank_bytes.count > 0) {
        said.push_back(Said(account.blank_bytes, "NUL or 0xFF byte",
                            "(a blank glyph in code page 437) written as a blank"));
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
    // Told even when --line-ends was given, unlike the hint above, because the text was changed
    // either way.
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
        // Here the number of lines comes from the list, while count is of the rows they became:
        // two lines listed with count 5 read as "2 lines ... wrapped into 5 rows".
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
    // Each of the first ten long lines gets a message with its own length; the rest share one.
    // With 13 long lines there are ten such messages and then "3 more lines are longer than ...".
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
    // Looks at all the long lines, not just the ten listed, and offers --wrap when at least one is
    // marked as text.
    if (std::any_of(long_lines.begin(), long_lines.end(),
                    [](const LongLine& l) { return l.text; })) {
        said.emplace_back("--wrap breaks long lines at word ends instead of cutting them");
    }
    return said;
}

// The first line returned says what is wrong and the lines after it what to do. A binary file and
// too many lines are settled first and return early; only a refusal for the encoding goes on to
// use the rest of the advice. The lambdas build the commands, so that each suggestion repeats the
// directory and --force of the refused run.
std::vector<std::string> RefusalOf(const Refusal& refusal, std::string_view name,
                                   const Destination& destination, const Advice& advice) {
    std::string shown = name.empty() ? "standard input" : Shown(name);
    // The command, with the options and the destination the refused one had.
    auto tool = [&](const std::string& options) {
        std::string command = "docview-mkdoc" + options;
        // The current directory is the default and is left out. A directory given with --web comes
        // back as -C, which writes to the same place.
        if (destination.directory != ".") {
            command += " -C " + Argument(Shown(destination.directory));
        }
        if (destination.force) {
            command += " --force";
        }
        return command;
    };
    // A command line that mends the text on its way in.
    auto mended = [&](const std::string& command, const std::string& options) {
        // For standard input the command that feeds it is unknown, so "..." stands in its place.
        // For a file the name goes to the mending command and the tool reads the pipe: "head -n
        // 100 a.txt | docview-mkdoc".
        return name.empty() ? "... | " + command + " | " + tool(options)
                            : command + " " + Argument(Shown(name)) + " | " + tool(options);
    };
    // The tool on the file, or on standard input; cut first where the
    // reading makes more lines than the viewer views.
    auto on_text = [&](const std::string& options, const Refusal& then) {
        // `then` is the refusal the suggested reading would itself run into. Without the cut, the
        // user would follow the advice only to be refused again for too many lines.
        if (then.too_many_lines) {
            return mended(Cut(then, destination.wrap), options);
        }
        return name.empty() ? "... | " + tool(options)
                            : tool(options) + " " + Argument(Shown(name));
    };
    // Each of these is empty or begins with a blank, so they can be strung together in a command
    // as they are.
    std::string wrap = destination.wrap ? " --wrap" : "";
    std::string ends = destination.line_ends.empty() ? "" : " --line-ends=" + destination.line_ends;
    std::string given = destination.encoding.empty() ? "" : " -f " + Argument(destination.encoding);
    std::string most = std::to_string(viewer::MaxDocumentLines);
    // Tested before anything else, and no command is offered, since no choice of encoding makes a
    // text of a binary file. The finding may come from the conversion or from the trials behind
    // the advice.
    if (refusal.binary || advice.binary) {
        return {shown + " is a binary file, not a text; nothing was written"};
    }
    if (refusal.too_many_lines) {
        std::vector<std::string> said = {
            shown + " has more than " + most + " lines" +
            (destination.wrap ? " once its long lines are wrapped" : "") +
            ", the most docview views; nothing was written"};
        // When the first text line alone wraps into too many rows, no line comes before it and a
        // cut would be "head -n 0". Leaving out --wrap is offered instead.
        if (destination.wrap && refusal.text_line <= 1) {
            said.push_back("without --wrap its long lines are cut instead: " +
                           on_text(given + ends, {}));
        } else {
            said.push_back("cut it first, for example: " +
                           mended(Cut(refusal, destination.wrap), given + wrap + ends));
        }
        return said;
    }
    std::vector<std::string> said;
    if (refusal.not_utf8) {
        std::string place = PlaceOf({refusal.not_utf8->line, refusal.not_utf8->column});
        said.push_back(shown + " is not UTF-8 text: " + place + (refusal.nul ? " is a NUL" : "") +
                       "; nothing was written");
    } else if (refusal.not_encoded) {
        // The bytes are written one by one, so a sequence of two reads as "0x81 0x20".
        const NotEncoded& bad = *refusal.not_encoded;
        std::string place = PlaceOf({bad.line, bad.column});
        std::string bytes;
        for (char c : bad.error.bytes) {
            bytes += (bytes.empty() ? "0x" : " 0x") + Hex(static_cast<unsigned char>(c)).substr(2);
        }
        // A C1 control does decode, so this case cannot say that the bytes are no character; it
        // names the control as the reason for the refusal.
        said.push_back(
            bad.error.control
                ? shown + ": " + place + ", " + bytes + ", is a C1 control character in " +
                      bad.encoding +
                      ", which text does not hold: a sign that it is in another encoding; "
                      "nothing was written"
                : shown + " is not " + bad.encoding + " text: " + place + ", " + bytes +
                      ", is no character in it; nothing was written");
    } else {
        // A refusal with none of these causes has no message.
        return {};
    }
    // The -f of the refused run is left out on purpose: its encoding is what failed, and the
    // advice below names another or asks for one.
    std::string options = wrap + ends;
    // Each encoding to choose from, a command on a line of its own.
    auto choices = [&](const Advice& of, const std::string& with, std::vector<std::string>& out) {
        // Keeps the order of the encodings, which matters where the message above the list calls
        // the first the likeliest. All of them share the one `then`, so either every command cuts
        // the text first or none does.
        std::transform(of.encodings.begin(), of.encodings.end(), std::back_inserter(out),
                       [&](const std::string& encoding) {
                           return "  " + on_text(" -f " + encoding + with, of.then);
                       });
    };
    // The first case that fits gives the only advice, so the order of the tests ranks them. An
    // untried text comes first, as there are no trials on the whole of it to go by. Keeping the
    // text as UTF-8 comes before any change of encoding, and asking for a name is what remains
    // when nothing else fits.
    if (advice.untried) {
        said.push_back(
            "it is too long for each reading to be tried on the whole of it; name its "
            "encoding (iconv -l lists them): " +
            on_text(" -f ENCODING" + options, {}));
    } else if (advice.keep_utf8) {
        // Naming UTF-8 together with --bad-bytes is allowed: ParseArguments turns that option down
        // only beside an encoding that is not UTF-8.
        std::string nul = advice.name_utf8 ? " -f UTF-8" : "";
        said.push_back("it is UTF-8 but for " + Count(advice.bad_bytes, "byte") + " (" +
                       PlaceList(advice.bad_places, advice.bad_bytes) +
                       "); to keep it UTF-8 and leave them out: " +
                       on_text(nul + " --bad-bytes=drop" + options, advice.then) +
                       " (--bad-bytes=mark writes each as ?)");
    } else if (advice.utf8_with_nul) {
        said.push_back(
            "it is UTF-8 text with NULs in it, which docview shows as blanks; to read "
            "them so: " +
            on_text(" -f UTF-8" + options, advice.then));
    } else if (advice.cp437_art) {
        said.push_back(
            "its bytes look like code page 437 line and block art, as DOS texts have; to keep "
            "them as they are: " +
            on_text(" -f " + std::string(kCp437) + options, advice.then));
    } else if (!advice.languages.empty()) {
        std::string pages;
        // languages runs parallel to encodings: entry i of one belongs to entry i of the other, so
        // languages must be at least as long.
        for (std::size_t i = 0; i < advice.encodings.size(); ++i) {
            pages += (i == 0 ? "" : ", ") + advice.encodings[i] + " (" + advice.languages[i] + ")";
        }
        said.push_back("its letters make words read in each of these DOS code pages: " + pages +
                       "; each reads every byte of it; choose the one it was written in:");
        choices(advice, options, said);
    } else if (!advice.language.empty()) {
        said.push_back("its letters make words read as " + advice.encoding +
                       ", the DOS code page for " + advice.language +
                       ", which reads every byte of it; to read it as that: " +
                       on_text(" -f " + advice.encoding + options, advice.then));
    } else if (!advice.encoding.empty() && advice.encodings.size() > 1) {
        std::string names;
        // Three names join as "A, B and C", two as "A and B".
        for (std::size_t i = 0; i < advice.encodings.size(); ++i) {
            names += (i == 0                             ? ""
                      : i + 1 == advice.encodings.size() ? " and "
                                                         : ", ") +
                     advice.encodings[i];
        }
        std::string bytes;
        // Readings are joined in the same way with "or", and an empty one is told as "nothing":
        // byte 0x80 with the readings x, an empty one and y gives "0x80 is x, nothing or y".
        for (const Difference& d : advice.differences) {
            bytes += std::string(bytes.empty() ? "" : "; ") + "0x" + Hex(d.byte).substr(2) + " is ";
            for (std::size_t i = 0; i < d.readings.size(); ++i) {
                bytes += (i == 0                       ? ""
                          : i + 1 == d.readings.size() ? " or "
                                                       : ", ") +
                         (d.readings[i].empty() ? std::string("nothing") : d.readings[i]);
            }
        }
        said.push_back(names + " each read every byte of it, but differently: " + bytes +
                       "; choose the one it was written in, the likeliest first:");
        choices(advice, options, said);
    } else if (!advice.encoding.empty()) {
        // Reached with a single candidate, so the command is given in the same sentence and not as
        // a list.
        said.push_back("ICU's charset detector finds it most likely " + advice.encoding +
                       " (confidence " + std::to_string(advice.confidence) +
                       " of 100), which reads every byte of it; to read it as that: " +
                       on_text(" -f " + advice.encoding + options, advice.then));
    } else {
        said.push_back("name its encoding (iconv -l lists them): " +
                       on_text(" -f ENCODING" + options, {}));
    }
    return said;
}

std::string Argument(std::string_view name) {
    // A leading hyphen would make a command take the name for an option, so "-a.txt" becomes
    // "./-a.txt", which is the same file. The prefix is added before quoting, so that it ends up
    // inside the quotes.
    return Quoted(name.starts_with('-') ? "./" + std::string(name) : std::string(name));
}

// Goes through the name one UTF-8 character at a time, copying what can be printed and writing the
// rest as \x and two digits. A line feed or an escape in a file name thus cannot break a message
// or act on the terminal: "a", a line feed and the byte 0xFF come out as a\x0A\xFF.
std::string Shown(std::string_view name) {
    std::string shown;
    for (std::size_t at = 0; at < name.size();) {
        std::size_t length = CharacterLength(name, at);
        auto byte = static_cast<unsigned char>(name[at]);
        // Besides the ASCII controls and DEL this takes in U+0080 to U+009F, which UTF-8 writes as
        // 0xC2 and a byte below 0xA0. The test for length 2 comes before the look at the next
        // byte, which is then sure to be there.
        bool control =
            byte < 0x20 || byte == 0x7F ||
            (length == 2 && byte == 0xC2 && static_cast<unsigned char>(name[at + 1]) < 0xA0);
        if (length == 0 || control) {
            // A byte that is no character has length 0 but counts as one here; otherwise `at`
            // would stay where it is and the loop would not end. A two-byte control is written as
            // two escapes.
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
