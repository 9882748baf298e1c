// Hidden names beside a target live only while their maker runs, but a
// maker killed meanwhile leaves them behind. So that no run has to read a
// folder, which costs as much as the folder is large, to find them, a maker
// first leaves a note in the folder of notes (writeNote in file_system.h)
// that names the folder
// ("MARK.N.sweep", MARK its maker mark of maker_mark.h, the note's text the
// folder's absolute name), and removes the note once its hidden names there
// are gone. A later run reads only the notes of makers that have provably
// ended and sweeps the folders they name, each once.
#pragma once

#include <string>

#include "platform/file_system.h"

namespace s2p::platform {

// Whether `leaf` of the journal folder is a note; `markEnd` is then where
// its maker mark ends.
bool isLeftoverNote(const std::string& leaf, size_t& markEnd);

// For a note `leaf` of an ended maker: removes the hidden files of ended
// makers in the folder it names (once per folder and process) and then the
// note. A note of a live maker, or of one that proves nothing, stays.
void sweepAfterEndedMaker(const FileSystemOps& ops, const Folder& journals, const std::string& leaf);

}  // namespace s2p::platform
