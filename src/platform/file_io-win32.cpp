#include "platform/file_io.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "platform/file_faults.h"
#include "platform/listed_names.h"

namespace s2p::platform {

namespace {

// A FileHandle holds the HANDLE's bits. The system's "no handle" value is -1
// as a pointer, the same bits as kNoFile, but the mapping is spelled out so
// that neither side depends on it.
HANDLE toHandle(FileHandle file) {
    return file == kNoFile ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(file);
}

FileHandle fromHandle(HANDLE handle) {
    return handle == INVALID_HANDLE_VALUE || handle == nullptr ? kNoFile
                                                               : reinterpret_cast<FileHandle>(handle);
}

struct OpenRequest {
    DWORD access;
    DWORD disposition;
};

// Writing without FILE_WRITE_DATA: the system puts every write at the end
// of the file, whatever the file position says.
constexpr DWORD kAppendAccess = FILE_GENERIC_WRITE & ~static_cast<DWORD>(FILE_WRITE_DATA);

OpenRequest openRequest(FileOpen how) {
    switch (how) {
        case FileOpen::ReadOnly: return {GENERIC_READ, OPEN_EXISTING};
        case FileOpen::WriteTruncate: return {GENERIC_WRITE, CREATE_ALWAYS};
        case FileOpen::AppendOnly: return {kAppendAccess, OPEN_ALWAYS};
        case FileOpen::ReadWriteExisting: return {GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING};
        case FileOpen::ReadWriteTruncate: return {GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS};
    }
    return {GENERIC_READ, OPEN_EXISTING};
}

bool isDirectory(HANDLE handle) {
    if (GetFileType(handle) != FILE_TYPE_DISK) return false;
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info)) return false;
    return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The largest transfer one ReadFile or WriteFile call is asked for.
constexpr size_t kLargestTransfer = 0x40000000;

// Splits a 64-bit byte offset or count into the two halves LockFile takes.
DWORD lowHalf(uint64_t value) { return static_cast<DWORD>(value & 0xFFFFFFFFu); }
DWORD highHalf(uint64_t value) { return static_cast<DWORD>(value >> 32); }

// A length of 0 locks from the offset to the end of any file, however far it
// grows, as it does on the other platforms.
uint64_t lockLength(int64_t offset, int64_t length) {
    return length == 0 ? UINT64_MAX - static_cast<uint64_t>(offset) : static_cast<uint64_t>(length);
}

}  // namespace

FileHandle openFile(const char* name, FileOpen how) {
    OpenRequest request = openRequest(how);
    HANDLE handle = CreateFileA(name, request.access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                request.disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return kNoFile;
    if (isDirectory(handle)) {
        CloseHandle(handle);
        return kNoFile;
    }
    return fromHandle(handle);
}

int64_t readFile(FileHandle file, void* destination, size_t count) {
    if (!faults::readAllowed(count)) return -1;
    DWORD want = static_cast<DWORD>(count < kLargestTransfer ? count : kLargestTransfer);
    DWORD got = 0;
    if (!ReadFile(toHandle(file), destination, want, &got, nullptr)) {
        // A pipe whose writer has gone has simply ended.
        DWORD error = GetLastError();
        return error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF ? 0 : -1;
    }
    return static_cast<int64_t>(got);
}

int64_t writeFile(FileHandle file, const void* source, size_t count) {
    if (!faults::writeAllowed(count)) return -1;
    HANDLE handle = toHandle(file);
    size_t done = 0;
    while (done < count) {
        size_t rest = count - done;
        DWORD piece = static_cast<DWORD>(rest < kLargestTransfer ? rest : kLargestTransfer);
        DWORD put = 0;
        if (!WriteFile(handle, static_cast<const char*>(source) + done, piece, &put, nullptr)) {
            return done > 0 ? static_cast<int64_t>(done) : -1;
        }
        if (put == 0) break;
        done += put;
    }
    return static_cast<int64_t>(done);
}

int64_t seekFile(FileHandle file, int64_t offset, int origin) {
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

bool closeFile(FileHandle file) {
    bool closed = CloseHandle(toHandle(file)) != 0;
    return faults::closeAllowed() && closed;
}

bool deleteFile(const char* name) { return DeleteFileA(name) != 0; }

bool lockFileRange(FileHandle file, int64_t offset, int64_t length) {
    if (offset < 0 || length < 0) return false;
    uint64_t start = static_cast<uint64_t>(offset);
    uint64_t bytes = lockLength(offset, length);
    return LockFile(toHandle(file), lowHalf(start), highHalf(start), lowHalf(bytes), highHalf(bytes)) != 0;
}

bool unlockFileRange(FileHandle file, int64_t offset, int64_t length) {
    if (offset < 0 || length < 0) return false;
    uint64_t start = static_cast<uint64_t>(offset);
    uint64_t bytes = lockLength(offset, length);
    return UnlockFile(toHandle(file), lowHalf(start), highHalf(start), lowHalf(bytes), highHalf(bytes)) != 0;
}

bool namesConsoleDevice(const char* name) {
    // Letter case is compared in ASCII: the user's locale plays no part.
    const char console[] = "CON";
    for (size_t i = 0; i < 3; ++i) {
        char c = name[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != console[i]) return false;
    }
    return name[3] == '\0';
}

void prepareFileIo() {}

// --- Replacement -----------------------------------------------------------

namespace {

bool isSeparator(char c) { return c == '\\' || c == '/' || c == ':'; }

// The folder part of a name, with its separator; empty for a bare name.
std::string folderPart(const std::string& path) {
    for (size_t i = path.size(); i > 0; --i) {
        if (isSeparator(path[i - 1])) return path.substr(0, i);
    }
    return {};
}

std::atomic<unsigned> temporaryCounter{0};

// How much of the target's name a temporary name repeats.
constexpr size_t kTemporaryLeaf = 64;

std::string temporaryName(const std::string& target) {
    std::string folder = folderPart(target);
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, ".%lu.%u.%lu.tmp", static_cast<unsigned long>(GetCurrentProcessId()),
                  temporaryCounter.fetch_add(1), static_cast<unsigned long>(GetTickCount()));
    // Cut, so that a long name still leaves room for the suffix.
    return folder + "." + target.substr(folder.size(), kTemporaryLeaf) + suffix;
}

bool sameFileAs(FileHandle keep, HANDLE target) {
    BY_HANDLE_FILE_INFORMATION kept;
    BY_HANDLE_FILE_INFORMATION other;
    if (keep == kNoFile || !GetFileInformationByHandle(toHandle(keep), &kept) ||
        !GetFileInformationByHandle(target, &other)) {
        return false;
    }
    return kept.dwVolumeSerialNumber == other.dwVolumeSerialNumber &&
           kept.nFileIndexHigh == other.nFileIndexHigh && kept.nFileIndexLow == other.nFileIndexLow;
}

// The file a symbolic link names, from a handle opened through it; empty
// when the system cannot tell.
std::string finalPathOf(HANDLE handle) {
    char path[MAX_PATH * 4];
    DWORD length = GetFinalPathNameByHandleA(handle, path, sizeof path, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0 || length >= sizeof path) return {};
    std::string found(path, length);
    // "\\?\C:\..." names a drive path that the other calls take plainly.
    if (found.rfind("\\\\?\\", 0) == 0 && found.size() > 6 && found[5] == ':') found.erase(0, 4);
    return found;
}

// Writes `name` itself, as a device (the console) or when no new file can
// be made beside it.
ReplacementStart startInPlace(HANDLE handle, bool removeOnFailure, Replacement& replacement) {
    if (GetFileType(handle) == FILE_TYPE_DISK && !SetEndOfFile(handle)) {
        CloseHandle(handle);
        return ReplacementStart::Refused;
    }
    replacement.inPlace = true;
    if (removeOnFailure) replacement.listed = listName(replacement.target);
    replacement.file = fromHandle(handle);
    return ReplacementStart::Started;
}

}  // namespace

ReplacementStart startReplacement(const char* name, FileHandle keep, Replacement& replacement) {
    replacement = Replacement{};
    replacement.target = name;
    if (namesConsoleDevice(name)) {
        HANDLE console = CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (console == INVALID_HANDLE_VALUE) return ReplacementStart::Refused;
        return startInPlace(console, false, replacement);
    }
    HANDLE existing = CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (existing == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND) return ReplacementStart::Refused;
    } else {
        if (isDirectory(existing)) {
            CloseHandle(existing);
            return ReplacementStart::Refused;
        }
        // A device has no folder to make a new file in.
        if (GetFileType(existing) != FILE_TYPE_DISK) return startInPlace(existing, false, replacement);
        if (sameFileAs(keep, existing)) {
            CloseHandle(existing);
            return ReplacementStart::SameFile;
        }
        replacement.targetExisted = true;
        // A link stays: the file it names is the one replaced.
        DWORD attributes = GetFileAttributesA(name);
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            std::string linked = finalPathOf(existing);
            if (!linked.empty()) replacement.target = linked;
        }
    }
    for (int attempt = 0; attempt < 16; ++attempt) {
        replacement.temporary = temporaryName(replacement.target);
        replacement.listed = listName(replacement.temporary);
        // Shared for deletion, so that a process that ends early can still
        // remove the name while the writer holds the file.
        HANDLE fresh = CreateFileA(replacement.temporary.c_str(), GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_HIDDEN, nullptr);
        if (fresh != INVALID_HANDLE_VALUE) {
            if (existing != INVALID_HANDLE_VALUE) CloseHandle(existing);
            replacement.file = fromHandle(fresh);
            return ReplacementStart::Started;
        }
        DWORD error = GetLastError();
        unlistName(replacement.listed);
        replacement.temporary.clear();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
    }
    if (existing == INVALID_HANDLE_VALUE) return ReplacementStart::Refused;
    return startInPlace(existing, true, replacement);
}

bool finishReplacement(Replacement& replacement) {
    if (replacement.file == kNoFile) return false;
    HANDLE handle = toHandle(replacement.file);
    replacement.file = kNoFile;
    bool ok = faults::replaceAllowed();
    if (ok && GetFileType(handle) == FILE_TYPE_DISK) ok = FlushFileBuffers(handle) != 0;
    ok = closeFile(fromHandle(handle)) && ok;
    const char* target = replacement.target.c_str();
    if (replacement.inPlace) {
        if (!ok && replacement.listed >= 0) DeleteFileA(target);
    } else {
        const char* temporary = replacement.temporary.c_str();
        // The new file takes the attributes of the one it replaces, or none.
        ok = ok && SetFileAttributesA(temporary, FILE_ATTRIBUTE_NORMAL) != 0;
        bool placed = ok && replacement.targetExisted &&
                      ReplaceFileA(target, temporary, nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr);
        if (ok && !placed) placed = MoveFileExA(temporary, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
        ok = placed;
        if (!ok) DeleteFileA(temporary);
    }
    unlistName(replacement.listed);
    return ok;
}

void abandonReplacement(Replacement& replacement) {
    if (replacement.file == kNoFile) return;
    CloseHandle(toHandle(replacement.file));
    replacement.file = kNoFile;
    if (replacement.inPlace) {
        if (replacement.listed >= 0) DeleteFileA(replacement.target.c_str());
    } else if (!replacement.temporary.empty()) {
        DeleteFileA(replacement.temporary.c_str());
    }
    unlistName(replacement.listed);
}

void removeUnfinishedReplacements() {
    forEachListedName([](const char* path, bool) { DeleteFileA(path); });
}

namespace {

BOOL WINAPI removeOnControlEvent(DWORD) {
    removeUnfinishedReplacements();
    return FALSE;
}

}  // namespace

void removeReplacementsOnSignals() { SetConsoleCtrlHandler(removeOnControlEvent, TRUE); }

char pathSeparator() { return '\\'; }
char foreignPathSeparator() { return '/'; }

}  // namespace s2p::platform
