#include "platform/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__linux__) && __has_include(<sys/xattr.h>)
#include <sys/xattr.h>
#define S2P_HAVE_XATTR 1
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/long_paths-posix.h"

namespace s2p::platform {

namespace {

int fdOf(FileHandle file) { return static_cast<int>(file); }
int dirOf(const Folder& folder) { return static_cast<int>(folder.handle); }

// A signal that interrupts the open leads to another try. On failure errno is still that of the
// last attempt, which inspect and createHidden read straight after the call. O_CLOEXEC keeps the
// descriptor out of programs this process starts, and O_NOCTTY keeps a terminal opened by name
// from becoming the controlling one.
int openAt(int folder, const char* leaf, int flags, mode_t mode) {
    int fd;
    do {
        fd = ::openat(folder, leaf, flags | O_CLOEXEC | O_NOCTTY, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool openFolder(const std::string& path, Folder& folder) {
    int fd = openAnyLength(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY, 0);
    if (fd < 0) return false;
    folder.path = path;
    folder.handle = fd;
    return true;
}

void closeFolder(Folder& folder) {
    if (folder.handle != kNoFolder) ::close(dirOf(folder));
    folder.handle = kNoFolder;
}

// Device and inode number together identify a file whatever name it was reached by, so a hard link
// to `keep` also counts as the same file. Without a `keep` file the answer is false.
bool sameFileAs(FileHandle keep, const struct stat& target) {
    struct stat kept;
    if (keep == kNoFile || ::fstat(fdOf(keep), &kept) != 0) return false;
    return kept.st_dev == target.st_dev && kept.st_ino == target.st_ino;
}

TargetInfo inspect(const Folder& folder, const std::string& leaf, FileHandle keep) {
    // Opened for writing without blocking (a FIFO would wait for a reader),
    // so that a read-only file is found here, before any work.
    int fd = openAt(dirOf(folder), leaf.c_str(), O_WRONLY | O_NONBLOCK, 0);
    // Only a name that does not exist counts as Missing. A folder, a read-only file or a FIFO
    // without a reader fails with another error and is Refused.
    if (fd < 0) return {errno == ENOENT ? TargetKind::Missing : TargetKind::Refused, 1};
    struct stat info;
    TargetInfo found{TargetKind::Refused, 1};
    // The check uses the open descriptor, not the name, so it describes the very file that was
    // opened. Whatever is not a regular file keeps the preset Refused; Device is not reported
    // here.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        found.kind = sameFileAs(keep, info) ? TargetKind::SameFile : TargetKind::Regular;
        found.links = static_cast<uint64_t>(info.st_nlink);
    }
    ::close(fd);
    return found;
}

// An unnamed file can be linked in through /proc, which needs no privilege.
bool unnamedFilesLinkable() {
#ifdef O_TMPFILE
    // Tested once per process and remembered. Without /proc an unnamed file could be written but
    // perhaps not named afterwards, so createUnnamed then declines at the start.
    static const bool linkable = ::access("/proc/self/fd", X_OK) == 0;
    return linkable;
#else
    return false;
#endif
}

FileHandle createUnnamed(const Folder& folder) {
#ifdef O_TMPFILE
    if (!unnamedFilesLinkable()) return kNoFile;
    // O_TMPFILE takes a folder, here the open one itself, and puts the file on that folder's file
    // system, as a later link requires. O_EXCL must stay out of these flags: with it the file
    // could not be given a name.
    int fd = openAt(dirOf(folder), ".", O_TMPFILE | O_WRONLY, 0666);
    return fd < 0 ? kNoFile : fd;
#else
    (void)folder;
    return kNoFile;
#endif
}

FileHandle createHidden(const Folder& folder, const std::string& leaf, bool replacesExisting, bool& nameTaken) {
    // O_EXCL makes the call fail on an existing name, even a dangling link, so no other file is
    // opened by mistake. Mode 0600 keeps the content private until copyMetadata sets the target's
    // bits; a file that replaces nothing gets 0666 less the umask at once.
    int fd = openAt(dirOf(folder), leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL, replacesExisting ? 0600 : 0666);
    nameTaken = fd < 0 && errno == EEXIST;
    return fd < 0 ? kNoFile : fd;
}

std::string temporaryFolder() {
    const char* named = ::getenv("TMPDIR");
    // A relative TMPDIR is ignored, as it would depend on the current folder.
    return named != nullptr && named[0] == '/' ? named : "/tmp";
}

FileHandle createStaging() {
    std::string folder = temporaryFolder();
#ifdef O_TMPFILE
    int fd = openAt(AT_FDCWD, folder.c_str(), O_TMPFILE | O_RDWR, 0600);
    if (fd >= 0) return fd;
#endif
    // Without unnamed files: a private name, removed at once.
    std::string name = folder + "/.s2p2s1p.XXXXXX";
    // mkstemp writes the chosen name over the X's, so it needs a writable, zero-terminated copy;
    // the unlink that follows uses that same buffer.
    std::vector<char> pattern(name.begin(), name.end());
    pattern.push_back('\0');
    int made = ::mkstemp(pattern.data());
    if (made < 0) return kNoFile;
    ::unlink(pattern.data());
    ::fcntl(made, F_SETFD, FD_CLOEXEC);
    return made;
}

FileHandle openTarget(const Folder& folder, const std::string& leaf, TargetAccess access) {
    int fd = openAt(dirOf(folder), leaf.c_str(), access == TargetAccess::Write ? O_WRONLY : O_RDWR, 0);
    return fd < 0 ? kNoFile : fd;
}

FileHandle openHidden(const Folder& folder, const std::string& leaf) {
    int fd = openAt(dirOf(folder), leaf.c_str(), O_RDONLY, 0);
    return fd < 0 ? kNoFile : fd;
}

// One transfer may return less than `count`; 0 means the end of the file. The offset goes with the
// call, so the descriptor's own position is neither used nor moved.
int64_t readAt(FileHandle file, int64_t offset, void* destination, size_t count) {
    ssize_t got;
    do {
        got = ::pread(fdOf(file), destination, count, static_cast<off_t>(offset));
    } while (got < 0 && errno == EINTR);
    return got;
}

int64_t writeAt(FileHandle file, int64_t offset, const void* source, size_t count) {
    size_t done = 0;
    while (done < count) {
        ssize_t put = ::pwrite(fdOf(file), static_cast<const char*>(source) + done, count - done,
                               static_cast<off_t>(offset) + static_cast<off_t>(done));
        if (put < 0 && errno == EINTR) continue;
        // Bytes already written count for more than the error. If 60 of 100 bytes go out and the
        // next call finds the disk full, the result is 60; a caller must compare it with `count`,
        // not just test for -1.
        if (put < 0) return done > 0 ? static_cast<int64_t>(done) : -1;
        if (put == 0) break;
        done += static_cast<size_t>(put);
    }
    return static_cast<int64_t>(done);
}

bool resize(FileHandle file, int64_t size) { return ::ftruncate(fdOf(file), static_cast<off_t>(size)) == 0; }

bool syncData(FileHandle file) { return ::fsync(fdOf(file)) == 0; }

#ifdef S2P_HAVE_XATTR
// The value of attribute `name` of `fd`; false when it cannot be read.
bool attributeValue(int fd, const char* name, std::vector<char>& value) {
    // The first call, with size 0, asks for the length and the second fetches the value. A value
    // that grew in between makes the second call fail, and the result is false rather than a cut
    // value.
    ssize_t size = ::fgetxattr(fd, name, nullptr, 0);
    if (size < 0) return false;
    value.resize(static_cast<size_t>(size));
    size = ::fgetxattr(fd, name, value.data(), value.size());
    if (size < 0) return false;
    value.resize(static_cast<size_t>(size));
    return true;
}

// Copies every extended attribute; one the new file already carries with
// the same value (a security label the system set) is left as it is.
bool copyExtendedAttributes(int from, int to) {
    ssize_t size = ::flistxattr(from, nullptr, 0);
    // A file system without extended attributes has nothing to lose, so that counts as success;
    // other errors do not.
    if (size < 0) return errno == ENOTSUP;
    if (size == 0) return true;
    std::vector<char> names(static_cast<size_t>(size));
    size = ::flistxattr(from, names.data(), names.size());
    if (size < 0) return false;
    std::vector<char> value;
    std::vector<char> present;
    // The list holds zero-terminated names end to end. For "user.a" and "user.b" it is 14 bytes
    // long, and `at` goes 0, 7, 14 and stops.
    for (size_t at = 0; at < static_cast<size_t>(size); at += std::strlen(&names[at]) + 1) {
        const char* name = &names[at];
        if (!attributeValue(from, name, value)) return false;
        if (attributeValue(to, name, present) && present == value) continue;
        if (::fsetxattr(to, name, value.data(), value.size(), 0) != 0) return false;
    }
    return true;
}
#else
bool copyExtendedAttributes(int, int) { return true; }
#endif

bool copyMetadata(const Folder& folder, const std::string& targetLeaf, FileHandle fresh) {
    int target = openAt(dirOf(folder), targetLeaf.c_str(), O_RDONLY | O_NONBLOCK, 0);
    if (target < 0) return false;
    struct stat earlier;
    struct stat made;
    bool kept = ::fstat(target, &earlier) == 0 && ::fstat(fdOf(fresh), &made) == 0;
    // Owner and group first: a change of owner clears the set-id bits.
    bool owned = kept && (earlier.st_uid != made.st_uid || earlier.st_gid != made.st_gid);
    if (owned) kept = ::fchown(fdOf(fresh), earlier.st_uid, earlier.st_gid) == 0;
    // Bits the new file already has (the usual 0644 under umask 022) need no call.
    bool sameBits = !owned && (earlier.st_mode & 07777) == (made.st_mode & 07777);
    kept = kept && (sameBits || ::fchmod(fdOf(fresh), earlier.st_mode & 07777) == 0);
    kept = kept && copyExtendedAttributes(target, fdOf(fresh));
    ::close(target);
    return kept;
}

bool nameUnnamed(const Folder& folder, FileHandle file, const std::string& leaf, bool& nameTaken) {
    char procPath[64];
    std::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", fdOf(file));
    nameTaken = false;
    // The /proc entry is a symbolic link to the open file. AT_SYMLINK_FOLLOW links the file
    // itself; without it the call would try to link the /proc entry.
    if (::linkat(AT_FDCWD, procPath, dirOf(folder), leaf.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    nameTaken = errno == EEXIST;
    // A taken name would stop the second way as well, so the caller learns of it at once and can
    // choose another.
    if (nameTaken) return false;
#ifdef AT_EMPTY_PATH
    if (::linkat(fdOf(file), "", dirOf(folder), leaf.c_str(), AT_EMPTY_PATH) == 0) return true;
    nameTaken = errno == EEXIST;
#endif
    return false;
}

bool keepOnClose(FileHandle) { return true; }

bool closeHandle(FileHandle file) { return closeFile(file); }

SwitchResult switchInto(const Folder& folder, const std::string& from, const std::string& to) {
    // Both names lie in one folder, so the rename stays within a file system, and other processes
    // see either the old file or the new one under `to`.
    if (::renameat(dirOf(folder), from.c_str(), dirOf(folder), to.c_str()) == 0) return SwitchResult::Switched;
    // A mount point, another user's file in a sticky folder: the name may
    // not be replaced, but the file may still be written.
    return errno == EBUSY || errno == EPERM || errno == EACCES ? SwitchResult::LateRefusal : SwitchResult::Failed;
}

bool syncFolder(const Folder& folder) { return ::fsync(dirOf(folder)) == 0; }

bool unlinkLeaf(const Folder& folder, const std::string& leaf) {
    return ::unlinkat(dirOf(folder), leaf.c_str(), 0) == 0;
}

bool listFolder(const Folder& folder, void (*visit)(const std::string&, void*), void* context) {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 30))
    // Read straight off the folder's own descriptor, without a copy of it
    // and a stream over the copy: a seek and the reads, nothing else.
    if (::lseek(dirOf(folder), 0, SEEK_SET) != 0) return false;
    alignas(struct dirent64) char entries[16384];
    for (;;) {
        ssize_t got = ::getdents64(dirOf(folder), entries, sizeof entries);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return got == 0;
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const struct dirent64*>(entries + at);
            visit(entry->d_name, context);
            at += entry->d_reclen;
        }
    }
#else
    int copy = ::dup(dirOf(folder));
    if (copy < 0) return false;
    DIR* entries = ::fdopendir(copy);
    if (entries == nullptr) {
        ::close(copy);
        return false;
    }
    ::rewinddir(entries);
    while (struct dirent* entry = ::readdir(entries)) visit(entry->d_name, context);
    ::closedir(entries);
    return true;
#endif
}

bool identify(FileHandle file, FileIdentity& identity) {
    struct stat info;
    if (::fstat(fdOf(file), &info) != 0) return false;
    identity = {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino),
                static_cast<uint64_t>(info.st_nlink)};
    return true;
}

// flock: held by the open file, so that two threads of one process exclude
// each other as two processes do.
bool lockFile(FileHandle file, bool wait) {
    int result;
    do {
        result = ::flock(fdOf(file), LOCK_EX | (wait ? 0 : LOCK_NB));
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

std::string absoluteFolder(const std::string& named) {
    const char* value = ::getenv(named.c_str());
    return value != nullptr && value[0] == '/' ? value : "";
}

// $XDG_STATE_HOME/s2p2s1p, else ~/.local/state/s2p2s1p, else a folder of
// this user in the temporary folder; one place, so that a later run looks
// in one folder only.
std::string journalFolderPath() {
    std::string state = absoluteFolder("XDG_STATE_HOME");
    if (!state.empty()) return state + "/s2p2s1p";
    std::string home = absoluteFolder("HOME");
    if (!home.empty() && home != "/") return home + "/.local/state/s2p2s1p";
    return temporaryFolder() + "/s2p2s1p-journal-" + std::to_string(::geteuid());
}

// Makes every missing folder of `path`, the new ones private.
void makeFolders(const std::string& path) {
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        ::mkdir(path.substr(0, slash).c_str(), 0700);
    }
    ::mkdir(path.c_str(), 0700);
}

// Makes the journal folder when it is missing: the folder itself first,
// its parents only when one of them is missing too. True when this call
// made it.
bool makeJournalFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) == 0) return true;
    if (errno != ENOENT) return false;
    makeFolders(path);
    return true;
}

// Whether the folder is this user's own and no one else may write it.
bool ownFolder(const struct stat& info) {
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 022) == 0;
}

FileHandle createJournal(const Folder& folder, const std::string& leaf, bool& nameTaken) {
    return createHidden(folder, leaf, true, nameTaken);
}

bool openJournalFolder(Folder& folder, bool create) {
    std::string path = journalFolderPath();
    // A journal must outlive a power cut: a folder made for it is synced
    // into its parent too.
    if (create && makeJournalFolder(path)) {
        int parent = openAt(AT_FDCWD, path.substr(0, path.rfind('/')).c_str(), O_RDONLY | O_DIRECTORY, 0);
        if (parent >= 0) {
            ::fsync(parent);
            ::close(parent);
        }
    }
    if (!openFolder(path, folder)) return false;
    // Only a folder no one else may write: a journal planted by another
    // user would write its content over this user's files.
    struct stat info;
    if (::fstat(dirOf(folder), &info) != 0 || !ownFolder(info)) {
        closeFolder(folder);
        return false;
    }
    return true;
}

std::string absoluteName(const Folder& folder, const std::string& leaf) {
    char* resolved = ::realpath(folder.path.c_str(), nullptr);
    if (resolved == nullptr) return {};
    std::string folderName = resolved;
    ::free(resolved);
    return (folderName == "/" ? "" : folderName) + "/" + leaf;
}

// The folder of notes: in memory, as notes serve this boot only.
// $XDG_RUNTIME_DIR/s2p2s1p (the user's own runtime folder), else
// /dev/shm/s2p2s1p-UID; the journal folder where neither exists.
// Looked up again only when the environment names other folders (tests
// give each case its own).
std::string noteFolderPath() {
    static std::mutex lookUp;
    static std::string namedBy;
    static std::string path;
    std::string runtime = absoluteFolder("XDG_RUNTIME_DIR");
    std::string journals = journalFolderPath();
    std::string key = runtime + '\n' + journals;
    std::lock_guard lock(lookUp);
    if (path.empty() || key != namedBy) {
        struct stat info;
        if (!runtime.empty() && ::stat(runtime.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            path = runtime + "/s2p2s1p";
        } else if (::stat("/dev/shm", &info) == 0 && S_ISDIR(info.st_mode)) {
            path = "/dev/shm/s2p2s1p-" + std::to_string(::geteuid());
        } else {
            path = journals;
        }
        namedBy = key;
    }
    return path;
}

bool notesInJournalFolder() { return noteFolderPath() == journalFolderPath(); }

// Makes the folder of notes when it is missing; true when it is there and
// this user's own (/dev/shm is everyone's: a folder planted there is not
// used).
bool makeNoteFolder() {
    if (notesInJournalFolder()) return makeJournalFolder(noteFolderPath()) || errno == EEXIST;
    if (::mkdir(noteFolderPath().c_str(), 0700) == 0) return true;
    struct stat info;
    return errno == EEXIST && ::lstat(noteFolderPath().c_str(), &info) == 0 && ownFolder(info);
}

// A note is a symbolic link whose target is its text: one call makes it
// with its content, and no half-written note can exist.
bool writeNote(const std::string& leaf, const std::string& text) {
    std::string path = noteFolderPath() + "/" + leaf;
    // Another run removes the folder with its last note, maybe between the
    // two calls: the folder is then made again.
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (!makeNoteFolder()) return false;
        if (::symlink(text.c_str(), path.c_str()) == 0) return true;
        if (errno != ENOENT) return false;
    }
    return false;
}

bool readNote(const Folder& folder, const std::string& leaf, std::string& text) {
    char target[PATH_MAX];
    ssize_t length = ::readlinkat(dirOf(folder), leaf.c_str(), target, sizeof target);
    if (length <= 0 || static_cast<size_t>(length) >= sizeof target) return false;
    text.assign(target, static_cast<size_t>(length));
    return true;
}

void removeNote(const std::string& leaf) {
    if (!leaf.empty()) ::unlink((noteFolderPath() + "/" + leaf).c_str());
    // In memory a folder costs nothing to make again; fails while another
    // note is in it, as it should.
    if (!notesInJournalFolder()) ::rmdir(noteFolderPath().c_str());
}

bool openNoteFolder(Folder& folder) {
    if (notesInJournalFolder() || !openFolder(noteFolderPath(), folder)) return false;
    // A note planted by another user would have this user's runs read and
    // sweep a folder of that user's choosing.
    struct stat info;
    bool own = ::fstat(dirOf(folder), &info) == 0 && ownFolder(info);
    if (!own) closeFolder(folder);
    return own;
}

const FileSystemOps kSystemOps = {
    openFolder, closeFolder, inspect,      createUnnamed, createHidden, createStaging, openTarget,
    openHidden, readAt,      writeAt,      resize,        syncData,     copyMetadata,  nameUnnamed,
    keepOnClose, closeHandle, switchInto, syncFolder,    unlinkLeaf,   listFolder,   identify,
    lockFile,   createJournal, openJournalFolder, absoluteName, writeNote, readNote, removeNote, openNoteFolder,
};

// The file a name finally stands for, following symbolic links (also
// dangling ones: the file the link names is then created).
std::string followLinks(std::string path) {
    // The limit ends a loop of links; the path reached by then is returned.
    for (int hops = 0; hops < 40; ++hops) {
        char link[PATH_MAX];
        ssize_t length = ::readlink(path.c_str(), link, sizeof link);
        if (length <= 0 || static_cast<size_t>(length) >= sizeof link) return path;
        std::string next(link, static_cast<size_t>(length));
        if (next[0] != '/') {
            size_t slash = path.rfind('/');
            // A relative link counts from the folder that holds it: "out/a.ps" linking to "b.ps"
            // gives "out/b.ps".
            next = slash == std::string::npos ? next : path.substr(0, slash + 1) + next;
        }
        path = next;
    }
    return path;
}

// FNV-1a over a text.
uint32_t textTag(const char* text) {
    uint32_t hash = 2166136261u;
    for (const char* c = text; *c != '\0'; ++c) hash = (hash ^ static_cast<unsigned char>(*c)) * 16777619u;
    return hash;
}

}  // namespace

const FileSystemOps& systemFileOps() { return kSystemOps; }

void locateTarget(const char* name, std::string& folder, std::string& leaf) {
    std::string path = followLinks(name);
    size_t slash = path.rfind('/');
    // "a.ps" gives "." and "a.ps", "out/a.ps" gives "out" and "a.ps", and "/a.ps" gives "/" and
    // "a.ps". The root is a case of its own, since cutting before its slash would leave an empty
    // folder.
    if (slash == std::string::npos) {
        folder = ".";
        leaf = path;
    } else {
        folder = slash == 0 ? "/" : path.substr(0, slash);
        leaf = path.substr(slash + 1);
    }
}

// Takes a plain C string and makes a single system call, because building a std::string could
// allocate memory, which a signal handler must not do.
void removeListedName(FolderHandle folder, const char* name) {
    ::unlinkat(folder == kNoFolder ? AT_FDCWD : static_cast<int>(folder), name, 0);
}

uint64_t currentProcessId() { return static_cast<uint64_t>(::getpid()); }

bool processHasEnded(uint64_t id) {
    // Id 0 would address the whole process group, and a larger value would not fit the positive
    // range of pid_t.
    if (id == 0 || id > static_cast<uint64_t>(INT_MAX)) return false;
    // Signal 0 sends nothing and only checks the id. A process of another user gives EPERM, which
    // means that it exists, so only ESRCH counts as ended.
    return ::kill(static_cast<pid_t>(id), 0) != 0 && errno == ESRCH;
}

uint32_t hostTag() {
    static const uint32_t tag = [] {
        char name[256] = {};
        ::gethostname(name, sizeof name - 1);
        return textTag(name);
    }();
    return tag;
}

const ProcessPlace& processPlace() {
    static const ProcessPlace place = [] {
        ProcessPlace found;
        found.host = hostTag();
        char bootId[64] = {};
        int boot = ::open("/proc/sys/kernel/random/boot_id", O_RDONLY | O_CLOEXEC);
        ssize_t got = boot < 0 ? -1 : ::read(boot, bootId, sizeof bootId - 1);
        if (boot >= 0) ::close(boot);
        // The namespace's link reads "pid:[INODE]".
        char space[64] = {};
        ssize_t length = ::readlink("/proc/self/ns/pid", space, sizeof space - 1);
        found.known = got > 0 && length > 0;
        found.boot = textTag(bootId);
        found.pidSpace = textTag(space);
        return found;
    }();
    return place;
}

}  // namespace s2p::platform
