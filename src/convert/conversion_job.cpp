#include "convert/conversion_job.h"

#include <cctype>
#include <cstring>
#include <string>

#include "channels/channels.h"
#include "convert/refused_inputs.h"
#include "convert/result_writer.h"
#include "platform/character_locale.h"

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

enum class OptionSearch { Found, Missing, Refused };

// Reads lines up to the first one whose very first byte is "#". A keyword
// line before it can refuse the file.
OptionSearch findOptionLine(LineBuffer& line) {
    while (!atEnd(kInputChannel)) {
        line.start = 0;
        readLine(kInputChannel, line.bytes);
        if (!line.bytes.empty() && line.bytes[0] == '#') return OptionSearch::Found;
        normalizeLine(line);
        if (keywordLineRefused(line.text())) return OptionSearch::Refused;
    }
    return OptionSearch::Missing;
}

struct PointReader {
    NumberFormat format;
    double previousFrequency = 0.0;
};

enum class LineVerdict { Skip, Point, EndOfData, Refused };

// Takes one cleaned data line; writes its point unless it repeats the
// previous frequency or the frequency falls (the noise block starts). A
// keyword line that announces data these rules would misread refuses the
// file.
LineVerdict convertDataLine(LineBuffer& line, PointReader& reader) {
    if (line.empty()) return LineVerdict::Skip;
    if (keywordLineRefused(line.text())) return LineVerdict::Refused;
    std::string_view frequency;
    double value = takeFirstNumber(line, frequency);
    // A NaN frequency compares unordered and is dropped like a repeat.
    if (!(value < reader.previousFrequency || value > reader.previousFrequency)) return LineVerdict::Skip;
    if (value < reader.previousFrequency) return LineVerdict::EndOfData;
    reader.previousFrequency = value;
    Complex s[4];
    for (Complex& parameter : s) {
        parameter.first = takeNextNumber(line);
        parameter.second = takeNextNumber(line);
    }
    Complex gamma = seriesReflection(s[0], s[1], s[2], s[3], reader.format);
    writeDataLine(frequency, gamma, reader.format);
    return LineVerdict::Point;
}

// False when a keyword line refused the file.
bool convertDataLines(LineBuffer& line, NumberFormat format) {
    PointReader reader{format};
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

void normalizeLine(LineBuffer& line) {
    std::string& bytes = line.bytes;
    char* data = bytes.data();
    size_t end = bytes.size();
    if (const void* comment = std::memchr(data + line.start, '!', end - line.start)) {
        end = static_cast<size_t>(static_cast<const char*>(comment) - data);
    }
    // Branch-free so the compiler can run it over many bytes at once.
    for (size_t i = line.start; i < end; ++i) {
        char c = data[i];
        c = c == '\t' ? ' ' : c;
        c = c == ',' ? '.' : c;
        data[i] = c;
    }
    while (end > line.start && (data[end - 1] == ' ' || data[end - 1] == '\0')) --end;
    bytes.resize(end);
    while (line.start < end && bytes[line.start] == ' ') ++line.start;
}

void upperCaseLine(LineBuffer& line) {
    // Only lower-case ASCII letters and bytes above 127 can change with the
    // user's locale; a line without them needs no locale loaded.
    bool localeMatters = false;
    for (size_t i = line.start; i < line.bytes.size(); ++i) {
        unsigned char code = static_cast<unsigned char>(line.bytes[i]);
        localeMatters = localeMatters || (code >= 'a' && code <= 'z') || code >= 0x80;
    }
    if (!localeMatters) return;
    platform::useUserCharacterLocale();
    for (size_t i = line.start; i < line.bytes.size(); ++i) {
        int code = static_cast<unsigned char>(line.bytes[i]);
        if (std::islower(code)) line.bytes[i] = static_cast<char>(std::toupper(code));
    }
}

NumberFormat numberFormatOf(std::string_view optionLine) {
    if (optionLine.find("DB") != std::string_view::npos) return NumberFormat::DB;
    if (optionLine.find("RI") != std::string_view::npos) return NumberFormat::RI;
    return NumberFormat::MA;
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
    NumberFormat format = numberFormatOf(currentLine.text());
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
