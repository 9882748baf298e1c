/*
 * Implements the raw file operations on Win32 handles. Callers reach open, read, write, seek, size
 * and close through the table that systemRawFileOps returns, and a FileHandle from the open
 * operation is turned back into a HANDLE on each later call. System failures come back as kNoFile,
 * -1 or false, without the error code. No state is kept here between calls except the file
 * position, which the system holds for each handle.
 */
#include "platform/file_io.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>


#include "platform/file_system.h"

namespace s2p::platform {

namespace {

// A FileHandle holds the HANDLE's bits. The system's "no handle" value is -1
// as a pointer, the same bits as kNoFile, but the mapping is spelled out so
// that neither side depends on it.
HANDLE toHandle(FileHandle file) {
    return file == kNoFile ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(file);
}

// Null counts as no file too, so callers need to test only for kNoFile.
FileHandle fromHandle(HANDLE handle) {
    return handle == INVALID_HANDLE_VALUE || handle == nullptr ? kNoFile
                                                               : reinterpret_cast<FileHandle>(handle);
}

struct OpenRequest {
    DWORD access;
    DWORD disposition;
};

OpenRequest openRequest(FileOpen how) {
    switch (how) {
        case FileOpen::ReadOnly: return {GENERIC_READ, OPEN_EXISTING};
        case FileOpen::WriteTruncate: return {GENERIC_WRITE, CREATE_ALWAYS};
        case FileOpen::ReadWriteExisting: return {GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING};
        case FileOpen::ReadWriteTruncate: return {GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS};
    }
    // Reached only for a value outside the enumerators; it opens for reading, so nothing is
    // created or truncated.
    return {GENERIC_READ, OPEN_EXISTING};
}

bool isDirectory(HANDLE handle) {
    // Pipes and consoles stop here and count as no directory, so openSystem keeps them open.
    if (GetFileType(handle) != FILE_TYPE_DISK) return false;
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info)) return false;
    return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The largest transfer one ReadFile or WriteFile call is asked for.
constexpr size_t kLargestTransfer = 0x40000000;

FileHandle openSystem(const char* name, FileOpen how) {
    OpenRequest request = openRequest(how);
    // Others may read and write the file meanwhile, but without FILE_SHARE_DELETE they cannot
    // delete or rename it until this handle closes.
    HANDLE handle = CreateFileA(name, request.access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                request.disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return kNoFile;
    if (isDirectory(handle)) {
        CloseHandle(handle);
        return kNoFile;
    }
    return fromHandle(handle);
}

int64_t readSystem(FileHandle file, void* destination, size_t count) {
    // One call only: a request for 3 GiB gets at most 1 GiB, so a short count does not mean the
    // end. The cap also keeps the size within a DWORD.
    DWORD want = static_cast<DWORD>(count < kLargestTransfer ? count : kLargestTransfer);
    DWORD got = 0;
    if (!ReadFile(toHandle(file), destination, want, &got, nullptr)) {
        // A pipe whose writer has gone has simply ended.
        DWORD error = GetLastError();
        return error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF ? 0 : -1;
    }
    return static_cast<int64_t>(got);
}

int64_t writeSystem(FileHandle file, const void* source, size_t count) {
    HANDLE handle = toHandle(file);
    size_t done = 0;
    // A count of 2.5 GiB goes out as pieces of 1, 1 and 0.5 GiB; a count of 0 makes no call and
    // returns 0.
    while (done < count) {
        size_t rest = count - done;
        DWORD piece = static_cast<DWORD>(rest < kLargestTransfer ? rest : kLargestTransfer);
        DWORD put = 0;
        if (!WriteFile(handle, static_cast<const char*>(source) + done, piece, &put, nullptr)) {
            // Bytes already written are reported rather than the error; -1 means that nothing was
            // written.
            return done > 0 ? static_cast<int64_t>(done) : -1;
        }
        if (put == 0) break;
        done += put;
    }
    return static_cast<int64_t>(done);
}

int64_t seekSystem(FileHandle file, int64_t offset, int origin) {
    HANDLE handle = toHandle(file);
    // Pipes and the console have no position; the system would not always
    // say so.
    if (GetFileType(handle) != FILE_TYPE_DISK) return -1;
    DWORD method = origin == 0 ? FILE_BEGIN : origin == 1 ? FILE_CURRENT : FILE_END;
    LARGE_INTEGER distance;
    distance.QuadPart = offset;
    LARGE_INTEGER position;
    if (!SetFilePointerEx(handle, distance, &position, method)) return -1;
    return static_cast<int64_t>(position.QuadPart);
}

int64_t sizeSystem(FileHandle file) {
    HANDLE handle = toHandle(file);
    if (GetFileType(handle) != FILE_TYPE_DISK) return -1;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(handle, &size)) return -1;
    return static_cast<int64_t>(size.QuadPart);
}

bool closeSystem(FileHandle file) { return CloseHandle(toHandle(file)) != 0; }

// Filled by position, so the order must match the fields of RawFileOps.
const RawFileOps kSystemRawOps = {openSystem, readSystem, writeSystem, seekSystem, sizeSystem, closeSystem};

}  // namespace

const RawFileOps& systemRawFileOps() { return kSystemRawOps; }

bool isFolder(const char* name) {
    DWORD attributes = GetFileAttributesA(name);
    // The failure value has every bit set, the directory bit included, so it must be ruled out
    // first.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool namesConsoleDevice(const char* name) {
    // Letter case is compared in ASCII: the user's locale plays no part.
    const char console[] = "CON";
    // A shorter name such as "CO" fails at its terminator, so nothing beyond it is read; "con"
    // matches, "CON1" fails the last test.
    for (size_t i = 0; i < 3; ++i) {
        char c = name[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != console[i]) return false;
    }
    return name[3] == '\0';
}

void prepareFileIo() {}

char pathSeparator() { return '\\'; }
char foreignPathSeparator() { return '/'; }

}  // namespace s2p::platform
