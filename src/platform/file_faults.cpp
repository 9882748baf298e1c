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

namespace {

// Takes up to `count` bytes from an allowance; a negative allowance has no end.
size_t takeFromAllowance(int64_t& allowance, size_t count) {
    std::lock_guard lock(settingsMutex);
    if (allowance < 0) return count;
    if (count > static_cast<size_t>(allowance)) count = static_cast<size_t>(allowance);
    allowance -= static_cast<int64_t>(count);
    return count;
}

}  // namespace

size_t faults::writable(size_t count) { return takeFromAllowance(settings.writableBytes, count); }

size_t faults::readable(size_t count) { return takeFromAllowance(settings.readableBytes, count); }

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
