#include "platform/file_system.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>

namespace s2p::platform {

namespace {

HANDLE toHandle(FileHandle file) {
    return file == kNoFile ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(file);
}

// Win32 calls report failure as either INVALID_HANDLE_VALUE or null, depending on the call; both
// become kNoFile, so callers have one value to test.
FileHandle fromHandle(HANDLE handle) {
    return handle == INVALID_HANDLE_VALUE || handle == nullptr ? kNoFile : reinterpret_cast<FileHandle>(handle);
}

// Sharing everything keeps these opens from blocking other programs that read, write, rename or
// delete the file meanwhile.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Plain joining works only because `path` is empty or ends in a separator: "C:\out\" and "a.ps"
// give "C:\out\a.ps".
std::string pathOf(const Folder& folder, const std::string& leaf) { return folder.path + leaf; }

// The colon counts too, so that "C:a.ps" splits into "C:" and "a.ps" and keeps its meaning, a file
// in the current folder of drive C.
bool isSeparator(char c) { return c == '\\' || c == '/' || c == ':'; }

bool openFolder(const std::string& path, Folder& folder) {
    folder.path = path;
    // Names are put after the path: a folder named without its separator
    // ("C:\data", as a note may hold it) gets one; "" and "C:" stay as they are.
    char last = path.empty() ? '\\' : path.back();
    if (last != '\\' && last != '/' && last != ':') folder.path += '\\';
    folder.handle = kNoFolder;
    return true;
}

void closeFolder(Folder&) {}

// The volume's serial number and the two halves of the file index together identify a file on this
// host, whichever name or hard link led to it.
bool sameFileAs(FileHandle keep, const BY_HANDLE_FILE_INFORMATION& target) {
    BY_HANDLE_FILE_INFORMATION kept;
    if (keep == kNoFile || !GetFileInformationByHandle(toHandle(keep), &kept)) return false;
    return kept.dwVolumeSerialNumber == target.dwVolumeSerialNumber &&
           kept.nFileIndexHigh == target.nFileIndexHigh && kept.nFileIndexLow == target.nFileIndexLow;
}

TargetInfo inspect(const Folder& folder, const std::string& leaf, FileHandle keep) {
    // A console name counts as a device only without a folder part, and is settled before anything
    // is opened.
    if (folder.path.empty() && namesConsoleDevice(leaf.c_str())) return {TargetKind::Device, 1};
    HANDLE existing = CreateFileA(pathOf(folder, leaf).c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    if (existing == INVALID_HANDLE_VALUE) {
        // Only a missing leaf is Missing. A missing folder gives a different error and is Refused,
        // as is a read-only file or a folder, neither of which opens for writing in this way.
        return {GetLastError() == ERROR_FILE_NOT_FOUND ? TargetKind::Missing : TargetKind::Refused, 1};
    }
    TargetInfo found{TargetKind::Refused, 1};
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(existing) != FILE_TYPE_DISK) {
        // A device has no folder to make a new file in.
        found.kind = TargetKind::Device;
    } else if (GetFileInformationByHandle(existing, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        found.kind = sameFileAs(keep, info) ? TargetKind::SameFile : TargetKind::Regular;
        found.links = info.nNumberOfLinks;
    }
    CloseHandle(existing);
    return found;
}

FileHandle createUnnamed(const Folder&) { return kNoFile; }

// While set, the system deletes the file when its last handle closes, so
// that a process killed before the switch leaves nothing behind.
bool setDeleteOnClose(HANDLE handle, bool deleteIt) {
    // The mark belongs to the file and can be set and cleared while it is open. The handle needs
    // DELETE access for this, which is why createHidden asks for it.
    FILE_DISPOSITION_INFO disposition;
    disposition.DeleteFile = deleteIt ? TRUE : FALSE;
    return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

FileHandle createHidden(const Folder& folder, const std::string& leaf, bool, bool& nameTaken) {
    // Shared for deletion, so that a process that ends early can still
    // remove the name while the writer holds the file.
    HANDLE fresh = CreateFileA(pathOf(folder, leaf).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                               FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN,
                               nullptr);
    if (fresh == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        // CREATE_NEW fails on an existing name instead of opening it. Only these errors tell the
        // caller that another name may work; after others, such as a refused folder, trying more
        // names is no help.
        nameTaken = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
        return kNoFile;
    }
    nameTaken = false;
    setDeleteOnClose(fresh, true);
    return fromHandle(fresh);
}

FileHandle createStaging() {
    char folder[MAX_PATH + 1];
    DWORD length = GetTempPathA(sizeof folder, folder);
    // When the buffer is too small the call returns the length it needs, so a result above
    // MAX_PATH means that `folder` was not filled.
    if (length == 0 || length > MAX_PATH) return kNoFile;
    char name[MAX_PATH + 1];
    // With 0 as the number, the system finds a free name and creates an empty file to hold it.
    // CREATE_ALWAYS below opens that file again with delete-on-close; if this fails, the empty
    // file has to be deleted by hand.
    if (GetTempFileNameA(folder, "s2p", 0, name) == 0) return kNoFile;
    HANDLE staging = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (staging == INVALID_HANDLE_VALUE) DeleteFileA(name);
    return fromHandle(staging);
}

FileHandle openTarget(const Folder& folder, const std::string& leaf, TargetAccess access) {
    DWORD wanted = access == TargetAccess::Write ? GENERIC_WRITE : GENERIC_READ | GENERIC_WRITE;
    // The same test as in inspect: the console is shared for reading and writing only, a file for
    // deletion as well.
    DWORD share = folder.path.empty() && namesConsoleDevice(leaf.c_str()) ? FILE_SHARE_READ | FILE_SHARE_WRITE
                                                                          : kShareAll;
    return fromHandle(CreateFileA(pathOf(folder, leaf).c_str(), wanted, share, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
}

FileHandle openHidden(const Folder& folder, const std::string& leaf) {
    return fromHandle(CreateFileA(pathOf(folder, leaf).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
}

// Splits a 64-bit offset into the two 32-bit halves the structure takes: 0x100000002 becomes
// Offset 2 and OffsetHigh 1. The other fields must be zero; with no event set, the call works on
// the file handle itself.
OVERLAPPED at(int64_t offset) {
    OVERLAPPED where = {};
    where.Offset = static_cast<DWORD>(static_cast<uint64_t>(offset) & 0xFFFFFFFFu);
    where.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
    return where;
}

// Transfer lengths are 32-bit DWORDs while counts are size_t, so a larger count has to be cut
// before the cast or it would lose its upper bits. The limit is 1 GiB.
constexpr size_t kLargestTransfer = 0x40000000;

int64_t readAt(FileHandle file, int64_t offset, void* destination, size_t count) {
    OVERLAPPED where = at(offset);
    DWORD want = static_cast<DWORD>(count < kLargestTransfer ? count : kLargestTransfer);
    DWORD got = 0;
    if (!ReadFile(toHandle(file), destination, want, &got, &where)) {
        // A positioned read that starts at or past the end fails with this error; it becomes 0, so
        // that the end looks the same as on POSIX. A count above the limit gives a short read even
        // in mid-file, and the caller has to go on from there.
        return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
    }
    return static_cast<int64_t>(got);
}

int64_t writeAt(FileHandle file, int64_t offset, const void* source, size_t count) {
    size_t done = 0;
    while (done < count) {
        // Each piece gets its own offset, so a 3 GiB write goes out as three pieces at 0, 1 and 2
        // GiB from `offset`. As in the POSIX version, an error after some progress returns the
        // bytes written so far, and -1 comes only when nothing was written.
        OVERLAPPED where = at(offset + static_cast<int64_t>(done));
        size_t rest = count - done;
        DWORD piece = static_cast<DWORD>(rest < kLargestTransfer ? rest : kLargestTransfer);
        DWORD put = 0;
        if (!WriteFile(toHandle(file), static_cast<const char*>(source) + done, piece, &put, &where)) {
            return done > 0 ? static_cast<int64_t>(done) : -1;
        }
        if (put == 0) break;
        done += put;
    }
    return static_cast<int64_t>(done);
}

bool resize(FileHandle file, int64_t size) {
    LARGE_INTEGER end;
    end.QuadPart = size;
    // SetEndOfFile cuts or extends at the file pointer, so the pointer must be moved first.
    // Leaving it there does not disturb readAt and writeAt, which give their own offsets.
    return SetFilePointerEx(toHandle(file), end, nullptr, FILE_BEGIN) && SetEndOfFile(toHandle(file));
}

bool syncData(FileHandle file) {
    HANDLE handle = toHandle(file);
    // Only disk files have buffers to flush; a console would report an error here, so other
    // handles count as synced.
    return GetFileType(handle) != FILE_TYPE_DISK || FlushFileBuffers(handle) != 0;
}

// The switch by ReplaceFile keeps the replaced file's attributes and
// security; nothing to copy beforehand.
bool copyMetadata(const Folder&, const std::string&, FileHandle) { return true; }

// createUnnamed gives no file here, so there is nothing to name. `nameTaken` is cleared so that
// the failure is not mistaken for a name collision.
bool nameUnnamed(const Folder&, FileHandle, const std::string&, bool& nameTaken) {
    nameTaken = false;
    return false;
}

bool keepOnClose(FileHandle file) { return setDeleteOnClose(toHandle(file), false); }

bool closeHandle(FileHandle file) { return closeFile(file); }

SwitchResult switchInto(const Folder& folder, const std::string& from, const std::string& to) {
    std::string fromPath = pathOf(folder, from);
    std::string toPath = pathOf(folder, to);
    // A target held open without its deletion shared cannot be replaced;
    // asked first, so that a refused ReplaceFileA leaves no file of its own.
    HANDLE probe = CreateFileA(toPath.c_str(), DELETE, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                               nullptr);
    // Only a sharing violation ends the switch here. A target that does not exist also fails to
    // open, but then the move below can still put the new file in place.
    if (probe == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION) return SwitchResult::LateRefusal;
    if (probe != INVALID_HANDLE_VALUE) CloseHandle(probe);
    // The new file takes the attributes of the one it replaces, or none.
    if (!SetFileAttributesA(fromPath.c_str(), FILE_ATTRIBUTE_NORMAL)) return SwitchResult::Failed;
    // ReplaceFileA needs an existing target. When there is none, or the replacement is refused,
    // MoveFileExA is tried, which works with or without a target; the error examined afterwards is
    // the one it left.
    if (ReplaceFileA(toPath.c_str(), fromPath.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                     nullptr)) {
        return SwitchResult::Switched;
    }
    if (MoveFileExA(fromPath.c_str(), toPath.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return SwitchResult::Switched;
    }
    // Another program holds the target open without sharing its deletion
    // (a viewer showing the previous result): it may still be written.
    DWORD error = GetLastError();
    return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED || error == ERROR_LOCK_VIOLATION ||
                   error == ERROR_UNABLE_TO_REMOVE_REPLACED
               ? SwitchResult::LateRefusal
               : SwitchResult::Failed;
}

// The folder has no handle to sync; the switch was written through.
bool syncFolder(const Folder&) { return true; }

bool unlinkLeaf(const Folder& folder, const std::string& leaf) {
    return DeleteFileA(pathOf(folder, leaf).c_str()) != 0;
}

bool listFolder(const Folder& folder, void (*visit)(const std::string&, void*), void* context) {
    WIN32_FIND_DATAA found;
    // An empty folder path gives the pattern "*", the current folder. The search call already
    // returns the first entry, so the loop visits before it asks for the next; "." and ".." are
    // passed on as well.
    HANDLE search = FindFirstFileA(pathOf(folder, "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    do {
        visit(found.cFileName, context);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return true;
}

bool identify(FileHandle file, FileIdentity& identity) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(toHandle(file), &info)) return false;
    identity.device = info.dwVolumeSerialNumber;
    identity.inode = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    identity.links = info.nNumberOfLinks;
    // A file deleted while open keeps its name until the last handle goes.
    FILE_STANDARD_INFO standard;
    if (GetFileInformationByHandleEx(toHandle(file), FileStandardInfo, &standard, sizeof standard) &&
        standard.DeletePending) {
        identity.links = 0;
    }
    return true;
}

// LockFileEx over every byte; other handles may then neither read nor
// write the file until the lock's handle is closed.
bool lockFile(FileHandle file, bool wait) {
    OVERLAPPED whole = {};
    DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
    return LockFileEx(toHandle(file), flags, 0, MAXDWORD, MAXDWORD, &whole) != 0;
}

// %LOCALAPPDATA%\s2p2s1p, else a folder in the temporary folder; the
// folder, with a separator at its end, or empty.
std::string journalFolderPath() {
    char local[MAX_PATH + 1];
    DWORD length = GetEnvironmentVariableA("LOCALAPPDATA", local, sizeof local);
    if (length > 0 && length < sizeof local) return std::string(local, length) + "\\s2p2s1p\\";
    length = GetTempPathA(sizeof local, local);
    if (length == 0 || length > MAX_PATH) return {};
    return std::string(local, length) + "s2p2s1p-journal\\";
}

FileHandle createJournal(const Folder& folder, const std::string& leaf, bool& nameTaken) {
    return createHidden(folder, leaf, true, nameTaken);
}

bool openJournalFolder(Folder& folder, bool create) {
    std::string path = journalFolderPath();
    if (path.empty()) return false;
    if (create) CreateDirectoryA(path.c_str(), nullptr);
    DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return false;
    return openFolder(path, folder);
}

std::string absoluteName(const Folder& folder, const std::string& leaf) {
    std::string named = pathOf(folder, leaf);
    char full[MAX_PATH * 4];
    DWORD length = GetFullPathNameA(named.c_str(), sizeof full, full, nullptr);
    if (length == 0 || length >= sizeof full) return {};
    return std::string(full, length);
}

// A note is a small file of its own, made only where no file has its name.
bool writeNote(const std::string& leaf, const std::string& text) {
    std::string folder = journalFolderPath();
    if (folder.empty() || text.size() > 65536) return false;
    std::string path = folder + leaf;
    // The folder is made only when the note finds none.
    for (int attempt = 0; attempt < 2; ++attempt) {
        HANDLE note = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (note == INVALID_HANDLE_VALUE) {
            if (GetLastError() != ERROR_PATH_NOT_FOUND) return false;
            CreateDirectoryA(folder.c_str(), nullptr);
            continue;
        }
        DWORD written = 0;
        bool whole = WriteFile(note, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
                     written == text.size();
        CloseHandle(note);
        if (whole) return true;
        DeleteFileA(path.c_str());
        return false;
    }
    return false;
}

bool readNote(const Folder& folder, const std::string& leaf, std::string& text) {
    HANDLE note = CreateFileA(pathOf(folder, leaf).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (note == INVALID_HANDLE_VALUE) return false;
    char buffer[65536];
    DWORD got = 0;
    bool read = ReadFile(note, buffer, sizeof buffer, &got, nullptr) != 0;
    CloseHandle(note);
    if (!read || got == 0 || got == sizeof buffer) return false;
    text.assign(buffer, got);
    return true;
}

void removeNote(const std::string& leaf) {
    std::string folder = journalFolderPath();
    if (!folder.empty() && !leaf.empty()) DeleteFileA((folder + leaf).c_str());
}

// Notes live in the journal folder.
bool openNoteFolder(Folder&) { return false; }

const FileSystemOps kSystemOps = {
    openFolder, closeFolder, inspect,      createUnnamed, createHidden, createStaging, openTarget,
    openHidden, readAt,      writeAt,      resize,        syncData,     copyMetadata,  nameUnnamed,
    keepOnClose, closeHandle, switchInto, syncFolder,    unlinkLeaf,   listFolder,   identify,
    lockFile,   createJournal, openJournalFolder, absoluteName, writeNote, readNote, removeNote, openNoteFolder,
};

// The file a symbolic link names, from a handle opened through it; empty
// when the system cannot tell.
std::string finalPathOf(const char* name) {
    // Access 0 is enough to ask for the path and also works on files that may not be read. The
    // open goes through the link, so the handle stands for the file it names.
    HANDLE handle = CreateFileA(name, 0, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return {};
    char path[MAX_PATH * 4];
    DWORD length = GetFinalPathNameByHandleA(handle, path, sizeof path, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    CloseHandle(handle);
    // A length that reaches the buffer size is the size needed, not a path, and counts as unknown.
    if (length == 0 || length >= sizeof path) return {};
    std::string found(path, length);
    // "\\?\C:\..." names a drive path that the other calls take plainly.
    if (found.rfind("\\\\?\\", 0) == 0 && found.size() > 6 && found[5] == ':') found.erase(0, 4);
    return found;
}

}  // namespace

const FileSystemOps& systemFileOps() { return kSystemOps; }

void locateTarget(const char* name, std::string& folder, std::string& leaf) {
    std::string path = name;
    // A link stays: the file it names is the one replaced.
    DWORD attributes = GetFileAttributesA(name);
    if (!namesConsoleDevice(name) && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        std::string linked = finalPathOf(name);
        if (!linked.empty()) path = linked;
    }
    size_t split = 0;
    // `split` ends just behind the last separator: "C:\out\a.ps" gives "C:\out\" and "a.ps".
    // Without a separator it stays 0 and the folder is empty, which inspect and openTarget rely on
    // to recognise the console.
    for (size_t i = path.size(); i > 0; --i) {
        if (isSeparator(path[i - 1])) {
            split = i;
            break;
        }
    }
    folder = path.substr(0, split);
    leaf = path.substr(split);
}

// The folder is ignored: openFolder leaves its handle at kNoFolder, so `name` has to be a whole
// path.
void removeListedName(FolderHandle, const char* name) { DeleteFileA(name); }

uint64_t currentProcessId() { return GetCurrentProcessId(); }

bool processHasEnded(uint64_t id) {
    // The system rejects id 0 with the same error as an unknown id, so without this test it would
    // be taken for an ended process. Larger values would be cut to another id by the cast.
    if (id == 0 || id > 0xFFFFFFFFu) return false;
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(id));
    // This error means that no process has the id. A refusal for lack of rights means that one
    // exists, so the answer is then false.
    if (process == nullptr) return GetLastError() == ERROR_INVALID_PARAMETER;
    // A process object can outlast its process while someone holds a handle to it, so opening it
    // proves little; it is signalled once the process has ended. The zero timeout asks without
    // waiting.
    bool ended = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
    CloseHandle(process);
    return ended;
}

uint32_t hostTag() {
    static const uint32_t tag = [] {
        char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
        DWORD length = sizeof name;
        // On failure the name is made empty, and the tag is then the hash's starting value, the
        // same on each call.
        if (!GetComputerNameA(name, &length)) name[0] = '\0';
        // FNV-1a over the host name.
        uint32_t hash = 2166136261u;
        for (const char* c = name; *c != '\0'; ++c) hash = (hash ^ static_cast<unsigned char>(*c)) * 16777619u;
        return hash;
    }();
    return tag;
}

// One space of process ids per host: boot and namespace stay 0. A process
// id reused after a restart then names a live process, and its files stay.
const ProcessPlace& processPlace() {
    static const ProcessPlace place{hostTag(), 0, 0, true};
    return place;
}

}  // namespace s2p::platform
