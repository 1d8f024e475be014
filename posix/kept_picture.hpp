// The program's last picture, kept ready for a signal's hand-back: the
// viewer draws on the terminal's alternate screen, and however the run
// ends, the normal screen must be left showing that picture. A handler can
// neither allocate nor run the renderer, so the main loop keeps a copy of
// each screen it shows, and a small writer turns the copy into bytes with
// tables made at start: every cell from nothing, then the cursor.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "console/renderer.hpp"
#include "console/screen.hpp"

namespace console {

// Makes the writer's tables (each colour pair's SGR, each byte's glyph) for
// the terminal. Called once at start, before any handler can run.
void PrepareKeptPicture(const TerminalTraits& traits);

// The SGR that sets a colour pair, from the tables. Safe in a signal
// handler.
std::string_view PenSgrOf(Colours colours);

// What the terminal shows now, kept after each paint: the screen's cells and
// cursor, the terminal's size and the colours outside the 80 x 25 (none:
// left alone).
void KeepPicture(const Frame& frame, int rows, int columns, std::optional<Colours> outside);

// The bytes that draw the kept picture on a terminal whatever it shows, in
// `out`; the count. A picture that does not fit is cut at a glyph or
// sequence. Safe in a signal handler: no allocation, no lock, and the copy
// it reads is never the one the main loop is writing.
std::size_t WriteKeptPicture(std::span<char> out);

}  // namespace console
