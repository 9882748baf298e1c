/*
 * Serves file channels: it opens a file, hangs a FileStream on Channel::deviceState and answers
 * the channel operations through the kFileDeviceOps table. A stream has one buffer for both
 * directions, so reads, line reads and seeks flush pending output first, and a write drops unread
 * input first. Input arrives through refill, which applies the text rules for Input channels; byte
 * reads and line reads then consume the same buffer. Failures collect in the stream and are copied
 * to Channel::ioFailed, which decides at the finish whether an output counts as complete. The
 * stream lives from a successful open until fileClose or finishFileDevice deletes it.
 */
#include "channels/file_device.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/file_io.h"

namespace s2p {

namespace {

using platform::FileHandle;
using platform::FileOpen;

// Output reaches the file in blocks of this size and at close.
constexpr size_t kWriteBufferSize = 65536;
// Input is read in larger blocks: fewer system calls on big files, and the
// bytes delivered are the same whatever the block size.
constexpr size_t kReadBufferSize = 65536;
// Byte transfers go to the stream in pieces of at most this size.
constexpr size_t kTransferPiece = 1048576;
constexpr char kCtrlZ = 26;

// One open file with its own buffer. Text mode turns CR LF into LF and ends
// the data at a Ctrl+Z byte, the same on every platform.
struct FileStream {
    FileHandle handle = platform::kNoFile;
    bool textMode = false;
    // Holds either unread input (readPos to readEnd) or unwritten output (the first pending
    // bytes), not both at once. An operation that changes direction must empty the other side
    // first, or it overwrites bytes that are still needed.
    std::unique_ptr<char[]> buffer;
    size_t capacity = 0;
    size_t readPos = 0;    // next unread byte of the buffer
    size_t readEnd = 0;    // end of the buffered input
    size_t pending = 0;    // buffered output not yet written
    bool rawEnd = false;   // the file itself has no more bytes
    // Differs from rawEnd: a Ctrl+Z sets it while the file may have more bytes, and with rawEnd
    // set a held CR may still have to be delivered first.
    bool dataEnded = false;  // nothing more will be delivered after the buffer
    bool heldCR = false;   // a CR at a block end, waiting to see the next byte
    // Set by a short write or a failed read and not cleared by a seek, so later writes keep
    // answering IoFailed even if their own bytes fit.
    bool failed = false;
    bool readable = false;  // a write-only handle is never asked for bytes
    bool writable = false;
    // Set for an output that replaces a file once finished: closed any other
    // way, the new file is discarded.
    std::unique_ptr<platform::Replacement> replacement;

    // Writes the pending bytes in one call; a short write counts as a failure. The bytes are
    // dropped even then, so they are not written a second time by a later flush, and failed
    // records the loss.
    bool flushOutput() {
        if (pending == 0) return true;
        int64_t put = platform::writeFile(handle, buffer.get(), pending);
        bool complete = put == static_cast<int64_t>(pending);
        pending = 0;
        if (!complete) failed = true;
        return complete;
    }

    // Drops buffered input and puts the file position where the reader is.
    bool dropInput() {
        // The file offset stands at the end of the block read, ahead of the reader. With 65536
        // bytes read and 100 consumed, 65436 are unread, and moving back by that many makes the
        // next write land at offset 100. In text mode the buffered count no longer matches bytes
        // in the file, so no such distance can be computed.
        size_t unread = readEnd - readPos;
        readPos = readEnd = 0;
        if (unread == 0 || textMode) return true;
        return platform::seekFile(handle, -static_cast<int64_t>(unread), 1) >= 0;
    }

    size_t translateText(size_t count);
    bool refill();
};

// Applies the text-mode rules to `count` fresh bytes at the buffer start and
// returns how many remain to be delivered.
size_t FileStream::translateText(size_t count) {
    char* data = buffer.get();
    // The Ctrl+Z itself is cut off too. If it is the first byte, the count becomes 0 and refill
    // then stops on dataEnded.
    if (const void* stop = std::memchr(data, kCtrlZ, count)) {
        count = static_cast<size_t>(static_cast<const char*>(stop) - data);
        dataEnded = true;
    }
    // Relies on refill having set rawEnd before the call. After the file's end or a Ctrl+Z no LF
    // can follow, so a CR in last place must be delivered now instead of held.
    bool moreMayFollow = !rawEnd && !dataEnded;
    char* cr = static_cast<char*>(std::memchr(data, '\r', count));
    if (cr == nullptr) return count;
    size_t write = static_cast<size_t>(cr - data);
    size_t read = write;
    // Compacts in place: write never passes read, and memmove allows the overlap. For the six
    // bytes a CR LF b CR c, the first CR is skipped because LF follows, LF and b move down one
    // place, the second CR is kept because c follows, and the result is a LF b CR c, five bytes.
    while (read < count) {
        const char* next = static_cast<const char*>(std::memchr(data + read, '\r', count - read));
        size_t segmentEnd = next ? static_cast<size_t>(next - data) : count;
        std::memmove(data + write, data + read, segmentEnd - read);
        write += segmentEnd - read;
        read = segmentEnd;
        if (read == count) break;
        // data[read] is a CR.
        if (read + 1 < count) {
            if (data[read + 1] != '\n') data[write++] = '\r';
        } else if (moreMayFollow) {
            heldCR = true;
        } else {
            data[write++] = '\r';
        }
        ++read;
    }
    return write;
}

// Replaces the buffer content with the next block and returns false once nothing is left. Call it
// only when all buffered input is consumed and no output is pending, since it overwrites the
// buffer from the start.
bool FileStream::refill() {
    readPos = readEnd = 0;
    // Translation can leave nothing although the data goes on: a block that is a single CR is held
    // back entirely. The loop then reads again, so true means at least one byte is ready.
    while (readEnd == 0) {
        if (dataEnded) return false;
        size_t count = 0;
        // The held CR goes in front of the new bytes, so translateText sees it beside its
        // successor. If the file has ended, count is still 1 and the CR comes out as ordinary
        // data.
        if (heldCR) {
            buffer[0] = '\r';
            count = 1;
            heldCR = false;
        }
        // Reading a write-only handle would fail and mark the output failed;
        // such a stream simply has nothing to deliver.
        int64_t got = rawEnd || !readable
                          ? 0
                          : platform::readFile(handle, buffer.get() + count, capacity - count);
        // A failed read is treated as the end of the file, so readers stop normally; only the
        // failed flag tells the two apart.
        if (got < 0) {
            failed = true;
            got = 0;
        }
        if (got == 0) rawEnd = true;
        count += static_cast<size_t>(got);
        if (count == 0) {
            dataEnded = true;
            return false;
        }
        readEnd = textMode ? translateText(count) : count;
    }
    return true;
}

FileStream* streamOf(Channel& channel) { return static_cast<FileStream*>(channel.deviceState); }

// Copies the stream's failure to the channel record, which outlives the stream. It only ever sets
// the flag.
void noteFailure(Channel& channel, FileStream& stream) {
    if (stream.failed) channel.ioFailed = true;
}

bool fileAtEnd(Channel& channel) {
    FileStream* stream = streamOf(channel);
    if (stream == nullptr) return true;
    if (channel.mode == OpenMode::Binary || channel.mode == OpenMode::Records) {
        // Computes the logical position from the file offset without reading: output still
        // buffered lies ahead of the offset, unread input behind it. With the offset at 65536 and
        // 65436 bytes unread, the position is 100.
        int64_t position = platform::seekFile(stream->handle, 0, 1);
        position += static_cast<int64_t>(stream->pending) -
                    static_cast<int64_t>(stream->readEnd - stream->readPos);
        return position >= channel.size;
    }
    if (stream->readPos < stream->readEnd) return false;
    // Text has to be tried, because a Ctrl+Z can end the data before the file does. Pending output
    // rules out a refill, which would overwrite it; such a channel counts as at its end.
    bool more = stream->pending == 0 && stream->refill();
    noteFailure(channel, *stream);
    return !more;
}

// Ends the stream without completing a replacement: that output is abandoned with its buffer
// unflushed. For other files the flush and the close are separate statements, so the handle is
// closed even when the flush failed.
ChannelResult fileClose(Channel& channel) {
    FileStream* stream = streamOf(channel);
    if (stream == nullptr) return ChannelResult::Ok;
    if (stream->replacement) {
        platform::abandonReplacement(*stream->replacement);
        delete stream;
        channel.deviceState = nullptr;
        return ChannelResult::Ok;
    }
    bool flushed = stream->flushOutput();
    bool closed = platform::closeFile(stream->handle);
    delete stream;
    channel.deviceState = nullptr;
    return flushed && closed ? ChannelResult::Ok : ChannelResult::IoFailed;
}

ChannelResult fileSeek(Channel& channel, int64_t offset, int origin) {
    FileStream* stream = streamOf(channel);
    if (stream == nullptr) return ChannelResult::BadCall;
    // Must come before the move, or the buffered bytes would be written at the new position. A
    // failed flush marks the channel but does not stop the seek.
    if (!stream->flushOutput()) channel.ioFailed = true;
    stream->readPos = stream->readEnd = 0;
    stream->heldCR = false;
    // The end marks belong to the old position; left set, they would make refill report the end
    // even after a move back to the start.
    stream->rawEnd = stream->dataEnded = false;
    return platform::seekFile(stream->handle, offset, origin) < 0 ? ChannelResult::IoFailed
                                                                  : ChannelResult::Ok;
}

// Copies up to `count` buffered bytes into `destination`, refilling the
// buffer as needed; returns how many it copied (fewer at the end of the data).
size_t takeBuffered(FileStream& stream, char* destination, size_t count) {
    size_t taken = 0;
    while (taken < count) {
        if (stream.readPos == stream.readEnd && !stream.refill()) break;
        size_t piece = std::min(count - taken, stream.readEnd - stream.readPos);
        std::memcpy(destination + taken, stream.buffer.get() + stream.readPos, piece);
        stream.readPos += piece;
        taken += piece;
    }
    return taken;
}

// On entry count is the number of bytes wanted, on return the number the file supplied; the rest
// of the destination is zeroed. Asking for 10 with 4 left gives 4 bytes, 6 zeros and a count of 4.
// A read error also answers Ok and shows only in Channel::ioFailed.
ChannelResult fileRead(Channel& channel, void* destination, uint32_t& count) {
    FileStream* stream = streamOf(channel);
    if (stream == nullptr) return ChannelResult::BadCall;
    if (!stream->flushOutput()) channel.ioFailed = true;
    char* out = static_cast<char*>(destination);
    size_t total = 0;
    while (total < count) {
        size_t want = std::min<size_t>(count - total, kTransferPiece);
        size_t got = takeBuffered(*stream, out + total, want);
        total += got;
        if (got < want) break;
    }
    // Bytes the file could not supply read as zeros.
    std::memset(out + total, 0, count - total);
    count = static_cast<uint32_t>(total);
    noteFailure(channel, *stream);
    return ChannelResult::Ok;
}

ChannelResult fileWrite(Channel& channel, const void* source, size_t count) {
    FileStream* stream = streamOf(channel);
    if (stream == nullptr) return ChannelResult::BadCall;
    if (count == 0) return ChannelResult::Ok;
    if (!stream->writable) return ChannelResult::IoFailed;
    if (stream->readPos != stream->readEnd && !stream->dropInput()) return ChannelResult::IoFailed;
    // Strictly less, so this path never fills the buffer and needs no flush. The bound is
    // kWriteBufferSize rather than the stream's capacity, so a writable stream must be created
    // with at least that capacity.
    if (count < kWriteBufferSize - stream->pending) {
        // The common case: a short piece of text that fits the buffer.
        std::memcpy(stream->buffer.get() + stream->pending, source, count);
        stream->pending += count;
        return stream->failed ? ChannelResult::IoFailed : ChannelResult::Ok;
    }
    const char* in = static_cast<const char*>(source);
    size_t done = 0;
    // Keeps the byte order by flushing older bytes before a piece that does not fit. With 60000
    // pending and 10000 to write, the 60000 are flushed and the 10000 become the new buffer
    // content. Pieces of 65536 bytes or more that do not fit bypass the buffer.
    while (done < count) {
        size_t piece = std::min(count - done, kTransferPiece);
        size_t room = kWriteBufferSize - stream->pending;
        if (piece <= room) {
            std::memcpy(stream->buffer.get() + stream->pending, in + done, piece);
            stream->pending += piece;
            if (stream->pending == kWriteBufferSize && !stream->flushOutput()) break;
        } else {
            if (!stream->flushOutput()) break;
            if (piece >= kWriteBufferSize) {
                int64_t put = platform::writeFile(stream->handle, in + done, piece);
                if (put != static_cast<int64_t>(piece)) {
                    stream->failed = true;
                    break;
                }
            } else {
                std::memcpy(stream->buffer.get(), in + done, piece);
                stream->pending = piece;
            }
        }
        done += piece;
    }
    noteFailure(channel, *stream);
    return done == count && !stream->failed ? ChannelResult::Ok : ChannelResult::IoFailed;
}

// Gathers a piece that crosses a buffer refill into `scratch`.
size_t gatherSplitPiece(FileStream& stream, char* scratch) {
    size_t length = 0;
    while (length < kLinePiece) {
        if (stream.readPos == stream.readEnd && !stream.refill()) break;
        const char* data = stream.buffer.get() + stream.readPos;
        size_t room = std::min(kLinePiece - length, stream.readEnd - stream.readPos);
        const void* lf = std::memchr(data, '\n', room);
        size_t take = lf ? static_cast<size_t>(static_cast<const char*>(lf) - data) + 1 : room;
        std::memcpy(scratch + length, data, take);
        stream.readPos += take;
        length += take;
        if (lf) break;
    }
    return length;
}

// Builds a line from pieces until takeLinePiece reports its end. A line of 1000 bytes plus LF
// arrives as 511 and then 490 bytes. If the data ends after the first piece, the text gathered so
// far stays in the destination.
ChannelResult fileReadLine(Channel& channel, std::string& destination) {
    FileStream* stream = streamOf(channel);
    if (stream == nullptr) return ChannelResult::BadCall;
    if (!stream->flushOutput()) channel.ioFailed = true;
    char scratch[kLinePiece + 1];
    for (bool firstPiece = true;; firstPiece = false) {
        if (stream->readPos == stream->readEnd && !stream->refill()) {
            if (firstPiece) destination.clear();
            noteFailure(channel, *stream);
            return ChannelResult::Ok;
        }
        const char* data = stream->buffer.get() + stream->readPos;
        size_t available = stream->readEnd - stream->readPos;
        size_t limit = std::min(available, kLinePiece);
        const void* lf = std::memchr(data, '\n', limit);
        bool complete;
        // The whole piece already lies in the buffer, so it is used there without a copy.
        // Otherwise it may continue in the next block and has to be gathered.
        if (lf != nullptr || available >= kLinePiece) {
            size_t length = lf ? static_cast<size_t>(static_cast<const char*>(lf) - data) + 1 : limit;
            stream->readPos += length;
            complete = takeLinePiece(data, length, firstPiece, destination);
        } else {
            size_t length = gatherSplitPiece(*stream, scratch);
            complete = takeLinePiece(scratch, length, firstPiece, destination);
        }
        if (complete) return ChannelResult::Ok;
    }
}

// The order must match the members of DeviceOps. The table's address also identifies file
// channels: openReplacingFileDevice compares it before treating a deviceState as a FileStream.
const DeviceOps kFileDeviceOps = {fileAtEnd, fileClose, fileSeek, fileRead, fileWrite, fileReadLine};

// The caller stores the result in Channel::deviceState, which owns it as a raw pointer. Handle and
// buffer size must suit the direction; see the bound in fileWrite.
FileStream* newStream(FileHandle handle, size_t capacity, bool readable, bool writable) {
    auto* stream = new FileStream;
    stream->handle = handle;
    stream->readable = readable;
    stream->writable = writable;
    stream->capacity = capacity;
    stream->buffer = std::make_unique<char[]>(capacity);
    return stream;
}

// The length of the file; -1 when it cannot be measured (a pipe).
int64_t measureSize(FileHandle handle) { return platform::sizeOfFile(handle); }

ChannelResult openBinary(Channel& channel, const char* name) {
    FileHandle handle = platform::kNoFile;
    switch (channel.access) {
        case AccessMode::Read: handle = platform::openFile(name, FileOpen::ReadOnly); break;
        case AccessMode::Write: handle = platform::openFile(name, FileOpen::WriteTruncate); break;
        default: {
            // The existing file is tried first so that its content is kept; the truncating open
            // follows only when that fails.
            handle = platform::openFile(name, FileOpen::ReadWriteExisting);
            if (handle == platform::kNoFile) handle = platform::openFile(name, FileOpen::ReadWriteTruncate);
            if (handle == platform::kNoFile && channel.access == AccessMode::Default) {
                handle = platform::openFile(name, FileOpen::ReadOnly);
                // Recording the fallback makes the stream unwritable below, so later writes answer
                // IoFailed without reaching the file.
                if (handle != platform::kNoFile) channel.access = AccessMode::Read;
            }
        }
    }
    if (handle == platform::kNoFile) return ChannelResult::OpenFailed;
    channel.size = measureSize(handle);
    if (channel.size < 0) {
        // No stream owns the handle yet, so it has to be closed here.
        platform::closeFile(handle);
        return ChannelResult::BadCall;
    }
    channel.deviceState = newStream(handle, kWriteBufferSize, channel.access != AccessMode::Write,
                                    channel.access != AccessMode::Read);
    return ChannelResult::Ok;
}

}  // namespace

ChannelResult openReplacingFileDevice(Channel& channel, const std::string& platformName, Channel* keep) {
    // Set before the open is known to succeed. On a failure the caller has to reset the record,
    // since a channel counts as free only while ops is null.
    channel.ops = &kFileDeviceOps;
    FileStream* kept = keep != nullptr && keep->ops == &kFileDeviceOps ? streamOf(*keep) : nullptr;
    auto replacement = std::make_unique<platform::Replacement>();
    platform::ReplacementStart start = platform::startReplacement(
        platformName.c_str(), kept != nullptr ? kept->handle : platform::kNoFile, *replacement);
    if (start != platform::ReplacementStart::Started) return ChannelResult::OpenFailed;
    channel.size = 0;
    // Copies the handle out of the replacement before ownership moves into the stream. From then
    // on the stream's handle and the replacement name the same file, which is why fileClose and
    // finishFileDevice leave it to the replacement calls and do not close it themselves.
    FileStream* stream = newStream(replacement->file, kWriteBufferSize, false, true);
    stream->replacement = std::move(replacement);
    channel.deviceState = stream;
    return ChannelResult::Ok;
}

ChannelResult finishFileDevice(Channel& channel) {
    FileStream* stream = streamOf(channel);
    if (stream == nullptr) return ChannelResult::BadCall;
    // The flush comes first because it can still fail. The channel's own flag counts as well, so
    // an earlier failed transfer keeps the output from being put in place.
    bool complete = stream->flushOutput() && !stream->failed && !channel.ioFailed;
    bool placed = false;
    if (!stream->replacement) {
        // The close stands first in the condition so that it also runs for an incomplete file.
        placed = platform::closeFile(stream->handle) && complete;
    } else if (complete) {
        placed = platform::finishReplacement(*stream->replacement);
    } else {
        platform::abandonReplacement(*stream->replacement);
    }
    delete stream;
    channel.deviceState = nullptr;
    return placed ? ChannelResult::Ok : ChannelResult::IoFailed;
}

ChannelResult openFileDevice(Channel& channel, const std::string& platformName) {
    const char* name = platformName.c_str();
    channel.ops = &kFileDeviceOps;
    FileHandle handle = platform::kNoFile;
    switch (channel.mode) {
        case OpenMode::Output:
            handle = platform::openFile(name, FileOpen::WriteTruncate);
            if (handle == platform::kNoFile) return ChannelResult::OpenFailed;
            channel.size = 0;
            channel.deviceState = newStream(handle, kWriteBufferSize, false, true);
            return ChannelResult::Ok;
        case OpenMode::Input: {
            handle = platform::openFile(name, FileOpen::ReadOnly);
            if (handle == platform::kNoFile) return ChannelResult::OpenFailed;
            channel.size = measureSize(handle);
            if (channel.size < 0) {
                platform::closeFile(handle);
                return ChannelResult::BadCall;
            }
            FileStream* stream = newStream(handle, kReadBufferSize, true, false);
            stream->textMode = true;
            channel.deviceState = stream;
            return ChannelResult::Ok;
        }
        case OpenMode::Binary:
        case OpenMode::Records:
            return openBinary(channel, name);
        default:
            return ChannelResult::BadCall;
    }
}

// Trailing zero bytes go first, so a line end in front of them is still recognised: a, b, LF, 0, 0
// gives ab and true. Zeros inside the piece stay. Without a line end the result is false and the
// caller appends the next piece.
bool takeLinePiece(const char* piece, size_t length, bool firstPiece, std::string& line) {
    while (length > 0 && piece[length - 1] == '\0') --length;
    bool complete = false;
    if (length > 0 && piece[length - 1] == '\n') {
        --length;
        if (length > 0 && piece[length - 1] == '\r') --length;
        complete = true;
    } else if (length > 0 && piece[length - 1] == '\r') {
        // A lone CR ends the line only as the last byte of a piece; one further in remains part of
        // the text.
        --length;
        complete = true;
    }
    if (firstPiece) {
        line.assign(piece, length);
    } else {
        line.append(piece, length);
    }
    return complete;
}

}  // namespace s2p
