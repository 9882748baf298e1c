// The file calls of file_io.h and of the replacement, through the tables in
// use: one relaxed load and one indirect call per call, nothing next to a
// transfer of a buffer's worth of bytes.
#include <atomic>

#include "platform/file_io.h"
#include "platform/file_system.h"

namespace s2p::platform {

namespace {

std::atomic<const FileTables*> installed{nullptr};

}  // namespace

void installFileTables(const FileTables* tables) { installed.store(tables); }

const RawFileOps& rawFileOps() {
    const FileTables* tables = installed.load(std::memory_order_relaxed);
    return tables != nullptr ? *tables->raw : systemRawFileOps();
}

const FileSystemOps& fileOps() {
    const FileTables* tables = installed.load(std::memory_order_relaxed);
    return tables != nullptr ? *tables->system : systemFileOps();
}

FileHandle openFile(const char* name, FileOpen how) { return rawFileOps().open(name, how); }

int64_t readFile(FileHandle file, void* destination, size_t count) {
    return rawFileOps().read(file, destination, count);
}

int64_t writeFile(FileHandle file, const void* source, size_t count) {
    return rawFileOps().write(file, source, count);
}

int64_t seekFile(FileHandle file, int64_t offset, int origin) { return rawFileOps().seek(file, offset, origin); }

int64_t sizeOfFile(FileHandle file) { return rawFileOps().size(file); }

bool closeFile(FileHandle file) { return rawFileOps().close(file); }

}  // namespace s2p::platform
