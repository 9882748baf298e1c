// The journal of a copy over a target, so that a copy a kill cuts short is
// finished by the next run instead of leaving the target half new, half
// old. Before the first byte goes over the target, the complete new
// content, the target's name and its identity (device and inode) are
// written to a journal file in the user's journal folder and synced; once
// the copy is synced, the journal is removed. Every run first finishes the
// journals left behind (finishInterruptedCopies in file_io.h).
//
// A journal file, NAME.journal where NAME is a maker mark (maker_mark.h)
// and a counter:
//   "s2p2s1p copy journal 1\n"
//   five numbers of 20 decimal digits, each followed by one space, the last
//   by "\n": the target's device, its inode, the length of its name, the
//   length of the content, and a check (FNV-1a, 64 bits, over the name and
//   then the content; shown in decimal)
//   the target's name (any bytes), then "\n", then the content.
// The numbers are written last: a journal cut short before its sync has
// none and is never applied.
#pragma once

#include <string>

#include "platform/file_system.h"

namespace s2p::platform {

struct CopyJournal {
    Folder folder;
    std::string leaf;
    FileHandle file = kNoFile;
};

enum class JournalWrite {
    Written,     // on the disk: the copy may begin
    NoJournal,   // no journal folder, or no name a later run could open: the copy goes ahead unrecorded
    Failed,      // the journal could not be written: the target is not to be touched
};

// Records `source` as the new content of `target` (named `leaf` in `folder`).
JournalWrite writeCopyJournal(const FileSystemOps& ops, const Folder& folder, const std::string& leaf,
                              FileHandle target, FileHandle source, CopyJournal& journal);

// Removes the journal once the copy is synced, or put back.
void removeCopyJournal(const FileSystemOps& ops, CopyJournal& journal);

}  // namespace s2p::platform
