#include "convert/chunked_conversion.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "channels/channels.h"
#include "convert/line_fields.h"
#include "convert/line_source.h"
#include "convert/point_reader.h"
#include "convert/result_writer.h"
#include "platform/process_info.h"

namespace s2p {

namespace {

// What a chunk's lines gave, apart from the frequency before the chunk.
struct ChunkResult {
    // The chunk has a data line with an ordered frequency: its opening line.
    bool opened = false;
    double openingFrequency = 0.0;
    size_t openingEnd = 0;  // the output bytes of the opening line's point
    // The frequency the chunk leaves for the next one (meaningful when opened).
    double lastFrequency = 0.0;
    // EndOfData: a frequency after the opening line fell; Refused: a keyword
    // line refused the file; LinesUsedUp: the lines ran out.
    LineVerdict end = LineVerdict::LinesUsedUp;
};

struct Chunk {
    std::string input;  // whole lines, inputSize bytes of it used
    size_t inputSize = 0;
    std::string output;  // output lines, outputSize bytes of it used
    size_t outputSize = 0;
    ChunkResult result;
    bool converted = false;  // guarded by the shared mutex
};

// Makes `bytes` at least `size` long, growing it by half again at least.
void ensureSize(std::string& bytes, size_t size) {
    if (bytes.size() < size) bytes.resize(std::max(size, bytes.size() + bytes.size() / 2));
}

// The chunk's lines by the rules of the line loop, except that its first
// ordered frequency is taken whatever it is (PointReader::previousKnown).
void convertChunk(Chunk& chunk, NumberFormat format, LineBuffer& line) {
    ChunkResult result;
    LineSource lines = LineSource::ofBytes(chunk.input.data(), chunk.inputSize);
    PointReader reader{format, 0.0, false};
    TwoPortPoint point;
    chunk.outputSize = 0;
    LineVerdict verdict;
    while ((verdict = readNextPoint(lines, line, reader, point)) == LineVerdict::Point) {
        if (!result.opened) {
            result.opened = true;
            result.openingFrequency = point.frequency;
        }
        Complex gamma = seriesReflection(point.s11, point.s21, point.s12, point.s22, format);
        chunk.outputSize = appendDataLine(chunk.output, chunk.outputSize, point.frequencyText, gamma, format);
        if (result.openingEnd == 0) result.openingEnd = chunk.outputSize;
    }
    result.end = verdict;
    result.lastFrequency = reader.previousFrequency;
    chunk.result = result;
}

// Position after the last LF of data[from..end), or 0 when there is none.
size_t afterLastLineEnd(const char* data, size_t from, size_t end) {
    for (size_t i = end; i > from; --i) {
        if (data[i - 1] == '\n') return i;
    }
    return 0;
}

// The calling thread's side: reads chunks off channel 1, hands them to the
// workers and writes their output in file order.
class ChunkedRun {
public:
    ChunkedRun(NumberFormat format, const ChunkPlan& plan)
        : format_(format), chunkBytes_(std::max<uint32_t>(plan.chunkBytes, 1)),
          chunks_(static_cast<size_t>(std::max(plan.workers, 0)) + 4) {
        startWorkers(std::max(plan.workers, 0));
    }

    ~ChunkedRun() {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            stopping_ = true;
        }
        work_.notify_all();
        for (std::thread& worker : workers_) worker.join();
    }

    ChunkedRun(const ChunkedRun&) = delete;
    ChunkedRun& operator=(const ChunkedRun&) = delete;

    bool run();

private:
    Chunk& chunkOf(uint64_t sequence) { return chunks_[static_cast<size_t>(sequence % chunks_.size())]; }

    void startWorkers(int count) {
        for (int i = 0; i < count; ++i) {
            try {
                workers_.emplace_back([this] { work(); });
            } catch (const std::system_error&) {
                break;  // fewer workers; with none the calling thread converts
            }
        }
    }

    void work();
    void readChunk(Chunk& chunk);
    void submit();
    void waitUntilNextConverted();
    bool writeChunk(const Chunk& chunk);

    NumberFormat format_;
    uint32_t chunkBytes_;
    std::vector<Chunk> chunks_;
    std::vector<std::thread> workers_;
    std::string carry_;  // the bytes after the last LF of the chunk read last
    bool dataEnded_ = false;
    double previousFrequency_ = 0.0;  // the last frequency accepted before the next chunk to write
    bool refused_ = false;
    LineBuffer callerLine_;

    std::mutex mutex_;
    std::condition_variable work_;       // a chunk waits, or the run stops
    std::condition_variable converted_;  // a chunk is converted
    uint64_t submitted_ = 0;  // chunks read; guarded
    uint64_t taken_ = 0;      // chunks taken by a worker; guarded
    uint64_t written_ = 0;    // chunks written out; only the calling thread's
    bool stopping_ = false;   // guarded
};

void ChunkedRun::work() {
    LineBuffer line;
    std::unique_lock<std::mutex> hold(mutex_);
    for (;;) {
        work_.wait(hold, [this] { return stopping_ || taken_ < submitted_; });
        if (stopping_) return;
        Chunk& chunk = chunkOf(taken_++);
        hold.unlock();
        convertChunk(chunk, format_, line);
        hold.lock();
        chunk.converted = true;
        converted_.notify_one();
    }
}

void ChunkedRun::readChunk(Chunk& chunk) {
    size_t size = carry_.size();
    ensureSize(chunk.input, size + chunkBytes_);
    std::memcpy(chunk.input.data(), carry_.data(), size);
    carry_.clear();
    for (;;) {
        ensureSize(chunk.input, size + chunkBytes_);
        char* data = chunk.input.data();
        uint32_t got = readAvailableBytes(kInputChannel, data + size, chunkBytes_);
        size_t searchFrom = size;
        size += got;
        if (got < chunkBytes_) {
            dataEnded_ = true;
            chunk.inputSize = size;
            return;
        }
        // A line longer than a chunk makes the chunk longer.
        size_t cut = afterLastLineEnd(data, searchFrom, size);
        if (cut > 0) {
            carry_.assign(data + cut, size - cut);
            chunk.inputSize = cut;
            return;
        }
    }
}

void ChunkedRun::submit() {
    Chunk& chunk = chunkOf(submitted_);
    readChunk(chunk);
    if (workers_.empty()) {
        convertChunk(chunk, format_, callerLine_);
        chunk.converted = true;
        ++submitted_;
        return;
    }
    {
        std::lock_guard<std::mutex> hold(mutex_);
        chunk.converted = false;
        ++submitted_;
    }
    work_.notify_one();
}

// Waits until the next chunk to write is converted.
void ChunkedRun::waitUntilNextConverted() {
    std::unique_lock<std::mutex> hold(mutex_);
    Chunk& next = chunkOf(written_);
    converted_.wait(hold, [&] { return next.converted; });
}

// Writes what the chunk adds to the output; false when the data ends with it.
bool ChunkedRun::writeChunk(const Chunk& chunk) {
    const ChunkResult& result = chunk.result;
    if (result.opened) {
        if (result.openingFrequency < previousFrequency_) return false;
        // An opening frequency equal to the one before the chunk is a repeat.
        size_t from = result.openingFrequency > previousFrequency_ ? 0 : result.openingEnd;
        if (chunk.outputSize > from) writeDataLines(chunk.output.data() + from, chunk.outputSize - from);
        previousFrequency_ = result.lastFrequency;
    }
    if (result.end == LineVerdict::Refused) refused_ = true;
    return result.end == LineVerdict::LinesUsedUp;
}

bool ChunkedRun::run() {
    // The chunks are chunkOf(written_) .. chunkOf(submitted_ - 1), in order.
    bool going = true;
    while (going && !processEnding()) {
        if (!dataEnded_ && submitted_ - written_ < chunks_.size()) {
            submit();
            continue;
        }
        if (written_ == submitted_) break;
        waitUntilNextConverted();
        going = writeChunk(chunkOf(written_));
        ++written_;
    }
    return !refused_;
}

}  // namespace

ChunkPlan chunkPlanFor(int64_t inputSize) {
    // The size first: a small input costs no question about the processors.
    if (inputSize < kChunkedFrom) return {};
    int processors = platform::usableProcessorCount();
    if (processors < 2) return {};
    return {kChunkBytes, std::min(processors, kMostWorkers)};
}

bool convertDataLinesInChunks(NumberFormat format, const ChunkPlan& plan) {
    bool readable = ChunkedRun(format, plan).run();
    // A control event is ending the process. The line loop would still be
    // reading its input while the event's thread ends the process as the
    // event asks; the chunks stop at once, the workers are gone, so this is
    // a safe point: wait there rather than end the process first with an
    // exit code of our own.
    stopHereIfProcessEnding();
    return readable;
}

}  // namespace s2p
