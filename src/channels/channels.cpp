#include "channels/channels.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>

#include "channels/file_device.h"
#include "platform/control_signals.h"
#include "platform/file_io.h"

namespace s2p {

// One table of channels: the console record and one record per file channel.
struct ChannelTable {
    Channel console;
    Channel files[kLastFileChannel];
    bool consoleReady = false;
    const DeviceOps* consoleOps = nullptr;
    void* consoleState = nullptr;
    bool anyOpened = false;
};

namespace {

ChannelTable processTable;

// The calling thread's table: the process's, unless a ThreadChannels gave
// the thread one of its own. Constant-initialised, so reading it costs one
// thread-relative load.
thread_local ChannelTable* threadTable = &processTable;

ChannelTable& table() { return *threadTable; }

// Set on a control event's thread, read by every converting thread.
std::atomic<bool> processEndingRecord{false};
SafePointStops safePointStopsRecord;

bool isFileChannel(int32_t n) { return n >= kFirstFileChannel && n <= kLastFileChannel; }

void setUpConsoleRecord() {
    ChannelTable& channels = table();
    if (channels.consoleReady || channels.consoleOps == nullptr) return;
    channels.console = Channel{};
    channels.console.mode = OpenMode::Append;
    channels.console.kind = kKindFile;
    channels.console.access = AccessMode::ReadWrite;
    channels.console.ops = channels.consoleOps;
    channels.console.deviceState = channels.consoleState;
    channels.consoleReady = true;
}

// The open record behind n, or null for a free channel or a bad number.
Channel* openRecord(int32_t n) {
    Channel* record = channelRecord(n);
    return record != nullptr && record->ops != nullptr ? record : nullptr;
}

bool hasLineEnd(uint32_t flags) { return (flags & (kLineEndFlag | kLineEndFlagAlt)) != 0; }

// Number of bytes up to and including the last CR or LF; 0 without one.
size_t bytesToLastLineBreak(const unsigned char* data, size_t count) {
    for (size_t i = count; i > 0; --i) {
        // One compare rules out almost every byte of ordinary text.
        unsigned char c = data[i - 1];
        if (c <= '\r' && (c == '\r' || c == '\n')) return i;
    }
    return 0;
}

void updateColumn(Channel& target, const void* bytes, size_t count) {
    size_t upToLastBreak = bytesToLastLineBreak(static_cast<const unsigned char*>(bytes), count);
    int64_t column = upToLastBreak > 0 ? static_cast<int64_t>(count - upToLastBreak)
                                       : target.column + static_cast<int64_t>(count);
    if (target.width != 0) column %= target.width;
    target.column = static_cast<int32_t>(column);
}

// Once the process is ending a file takes no more bytes: a control event is
// about to remove what is unfinished, and nothing may land after that.
bool endingRefusesWrite(Channel& record) {
    if (!processEndingFlag().load(std::memory_order_relaxed)) return false;
    record.ioFailed = true;
    return true;
}

// Makes the free record of a file channel ready for an open. BadCall when
// the channel is in use; OpenFailed once the process is ending.
ChannelResult beginOpen(Channel& record, OpenMode mode, int32_t recordLength) {
    if (record.ops != nullptr) return ChannelResult::BadCall;
    if (processEndingFlag().load()) return ChannelResult::OpenFailed;
    table().anyOpened = true;
    record = Channel{};
    record.mode = mode;
    record.kind = kKindFile;
    record.recordLength = recordLength;
    record.size = -1;
    return ChannelResult::Ok;
}

// Takes the device's answer to an open: a failed open leaves the channel
// free; an open one never keeps Default access.
ChannelResult settleOpen(Channel& record, const std::string& platformName, ChannelResult opened) {
    if (opened != ChannelResult::Ok) {
        record = Channel{};
        return opened;
    }
    if (record.access == AccessMode::Default) record.access = AccessMode::ReadWrite;
    if (platform::namesConsoleDevice(platformName.c_str())) record.kind = kKindConsoleName;
    return ChannelResult::Ok;
}

// Moves up to `count` given-back bytes of the channel to `out`, oldest
// first, and returns how many it moved.
uint32_t takeLookAhead(Channel& record, uint8_t* out, uint32_t count) {
    uint32_t taken = std::min(count, record.lookAheadCount);
    std::memcpy(out, record.lookAhead, taken);
    std::memmove(record.lookAhead, record.lookAhead + taken, record.lookAheadCount - taken);
    record.lookAheadCount -= taken;
    return taken;
}

}  // namespace

Channel* channelRecord(int32_t n) {
    if (n == kConsoleChannel) {
        setUpConsoleRecord();
        return &table().console;
    }
    return isFileChannel(n) ? &table().files[n - 1] : nullptr;
}

ThreadChannels::ThreadChannels() : own_(std::make_unique<ChannelTable>()), earlier_(threadTable) {
    threadTable = own_.get();
}

ThreadChannels::~ThreadChannels() {
    closeAllChannels();
    threadTable = earlier_;
}

void installConsoleDevice(const DeviceOps* ops, void* state) {
    table().consoleOps = ops;
    table().consoleState = state;
    table().consoleReady = false;
}

std::string platformFileName(std::string_view name) {
    std::string mapped(name);
    std::replace(mapped.begin(), mapped.end(), platform::foreignPathSeparator(),
                 platform::pathSeparator());
    return mapped;
}

ChannelResult openChannel(std::string_view name, OpenMode mode, AccessMode access, LockMode lock, int32_t n,
                          RecordLength recordLength) {
    if (!isFileChannel(n)) return ChannelResult::BadCall;
    Channel& record = table().files[n - 1];
    bool recordMode = mode == OpenMode::Records || mode == OpenMode::Input || mode == OpenMode::Output;
    int32_t length = recordMode ? (recordLength.bytes > 0 ? recordLength.bytes : 128) : 0;
    ChannelResult ready = beginOpen(record, mode, length);
    if (ready != ChannelResult::Ok) return ready;
    record.access = access;
    record.lock = lock;
    std::string platformName = platformFileName(name);
    return settleOpen(record, platformName, openFileDevice(record, platformName));
}

ChannelResult openReplacingChannel(std::string_view name, int32_t n, int32_t otherThan) {
    if (!isFileChannel(n)) return ChannelResult::BadCall;
    bool other = isFileChannel(otherThan) && otherThan != n;
    Channel& record = table().files[n - 1];
    ChannelResult ready = beginOpen(record, OpenMode::Output, 128);
    if (ready != ChannelResult::Ok) return ready;
    std::string platformName = platformFileName(name);
    Channel* keep = other ? openRecord(otherThan) : nullptr;
    return settleOpen(record, platformName, openReplacingFileDevice(record, platformName, keep));
}

ChannelResult finishChannel(int32_t n) {
    if (!isFileChannel(n)) return ChannelResult::BadCall;
    Channel* record = openRecord(n);
    if (record == nullptr) return ChannelResult::BadCall;
    ChannelResult result = finishFileDevice(*record);
    *record = Channel{};
    return result;
}

ChannelResult closeChannel(int32_t n) {
    if (!isFileChannel(n)) return ChannelResult::BadCall;
    Channel* record = openRecord(n);
    if (record == nullptr) return ChannelResult::BadCall;
    ChannelResult result = record->ops->close ? record->ops->close(*record) : ChannelResult::Ok;
    // A device that let go of its state is finished with the channel, even
    // when writing out its last bytes failed.
    if (result == ChannelResult::Ok || record->deviceState == nullptr) *record = Channel{};
    return result;
}

ChannelResult closeAllChannels() {
    if (!table().anyOpened) return ChannelResult::Ok;
    table().anyOpened = false;
    for (Channel& record : table().files) {
        if (record.ops != nullptr && record.ops->close) record.ops->close(record);
        record = Channel{};
    }
    return ChannelResult::Ok;
}

std::atomic<bool>& processEndingFlag() { return processEndingRecord; }

void markProcessEnding() { processEndingFlag() = true; }

bool processEnding() { return processEndingFlag().load(); }

SafePointStops& safePointStops() { return safePointStopsRecord; }

void stopHereIfProcessEnding() {
    if (!processEndingFlag().load()) return;
    SafePointStops& stops = safePointStops();
    // Read before the count rises, so that a release seen by the count is
    // not missed.
    unsigned releases = stops.releases.load();
    stops.stopped.fetch_add(1);
    stops.releases.wait(releases);
    stops.stopped.fetch_sub(1);
}

bool discardUnfinishedOutputs(uint32_t) {
    // First: from now on the main thread opens no file and writes none, and
    // a conversion that reaches its end counts as Invalid.
    markProcessEnding();
    // The list is safe to walk while the main thread runs on. Final: a
    // thread still converting makes no hidden file from now on, one it is
    // making is waited for, and no copy over a target begins, so that the
    // removal has the last word.
    platform::removeReplacementsForGood();
    return false;
}

void armBatchControlEvents() { platform::startControlSignalThread(discardUnfinishedOutputs); }

bool atEnd(int32_t n) {
    Channel* record = openRecord(n);
    if (record == nullptr || record->ops->atEnd == nullptr) return true;
    if (record->lookAheadCount > 0) return false;
    return record->ops->atEnd(*record);
}

ChannelResult readLine(int32_t n, std::string& destination) {
    Channel* record = openRecord(n);
    if (record == nullptr) return ChannelResult::BadCall;
    if (record->ops->readLine == nullptr) return ChannelResult::BadCall;
    record->ops->readLine(*record, destination);
    return ChannelResult::Ok;
}

ChannelResult writeRaw(int32_t n, const void* bytes, size_t count) {
    // Any text write sets up the console record, whatever its channel.
    setUpConsoleRecord();
    Channel* record = isFileChannel(n) ? &table().files[n - 1] : channelRecord(n);
    if (record != nullptr && record->ops == nullptr) record = nullptr;
    if (record == nullptr) return ChannelResult::BadCall;
    record->lookAheadCount = 0;
    if (record->ops->write == nullptr) return ChannelResult::BadCall;
    if (isFileChannel(n) && endingRefusesWrite(*record)) return ChannelResult::IoFailed;
    ChannelResult result = record->ops->write(*record, bytes, count);
    if (result == ChannelResult::Ok) {
        updateColumn(*record, bytes, count);
    } else {
        record->ioFailed = true;
    }
    return result;
}

void writeLineEnd(int32_t n, uint32_t flags) {
    static constexpr char kCrLf[2] = {'\r', '\n'};
    if (hasLineEnd(flags)) writeRaw(n, kCrLf, 2);
}

void writeText(int32_t n, std::string_view text, uint32_t flags) {
    if (!text.empty()) writeRaw(n, text.data(), text.size());
    writeLineEnd(n, flags);
}

ChannelResult seekChannel(int32_t n, int64_t position) {
    Channel* record = openRecord(n);
    if (record == nullptr) return ChannelResult::BadCall;
    record->lookAheadCount = 0;
    int64_t offset = position - 1;
    if (record->mode == OpenMode::Records) offset *= record->recordLength;
    if (record->ops->seek == nullptr) return ChannelResult::BadCall;
    return record->ops->seek(*record, offset, 0);
}

ChannelResult readBytes(int32_t n, int64_t position, void* destination, uint32_t count) {
    Channel* record = openRecord(n);
    if (record == nullptr || position < 0) return ChannelResult::BadCall;
    if (position > 0) {
        ChannelResult moved = seekChannel(n, position);
        if (moved != ChannelResult::Ok) return moved;
    }
    auto* out = static_cast<uint8_t*>(destination);
    uint32_t fromLookAhead = takeLookAhead(*record, out, count);
    uint32_t rest = count - fromLookAhead;
    if (rest == 0) return ChannelResult::Ok;
    if (record->ops->read == nullptr) return ChannelResult::BadCall;
    return record->ops->read(*record, out + fromLookAhead, rest);
}

uint32_t readAvailableBytes(int32_t n, void* destination, uint32_t count) {
    Channel* record = openRecord(n);
    if (record == nullptr || record->ops->read == nullptr) return 0;
    auto* out = static_cast<uint8_t*>(destination);
    uint32_t fromLookAhead = takeLookAhead(*record, out, count);
    uint32_t rest = count - fromLookAhead;
    if (rest > 0) record->ops->read(*record, out + fromLookAhead, rest);
    return fromLookAhead + rest;
}

ChannelResult writeBytes(int32_t n, int64_t position, const void* source, uint32_t count) {
    Channel* record = openRecord(n);
    if (record == nullptr || position < 0) return ChannelResult::BadCall;
    record->lookAheadCount = 0;
    if (position > 0) {
        ChannelResult moved = seekChannel(n, position);
        if (moved != ChannelResult::Ok) return moved;
    }
    if (record->ops->write == nullptr) return ChannelResult::BadCall;
    if (isFileChannel(n) && endingRefusesWrite(*record)) return ChannelResult::IoFailed;
    ChannelResult result = record->ops->write(*record, source, count);
    if (result != ChannelResult::Ok) record->ioFailed = true;
    return result;
}

ChannelResult unreadBytes(int32_t n, const void* bytes, uint32_t count) {
    Channel* record = openRecord(n);
    if (record == nullptr) return ChannelResult::BadCall;
    // Compared as room left, so that no count can wrap the sum.
    if (count > sizeof record->lookAhead - record->lookAheadCount) return ChannelResult::IoFailed;
    std::memmove(record->lookAhead + count, record->lookAhead, record->lookAheadCount);
    std::memcpy(record->lookAhead, bytes, count);
    record->lookAheadCount += count;
    return ChannelResult::Ok;
}

bool channelFailed(int32_t n) {
    Channel* record = openRecord(n);
    return record != nullptr && record->ioFailed;
}

void shutdownChannels() { closeAllChannels(); }

}  // namespace s2p
