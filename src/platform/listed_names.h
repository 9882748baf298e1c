// The names of files that a process end must not leave behind: new files
// not yet in place. Kept in a fixed list without locks or allocation, so
// that a signal handler or a console control handler can walk it while
// other threads change it.
#pragma once

#include <cstdint>
#include <string>

namespace s2p::platform {

// Room on the list: as many replacements as may be under way at once and
// still be removed at a signal.
inline constexpr int kListedNameSlots = 64;

// Adds `name`, a leaf in the open folder `folder` or a whole path when
// `folder` is -1. The slot number, or -1 when the list is full or the name
// too long (the name is then not removed at a signal).
int listName(intptr_t folder, const std::string& name);

// Takes slot `slot` off the list and sets it to -1; nothing for -1.
void unlistName(int& slot);

// Held by a thread from listing a name until the call that makes its file
// has returned. A sweep waits for the makers of other threads before it
// walks the list, and once a final sweep has begun no maker may start
// (allowed() is false: make nothing), so that no file made while the
// process ends outlives the sweep. Lock-free; nests.
class NameMaking {
public:
    NameMaking();
    ~NameMaking();
    NameMaking(const NameMaking&) = delete;
    NameMaking& operator=(const NameMaking&) = delete;

    bool allowed() const { return allowed_; }

private:
    bool allowed_;
};

// Calls `visit` for every name on the list, once the makers of other
// threads are done (waiting a second at most for one that hangs). `final`:
// the process ends after it, so no file is made from now on. Safe in a
// signal handler.
void sweepListedNames(void (*visit)(intptr_t folder, const char* name), bool final);

// Makers may start again after a final sweep. For tests.
void reopenNameMaking();

// Makers may start again after a final sweep. For tests.
void reopenNameMaking();

// Calls `visit` for every name on the list as it stands. Safe in a signal handler.
void forEachListedName(void (*visit)(intptr_t folder, const char* name));

}  // namespace s2p::platform
