// The names of files that a process end must not leave behind: new files
// not yet in place. Kept in a fixed list without locks or allocation, so
// that a signal handler or a console control handler can walk it while the
// main thread changes it.
#pragma once

#include <cstdint>
#include <string>

namespace s2p::platform {

// Adds `name`, a leaf in the open folder `folder` or a whole path when
// `folder` is -1. The slot number, or -1 when the list is full or the name
// too long (the name is then not removed at a signal).
int listName(intptr_t folder, const std::string& name);

// Takes slot `slot` off the list and sets it to -1; nothing for -1.
void unlistName(int& slot);

// Calls `visit` for every name on the list. Safe in a signal handler.
void forEachListedName(void (*visit)(intptr_t folder, const char* name));

}  // namespace s2p::platform
