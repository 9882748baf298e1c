// The names of files that a process end must not leave behind: new files
// not yet in place. Kept in a fixed list without locks or allocation, so
// that a control event's thread can walk it while other threads change it.
// With it the two spans of a converting thread that a process end waits
// for: making a listed name, and copying over a target.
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
// walks the list, however long they take, and once a final sweep has begun
// no maker may start (allowed() is false: make nothing), so that no file
// made while the process ends outlives the sweep. Nests.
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

// Held by a thread for the whole of a copy over a target. A sweep waits,
// after its walk, until every copy under way has ended, however long it
// takes, so that a process end never leaves a target half old, half new;
// once any sweep has begun no copy may start (allowed() is false: leave
// the target alone).
class CopyUnderWay {
public:
    CopyUnderWay();
    ~CopyUnderWay();
    CopyUnderWay(const CopyUnderWay&) = delete;
    CopyUnderWay& operator=(const CopyUnderWay&) = delete;

    bool allowed() const { return allowed_; }

private:
    bool allowed_;
};

// Lets no copy start, waits for the makers of other threads, calls `visit`
// for every name on the list, then waits for the copies under way.
// `final`: the process ends after it, so no file is made from now on.
void sweepListedNames(void (*visit)(intptr_t folder, const char* name), bool final);

// Makers and copies may start again after a sweep. For tests.
void reopenNameMaking();

// Calls `visit` for every name on the list as it stands.
void forEachListedName(void (*visit)(intptr_t folder, const char* name));

}  // namespace s2p::platform
