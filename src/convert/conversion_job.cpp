#include "convert/conversion_job.h"

#include <atomic>
#include <string>

#include "channels/channels.h"
#include "convert/refused_inputs.h"
#include "convert/result_writer.h"

namespace s2p {

namespace {

std::string withExtension(std::string_view base, std::string_view extension) {
    std::string name(base);
    name += extension;
    return name;
}

// Takes one cleaned data line and writes its point.
LineVerdict convertDataLine(LineBuffer& line, PointReader& reader) {
    TwoPortPoint point;
    LineVerdict verdict = readDataLine(line, reader, point);
    if (verdict != LineVerdict::Point) return verdict;
    Complex gamma = seriesReflection(point.s11, point.s21, point.s12, point.s22, reader.format);
    writeDataLine(point.frequencyText, gamma, reader.format);
    return verdict;
}

// False when a keyword line refused the file.
bool convertDataLines(LineBuffer& line, NumberFormat format) {
    PointReader reader{format, 0.0};
    while (!atEnd(kInputChannel)) {
        line.start = 0;
        readLine(kInputChannel, line.bytes);
        normalizeLine(line);
        LineVerdict verdict = convertDataLine(line, reader);
        if (verdict == LineVerdict::EndOfData) return true;
        if (verdict == LineVerdict::Refused) return false;
    }
    return true;
}

// Held by the one conversion that reads in chunks: the workers of several
// at once would only crowd each other out, and each has chunks in memory.
std::atomic<bool> chunksInUse{false};

}  // namespace

bool openInputFile(std::string_view base) { return openInputFileNamed(withExtension(base, ".s2p")); }

bool openInputFileNamed(std::string_view name) {
    return openChannel(name, OpenMode::Input, AccessMode::Default, LockMode::None, kInputChannel,
                       RecordLength{}) == ChannelResult::Ok;
}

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
    reason = InvalidReason::None;
    LineBuffer currentLine;
    OptionSearch search = findOptionLine(currentLine);
    if (search != OptionSearch::Found) {
        closeChannel(kInputChannel);
        reason = search == OptionSearch::Refused ? InvalidReason::Refused : InvalidReason::NoOptionLine;
        return JobOutcome::Invalid;
    }
    normalizeLine(currentLine);
    upperCaseLine(currentLine);
    if (optionLineRefused(currentLine.text())) {
        closeChannel(kInputChannel);
        reason = InvalidReason::Refused;
        return JobOutcome::Invalid;
    }
    // A new file that replaces BASE.s1p only once it is complete; refused
    // when BASE.s1p is the input itself (a link to it).
    ChannelResult opened = openReplacingChannel(withExtension(base, ".s1p"), kOutputChannel, kInputChannel);
    if (opened != ChannelResult::Ok) {
        closeChannel(kInputChannel);
        reason = processEnding() ? InvalidReason::Interrupted : InvalidReason::OutputNotWritten;
        return JobOutcome::Invalid;
    }
    NumberFormat format = readOptionLine(currentLine.text()).format;
    writeOptionLine(currentLine.text());
    bool readable = plan.chunkBytes > 0 ? convertDataLinesInChunks(format, plan)
                                        : convertDataLines(currentLine, format);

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
