// The names of files that a process end must not leave behind: new files
// not yet in place, and outputs written in place. Kept in a fixed list
// without locks or allocation, so that a signal handler or a console control
// handler can walk it while the main thread changes it.
#pragma once

#include <string>

namespace s2p::platform {

// Adds `path`; `writtenInPlace` marks the target itself, which is emptied
// where it cannot be removed. The slot number, or -1 when the list is full
// or the name too long (the name is then not removed at a signal).
int listName(const std::string& path, bool writtenInPlace = false);

// Takes slot `slot` off the list and sets it to -1; nothing for -1.
void unlistName(int& slot);

// Calls `visit` for every name on the list. Safe in a signal handler.
void forEachListedName(void (*visit)(const char* path, bool writtenInPlace));

}  // namespace s2p::platform
