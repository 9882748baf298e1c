#include "platform/file_faults.h"

#include <mutex>

#include "platform/file_io.h"

namespace s2p::platform {

namespace {

std::mutex settingsMutex;
FileFaults settings;

}  // namespace

std::atomic<bool> faults::active{false};

void setFileFaults(const FileFaults& wanted) {
    std::lock_guard lock(settingsMutex);
    settings = wanted;
    faults::active = true;
}

void clearFileFaults() {
    std::lock_guard lock(settingsMutex);
    settings = FileFaults{};
    faults::active = false;
}

size_t faults::writable(size_t count) {
    std::lock_guard lock(settingsMutex);
    if (settings.writableBytes < 0) return count;
    size_t allowed = static_cast<size_t>(settings.writableBytes);
    if (count > allowed) count = allowed;
    settings.writableBytes -= static_cast<int64_t>(count);
    return count;
}

size_t faults::readable(size_t count) {
    std::lock_guard lock(settingsMutex);
    if (settings.readableBytes < 0) return count;
    size_t allowed = static_cast<size_t>(settings.readableBytes);
    if (count > allowed) count = allowed;
    settings.readableBytes -= static_cast<int64_t>(count);
    return count;
}

bool faults::closeFails() {
    std::lock_guard lock(settingsMutex);
    return settings.closeFails;
}

bool faults::replaceFails() {
    std::lock_guard lock(settingsMutex);
    return settings.replaceFails;
}

bool faults::unnamedRefused() {
    std::lock_guard lock(settingsMutex);
    return settings.unnamedRefused;
}

}  // namespace s2p::platform
