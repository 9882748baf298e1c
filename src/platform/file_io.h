// Raw, unbuffered file access: the one seam between the channel layer's
// file device and the operating system. Every transfer goes through the
// table of file_system.h (RawFileOps), so that a test can put a wrapper
// around it.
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
    ReadWriteExisting,  // existing file, reading and writing
    ReadWriteTruncate,  // create or truncate, reading and writing
};

// Opens a file by its platform name. kNoFile when the system refuses, and
// for a directory. On POSIX also for anything but a regular file (a FIFO, a
// device, a socket), found without blocking in the open.
FileHandle openFile(const char* name, FileOpen how);

// True when the platform name `name` is a folder that can be opened (POSIX)
// or whose attributes can be read (Windows).
bool isFolder(const char* name);

// A new file that takes the place of an existing one (or of a new name) in
// one step once it is complete, so that the name always holds either the
// earlier file or the whole new one (replacement.cpp).
struct Replacement {
    FileHandle file = kNoFile;  // where the conversion writes, open for writing
    std::string folderPath;     // the target's folder
    intptr_t folder = -1;       // the folder, open where the platform has folder-relative calls
    std::string leaf;           // the target's name in its folder, links followed
    std::string temporary;      // hidden name of the new file; empty when unnamed
    bool staged = false;        // `file` is held aside and copied over the target at the end
    bool direct = false;        // a device, written as it is
    bool targetExisted = false;
    int listed = -1;            // where the name to remove at a signal is listed
    bool noted = false;         // holds a note of the folder for its hidden name (leftover_notes.h)
};

enum class ReplacementStart {
    Started,
    Refused,   // the target cannot be written or replaced
    SameFile,  // the target is the file open as `keep`
};

// Opens a new, empty file that is to replace `name`: in the target's folder,
// unnamed where the file system allows it, else under a hidden name that
// carries this host and process, so that a later run removes it should the
// process die. The new file gets the permission bits, owner, group and
// extended attributes of the file it replaces. Where no new file can be
// made beside the target, where those cannot be kept, and for a target with
// more than one hard link, the new content is written aside (a file in the
// temporary folder) and copied over the target only once it is complete.
// Refused, touching nothing, when the target exists but is read-only, a
// folder or (POSIX) no regular file, or when no file can be made at all;
// SameFile when it is the file open as `keep` (kNoFile: no such check). On
// Windows the console ("CON") and other devices are written directly.
ReplacementStart startReplacement(const char* name, FileHandle keep, Replacement& replacement);

// Puts the finished new file in place of the target and closes it: its
// bytes reach the disk first, then it takes the target's name, then the
// folder records the new name. Where the system refuses the switch late
// (a busy mount point, another user's file in a sticky folder, a file held
// open on Windows), the complete file is copied over the target instead.
// False when any step failed; the target then holds the earlier file (a
// failed copy puts the earlier content back).
bool finishReplacement(Replacement& replacement);

// Closes the new file and removes it; the target keeps the earlier file.
void abandonReplacement(Replacement& replacement);

// Finishes the copies over a target that a kill cut short, from their
// journals (platform/copy_journal.h): a journal whose target is still the
// same file is written over it; one whose target is gone or is another
// file now is dropped; one its writer still holds is left alone. One open
// of the journal folder when there is nothing to do. Both programs call it
// first.
void finishInterruptedCopies();

// Removes the names of every replacement still under way, without waiting
// for the thread that writes them, lets no copy over a target begin from
// then on (finishReplacement then fails and the target keeps the earlier
// file) and returns once every copy under way has ended, however long it
// takes; for a control event's thread. For a process that ends before its
// replacements do.
void removeUnfinishedReplacements();
// Back to the state at process start after removeUnfinishedReplacements.
// For tests.
void reopenReplacements();

// The same for a process that ends now, also while other threads convert:
// it first waits for the listed names those threads are making, however
// long that takes, and from then on no thread makes one.
void removeReplacementsForGood();

// Reads up to count bytes: the number read, 0 at the end, -1 on an error.
int64_t readFile(FileHandle file, void* destination, size_t count);

// Writes count bytes: the number written (short on a full disk), -1 on an error.
int64_t writeFile(FileHandle file, const void* source, size_t count);

// Moves the file position; origin 0 = start, 1 = current, 2 = end.
// Returns the new position, or -1 when the file cannot seek (a pipe).
int64_t seekFile(FileHandle file, int64_t offset, int origin);

// The length of an open disk file in one call, whatever its position; -1
// when it has none (a pipe, a device).
int64_t sizeOfFile(FileHandle file);

// Closes the handle. False when the system reports a failure.
bool closeFile(FileHandle file);

// True when the platform reserves this name for the console ("CON" on
// Windows, in any letter case).
bool namesConsoleDevice(const char* name);

// Lets a write past a file-size limit, and a write to a pipe that nobody
// reads, fail with an error instead of ending the process.
void prepareFileIo();

// The separator of path components: '\\' on Windows, '/' elsewhere.
char pathSeparator();

// The separator that names written for the other platform use and that
// openChannel maps to pathSeparator().
char foreignPathSeparator();

}  // namespace s2p::platform
