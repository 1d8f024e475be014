// Files that are no text at all: programs, archives, pictures, documents
// of a word processor or a printer, known by the signature they begin
// with, or by how few of their bytes make text.
#pragma once

#include <string_view>

namespace mkdoc {

// Whether the first bytes of a file are the signature of a program (ELF,
// a Windows program), an archive (ZIP), a picture (PNG) or a PDF file.
bool IsAProgram(std::string_view start);

// Whether the first bytes may still become such a signature, as more come.
bool SignatureMayFollow(std::string_view start);

// Whether one byte in ten or more is a control byte other than NUL and
// those of text (tab, line ends, form feed, backspace, ESC), as no text in
// an encoding that keeps ASCII's bytes has them (UTF-16 has NULs).
bool MostlyControls(std::string_view sample);

}  // namespace mkdoc
