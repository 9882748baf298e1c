#include "platform/file_io.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "platform/file_faults.h"
#include "platform/listed_names.h"

namespace s2p::platform {

namespace {

int openFlags(FileOpen how) {
    switch (how) {
        case FileOpen::ReadOnly: return O_RDONLY;
        case FileOpen::WriteTruncate: return O_WRONLY | O_CREAT | O_TRUNC;
        case FileOpen::AppendOnly: return O_WRONLY | O_CREAT | O_APPEND;
        case FileOpen::ReadWriteExisting: return O_RDWR;
        case FileOpen::ReadWriteTruncate: return O_RDWR | O_CREAT | O_TRUNC;
    }
    return O_RDONLY;
}

// Opens without blocking: a FIFO without a writer (or, for writing, without
// a reader) would otherwise wait in open for ever. Regular files ignore the
// flag, which is dropped again for them.
int openWithoutBlocking(const char* name, int flags, mode_t mode) {
    int fd;
    do {
        fd = ::open(name, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// True for a regular file; closes `fd` otherwise. Leaves it blocking.
bool keepIfRegular(int fd, struct stat& info) {
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return false;
    }
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return true;
}

bool closeChecked(int fd) {
    bool closed = ::close(fd) == 0;
    return faults::closeAllowed() && closed;
}

// --- Replacement -----------------------------------------------------------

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

std::string folderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string leafOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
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

int openUnnamed(const std::string& folder) {
#ifdef O_TMPFILE
    if (!unnamedFilesLinkable()) return -1;
    if (!faults::unnamedAllowed()) return -1;
    int fd;
    do {
        fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
#else
    (void)folder;
    return -1;
#endif
}

// Gives an unnamed file the name `path`; errno EEXIST when it is taken.
bool linkUnnamed(int fd, const std::string& path) {
    char procPath[64];
    std::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", fd);
    if (::linkat(AT_FDCWD, procPath, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    if (errno == EEXIST) return false;
#ifdef AT_EMPTY_PATH
    return ::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0;
#else
    return false;
#endif
}

std::atomic<unsigned> temporaryCounter{0};

// How much of the target's name a temporary name repeats.
constexpr size_t kTemporaryLeaf = 64;

// A hidden name beside `target` that no file has yet.
std::string temporaryName(const std::string& target) {
    struct timespec now = {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, ".%ld.%u.%lx.tmp", static_cast<long>(::getpid()),
                  temporaryCounter.fetch_add(1), static_cast<unsigned long>(now.tv_nsec));
    std::string folder = folderOf(target);
    std::string prefix = target.rfind('/') == std::string::npos ? "" : folder + "/";
    // Cut, so that a long name still leaves room for the suffix.
    return prefix + "." + leafOf(target).substr(0, kTemporaryLeaf) + suffix;
}

// Creates a hidden file beside the target; listed first, so that a signal
// that comes while it is made still removes it.
int openNamedTemporary(Replacement& replacement, mode_t mode) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        replacement.temporary = temporaryName(replacement.target);
        replacement.listed = listName(replacement.temporary);
        int fd;
        do {
            fd = ::open(replacement.temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        } while (fd < 0 && errno == EINTR);
        if (fd >= 0) return fd;
        int error = errno;
        unlistName(replacement.listed);
        replacement.temporary.clear();
        if (error != EEXIST) return -1;
    }
    return -1;
}

bool sameFileAs(FileHandle keep, const struct stat& target) {
    struct stat kept;
    if (keep == kNoFile || ::fstat(static_cast<int>(keep), &kept) != 0) return false;
    return kept.st_dev == target.st_dev && kept.st_ino == target.st_ino;
}

// Puts the unnamed file under the target's name and closes it: linked in
// directly when the target does not exist, else under a hidden name that is
// renamed over the target once the close has gone well.
bool linkIntoPlace(int fd, Replacement& replacement) {
    if (linkUnnamed(fd, replacement.target)) {
        if (closeChecked(fd)) return true;
        ::unlink(replacement.target.c_str());
        return false;
    }
    bool linked = false;
    for (int attempt = 0; attempt < 16 && !linked && errno == EEXIST; ++attempt) {
        replacement.temporary = temporaryName(replacement.target);
        replacement.listed = listName(replacement.temporary);
        linked = linkUnnamed(fd, replacement.temporary);
        if (!linked) {
            unlistName(replacement.listed);
            replacement.temporary.clear();
        }
    }
    bool closed = closeChecked(fd);
    if (!linked) return false;
    if (closed && ::rename(replacement.temporary.c_str(), replacement.target.c_str()) == 0) return true;
    ::unlink(replacement.temporary.c_str());
    return false;
}

// Makes a finished rename last through a power cut: the folder records it.
void syncFolderOf(const std::string& path) {
    int folder = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return;
    ::fsync(folder);
    ::close(folder);
}

// A file written in place that is not complete goes; where the folder
// keeps its names, it is emptied, so that no part of a conversion remains.
void removeWrittenInPlace(const char* target) {
    if (::unlink(target) == 0) return;
    // A file that cannot be emptied either leaves nothing more to try.
    [[maybe_unused]] int emptied = ::truncate(target, 0);
}

void removeOnSignal(int signal) {
    removeUnfinishedReplacements();
    // The handler was reset on entry; raised again, the signal ends the
    // process the way it would have, once this handler returns.
    std::raise(signal);
}

}  // namespace

FileHandle openFile(const char* name, FileOpen how) {
    int fd = openWithoutBlocking(name, openFlags(how), 0666);
    if (fd < 0) return kNoFile;
    struct stat info;
    if (!keepIfRegular(fd, info)) return kNoFile;
    return fd;
}

ReplacementStart startReplacement(const char* name, FileHandle keep, Replacement& replacement) {
    replacement = Replacement{};
    replacement.target = followLinks(name);
    struct stat info = {};
    int existing = openWithoutBlocking(replacement.target.c_str(), O_WRONLY, 0);
    if (existing < 0 && errno != ENOENT) return ReplacementStart::Refused;
    if (existing >= 0) {
        if (!keepIfRegular(existing, info)) return ReplacementStart::Refused;
        if (sameFileAs(keep, info)) {
            ::close(existing);
            return ReplacementStart::SameFile;
        }
        replacement.targetExisted = true;
    }
    mode_t mode = replacement.targetExisted ? (info.st_mode & 07777) : 0666;
    int fd = openUnnamed(folderOf(replacement.target));
    if (fd < 0) fd = openNamedTemporary(replacement, replacement.targetExisted ? 0600 : 0666);
    if (fd >= 0) {
        // The umask made the mode of a new name; a replaced file keeps its own.
        if (replacement.targetExisted) ::fchmod(fd, mode);
        if (existing >= 0) ::close(existing);
        replacement.file = fd;
        return ReplacementStart::Started;
    }
    // No new file in this folder (read-only, say): the target itself is
    // emptied and written.
    if (existing < 0 || ::ftruncate(existing, 0) != 0) {
        if (existing >= 0) ::close(existing);
        return ReplacementStart::Refused;
    }
    replacement.inPlace = true;
    replacement.listed = listName(replacement.target, true);
    replacement.file = existing;
    return ReplacementStart::Started;
}

bool finishReplacement(Replacement& replacement) {
    if (replacement.file == kNoFile) return false;
    int fd = static_cast<int>(replacement.file);
    replacement.file = kNoFile;
    bool ok = faults::replaceAllowed() && ::fsync(fd) == 0;
    if (replacement.inPlace) {
        ok = closeChecked(fd) && ok;
        if (!ok) removeWrittenInPlace(replacement.target.c_str());
    } else if (replacement.temporary.empty()) {
        // Unnamed: linked in while still open.
        if (ok) {
            ok = linkIntoPlace(fd, replacement);
        } else {
            ::close(fd);
        }
    } else {
        ok = closeChecked(fd) && ok;
        ok = ok && ::rename(replacement.temporary.c_str(), replacement.target.c_str()) == 0;
        if (!ok) ::unlink(replacement.temporary.c_str());
    }
    if (ok) syncFolderOf(replacement.target);
    unlistName(replacement.listed);
    return ok;
}

void abandonReplacement(Replacement& replacement) {
    if (replacement.file == kNoFile) return;
    ::close(static_cast<int>(replacement.file));
    replacement.file = kNoFile;
    if (replacement.inPlace) {
        removeWrittenInPlace(replacement.target.c_str());
    } else if (!replacement.temporary.empty()) {
        ::unlink(replacement.temporary.c_str());
    }
    unlistName(replacement.listed);
}

void removeUnfinishedReplacements() {
    forEachListedName([](const char* path, bool writtenInPlace) {
        if (writtenInPlace) {
            removeWrittenInPlace(path);
        } else {
            ::unlink(path);
        }
    });
}

void removeReplacementsOnSignals() {
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        struct sigaction current = {};
        if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
        struct sigaction wanted = {};
        wanted.sa_handler = removeOnSignal;
        wanted.sa_flags = static_cast<int>(SA_RESETHAND);
        sigemptyset(&wanted.sa_mask);
        ::sigaction(signal, &wanted, nullptr);
    }
}

int64_t readFile(FileHandle file, void* destination, size_t count) {
    if (!faults::readAllowed(count)) return -1;
    ssize_t got;
    do {
        got = ::read(static_cast<int>(file), destination, count);
    } while (got < 0 && errno == EINTR);
    return got;
}

int64_t writeFile(FileHandle file, const void* source, size_t count) {
    if (!faults::writeAllowed(count)) return -1;
    size_t done = 0;
    while (done < count) {
        ssize_t put = ::write(static_cast<int>(file), static_cast<const char*>(source) + done,
                              count - done);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return done > 0 ? static_cast<int64_t>(done) : -1;
        if (put == 0) break;
        done += static_cast<size_t>(put);
    }
    return static_cast<int64_t>(done);
}

int64_t seekFile(FileHandle file, int64_t offset, int origin) {
    int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END;
    off_t position = ::lseek(static_cast<int>(file), static_cast<off_t>(offset), whence);
    return position < 0 ? -1 : static_cast<int64_t>(position);
}

bool closeFile(FileHandle file) { return closeChecked(static_cast<int>(file)); }

bool deleteFile(const char* name) { return ::unlink(name) == 0; }

namespace {

bool setRangeLock(FileHandle file, short type, int64_t offset, int64_t length) {
    // A negative length would name the bytes before the offset; ranges run
    // forwards from their offset on every platform.
    if (offset < 0 || length < 0) return false;
    struct flock range = {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = static_cast<off_t>(offset);
    range.l_len = static_cast<off_t>(length);
    return ::fcntl(static_cast<int>(file), F_SETLK, &range) == 0;
}

}  // namespace

bool lockFileRange(FileHandle file, int64_t offset, int64_t length) {
    return setRangeLock(file, F_WRLCK, offset, length);
}

bool unlockFileRange(FileHandle file, int64_t offset, int64_t length) {
    return setRangeLock(file, F_UNLCK, offset, length);
}

bool namesConsoleDevice(const char*) { return false; }

void prepareFileIo() {
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
}

char pathSeparator() { return '/'; }
char foreignPathSeparator() { return '\\'; }

}  // namespace s2p::platform
