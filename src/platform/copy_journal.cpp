#include "platform/copy_journal.h"

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/file_io.h"
#include "platform/leftover_notes.h"
#include "platform/maker_mark.h"

namespace s2p::platform {

namespace {

constexpr const char* kJournalTitle = "s2p2s1p copy journal 1\n";
constexpr const char* kJournalEnd = ".journal";
constexpr size_t kNumberWidth = 20;
constexpr int kNumberCount = 5;
constexpr size_t kCopyPiece = 65536;
constexpr int kNameAttempts = 16;
// The longest target name a journal records.
constexpr size_t kLongestName = 65536;

std::atomic<unsigned> journalCounter{0};

size_t titleLength() { return std::strlen(kJournalTitle); }
size_t numbersLength() { return kNumberCount * (kNumberWidth + 1); }
size_t nameOffset() { return titleLength() + numbersLength(); }

struct JournalHead {
    FileIdentity target;
    uint64_t nameLength = 0;
    uint64_t contentLength = 0;
    uint64_t check = 0;
};

uint64_t checkOver(uint64_t check, const char* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) check = (check ^ static_cast<unsigned char>(bytes[i])) * 1099511628211ull;
    return check;
}

constexpr uint64_t kCheckStart = 14695981039346656037ull;

// Copies `from` from `fromOffset` on to `to` at `toOffset`, `length` bytes
// or, with length -1, to the end; the check of the bytes carried on in
// `check`. The bytes copied, or -1.
int64_t copyRange(const FileSystemOps& ops, FileHandle from, int64_t fromOffset, FileHandle to, int64_t toOffset,
                  int64_t length, uint64_t& check) {
    std::vector<char> buffer(kCopyPiece);
    int64_t done = 0;
    while (length < 0 || done < length) {
        size_t want = buffer.size();
        if (length >= 0 && static_cast<uint64_t>(length - done) < want) want = static_cast<size_t>(length - done);
        int64_t got = ops.readAt(from, fromOffset + done, buffer.data(), want);
        if (got < 0) return -1;
        if (got == 0) break;
        check = checkOver(check, buffer.data(), static_cast<size_t>(got));
        if (to != kNoFile && ops.writeAt(to, toOffset + done, buffer.data(), static_cast<size_t>(got)) != got) {
            return -1;
        }
        done += got;
    }
    return done;
}

std::string numbersText(const JournalHead& head) {
    char text[kNumberCount * (kNumberWidth + 1) + 1];
    std::snprintf(text, sizeof text, "%020" PRIu64 " %020" PRIu64 " %020" PRIu64 " %020" PRIu64 " %020" PRIu64 "\n",
                  head.target.device, head.target.inode, head.nameLength, head.contentLength, head.check);
    return text;
}

bool readNumber(const char* text, uint64_t& value) {
    value = 0;
    for (size_t i = 0; i < kNumberWidth; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        uint64_t digit = static_cast<uint64_t>(text[i] - '0');
        if (value > (UINT64_MAX - digit) / 10) return false;
        value = value * 10 + digit;
    }
    return true;
}

// A new journal file under a name of this process, locked: a later run
// leaves a journal alone while its writer holds it.
FileHandle createJournalFile(const FileSystemOps& ops, CopyJournal& journal) {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        journal.leaf = makerMark() + "." + std::to_string(journalCounter.fetch_add(1)) + kJournalEnd;
        bool nameTaken = false;
        FileHandle file = ops.createJournal(journal.folder, journal.leaf, nameTaken);
        if (file != kNoFile) {
            if (ops.lock(file, true)) return file;
            ops.close(file);
            ops.unlink(journal.folder, journal.leaf);
            return kNoFile;
        }
        if (!nameTaken) break;
    }
    return kNoFile;
}

// Writes the name, the content and then the numbers, and syncs them.
bool fillJournal(const FileSystemOps& ops, FileHandle file, const std::string& name, FileHandle source,
                 JournalHead& head) {
    std::string title = kJournalTitle;
    if (ops.writeAt(file, 0, title.data(), title.size()) != static_cast<int64_t>(title.size())) return false;
    std::string named = name + "\n";
    int64_t at = static_cast<int64_t>(nameOffset());
    if (ops.writeAt(file, at, named.data(), named.size()) != static_cast<int64_t>(named.size())) return false;
    head.nameLength = name.size();
    head.check = checkOver(kCheckStart, name.data(), name.size());
    int64_t copied = copyRange(ops, source, 0, file, at + static_cast<int64_t>(named.size()), -1, head.check);
    if (copied < 0) return false;
    head.contentLength = static_cast<uint64_t>(copied);
    std::string numbers = numbersText(head);
    if (ops.writeAt(file, static_cast<int64_t>(titleLength()), numbers.data(), numbers.size()) !=
        static_cast<int64_t>(numbers.size())) {
        return false;
    }
    return ops.syncData(file);
}

// The journal's numbers and name; false when the journal is incomplete or
// damaged, its check included.
bool readJournal(const FileSystemOps& ops, FileHandle file, JournalHead& head, std::string& name) {
    std::vector<char> start(nameOffset());
    if (ops.readAt(file, 0, start.data(), start.size()) != static_cast<int64_t>(start.size())) return false;
    if (std::memcmp(start.data(), kJournalTitle, titleLength()) != 0) return false;
    const char* numbers = start.data() + titleLength();
    uint64_t* fields[kNumberCount] = {&head.target.device, &head.target.inode, &head.nameLength,
                                      &head.contentLength, &head.check};
    for (int i = 0; i < kNumberCount; ++i) {
        const char* field = numbers + static_cast<size_t>(i) * (kNumberWidth + 1);
        if (!readNumber(field, *fields[i]) || field[kNumberWidth] != (i + 1 == kNumberCount ? '\n' : ' ')) {
            return false;
        }
    }
    if (head.nameLength == 0 || head.nameLength > kLongestName) return false;
    name.resize(static_cast<size_t>(head.nameLength) + 1);
    if (ops.readAt(file, static_cast<int64_t>(nameOffset()), name.data(), name.size()) !=
        static_cast<int64_t>(name.size())) {
        return false;
    }
    if (name.back() != '\n') return false;
    name.pop_back();
    uint64_t check = checkOver(kCheckStart, name.data(), name.size());
    int64_t contentAt = static_cast<int64_t>(nameOffset() + name.size() + 1);
    int64_t length = copyRange(ops, file, contentAt, kNoFile, 0, -1, check);
    return length == static_cast<int64_t>(head.contentLength) && check == head.check;
}

int64_t contentOffset(const JournalHead& head) { return static_cast<int64_t>(nameOffset() + head.nameLength + 1); }

void splitName(const std::string& name, std::string& folder, std::string& leaf) {
    size_t split = name.find_last_of(std::string("/") + pathSeparator());
    folder = split == std::string::npos ? "." : name.substr(0, split == 0 ? 1 : split + 1);
    leaf = split == std::string::npos ? name : name.substr(split + 1);
}

bool sameFile(const FileIdentity& a, const FileIdentity& b) { return a.device == b.device && a.inode == b.inode; }

// Writes the journal's content over its target, which must still be the
// file the journal was written for: a target since removed or replaced by
// another file is not this copy's, and the journal goes unapplied.
void rollForward(const FileSystemOps& ops, const Folder& journals, const std::string& leaf, FileHandle journal,
                 const JournalHead& head, const std::string& name) {
    std::string folderPath;
    std::string targetLeaf;
    splitName(name, folderPath, targetLeaf);
    Folder folder;
    FileHandle target = kNoFile;
    if (ops.openFolder(folderPath, folder)) target = ops.openTarget(folder, targetLeaf, TargetAccess::ReadWrite);
    FileIdentity now;
    bool same = target != kNoFile && ops.identify(target, now) && sameFile(now, head.target);
    bool done = !same;
    // A copier at work on the target finishes first; a journal another run
    // finished meanwhile is gone.
    FileIdentity stillThere;
    if (same && ops.lock(target, true) && ops.identify(journal, stillThere) && stillThere.links > 0) {
        uint64_t check = 0;
        int64_t copied = copyRange(ops, journal, contentOffset(head), target, 0,
                                   static_cast<int64_t>(head.contentLength), check);
        done = copied == static_cast<int64_t>(head.contentLength) && ops.resize(target, copied) &&
               ops.syncData(target);
    }
    if (target != kNoFile) ops.close(target);
    ops.closeFolder(folder);
    if (done && ops.unlink(journals, leaf)) ops.syncFolder(journals);
}

bool isJournalName(const std::string& leaf, size_t& markEnd) {
    size_t endLength = std::strlen(kJournalEnd);
    if (leaf.size() <= endLength || leaf.compare(leaf.size() - endLength, endLength, kJournalEnd) != 0) return false;
    size_t counterDot = leaf.rfind('.', leaf.size() - endLength - 1);
    if (counterDot == std::string::npos) return false;
    markEnd = counterDot;
    return true;
}

void finishJournal(const FileSystemOps& ops, const Folder& journals, const std::string& leaf) {
    size_t markEnd = 0;
    if (!isJournalName(leaf, markEnd)) return;
    FileHandle journal = ops.openHidden(journals, leaf);
    if (journal == kNoFile) return;
    // Held by its writer: that copy is under way.
    if (ops.lock(journal, false)) {
        JournalHead head;
        std::string name;
        if (readJournal(ops, journal, head, name)) {
            rollForward(ops, journals, leaf, journal, head, name);
        } else if (markOfEndedProcess(leaf, 0, markEnd)) {
            // Cut short before its sync, so its copy never began.
            ops.unlink(journals, leaf);
        }
    }
    ops.close(journal);
}

void collectName(const std::string& leaf, void* context) {
    static_cast<std::vector<std::string>*>(context)->push_back(leaf);
}

}  // namespace

JournalWrite writeCopyJournal(const FileSystemOps& ops, const Folder& folder, const std::string& leaf,
                              FileHandle target, FileHandle source, CopyJournal& journal) {
    journal = CopyJournal{};
    std::string name = ops.absoluteName(folder, leaf);
    if (name.empty() || name.size() > kLongestName) return JournalWrite::NoJournal;
    JournalHead head;
    if (!ops.identify(target, head.target)) return JournalWrite::Failed;
    if (!ops.openJournalFolder(journal.folder, true)) return JournalWrite::NoJournal;
    journal.file = createJournalFile(ops, journal);
    if (journal.file != kNoFile && fillJournal(ops, journal.file, name, source, head) &&
        ops.keepOnClose(journal.file) && ops.syncFolder(journal.folder)) {
        return JournalWrite::Written;
    }
    removeCopyJournal(ops, journal);
    return JournalWrite::Failed;
}

void removeCopyJournal(const FileSystemOps& ops, CopyJournal& journal) {
    // Removed before it is closed: a later run that waits for its lock then
    // finds it gone and leaves the target alone.
    if (journal.file != kNoFile && ops.unlink(journal.folder, journal.leaf)) ops.syncFolder(journal.folder);
    if (journal.file != kNoFile) ops.close(journal.file);
    journal.file = kNoFile;
    ops.closeFolder(journal.folder);
}

namespace {

// Follows the notes of ended makers in a folder of notes of its own.
void followNotes(const FileSystemOps& ops) {
    Folder notes;
    if (!ops.openNoteFolder(notes)) return;
    std::vector<std::string> names;
    ops.listFolder(notes, collectName, &names);
    size_t markEnd = 0;
    for (const std::string& leaf : names) {
        if (isLeftoverNote(leaf, markEnd)) sweepAfterEndedMaker(ops, notes, leaf);
    }
    ops.closeFolder(notes);
    // Gone once empty, so that the next run's look ends at once.
    ops.removeNote("");
}

}  // namespace

void finishInterruptedCopies() {
    const FileSystemOps& ops = fileOps();
    followNotes(ops);
    Folder journals;
    if (!ops.openJournalFolder(journals, false)) return;
    std::vector<std::string> names;
    ops.listFolder(journals, collectName, &names);
    size_t markEnd = 0;
    for (const std::string& leaf : names) {
        if (isLeftoverNote(leaf, markEnd)) {
            sweepAfterEndedMaker(ops, journals, leaf);
        } else {
            finishJournal(ops, journals, leaf);
        }
    }
    ops.closeFolder(journals);
}

}  // namespace s2p::platform
