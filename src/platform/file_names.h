// File names and the console's text. The console works on 8-bit characters;
// the file system takes names as bytes in its own encoding. On Windows both
// are the ANSI code page, and names pass unchanged. On a POSIX system whose
// locale takes UTF-8, the console's characters are the first 256 of Unicode
// (its terminal sends and shows them as UTF-8) and names are UTF-8; on any
// other POSIX system the console's bytes are the names' bytes.
#pragma once

#include <string>
#include <string_view>

namespace s2p::platform {

// The file system's bytes for a name typed at the console, in `name`. False
// when the name holds a character that has no form in the file system's
// encoding (on a UTF-8 terminal: a character the console has no code for,
// which the terminal's keys deliver as the code kUnknownCharacter); `name`
// is then empty.
bool fileNameFromConsoleText(std::string_view text, std::string& name);

// The console's text that shows the file name `name`: a character the
// console has no code for becomes kUnknownCharacter, which shows as '?'.
std::string consoleTextFromFileName(std::string_view name);

// The console code of a character it has none for. A control code with no
// glyph and no name, shown as '?'; never part of a file name on a UTF-8
// terminal.
inline constexpr unsigned char kUnknownCharacter = 0x81;

}  // namespace s2p::platform
