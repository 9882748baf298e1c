#include "convert/conversion_job.h"

#include <string>

#include "channels/channels.h"
#include "convert/refused_inputs.h"
#include "convert/result_writer.h"

namespace s2p {

namespace {

// Lines converted per hold of the two channels: the channel locks are then
// taken once per run instead of several times per line, and a control
// event's thread waits at most one run.
constexpr int kLinesPerRun = 512;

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
    for (;;) {
        ChannelGuard input(kInputChannel);
        ChannelGuard output(kOutputChannel);
        for (int i = 0; i < kLinesPerRun; ++i) {
            if (atEnd(kInputChannel)) return true;
            line.start = 0;
            readLine(kInputChannel, line.bytes);
            normalizeLine(line);
            LineVerdict verdict = convertDataLine(line, reader);
            if (verdict == LineVerdict::EndOfData) return true;
            if (verdict == LineVerdict::Refused) return false;
        }
    }
}

}  // namespace

bool openInputFile(std::string_view base) { return openInputFileNamed(withExtension(base, ".s2p")); }

bool openInputFileNamed(std::string_view name) {
    return openChannel(name, OpenMode::Input, AccessMode::Default, LockMode::None, kInputChannel,
                       RecordLength{}) == ChannelResult::Ok;
}

JobOutcome convertFile(std::string_view base) {
    LineBuffer currentLine;
    if (findOptionLine(currentLine) != OptionSearch::Found) {
        closeChannel(kInputChannel);
        return JobOutcome::Invalid;
    }
    normalizeLine(currentLine);
    upperCaseLine(currentLine);
    if (optionLineRefused(currentLine.text())) {
        closeChannel(kInputChannel);
        return JobOutcome::Invalid;
    }
    // A new file that replaces BASE.s1p only once it is complete; refused
    // when BASE.s1p is the input itself (a link to it).
    ChannelResult opened = openReplacingChannel(withExtension(base, ".s1p"), kOutputChannel, kInputChannel);
    if (opened != ChannelResult::Ok) {
        closeChannel(kInputChannel);
        return JobOutcome::Invalid;
    }
    NumberFormat format = readOptionLine(currentLine.text()).format;
    writeOptionLine(currentLine.text());
    bool readable = convertDataLines(currentLine, format);

    // Held to the end, in the channels' order, so that a control event's
    // thread finds the output either unfinished and open, or in place and
    // closed.
    ChannelGuard input(kInputChannel);
    ChannelGuard output(kOutputChannel);
    // An event that closed the channels under the loop ended it early.
    bool failed = !readable || channelFailed(kInputChannel) || processEnding();
    closeChannel(kInputChannel);
    if (failed) {
        closeChannel(kOutputChannel);  // discards the new file
        return JobOutcome::Invalid;
    }
    return finishChannel(kOutputChannel) == ChannelResult::Ok ? JobOutcome::Created : JobOutcome::Invalid;
}

}  // namespace s2p
