#include "platform/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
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
#include <vector>

#include "platform/long_paths-posix.h"

namespace s2p::platform {

namespace {

int fdOf(FileHandle file) { return static_cast<int>(file); }
int dirOf(const Folder& folder) { return static_cast<int>(folder.handle); }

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

bool sameFileAs(FileHandle keep, const struct stat& target) {
    struct stat kept;
    if (keep == kNoFile || ::fstat(fdOf(keep), &kept) != 0) return false;
    return kept.st_dev == target.st_dev && kept.st_ino == target.st_ino;
}

TargetInfo inspect(const Folder& folder, const std::string& leaf, FileHandle keep) {
    // Opened for writing without blocking (a FIFO would wait for a reader),
    // so that a read-only file is found here, before any work.
    int fd = openAt(dirOf(folder), leaf.c_str(), O_WRONLY | O_NONBLOCK, 0);
    if (fd < 0) return {errno == ENOENT ? TargetKind::Missing : TargetKind::Refused, 1};
    struct stat info;
    TargetInfo found{TargetKind::Refused, 1};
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
    static const bool linkable = ::access("/proc/self/fd", X_OK) == 0;
    return linkable;
#else
    return false;
#endif
}

FileHandle createUnnamed(const Folder& folder) {
#ifdef O_TMPFILE
    if (!unnamedFilesLinkable()) return kNoFile;
    int fd = openAt(dirOf(folder), ".", O_TMPFILE | O_WRONLY, 0666);
    return fd < 0 ? kNoFile : fd;
#else
    (void)folder;
    return kNoFile;
#endif
}

FileHandle createHidden(const Folder& folder, const std::string& leaf, bool replacesExisting, bool& nameTaken) {
    int fd = openAt(dirOf(folder), leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL, replacesExisting ? 0600 : 0666);
    nameTaken = fd < 0 && errno == EEXIST;
    return fd < 0 ? kNoFile : fd;
}

std::string temporaryFolder() {
    const char* named = ::getenv("TMPDIR");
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
    if (size < 0) return errno == ENOTSUP;
    if (size == 0) return true;
    std::vector<char> names(static_cast<size_t>(size));
    size = ::flistxattr(from, names.data(), names.size());
    if (size < 0) return false;
    std::vector<char> value;
    std::vector<char> present;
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
    if (kept && (earlier.st_uid != made.st_uid || earlier.st_gid != made.st_gid)) {
        kept = ::fchown(fdOf(fresh), earlier.st_uid, earlier.st_gid) == 0;
    }
    kept = kept && ::fchmod(fdOf(fresh), earlier.st_mode & 07777) == 0;
    kept = kept && copyExtendedAttributes(target, fdOf(fresh));
    ::close(target);
    return kept;
}

bool nameUnnamed(const Folder& folder, FileHandle file, const std::string& leaf, bool& nameTaken) {
    char procPath[64];
    std::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", fdOf(file));
    nameTaken = false;
    if (::linkat(AT_FDCWD, procPath, dirOf(folder), leaf.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    nameTaken = errno == EEXIST;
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
}

const FileSystemOps kSystemOps = {
    openFolder, closeFolder, inspect,      createUnnamed, createHidden, createStaging, openTarget,
    openHidden, readAt,      writeAt,      resize,        syncData,     copyMetadata,  nameUnnamed,
    keepOnClose, closeHandle, switchInto, syncFolder,    unlinkLeaf,   listFolder,
};

// The file a name finally stands for, following symbolic links (also
// dangling ones: the file the link names is then created).
std::string followLinks(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        char link[PATH_MAX];
        ssize_t length = ::readlink(path.c_str(), link, sizeof link);
        if (length <= 0 || static_cast<size_t>(length) >= sizeof link) return path;
        std::string next(link, static_cast<size_t>(length));
        if (next[0] != '/') {
            size_t slash = path.rfind('/');
            next = slash == std::string::npos ? next : path.substr(0, slash + 1) + next;
        }
        path = next;
    }
    return path;
}

}  // namespace

const FileSystemOps& systemFileOps() { return kSystemOps; }

void locateTarget(const char* name, std::string& folder, std::string& leaf) {
    std::string path = followLinks(name);
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        folder = ".";
        leaf = path;
    } else {
        folder = slash == 0 ? "/" : path.substr(0, slash);
        leaf = path.substr(slash + 1);
    }
}

void removeListedName(FolderHandle folder, const char* name) {
    ::unlinkat(folder == kNoFolder ? AT_FDCWD : static_cast<int>(folder), name, 0);
}

uint64_t currentProcessId() { return static_cast<uint64_t>(::getpid()); }

bool processHasEnded(uint64_t id) {
    if (id == 0 || id > static_cast<uint64_t>(INT_MAX)) return false;
    return ::kill(static_cast<pid_t>(id), 0) != 0 && errno == ESRCH;
}

uint32_t hostTag() {
    static const uint32_t tag = [] {
        char name[256] = {};
        ::gethostname(name, sizeof name - 1);
        // FNV-1a over the host name.
        uint32_t hash = 2166136261u;
        for (const char* c = name; *c != '\0'; ++c) hash = (hash ^ static_cast<unsigned char>(*c)) * 16777619u;
        return hash;
    }();
    return tag;
}

}  // namespace s2p::platform
