// Raw, unbuffered file access: the one seam between the channel layer's
// file device and the operating system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace s2p::platform {

using FileHandle = intptr_t;
inline constexpr FileHandle kNoFile = -1;

enum class FileOpen {
    ReadOnly,           // existing file, reading
    WriteTruncate,      // create or truncate, writing
    AppendOnly,         // create if missing, every write at the end
    ReadWriteExisting,  // existing file, reading and writing
    ReadWriteTruncate,  // create or truncate, reading and writing
};

// Opens a file by its platform name. kNoFile when the system refuses, and
// for a directory. On POSIX also for anything but a regular file (a FIFO, a
// device, a socket), found without blocking in the open.
FileHandle openFile(const char* name, FileOpen how);

// A new file that takes the place of an existing one (or of a new name) in
// one step once it is complete, so that the name always holds either the
// earlier file or the whole new one.
struct Replacement {
    FileHandle file = kNoFile;  // the new file, open for writing
    std::string target;         // the file that is replaced, links followed
    std::string temporary;      // hidden name of the new file; empty when unnamed
    bool inPlace = false;       // no new file could be made: writing `target` itself
    bool targetExisted = false;
    int listed = -1;            // where the name to remove at a signal is listed
};

enum class ReplacementStart {
    Started,
    Refused,   // the target cannot be written or replaced
    SameFile,  // the target is the file open as `keep`
};

// Opens a new, empty file that is to replace `name`: in the target's folder,
// unnamed where the file system allows it, else under a hidden temporary
// name; it gets the permission bits of the file it replaces. When no new
// file can be made in the folder, the existing target is truncated and
// written in place. Refused, touching nothing, when the target exists but is
// read-only, a folder or (POSIX) no regular file, or when no file can be
// made at all; SameFile when it is the file open as `keep` (kNoFile: no
// such check). On Windows the console ("CON") and other devices are written
// directly.
ReplacementStart startReplacement(const char* name, FileHandle keep, Replacement& replacement);

// Puts the finished new file in place of the target and closes it. Its
// bytes reach the disk before the switch, and the switch is recorded in the
// folder, so that a power cut leaves the earlier file or the complete new
// one (docs/PERFORMANCE.md has what that costs). False when any step
// failed; the target then holds the earlier file (or, written in place, is
// removed, or emptied where its folder keeps the name).
bool finishReplacement(Replacement& replacement);

// Closes the new file and removes it; the target keeps the earlier file
// (written in place, the target is removed or emptied).
void abandonReplacement(Replacement& replacement);

// Removes the names of every replacement still under way, without waiting
// for the threads that write them; safe in a signal handler. For a process
// that ends before its replacements do.
void removeUnfinishedReplacements();

// Batch runs: SIGINT, SIGTERM, SIGHUP and SIGQUIT (Ctrl+C and closing the
// console on Windows) first remove the unfinished replacements, then end the
// process as they would have. Signals inherited as ignored stay ignored.
void removeReplacementsOnSignals();

// Reads up to count bytes: the number read, 0 at the end, -1 on an error.
int64_t readFile(FileHandle file, void* destination, size_t count);

// Writes count bytes: the number written (short on a full disk), -1 on an error.
int64_t writeFile(FileHandle file, const void* source, size_t count);

// Moves the file position; origin 0 = start, 1 = current, 2 = end.
// Returns the new position, or -1 when the file cannot seek (a pipe).
int64_t seekFile(FileHandle file, int64_t offset, int origin);

// Closes the handle. False when the system reports a failure.
bool closeFile(FileHandle file);

// Deletes a file by its platform name. False when it could not be removed.
bool deleteFile(const char* name);

// Locks or unlocks a byte range. False when refused.
bool lockFileRange(FileHandle file, int64_t offset, int64_t length);
bool unlockFileRange(FileHandle file, int64_t offset, int64_t length);

// True when the platform reserves this name for the console ("CON" on
// Windows, in any letter case).
bool namesConsoleDevice(const char* name);

// Lets a write past a file-size limit, and a write to a pipe that nobody
// reads, fail with an error instead of ending the process.
void prepareFileIo();

// Faults that tests switch on to reach the failure paths of file access on
// every platform, without a full disk or a file-size limit. Off unless set;
// then each transfer pays one predictable branch.
struct FileFaults {
    int64_t writableBytes = -1;  // bytes all writes together may still put; -1: no limit
    int64_t readableBytes = -1;  // bytes all reads together may still get, then errors; -1: no limit
    bool closeFails = false;     // every close reports a failure (the handle is closed)
    bool replaceFails = false;   // putting a finished replacement in place fails
    bool unnamedRefused = false; // replacements use a hidden name, as where unnamed files are missing
};
void setFileFaults(const FileFaults& faults);
void clearFileFaults();

// The separator of path components: '\\' on Windows, '/' elsewhere.
char pathSeparator();

// The separator that names written for the other platform use and that
// openChannel maps to pathSeparator().
char foreignPathSeparator();

}  // namespace s2p::platform
