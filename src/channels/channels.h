// Numbered channels: every file and console transfer of the program goes
// through a channel number. Channel 0 is the console, 1 to 255 are disk files.
// Operations report through integer result codes and never throw.
//
// Threads: the channel table belongs to the main thread alone and has no
// lock. A console control event's thread touches no channel: it marks the
// process as ending and removes unfinished names (discardUnfinishedOutputs),
// both safe from any thread. Threads that convert beside the main thread
// (several names in one run) each use a table of their own
// (ThreadChannels).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace s2p {

// How a file channel is opened; the codes are those stored in Channel::mode.
enum class OpenMode : int32_t {
    Binary = 0,   // byte access by position, read-write where allowed
    Records = 1,  // like Binary, positions count records
    Input = 2,    // text input, read only
    Output = 3,   // created or truncated; bytes written unchanged
    Append = 4,   // the console record's mode; no file is opened so (BadCall)
};

// What a Binary or Records channel may do with its file. Default tries
// read-write, then creating the file, then reading only; an open channel
// never keeps Default (it becomes ReadWrite, or Read when only reading
// succeeded).
enum class AccessMode : int32_t {
    Default = 0,
    Read = 1,
    Write = 2,
    ReadWrite = 3,
};

// The lock argument of an open. It is kept in Channel::lock and has no
// effect on the open or on later transfers; the program always opens with
// None.
enum class LockMode : int32_t {
    None = 0,
};

// The record length asked for at an open, in bytes. Records, Input and
// Output channels take it when above 0 and 128 otherwise; Binary and Append
// channels store 0. Only Records channels count positions in records.
struct RecordLength {
    int32_t bytes = 0;
};

// Result of a channel operation; Ok is success.
enum class ChannelResult : int32_t {
    Ok = 0,
    BadCall = 1,
    OpenFailed = 2,
    IoFailed = 3,
};

// Channel kinds as stored in Channel::kind.
inline constexpr int32_t kKindFile = 4;
inline constexpr int32_t kKindConsoleName = 1;  // a file opened by the name "CON"

// Flags of writeText / writeLineEnd: either bit asks for a CR LF after the text.
inline constexpr uint32_t kLineEndFlag = 1;
inline constexpr uint32_t kLineEndFlagAlt = 4;

inline constexpr int32_t kConsoleChannel = 0;
inline constexpr int32_t kFirstFileChannel = 1;
inline constexpr int32_t kLastFileChannel = 255;

struct Channel;

// One device kind's operations. Empty slots make the generic operation
// answer BadCall (atEnd answers true).
struct DeviceOps {
    bool (*atEnd)(Channel&) = nullptr;
    ChannelResult (*close)(Channel&) = nullptr;
    ChannelResult (*seek)(Channel&, int64_t offset, int origin) = nullptr;
    ChannelResult (*read)(Channel&, void* destination, uint32_t& count) = nullptr;
    ChannelResult (*write)(Channel&, const void* source, size_t count) = nullptr;
    ChannelResult (*readLine)(Channel&, std::string& destination) = nullptr;
};

struct Channel {
    OpenMode mode = OpenMode::Binary;
    int32_t recordLength = 0;  // in effect: see RecordLength
    int64_t size = -1;
    int32_t kind = 0;
    AccessMode access = AccessMode::Default;
    LockMode lock = LockMode::None;
    int32_t column = 0;
    int32_t width = 0;
    uint8_t lookAhead[4] = {};
    uint32_t lookAheadCount = 0;
    const DeviceOps* ops = nullptr;  // null: the channel is free
    void* deviceState = nullptr;
    // Sticky: a write, flush or read of this channel failed since it was
    // opened. Lets the conversion refuse to call a damaged output complete.
    bool ioFailed = false;
};

// Opens `name`, mapped by platformFileName, on file channel n (1..255).
// Returns Ok, BadCall (bad number, channel in use, Append or a mode code
// outside OpenMode, size not measurable) or OpenFailed (the file cannot be opened
// as asked; also once the process is ending, see markProcessEnding). On a
// failure the channel stays free.
ChannelResult openChannel(std::string_view name, OpenMode mode, AccessMode access, LockMode lock, int32_t n,
                          RecordLength recordLength);

// Opens on file channel n an output that is discarded unless it is
// finished: a new file that takes the place of `name` only in
// finishChannel. Until then `name` keeps its earlier file (or stays
// absent); closing the channel any other way (closeChannel,
// closeAllChannels, the process end) discards the new file. The name's
// permission bits, owner, group and extended attributes carry over; a
// symbolic link keeps pointing to the replaced file (platform::
// startReplacement has the routes). OpenFailed when `name` cannot be written (read-only, no
// regular file, no folder) or is the very file open on channel
// `otherThan` (0: no such check); BadCall for a bad number or a channel in
// use.
ChannelResult openReplacingChannel(std::string_view name, int32_t n, int32_t otherThan);

// Writes out file channel n and closes it. For an output of
// openReplacingChannel the new file is put in place in one step, unless a
// transfer on it failed: then it is discarded and the earlier file stays.
// Ok only when the file is complete and in place; BadCall for a free
// channel or a bad number.
ChannelResult finishChannel(int32_t n);

// Closes file channel n; an unfinished replacing output is discarded.
// BadCall for the console, a bad number or a free channel; IoFailed when
// buffered bytes could not be written out (the channel is freed all the
// same).
ChannelResult closeChannel(int32_t n);

// Closes every open file channel in ascending order, writing out their
// buffers; the console stays. Unfinished replacing outputs are discarded.
// Always Ok; a second call right after the first does nothing.
ChannelResult closeAllChannels();

struct ChannelTable;

// Gives the calling thread a channel table of its own for the object's
// lifetime, so that several threads can each convert with channels 1 and 2
// at once: the thread's channel numbers name records that no other thread
// sees. The destructor closes the thread's open channels (unfinished
// outputs are discarded) and gives the thread back the table it had. For
// threads that convert beside the main thread; the console stays with the
// main thread's table.
class ThreadChannels {
public:
    ThreadChannels();
    ~ThreadChannels();
    ThreadChannels(const ThreadChannels&) = delete;
    ThreadChannels& operator=(const ThreadChannels&) = delete;

private:
    std::unique_ptr<ChannelTable> own_;
    ChannelTable* earlier_;
};

// A console control event is ending the process: from now on no file opens
// (openChannel and openReplacingChannel answer OpenFailed), no file channel
// takes bytes (writeRaw and writeBytes answer IoFailed), and a conversion
// that is still running counts its output as unfinished. Safe from any
// thread.
void markProcessEnding();
bool processEnding();
// The flag behind both, set once in a process's life. Test support clears
// it between tests, with platform::reopenReplacements and
// platform::reopenNameMaking (tests/support/process_state.h).
std::atomic<bool>& processEndingFlag();

// A converting thread's safe point: it holds no name being made, no copy
// under way and starts nothing more. While the process is ending the thread
// counts itself as stopped and waits here until the event's thread ends the
// process, so that it starts no new output and the process ends with the
// event's status, not one of its own. Returns at once otherwise.
void stopHereIfProcessEnding();

// The threads waiting in stopHereIfProcessEnding, and the count of
// releases they wait to see change (test support lets them go on, the
// process still ending: tests/support/process_state.h).
struct SafePointStops {
    std::atomic<int> stopped{0};
    std::atomic<unsigned> releases{0};
};
SafePointStops& safePointStops();

// The file side of a console control event, for the event's thread in
// either run mode: marks the process as ending, then removes the names of
// the outputs not yet in place for good (platform::removeReplacementsForGood:
// a name being made is waited for, none is made and no copy over a target
// begins from then on, and a copy under way is let finish), so that every
// earlier BASE.s1p stays as it was should the process end now. Touches no
// channel and waits for nothing a converting thread holds. Returns false,
// as a control handler that passes the event on.
bool discardUnfinishedOutputs(uint32_t event);

// Batch runs of either program: every console control event (on POSIX the
// signals SIGINT, SIGQUIT, SIGHUP and SIGTERM) runs discardUnfinishedOutputs,
// then ends the process as the event would have ended it.
void armBatchControlEvents();

// True when nothing more can be read from channel n (also for a free channel).
bool atEnd(int32_t n);

// Replaces `destination` with the next line, without its line end; at the
// end of the data it becomes empty (or keeps a last line without line end).
// Ok, or BadCall for a free channel or a device that reads no lines.
ChannelResult readLine(int32_t n, std::string& destination);

// Writes text, then CR LF when flags ask for it. Failures are not reported
// here; they leave Channel::ioFailed set.
void writeText(int32_t n, std::string_view text, uint32_t flags);
void writeLineEnd(int32_t n, uint32_t flags);

// Byte positions: in readBytes, writeBytes and seekChannel position 1 is the
// first byte of the file (in Records mode, the first record); position 0 in
// readBytes and writeBytes means where the channel stands now, and a
// negative one is a BadCall there. Every call below answers BadCall for a
// free channel, a number outside 0..255 or a device without the operation.
// Writing or moving drops the bytes given back by unreadBytes; reading at
// position 0 delivers them first.

// Writes `count` bytes where the channel stands and keeps the column count
// of text writes. Ok, or IoFailed when fewer bytes were taken or the
// process is ending (and Channel::ioFailed is set).
ChannelResult writeRaw(int32_t n, const void* bytes, size_t count);

// Reads `count` bytes from `position` (see above): given-back bytes first,
// then the device's. Bytes past the end of the file read as 0 and the call
// is still Ok. IoFailed when the move to `position` failed; then nothing
// is read.
ChannelResult readBytes(int32_t n, int64_t position, void* destination, uint32_t count);

// Reads up to `count` bytes where channel n stands, given-back bytes first,
// and returns how many it read: fewer than `count` only at the end of the
// data (an Input channel's text rules applied, as its lines see them). 0
// for a free channel or a device that reads no bytes.
uint32_t readAvailableBytes(int32_t n, void* destination, uint32_t count);

// An Input channel's lines are read in pieces of at most this many bytes,
// each stopping after an LF.
constexpr size_t kLinePiece = 511;

// Appends one line piece of `length` bytes to `line` (replacing it when
// `firstPiece`); true when the piece ends the line. Zero bytes at the end
// of a piece do not count; an LF (with a CR just before it) or a final CR
// completes the line and is dropped.
bool takeLinePiece(const char* piece, size_t length, bool firstPiece, std::string& line);

// Writes `count` bytes at `position` (see above), without column counting.
// IoFailed when the move failed (nothing written), fewer bytes were taken or
// the process is ending.
ChannelResult writeBytes(int32_t n, int64_t position, const void* source, uint32_t count);

// Gives `count` bytes back to channel n, to be delivered by the next reads
// before anything else, in front of those given back earlier. At most 4
// bytes wait: IoFailed, changing nothing, when they would not fit.
ChannelResult unreadBytes(int32_t n, const void* bytes, uint32_t count);

// Moves channel n to `position`, counted from 1 (see above). IoFailed when
// the device refuses (a pipe, a position before the start).
ChannelResult seekChannel(int32_t n, int64_t position);

// True when a transfer on channel n has failed since it was opened.
bool channelFailed(int32_t n);

// The record behind channel n, or null for a number outside 0..255.
Channel* channelRecord(int32_t n);

// Installs the device that serves channel 0. The record is set up on its
// first use; until a device is installed channel 0 stays free.
void installConsoleDevice(const DeviceOps* ops, void* state);

// Maps a name to the platform's separator as the open does ("/" or "\").
std::string platformFileName(std::string_view name);

// Orderly process end: closes all file channels (writing out their buffers).
void shutdownChannels();

}  // namespace s2p
