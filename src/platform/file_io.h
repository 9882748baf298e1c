// Raw, unbuffered file access: the one seam between the channel layer's
// file device and the operating system.
#pragma once

#include <cstddef>
#include <cstdint>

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
// for a directory.
FileHandle openFile(const char* name, FileOpen how);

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

// Lets a write past a file-size limit fail with an error instead of
// ending the process.
void prepareFileIo();

// The separator of path components: '\\' on Windows, '/' elsewhere.
char pathSeparator();

// The separator that names written for the other platform use and that
// openChannel maps to pathSeparator().
char foreignPathSeparator();

}  // namespace s2p::platform
