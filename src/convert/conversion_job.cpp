#include "convert/conversion_job.h"

#include <atomic>
#include <string>

#include "channels/channels.h"
#include "convert/result_writer.h"

namespace s2p {

namespace {

// Output lines gathered before they go to channel 2 in one write: a write
// per line cost more than laying the line out (the channel's checks, the
// column count, the device call). Below the file device's buffer, so that
// a batch is one copy into it.
constexpr size_t kOutputBatch = 16384;

// Converts the data lines of channel 1 one at a time, their lines written
// in batches of about kOutputBatch bytes and the rest at the end of the
// data. False when a keyword line refused the file.
bool convertDataLines(LineBuffer& line, NumberFormat format) {
    LineSource lines = LineSource::ofChannel(kInputChannel);
    PointReader reader{format};
    // The next point is read while the reflection of the one before is
    // still being computed (a long chain of dependent extended operations),
    // and that line laid out after: the reading does not wait for the chain.
    // Each point's frequency text points into its own line's bytes.
    LineBuffer otherLine;
    LineBuffer* lineOf[2] = {&line, &otherLine};
    TwoPortPoint points[2];
    int current = 0;
    std::string output;  // the batch's bytes, kept for the next batch
    size_t size = 0;
    LineVerdict verdict = readNextPoint(lines, line, reader, points[0]);
    while (verdict == LineVerdict::Point) {
        const TwoPortPoint& point = points[current];
        Complex gamma = seriesReflection(point.s11, point.s21, point.s12, point.s22, format);
        verdict = readNextPoint(lines, *lineOf[1 - current], reader, points[1 - current]);
        size = appendDataLine(output, size, point.frequencyText, gamma, format);  // may move the bytes
        if (size >= kOutputBatch) {
            writeDataLines(output.data(), size);
            size = 0;
        }
        current = 1 - current;
    }
    writeDataLines(output.data(), size);  // the last batch, however the data ended
    return verdict != LineVerdict::Refused;
}

InvalidReason invalidReasonOf(TwoPortFailure failure) {
    switch (failure) {
        case TwoPortFailure::None: return InvalidReason::None;
        case TwoPortFailure::NoOptionLine: return InvalidReason::NoOptionLine;
        case TwoPortFailure::NotTwoPortLines:
        case TwoPortFailure::NotSParameters: return InvalidReason::Refused;
        case TwoPortFailure::MissingInput:
        case TwoPortFailure::UnreadableInput:
        case TwoPortFailure::ReadFailed: break;
    }
    return InvalidReason::InputFailed;
}

// Held by the one conversion that reads in chunks: the workers of several
// at once would only crowd each other out, and each has chunks in memory.
std::atomic<bool> chunksInUse{false};

}  // namespace

JobOutcome convertFile(std::string_view base) {
    InvalidReason ignored = InvalidReason::None;
    return convertFile(base, ignored);
}

JobOutcome convertFile(std::string_view base, InvalidReason& reason) {
    const Channel* input = channelRecord(kInputChannel);
    ChunkPlan plan = chunkPlanFor(input != nullptr && input->ops != nullptr ? input->size : 0);
    if (plan.chunkBytes == 0 || chunksInUse.exchange(true)) return convertFile(base, ChunkPlan{}, reason);
    JobOutcome outcome = convertFile(base, plan, reason);
    chunksInUse.store(false);
    return outcome;
}

JobOutcome convertFile(std::string_view base, const ChunkPlan& plan, InvalidReason& reason) {
    TwoPortHeader header;
    reason = invalidReasonOf(readTwoPortHeader(header));
    if (reason != InvalidReason::None) return JobOutcome::Invalid;
    // A new file that replaces BASE.s1p only once it is complete; refused
    // when BASE.s1p is the input itself (a link to it).
    ChannelResult opened = openReplacingChannel(outputFileOf(base), kOutputChannel, kInputChannel);
    if (opened != ChannelResult::Ok) {
        closeChannel(kInputChannel);
        reason = processEnding() ? InvalidReason::Interrupted : InvalidReason::OutputNotWritten;
        return JobOutcome::Invalid;
    }
    NumberFormat format = header.option.format;
    writeOptionLine(header.optionLine.text());
    bool readable = plan.chunkBytes > 0 ? convertDataLinesInChunks(format, plan)
                                        : convertDataLines(header.optionLine, format);

    // A control event may have come while the lines were converted: the
    // process is ending, and its output must not take the earlier file's
    // place. (The event has removed the new file's name already, should the
    // process end before this thread gets here.)
    bool readFailed = channelFailed(kInputChannel);
    bool interrupted = processEnding();
    closeChannel(kInputChannel);
    if (!readable || readFailed || interrupted) {
        closeChannel(kOutputChannel);  // discards the new file
        reason = interrupted  ? InvalidReason::Interrupted
                 : readFailed ? InvalidReason::InputFailed
                              : InvalidReason::Refused;
        return JobOutcome::Invalid;
    }
    if (finishChannel(kOutputChannel) == ChannelResult::Ok) return JobOutcome::Created;
    reason = InvalidReason::OutputNotWritten;
    return JobOutcome::Invalid;
}

}  // namespace s2p
