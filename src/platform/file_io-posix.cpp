#include "platform/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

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

}  // namespace

FileHandle openFile(const char* name, FileOpen how) {
    int fd;
    do {
        fd = ::open(name, openFlags(how) | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return kNoFile;
    struct stat info;
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        ::close(fd);
        return kNoFile;
    }
    return fd;
}

int64_t readFile(FileHandle file, void* destination, size_t count) {
    ssize_t got;
    do {
        got = ::read(static_cast<int>(file), destination, count);
    } while (got < 0 && errno == EINTR);
    return got;
}

int64_t writeFile(FileHandle file, const void* source, size_t count) {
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

bool closeFile(FileHandle file) { return ::close(static_cast<int>(file)) == 0; }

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

void prepareFileIo() { std::signal(SIGXFSZ, SIG_IGN); }

char pathSeparator() { return '/'; }
char foreignPathSeparator() { return '\\'; }

}  // namespace s2p::platform
