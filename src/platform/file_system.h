// The file calls of the platform, in two tables per platform: the raw
// transfers behind file_io.h (RawFileOps) and the file-system calls that
// replacing a file needs (FileSystemOps). The replacement rules
// (replacement.cpp) are written once over the second. Both are reached
// only through the tables in use (rawFileOps, fileOps), which a test can
// replace with wrappers of its own (installFileTables): the fault wrapper
// of tests/support/file_faults.cpp lets each call fail and logs them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/file_io.h"

namespace s2p::platform {

using FolderHandle = intptr_t;
inline constexpr FolderHandle kNoFolder = -1;

// The folder that holds a target. Where the platform has folder-relative
// calls it is open as `handle` and names in it are short leaf names, so
// that a long path costs nothing; elsewhere `path` (empty, or ending in a
// separator) is put before each leaf.
struct Folder {
    std::string path;
    FolderHandle handle = kNoFolder;
};

enum class TargetKind {
    Missing,   // no file of that name yet
    Regular,   // a regular file this process may write
    Device,    // a device (the console on Windows): written directly
    SameFile,  // the file open as `keep`
    Refused,   // read-only, a folder, no regular file, or not to be looked at
};

struct TargetInfo {
    TargetKind kind = TargetKind::Missing;
    uint64_t links = 1;  // names the file has (hard links)
};

enum class SwitchResult {
    Switched,
    LateRefusal,  // the system will not replace this name (busy, held open, another's file)
    Failed,
};

enum class TargetAccess { Write, ReadWrite };

// What a file is, whatever its name: device and inode (on Windows the
// volume and the file index), and how many names it has (0 once removed).
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t links = 0;
};

struct FileSystemOps {
    // Opens the folder `path` ("." for the current one). False when it
    // cannot be opened; nothing is then to be closed.
    bool (*openFolder)(const std::string& path, Folder& folder);
    void (*closeFolder)(Folder& folder);
    // What `leaf` is: whether it may be written and replaced.
    TargetInfo (*inspect)(const Folder& folder, const std::string& leaf, FileHandle keep);
    // A new file in the folder without a name; kNoFile where the platform
    // or the file system has none.
    FileHandle (*createUnnamed)(const Folder& folder);
    // A new file under a name nothing has yet; kNoFile on failure, with
    // `nameTaken` set when only the name was in the way. On Windows the
    // system deletes it when the process ends, until keepOnClose.
    // `replacesExisting`: made private to the owner, until copyMetadata.
    FileHandle (*createHidden)(const Folder& folder, const std::string& leaf, bool replacesExisting,
                               bool& nameTaken);
    // A new, unnamed file in the system's temporary folder that goes when
    // it is closed; for holding content aside. kNoFile on failure.
    FileHandle (*createStaging)();
    FileHandle (*openTarget)(const Folder& folder, const std::string& leaf, TargetAccess access);
    FileHandle (*openHidden)(const Folder& folder, const std::string& leaf);
    // Positioned transfers: the count moved (short at the end or on a full
    // disk), -1 on an error.
    int64_t (*readAt)(FileHandle file, int64_t offset, void* destination, size_t count);
    int64_t (*writeAt)(FileHandle file, int64_t offset, const void* source, size_t count);
    bool (*resize)(FileHandle file, int64_t size);
    // The file's bytes reach the disk.
    bool (*syncData)(FileHandle file);
    // Gives the new file the permission bits, owner, group and extended
    // attributes of the target it replaces. False when one of them cannot
    // be kept (the content is then copied over the target instead).
    bool (*copyMetadata)(const Folder& folder, const std::string& targetLeaf, FileHandle fresh);
    // Gives an unnamed file the name `leaf`; `nameTaken` when it exists.
    bool (*nameUnnamed)(const Folder& folder, FileHandle file, const std::string& leaf, bool& nameTaken);
    // The file outlives its handle and the process (see createHidden).
    bool (*keepOnClose)(FileHandle file);
    bool (*close)(FileHandle file);
    // Puts the file `from` in place of `to` in one step.
    SwitchResult (*switchInto)(const Folder& folder, const std::string& from, const std::string& to);
    // The folder's names (a switch) reach the disk.
    bool (*syncFolder)(const Folder& folder);
    bool (*unlink)(const Folder& folder, const std::string& leaf);
    // Calls `visit` with each name in the folder.
    bool (*listFolder)(const Folder& folder, void (*visit)(const std::string& leaf, void* context), void* context);
    // The identity of an open file; false when the system cannot tell.
    bool (*identify)(FileHandle file, FileIdentity& identity);
    // An advisory lock on the whole file, held until the handle is closed.
    // `wait`: until it is granted; else false at once when another holds it.
    bool (*lock)(FileHandle file, bool wait);
    // A new journal file `leaf` in the journal folder, as createHidden
    // makes it (private; on Windows deleted with its handle until kept).
    FileHandle (*createJournal)(const Folder& folder, const std::string& leaf, bool& nameTaken);
    // Opens the folder of the copy journals, where this user alone may
    // write; `create`: makes it when missing. False when there is none.
    bool (*openJournalFolder)(Folder& folder, bool create);
    // The name by which a later run, from any folder, opens `leaf` of the
    // folder; empty when the system cannot tell.
    std::string (*absoluteName)(const Folder& folder, const std::string& leaf);
    // A short note `leaf` that holds `text`, in the folder of notes, made
    // when it is missing; false when it cannot be made or the name is
    // taken. Notes serve runs of this boot only and are not synced: on
    // Linux they live in memory ($XDG_RUNTIME_DIR, else /dev/shm), where
    // making a name costs microseconds instead of a wait for the disk's
    // journal; elsewhere in the journal folder.
    bool (*writeNote)(const std::string& leaf, const std::string& text);
    // The text of the note `leaf` of the open folder; false when it cannot
    // be read.
    bool (*readNote)(const Folder& folder, const std::string& leaf, std::string& text);
    // Removes the note `leaf` (none when empty); a folder of notes of its
    // own goes with its last note, so that the next run's look ends at once.
    void (*removeNote)(const std::string& leaf);
    // Opens the folder of notes where it is not the journal folder; false
    // when it is the journal folder, is missing or is not this user's own.
    bool (*openNoteFolder)(Folder& folder);
};

// Splits the name of a file to be replaced into its folder and its leaf
// name, following symbolic links to the file they name (a dangling link
// names the file to be created).
void locateTarget(const char* name, std::string& folder, std::string& leaf);

// The raw transfers; openFile, readFile, writeFile, seekFile, sizeOfFile and closeFile
// of file_io.h call these, with the same answers.
struct RawFileOps {
    FileHandle (*open)(const char* name, FileOpen how);
    int64_t (*read)(FileHandle file, void* destination, size_t count);
    int64_t (*write)(FileHandle file, const void* source, size_t count);
    int64_t (*seek)(FileHandle file, int64_t offset, int origin);
    int64_t (*size)(FileHandle file);
    bool (*close)(FileHandle file);
};

// The platform's own tables.
const RawFileOps& systemRawFileOps();
const FileSystemOps& systemFileOps();

// The tables in use: the platform's own, or those installed.
const RawFileOps& rawFileOps();
const FileSystemOps& fileOps();

struct FileTables {
    const RawFileOps* raw;
    const FileSystemOps* system;
};

// Puts both tables of `tables` (which must outlive their use) in place of
// the platform's own; nullptr puts the platform's own back. Not while a
// file call is under way: tests call it between conversions.
void installFileTables(const FileTables* tables);

// Removes a listed name; safe in a signal handler. `name` is a leaf in
// `folder`, or a whole path when `folder` is kNoFolder.
void removeListedName(FolderHandle folder, const char* name);

// This process's id, and whether the process `id` on this host has ended.
uint64_t currentProcessId();
bool processHasEnded(uint64_t id);

// A short tag of this host's name, so that hidden names made by another
// host sharing the folder are left alone.
uint32_t hostTag();

// Where this process's id means something: the host, the boot (ids start
// again after a restart) and the PID namespace (containers on one host).
// `known` is false when one of them cannot be read; a process then proves
// no other process dead.
struct ProcessPlace {
    uint32_t host = 0;
    uint32_t boot = 0;
    uint32_t pidSpace = 0;
    bool known = false;
};
const ProcessPlace& processPlace();

}  // namespace s2p::platform
