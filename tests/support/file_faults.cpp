/*
 * Wraps the platform's raw and file-system tables in forwarding functions that can cut a transfer
 * short, report a failure or skip the real call. Both wrappers consult one shared settings record,
 * but only the file-system wrapper logs and counts its calls; the raw one works from byte
 * allowances and a close flag. A test installs the wrappers with setFileFaults, runs the code
 * under test, and puts the platform's tables back with clearFileFaults. The log outlives that last
 * step and is emptied by the next setFileFaults.
 */
#include "support/file_faults.h"

#include <mutex>
#include <string>

#include "platform/file_io.h"
#include "platform/file_system.h"

namespace s2p::testing {

namespace {

using platform::FileHandle;
using platform::FileOpen;
using platform::Folder;
using platform::kNoFile;
using platform::SwitchResult;
using platform::TargetAccess;
using platform::TargetInfo;
using platform::TargetKind;

// Converting threads call the wrapper at the same time.
std::mutex settingsMutex;
// Guarded by settingsMutex, as are the log and the counters below. The lambdas in the tables
// capture nothing, so what they share has to live at file level.
FileFaults settings;
std::vector<FileCall> callLog;
// One counter per kind, indexed by the enum value; failFrom is compared with these, while
// killedAtCall is compared with the length of the whole log.
int callsMade[static_cast<int>(FileCall::Count)] = {};

// Takes up to `count` bytes from an allowance; a negative allowance has no end.
size_t takeFromAllowance(int64_t& allowance, size_t count) {
    // The allowance is a field of the settings, passed by reference, so it is read and lowered
    // under one lock and two threads cannot spend the same bytes. With 10 left, requests of 8, 8
    // and 8 get 8, 2 and 0.
    std::lock_guard lock(settingsMutex);
    if (allowance < 0) return count;
    if (count > static_cast<size_t>(allowance)) count = static_cast<size_t>(allowance);
    allowance -= static_cast<int64_t>(count);
    return count;
}

bool closeFails() {
    std::lock_guard lock(settingsMutex);
    return settings.closeFails;
}

// Asks for the platform's own table rather than the installed one, which may be this wrapper and
// would then call itself.
const platform::RawFileOps& realRaw() { return platform::systemRawFileOps(); }

// A write is cut to what may still be put and fails when nothing may; a
// read is cut to what may still be got and fails once nothing may.
const platform::RawFileOps kFaultyRawOps = {
    [](const char* name, FileOpen how) { return realRaw().open(name, how); },
    [](FileHandle file, void* destination, size_t count) -> int64_t {
        count = takeFromAllowance(settings.readableBytes, count);
        return count == 0 ? -1 : realRaw().read(file, destination, count);
    },
    [](FileHandle file, const void* source, size_t count) -> int64_t {
        size_t allowed = takeFromAllowance(settings.writableBytes, count);
        // A write of zero bytes is not a failure and still goes to the real table. With 3 bytes
        // left, a write of 5 is passed on as 3, and the next nonempty one returns -1.
        if (allowed == 0 && count > 0) return -1;
        return realRaw().write(file, source, allowed);
    },
    [](FileHandle file, int64_t offset, int origin) { return realRaw().seek(file, offset, origin); },
    [](FileHandle file) { return realRaw().size(file); },
    // A failed close still closes: the handle is gone either way.
    [](FileHandle file) {
        bool closed = realRaw().close(file);
        return closed && !closeFails();
    },
};

// Logs the call and answers whether it is to fail.
bool failing(FileCall call) {
    // The mutex is not recursive and is released on return, before the real operation runs; a
    // caller may therefore take it again afterwards, as the switch wrapper does.
    std::lock_guard lock(settingsMutex);
    callLog.push_back(call);
    // The call is already in the log here, so killedAtCall = 2 lets two calls through and fails
    // the third, when the size is 3, and every later one.
    if (settings.killedAtCall >= 0 && static_cast<long>(callLog.size()) > settings.killedAtCall) return true;
    // Counted before the checks below, so a call failed by alwaysFailing still uses up a number of
    // its kind.
    int index = callsMade[static_cast<int>(call)]++;
    if ((settings.alwaysFailing >> static_cast<int>(call)) & 1u) return true;
    // With failFrom = 1 and failCount = 2, the calls numbered 1 and 2 of that kind fail, and 0 and
    // 3 go through. The default kind, Count, matches no real call.
    return settings.failingCall == call && index >= settings.failFrom &&
           index - settings.failFrom < settings.failCount;
}

bool switchRefusedLate() {
    std::lock_guard lock(settingsMutex);
    return settings.switchRefusedLate;
}

const platform::FileSystemOps& real() { return platform::systemFileOps(); }

// The entries are matched to the table's fields by position, so their order must follow its
// declaration. In most of them a failure short-circuits the real call, leaving the disk untouched.
const platform::FileSystemOps kFaultyOps = {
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
        // Cleared first so that an injected failure does not leave an old true behind, which would
        // read as a name collision.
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
        // Reads and writes by offset fail whole or not at all here; the byte allowances apply to
        // the raw table only.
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
        // Asked before the close so that the call is logged, but applied after it: putting the
        // test first in the && would leak the handle.
        bool fails = failing(FileCall::Close);
        return real().close(file) && !fails;
    },
    [](const Folder& folder, const std::string& from, const std::string& to) {
        if (failing(FileCall::Switch)) return SwitchResult::Failed;
        // Reached only when the switch was not failed outright, so Failed wins if both are set.
        // Either way the real switch does not run and the names stay as they were.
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
    [](FileHandle file, platform::FileIdentity& identity) {
        return !failing(FileCall::Identify) && real().identify(file, identity);
    },
    [](FileHandle file, bool wait) { return !failing(FileCall::Lock) && real().lock(file, wait); },
    [](const Folder& folder, const std::string& leaf, bool& nameTaken) {
        nameTaken = false;
        return failing(FileCall::CreateJournal) ? kNoFile : real().createJournal(folder, leaf, nameTaken);
    },
    [](Folder& folder, bool create) {
        return !failing(FileCall::OpenJournalFolder) && real().openJournalFolder(folder, create);
    },
    [](const Folder& folder, const std::string& leaf) {
        return failing(FileCall::AbsoluteName) ? std::string() : real().absoluteName(folder, leaf);
    },
    [](const std::string& leaf, const std::string& text) {
        return !failing(FileCall::WriteNote) && real().writeNote(leaf, text);
    },
    [](const Folder& folder, const std::string& leaf, std::string& text) {
        return !failing(FileCall::ReadNote) && real().readNote(folder, leaf, text);
    },
    [](const std::string& leaf) {
        // There is no result to report, so an injected failure shows only in the log and in the
        // note not being removed.
        if (!failing(FileCall::RemoveNote)) real().removeNote(leaf);
    },
    [](Folder& folder) { return !failing(FileCall::OpenNoteFolder) && real().openNoteFolder(folder); },
};

const platform::FileTables kFaultyTables = {&kFaultyRawOps, &kFaultyOps};

}  // namespace

void setFileFaults(const FileFaults& wanted) {
    {
        // Settings, log and counters change together under the lock, before the tables are
        // installed, so the first wrapped call already sees the new state. The lock is released
        // before the install.
        std::lock_guard lock(settingsMutex);
        settings = wanted;
        callLog.clear();
        for (int& made : callsMade) made = 0;
    }
    platform::installFileTables(&kFaultyTables);
}

void clearFileFaults() {
    // The tables go back before the settings are reset. The log and counters are left alone, so a
    // test can still read the log afterwards.
    platform::installFileTables(nullptr);
    std::lock_guard lock(settingsMutex);
    settings = FileFaults{};
}

std::vector<FileCall> fileCallLog() {
    // Returns a copy made under the lock, which the caller can walk while other threads go on
    // logging.
    std::lock_guard lock(settingsMutex);
    return callLog;
}

const char* fileCallName(FileCall call) {
    static const char* const names[] = {
        "OpenFolder", "Inspect",   "CreateUnnamed", "CreateHidden", "CreateStaging", "OpenTarget", "OpenHidden",
        "ReadAt",     "WriteAt",   "Resize",        "SyncData",     "CopyMetadata",  "NameUnnamed", "KeepOnClose",
        "Close",      "Switch",    "SyncFolder",    "Unlink",       "ListFolder",    "Identify",   "Lock",
        "CreateJournal", "OpenJournalFolder", "AbsoluteName", "WriteNote", "ReadNote", "RemoveNote",
        "OpenNoteFolder",
    };
    // Catches a kind added without a name, but not a wrong order: the names must follow the enum.
    static_assert(sizeof names / sizeof names[0] == static_cast<size_t>(FileCall::Count));
    int index = static_cast<int>(call);
    return index >= 0 && index < static_cast<int>(FileCall::Count) ? names[index] : "?";
}

}  // namespace s2p::testing
