/*
 * Injects failures into file access and records the calls made, so that failure paths can be run
 * on demand. setFileFaults stores the settings and raises an atomic flag; while it is up, fileOps
 * hands out a table whose entries first ask failing(), which logs and counts the call, and then
 * either report a failure or pass on to the system's table. The byte allowances and the close
 * fault are asked for separately, through the faults functions. One mutex guards the settings, log
 * and counters; the flag alone is read without it.
 */
#include "platform/file_faults.h"

#include <mutex>

#include "platform/file_io.h"
#include "platform/file_system.h"

namespace s2p::platform {

namespace {

std::mutex settingsMutex;
FileFaults settings;
std::vector<FileCall> callLog;
// Indexed by FileCall. Counts from the last setFileFaults, so failFrom is relative to that moment.
int callsMade[static_cast<int>(FileCall::Count)] = {};

}  // namespace

std::atomic<bool> faults::active{false};

// Empties the log and the counters along with taking the new settings, so call numbers start at 0
// again. The flag goes up even when `wanted` holds only defaults, which gives a log without any
// failure.
void setFileFaults(const FileFaults& wanted) {
    std::lock_guard lock(settingsMutex);
    settings = wanted;
    callLog.clear();
    for (int& made : callsMade) made = 0;
    faults::active = true;
}

void clearFileFaults() {
    std::lock_guard lock(settingsMutex);
    // The log and the counters stay, so fileCallLog still answers after the faults are off.
    settings = FileFaults{};
    faults::active = false;
}

std::vector<FileCall> fileCallLog() {
    std::lock_guard lock(settingsMutex);
    return callLog;
}

const char* fileCallName(FileCall call) {
    static const char* const names[] = {
        "OpenFolder", "Inspect",   "CreateUnnamed", "CreateHidden", "CreateStaging", "OpenTarget", "OpenHidden",
        "ReadAt",     "WriteAt",   "Resize",        "SyncData",     "CopyMetadata",  "NameUnnamed", "KeepOnClose",
        "Close",      "Switch",    "SyncFolder",    "Unlink",       "ListFolder",
    };
    // Checks the number of names, not their order, which has to follow FileCall by hand.
    static_assert(sizeof names / sizeof names[0] == static_cast<size_t>(FileCall::Count));
    int index = static_cast<int>(call);
    return index >= 0 && index < static_cast<int>(FileCall::Count) ? names[index] : "?";
}

namespace {

// Takes up to `count` bytes from an allowance; a negative allowance has no end.
size_t takeFromAllowance(int64_t& allowance, size_t count) {
    std::lock_guard lock(settingsMutex);
    if (allowance < 0) return count;
    // With an allowance of 10, two requests for 8 get 8 and then 2. Later ones get 0: the
    // allowance stops there and never reaches the negative values that mean no limit.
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

// --- The wrapper around the file-system table ------------------------------

namespace {

// Logs the call and answers whether it is to fail.
bool failing(FileCall call) {
    std::lock_guard lock(settingsMutex);
    callLog.push_back(call);
    // Counted before any decision, so calls that fail use up a number too. With failFrom 2 and
    // failCount 1, calls 0 and 1 pass, call 2 fails and call 3 passes.
    int index = callsMade[static_cast<int>(call)]++;
    if ((settings.alwaysFailing >> static_cast<int>(call)) & 1u) return true;
    return settings.failingCall == call && index >= settings.failFrom &&
           index - settings.failFrom < settings.failCount;
}

bool switchRefusedLate() {
    std::lock_guard lock(settingsMutex);
    return settings.switchRefusedLate;
}

const FileSystemOps& real() { return systemFileOps(); }

// Entries are matched to FileSystemOps by position, so they must keep its order. Where an entry
// tests `!failing(...)` first, an injected failure stops there and the system's function is not
// run. Closing a folder has no FileCall, so it is neither logged nor made to fail.
const FileSystemOps kFaultyOps = {
    [](const std::string& path, Folder& folder) {
        return !failing(FileCall::OpenFolder) && real().openFolder(path, folder);
    },
    [](Folder& folder) { real().closeFolder(folder); },
    [](const Folder& folder, const std::string& leaf, FileHandle keep) {
        if (failing(FileCall::Inspect)) return TargetInfo{TargetKind::Refused, 1};
        return real().inspect(folder, leaf, keep);
    },
    [](const Folder& folder) {
        return failing(FileCall::CreateUnnamed) ? kNoFile : real().createUnnamed(folder);
    },
    [](const Folder& folder, const std::string& leaf, bool replacesExisting, bool& nameTaken) {
        // Set here because an injected failure skips the real call; the caller then sees a plain
        // failure, not a name collision.
        nameTaken = false;
        return failing(FileCall::CreateHidden) ? kNoFile
                                               : real().createHidden(folder, leaf, replacesExisting, nameTaken);
    },
    []() { return failing(FileCall::CreateStaging) ? kNoFile : real().createStaging(); },
    [](const Folder& folder, const std::string& leaf, TargetAccess access) {
        return failing(FileCall::OpenTarget) ? kNoFile : real().openTarget(folder, leaf, access);
    },
    [](const Folder& folder, const std::string& leaf) {
        return failing(FileCall::OpenHidden) ? kNoFile : real().openHidden(folder, leaf);
    },
    [](FileHandle file, int64_t offset, void* destination, size_t count) -> int64_t {
        return failing(FileCall::ReadAt) ? -1 : real().readAt(file, offset, destination, count);
    },
    [](FileHandle file, int64_t offset, const void* source, size_t count) -> int64_t {
        return failing(FileCall::WriteAt) ? -1 : real().writeAt(file, offset, source, count);
    },
    [](FileHandle file, int64_t size) { return !failing(FileCall::Resize) && real().resize(file, size); },
    [](FileHandle file) { return !failing(FileCall::SyncData) && real().syncData(file); },
    [](const Folder& folder, const std::string& targetLeaf, FileHandle fresh) {
        return !failing(FileCall::CopyMetadata) && real().copyMetadata(folder, targetLeaf, fresh);
    },
    [](const Folder& folder, FileHandle file, const std::string& leaf, bool& nameTaken) {
        nameTaken = false;
        return !failing(FileCall::NameUnnamed) && real().nameUnnamed(folder, file, leaf, nameTaken);
    },
    [](FileHandle file) { return !failing(FileCall::KeepOnClose) && real().keepOnClose(file); },
    // A failed close still closes: the handle is gone either way.
    [](FileHandle file) {
        bool fails = failing(FileCall::Close);
        return real().close(file) && !fails;
    },
    [](const Folder& folder, const std::string& from, const std::string& to) {
        if (failing(FileCall::Switch)) return SwitchResult::Failed;
        // Asked only after failing(), so a late refusal is still logged as a Switch, and an
        // injected Failed wins over it. The real switch runs in neither case.
        if (switchRefusedLate()) return SwitchResult::LateRefusal;
        return real().switchInto(folder, from, to);
    },
    [](const Folder& folder) { return !failing(FileCall::SyncFolder) && real().syncFolder(folder); },
    [](const Folder& folder, const std::string& leaf) {
        return !failing(FileCall::Unlink) && real().unlink(folder, leaf);
    },
    [](const Folder& folder, void (*visit)(const std::string&, void*), void* context) {
        return !failing(FileCall::ListFolder) && real().listFolder(folder, visit, context);
    },
};

}  // namespace

const FileSystemOps& fileOps() {
    return faults::active.load(std::memory_order_relaxed) ? kFaultyOps : systemFileOps();
}

}  // namespace s2p::platform
