#include "platform/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/file_system.h"
#include "platform/long_paths-posix.h"

namespace s2p::platform {

namespace {

int openFlags(FileOpen how) {
    switch (how) {
        case FileOpen::ReadOnly: return O_RDONLY;
        case FileOpen::WriteTruncate: return O_WRONLY | O_CREAT | O_TRUNC;
        case FileOpen::ReadWriteExisting: return O_RDWR;
        case FileOpen::ReadWriteTruncate: return O_RDWR | O_CREAT | O_TRUNC;
    }
    return O_RDONLY;
}

// Opens without blocking: a FIFO without a writer (or, for writing, without
// a reader) would otherwise wait in open for ever. Regular files ignore the
// flag, which is dropped again for them.
int openWithoutBlocking(const char* name, int flags, mode_t mode) {
    return openAnyLength(name, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
}

// True for a regular file; closes `fd` otherwise. Leaves it blocking.
bool keepIfRegular(int fd, struct stat& info) {
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return false;
    }
    // This program opens with no status flag but O_NONBLOCK, so clearing
    // them all needs no look at them first.
    ::fcntl(fd, F_SETFL, 0);
    return true;
}

FileHandle openSystem(const char* name, FileOpen how) {
    int fd = openWithoutBlocking(name, openFlags(how), 0666);
    if (fd < 0) return kNoFile;
    struct stat info;
    if (!keepIfRegular(fd, info)) return kNoFile;
    return fd;
}

int64_t readSystem(FileHandle file, void* destination, size_t count) {
    ssize_t got;
    do {
        got = ::read(static_cast<int>(file), destination, count);
    } while (got < 0 && errno == EINTR);
    return got;
}

int64_t writeSystem(FileHandle file, const void* source, size_t count) {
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

int64_t seekSystem(FileHandle file, int64_t offset, int origin) {
    int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END;
    off_t position = ::lseek(static_cast<int>(file), static_cast<off_t>(offset), whence);
    return position < 0 ? -1 : static_cast<int64_t>(position);
}

int64_t sizeSystem(FileHandle file) {
    struct stat info;
    if (::fstat(static_cast<int>(file), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
    return static_cast<int64_t>(info.st_size);
}

bool closeSystem(FileHandle file) { return ::close(static_cast<int>(file)) == 0; }

const RawFileOps kSystemRawOps = {openSystem, readSystem, writeSystem, seekSystem, sizeSystem, closeSystem};

}  // namespace

const RawFileOps& systemRawFileOps() { return kSystemRawOps; }

bool namesConsoleDevice(const char*) { return false; }

bool isFolder(const char* name) {
    int fd = openAnyLength(name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY, 0);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

void prepareFileIo() {
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
}

char pathSeparator() { return '/'; }
char foreignPathSeparator() { return '\\'; }

}  // namespace s2p::platform
