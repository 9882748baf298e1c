// The rules for replacing a file, written once over the file-system table
// of file_system.h. The main route makes the new file beside the target,
// syncs its data, switches it in under the target's name and syncs the
// folder. Where that route would change what the target is (its owner, its
// other hard links) or cannot be taken (no new file in the folder, a switch
// the system refuses), the complete content is copied over the target at
// the end instead, with the earlier content held aside to put back should
// the copy fail.
#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "platform/copy_journal.h"
#include "platform/file_io.h"
#include "platform/file_system.h"
#include "platform/leftover_notes.h"
#include "platform/listed_names.h"
#include "platform/maker_mark.h"

namespace s2p::platform {

namespace {

// How much of the target's name a hidden name repeats.
constexpr size_t kHiddenLeafPart = 64;
constexpr int kNameAttempts = 16;
constexpr size_t kCopyPiece = 65536;
constexpr const char* kHiddenEnd = ".tmp";

std::atomic<unsigned> hiddenCounter{0};

// ".LEAF.HOST-BOOT-PIDSPACE.PID.N.tmp": where the maker ran and its id
// tell a later run whether the maker is gone (maker_mark.h).
std::string hiddenName(const std::string& leaf) {
    return "." + leaf.substr(0, kHiddenLeafPart) + "." + makerMark() + "." +
           std::to_string(hiddenCounter.fetch_add(1)) + kHiddenEnd;
}

bool isCounter(const std::string& text, size_t from, size_t to) {
    if (from >= to) return false;
    for (size_t i = from; i < to; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
    }
    return true;
}

// Whether `name` is a hidden name whose maker has provably ended. Names of
// any other form, those of the earlier ".LEAF.HOST.PID.N.tmp" form too,
// stay: without the boot and the namespace their maker may be alive in
// another container.
bool leftByEndedProcess(const std::string& name) {
    size_t endLength = std::char_traits<char>::length(kHiddenEnd);
    if (name.size() < endLength + 4 || name[0] != '.' ||
        name.compare(name.size() - endLength, endLength, kHiddenEnd) != 0) {
        return false;
    }
    size_t counterEnd = name.size() - endLength;
    size_t counterDot = name.rfind('.', counterEnd - 1);
    if (counterDot == std::string::npos || !isCounter(name, counterDot + 1, counterEnd)) return false;
    size_t pidDot = name.rfind('.', counterDot - 1);
    if (pidDot == std::string::npos || pidDot < kMarkPlaceLength + 2) return false;
    size_t markStart = pidDot - kMarkPlaceLength;
    return name[markStart - 1] == '.' && markOfEndedProcess(name, markStart, counterDot);
}

struct Sweep {
    std::vector<std::string> gone;
};

// Removes the hidden files that runs of this host left in the folder when
// they died, once per folder and process: a run that finds several notes
// naming one folder reads it once.
void removeLeftovers(const FileSystemOps& ops, const std::string& folderPath) {
    static std::mutex sweptMutex;
    static std::set<std::string> swept;
    {
        std::lock_guard lock(sweptMutex);
        if (!swept.insert(folderPath).second) return;
    }
    Folder folder;
    if (!ops.openFolder(folderPath, folder)) return;
    Sweep sweep;
    ops.listFolder(
        folder,
        [](const std::string& leaf, void* context) {
            if (leftByEndedProcess(leaf)) static_cast<Sweep*>(context)->gone.push_back(leaf);
        },
        &sweep);
    for (const std::string& leaf : sweep.gone) ops.unlink(folder, leaf);
    ops.closeFolder(folder);
}

constexpr const char* kNoteEnd = ".sweep";

// The notes this process holds, by the folder's path as it was opened:
// one per folder while any of its hidden names there exists.
struct HeldNote {
    std::string leaf;
    int holders = 0;
};
std::mutex notesMutex;
std::map<std::string, HeldNote> heldNotes;
std::atomic<unsigned> noteCounter{0};

// Makes sure a note names the folder before a hidden name is made in it.
// False when no note could be made: a kill then leaves a hidden name that
// no later run finds, which costs room and nothing else.
bool holdNote(const FileSystemOps& ops, const Folder& folder) {
    std::lock_guard lock(notesMutex);
    HeldNote& held = heldNotes[folder.path];
    if (held.holders == 0) {
        std::string text = ops.absoluteName(folder, "");
        std::string leaf = makerMark() + "." + std::to_string(noteCounter.fetch_add(1)) + kNoteEnd;
        if (text.empty() || !ops.writeNote(leaf, text)) {
            heldNotes.erase(folder.path);
            return false;
        }
        held.leaf = leaf;
    }
    ++held.holders;
    return true;
}

// Once the replacement's hidden name is gone: the last holder removes the note.
void releaseNote(const FileSystemOps& ops, Replacement& replacement) {
    if (!replacement.noted) return;
    replacement.noted = false;
    std::lock_guard lock(notesMutex);
    auto held = heldNotes.find(replacement.folderPath);
    if (held == heldNotes.end() || --held->second.holders > 0) return;
    ops.removeNote(held->second.leaf);
    heldNotes.erase(held);
}

Folder folderOf(const Replacement& replacement) { return Folder{replacement.folderPath, replacement.folder}; }

// What the signal handler removes: a leaf of the open folder, or a path.
std::string listedForm(const Folder& folder, const std::string& leaf) {
    return folder.handle == kNoFolder ? folder.path + leaf : leaf;
}

// The end of a replacement, whichever way it went: its hidden name is gone.
void closeFolderOf(const FileSystemOps& ops, Replacement& replacement) {
    releaseNote(ops, replacement);
    Folder folder = folderOf(replacement);
    ops.closeFolder(folder);
    replacement.folder = kNoFolder;
}

// Gives the new file a fresh hidden name: `place(nameTaken)` makes the file
// under replacement.temporary or names it so, true when it did. The name is
// listed before it is made, so that a signal that comes meanwhile still
// removes it; a name taken by another file is tried again with the next
// counter, kNameAttempts names in all. False, with no name kept, otherwise.
template <typename Place>
bool takeHiddenName(const FileSystemOps& ops, const Folder& folder, Replacement& replacement, Place place) {
    // The note first: a kill just after the name is made must find it.
    if (!replacement.noted) replacement.noted = holdNote(ops, folder);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        NameMaking making;
        if (!making.allowed()) break;
        replacement.temporary = hiddenName(replacement.leaf);
        replacement.listed = listName(folder.handle, listedForm(folder, replacement.temporary));
        bool nameTaken = false;
        if (place(nameTaken)) return true;
        unlistName(replacement.listed);
        replacement.temporary.clear();
        if (!nameTaken) break;
    }
    return false;
}

// A new file beside the target: unnamed where the file system allows it,
// else under a hidden name.
FileHandle createBeside(const FileSystemOps& ops, const Folder& folder, Replacement& replacement) {
    FileHandle fresh = ops.createUnnamed(folder);
    if (fresh != kNoFile) return fresh;
    takeHiddenName(ops, folder, replacement, [&](bool& nameTaken) {
        fresh = ops.createHidden(folder, replacement.temporary, replacement.targetExisted, nameTaken);
        return fresh != kNoFile;
    });
    return fresh;
}

void discardBeside(const FileSystemOps& ops, const Folder& folder, Replacement& replacement, FileHandle fresh) {
    ops.close(fresh);
    if (!replacement.temporary.empty()) ops.unlink(folder, replacement.temporary);
    unlistName(replacement.listed);
    replacement.temporary.clear();
}

// The content is gathered aside and copied over the target at the end.
ReplacementStart startStaged(const FileSystemOps& ops, Replacement& replacement) {
    replacement.file = ops.createStaging();
    if (replacement.file == kNoFile) {
        closeFolderOf(ops, replacement);
        return ReplacementStart::Refused;
    }
    replacement.staged = true;
    return ReplacementStart::Started;
}

// Copies all of `from` to the start of `to`; the bytes copied, or -1.
int64_t copyAll(const FileSystemOps& ops, FileHandle from, FileHandle to, std::vector<char>& buffer) {
    int64_t offset = 0;
    for (;;) {
        int64_t got = ops.readAt(from, offset, buffer.data(), buffer.size());
        if (got < 0) return -1;
        if (got == 0) return offset;
        if (ops.writeAt(to, offset, buffer.data(), static_cast<size_t>(got)) != got) return -1;
        offset += got;
    }
}

// Writes the earlier content aside, then `source` over the target; on a
// failure the earlier content goes back. True when the new content is on
// the disk.
bool writeOver(const FileSystemOps& ops, FileHandle target, FileHandle source) {
    FileHandle earlier = ops.createStaging();
    if (earlier == kNoFile) return false;
    std::vector<char> buffer(kCopyPiece);
    int64_t earlierSize = copyAll(ops, target, earlier, buffer);
    bool copied = false;
    if (earlierSize >= 0) {
        int64_t size = copyAll(ops, source, target, buffer);
        copied = size >= 0 && ops.resize(target, size) && ops.syncData(target);
        if (!copied) {
            // Put the earlier content back; nothing more can be done should this fail too.
            if (copyAll(ops, earlier, target, buffer) == earlierSize) ops.resize(target, earlierSize);
            ops.syncData(target);
        }
    }
    ops.close(earlier);
    return copied;
}

// Writes the whole of `source` over the target, keeping the target's name,
// owner and links. Copiers of one target go one at a time (the lock), so
// that none takes another's half-written target for the earlier content.
// The new content is in a synced journal before the first byte goes over
// the target, so that a kill during the copy leaves a copy the next run
// finishes; a failed copy puts the earlier content back.
bool copyOver(const FileSystemOps& ops, const Folder& folder, const std::string& leaf, FileHandle source) {
    FileHandle target = ops.openTarget(folder, leaf, TargetAccess::ReadWrite);
    if (target == kNoFile) return false;
    // Taken before the copy's span: a process end need not wait for another copier.
    if (!ops.lock(target, true)) {
        ops.close(target);
        return false;
    }
    bool copied = false;
    {
        // Counted first, checked after: a process end either sees this copy and
        // waits for it to end, or the copy sees the end and leaves the target alone.
        CopyUnderWay underWay;
        CopyJournal journal;
        if (underWay.allowed() &&
            writeCopyJournal(ops, folder, leaf, target, source, journal) != JournalWrite::Failed) {
            copied = writeOver(ops, target, source);
            removeCopyJournal(ops, journal);
        }
    }
    ops.close(target);
    return copied;
}

// The switch was refused late: the complete hidden file goes over the target.
bool copyHiddenOver(const FileSystemOps& ops, const Folder& folder, const Replacement& replacement) {
    FileHandle source = ops.openHidden(folder, replacement.temporary);
    if (source == kNoFile) return false;
    bool copied = copyOver(ops, folder, replacement.leaf, source);
    ops.close(source);
    return copied;
}

// Gives an unnamed file a hidden name, from which it is switched in.
bool nameHidden(const FileSystemOps& ops, const Folder& folder, Replacement& replacement, FileHandle fresh) {
    return takeHiddenName(ops, folder, replacement, [&](bool& nameTaken) {
        return ops.nameUnnamed(folder, fresh, replacement.temporary, nameTaken);
    });
}

// Data synced, then the switch, then the folder synced: a power cut before
// the folder sync leaves the earlier file or the complete new one, and the
// folder sync makes the new name itself last.
bool switchIn(const FileSystemOps& ops, const Folder& folder, Replacement& replacement, FileHandle fresh) {
    if (!ops.syncData(fresh)) {
        discardBeside(ops, folder, replacement, fresh);
        return false;
    }
    // Unnamed: named first under a hidden name, so that the switch is one
    // rename whether the target exists or not.
    if (replacement.temporary.empty() && !nameHidden(ops, folder, replacement, fresh)) {
        ops.close(fresh);
        return false;
    }
    bool kept = ops.keepOnClose(fresh);
    if (!ops.close(fresh) || !kept) {
        ops.unlink(folder, replacement.temporary);
        return false;
    }
    bool placed = false;
    switch (ops.switchInto(folder, replacement.temporary, replacement.leaf)) {
        case SwitchResult::Switched:
            // The new file is in place whatever the folder sync says.
            ops.syncFolder(folder);
            return true;
        case SwitchResult::LateRefusal:
            placed = copyHiddenOver(ops, folder, replacement);
            break;
        case SwitchResult::Failed:
            break;
    }
    ops.unlink(folder, replacement.temporary);
    return placed;
}

}  // namespace

bool isLeftoverNote(const std::string& leaf, size_t& markEnd) {
    size_t endLength = std::char_traits<char>::length(kNoteEnd);
    if (leaf.size() <= endLength || leaf.compare(leaf.size() - endLength, endLength, kNoteEnd) != 0) return false;
    size_t counterDot = leaf.rfind('.', leaf.size() - endLength - 1);
    if (counterDot == std::string::npos || !isCounter(leaf, counterDot + 1, leaf.size() - endLength)) return false;
    markEnd = counterDot;
    return true;
}

void sweepAfterEndedMaker(const FileSystemOps& ops, const Folder& journals, const std::string& leaf) {
    size_t markEnd = 0;
    std::string folderPath;
    if (!isLeftoverNote(leaf, markEnd) || !markOfEndedProcess(leaf, 0, markEnd)) return;
    if (ops.readNote(journals, leaf, folderPath) && !folderPath.empty()) removeLeftovers(ops, folderPath);
    ops.unlink(journals, leaf);
}

ReplacementStart startReplacement(const char* name, FileHandle keep, Replacement& replacement) {
    replacement = Replacement{};
    const FileSystemOps& ops = fileOps();
    std::string folderPath;
    locateTarget(name, folderPath, replacement.leaf);
    Folder folder;
    if (!ops.openFolder(folderPath, folder)) return ReplacementStart::Refused;
    replacement.folderPath = folder.path;
    replacement.folder = folder.handle;
    TargetInfo target = ops.inspect(folder, replacement.leaf, keep);
    switch (target.kind) {
        case TargetKind::Refused:
        case TargetKind::SameFile:
            closeFolderOf(ops, replacement);
            return target.kind == TargetKind::SameFile ? ReplacementStart::SameFile : ReplacementStart::Refused;
        case TargetKind::Device:
            replacement.file = ops.openTarget(folder, replacement.leaf, TargetAccess::Write);
            replacement.direct = true;
            if (replacement.file != kNoFile) return ReplacementStart::Started;
            closeFolderOf(ops, replacement);
            return ReplacementStart::Refused;
        case TargetKind::Regular: replacement.targetExisted = true; break;
        case TargetKind::Missing: break;
    }
    // A switch would split the links: the other names would keep the old content.
    if (target.links > 1) return startStaged(ops, replacement);
    FileHandle fresh = createBeside(ops, folder, replacement);
    if (fresh == kNoFile) {
        if (replacement.targetExisted) return startStaged(ops, replacement);
        closeFolderOf(ops, replacement);
        return ReplacementStart::Refused;
    }
    if (replacement.targetExisted && !ops.copyMetadata(folder, replacement.leaf, fresh)) {
        discardBeside(ops, folder, replacement, fresh);
        return startStaged(ops, replacement);
    }
    replacement.file = fresh;
    return ReplacementStart::Started;
}

bool finishReplacement(Replacement& replacement) {
    if (replacement.file == kNoFile) return false;
    const FileSystemOps& ops = fileOps();
    Folder folder = folderOf(replacement);
    FileHandle file = replacement.file;
    replacement.file = kNoFile;
    bool placed;
    if (replacement.direct) {
        placed = ops.close(file);
    } else if (replacement.staged) {
        placed = copyOver(ops, folder, replacement.leaf, file);
        ops.close(file);
    } else {
        placed = switchIn(ops, folder, replacement, file);
    }
    unlistName(replacement.listed);
    closeFolderOf(ops, replacement);
    return placed;
}

void abandonReplacement(Replacement& replacement) {
    if (replacement.file == kNoFile) return;
    const FileSystemOps& ops = fileOps();
    Folder folder = folderOf(replacement);
    if (replacement.direct || replacement.staged) {
        ops.close(replacement.file);
    } else {
        discardBeside(ops, folder, replacement, replacement.file);
    }
    replacement.file = kNoFile;
    unlistName(replacement.listed);
    closeFolderOf(ops, replacement);
}

// A copy over a target that another thread is making is let finish, so
// that the target is not left half old, half new (sweepListedNames).
void removeUnfinishedReplacements() { sweepListedNames(removeListedName, false); }

void removeReplacementsForGood() { sweepListedNames(removeListedName, true); }

void reopenReplacements() { reopenNameMaking(); }

}  // namespace s2p::platform
