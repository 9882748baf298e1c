// Faults that tests switch on to reach the failure paths of file access on
// every platform, without a full disk or a file-size limit: a wrapper
// around both file tables of platform/file_system.h, installed with
// installFileTables while the settings hold. While set, the calls of the
// replacement's table are logged in order.
#pragma once

#include <cstdint>
#include <vector>

namespace s2p::testing {

// Every call of the replacement's file-system table, for the fault
// settings and the call log.
enum class FileCall : int {
    OpenFolder,
    Inspect,
    CreateUnnamed,
    CreateHidden,
    CreateStaging,
    OpenTarget,
    OpenHidden,
    ReadAt,
    WriteAt,
    Resize,
    SyncData,
    CopyMetadata,
    NameUnnamed,
    KeepOnClose,
    Close,
    Switch,
    SyncFolder,
    Unlink,
    ListFolder,
    Identify,
    Lock,
    CreateJournal,
    OpenJournalFolder,
    AbsoluteName,
    WriteNote,
    ReadNote,
    RemoveNote,
    OpenNoteFolder,
    Count,
};

// A name for test messages: "SyncData", "Switch", ...
const char* fileCallName(FileCall call);

struct FileFaults {
    int64_t writableBytes = -1;  // bytes all raw writes together may still put; -1: no limit
    int64_t readableBytes = -1;  // bytes all raw reads together may still get, then errors; -1: no limit
    bool closeFails = false;     // every raw close reports a failure (the handle is closed)
    // The calls of kind `failingCall` numbered failFrom to failFrom +
    // failCount - 1 (from 0) fail; the others go through.
    FileCall failingCall = FileCall::Count;
    int failFrom = 0;
    int failCount = 1 << 30;
    unsigned alwaysFailing = 0;      // bits 1 << FileCall: every call of those kinds fails
    bool switchRefusedLate = false;  // every switch is refused as a busy target would be
    // From this call on (counted over all kinds, from 0) every call fails,
    // closes aside: what a kill at that moment leaves. -1: never.
    long killedAtCall = -1;

    FileFaults& failAlways(FileCall call) {
        alwaysFailing |= 1u << static_cast<int>(call);
        return *this;
    }
};

// Installs the wrapper with these settings, and empties the call log.
void setFileFaults(const FileFaults& faults);
// Puts the platform's own tables back.
void clearFileFaults();

// The replacement's calls since setFileFaults, in order (failed ones too).
std::vector<FileCall> fileCallLog();

}  // namespace s2p::testing
