#include "s2pz/impedance_run.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>

#include "channels/channels.h"
#include "convert/two_port_input.h"
#include "impedance/fixture_compensation.h"
#include "impedance/frequency_text.h"
#include "impedance/impedance_picture.h"
#include "impedance/impedance_summary.h"
#include "impedance/impedance_table.h"
#include "impedance/text_sink.h"
#include "impedance/value_text.h"
#include "platform/file_io.h"

namespace s2p {

namespace {

constexpr int32_t kTableChannel = 2;
constexpr int32_t kPictureChannel = 3;

// A keyword line announced another port count or a matrix over several lines.
constexpr const char* kNotTwoPortLines = "not a two-port of one line per point";

struct FileFailure {
    std::string name;
    std::string reason;
};

void report(const FileFailure& failure) {
    std::string line = "s2pz: " + failure.name + ": " + failure.reason + "\n";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

// What the report says of a file that could not be read.
const char* failureText(TwoPortFailure failure) {
    switch (failure) {
        case TwoPortFailure::MissingInput: return "missing";
        case TwoPortFailure::NoOptionLine: return "no option line";
        case TwoPortFailure::NotTwoPortLines: return kNotTwoPortLines;
        case TwoPortFailure::NotSParameters: return "not S-parameters";
        case TwoPortFailure::None:
        case TwoPortFailure::UnreadableInput:
        case TwoPortFailure::ReadFailed: break;
    }
    return "unreadable";
}

// Closes what is open; an unfinished output is discarded.
std::optional<FileFailure> failed(const std::string& name, std::string reason) {
    closeChannel(kInputChannel);
    closeChannel(kTableChannel);
    closeChannel(kPictureChannel);
    return FileFailure{name, std::move(reason)};
}

// Opens the two-port `given` as channel 1 and reads its option line, the
// same for a part and for an open or short.
std::optional<FileFailure> openTwoPortInput(const std::string& given, TwoPortHeader& header) {
    TwoPortFailure failure = openTwoPort(given, header);
    bool opened = failure != TwoPortFailure::MissingInput && failure != TwoPortFailure::UnreadableInput;
    if (!opened) return FileFailure{given, failureText(failure)};
    if (failure != TwoPortFailure::None) return failed(header.input.file, failureText(failure));
    return std::nullopt;
}

// Why a part cannot be compensated at `frequency`.
std::string outsideBand(double frequency, const CompensationStandard& standard) {
    return engineeringText(frequency, "Hz") + " is outside the band of " + standard.name + " (" +
           engineeringText(standard.points.front().frequency, "Hz") + " to " +
           engineeringText(standard.points.back().frequency, "Hz") + ")";
}

// Every point of the open input, compensated when asked, into the summary
// and, when given, the table and the picture. The reason when the file
// is refused: a keyword line, or a point outside a compensation's band.
std::optional<std::string> readPoints(LineBuffer& line, const OptionLine& option, Mounting mounting,
                                      const FixtureCompensation& compensation, SummaryState& summary,
                                      TextSink* table, PictureState* picture) {
    LineSource lines = LineSource::ofChannel(kInputChannel);
    PointReader reader{option.format};
    reader.keepsZeroFrequency = true;
    int unitExponent = unitExponentOf(option.hertzPerUnit);
    TwoPortPoint point;
    for (;;) {
        LineVerdict verdict = readNextPoint(lines, line, reader, point);
        if (verdict != LineVerdict::Point) {
            if (verdict == LineVerdict::Refused) return kNotTwoPortLines;
            return std::nullopt;
        }
        ElementPoint element = elementPointOf(point, option, mounting);
        if (compensation.applied() && element.transmitted) {
            if (const CompensationStandard* missing = compensation.missing(element.frequency)) {
                return outsideBand(element.frequency, *missing);
            }
            compensation.compensate(element, option.referenceResistance);
        }
        if (table != nullptr) {
            if (pointsTaken(summary) == 0) writeTableHeader(*table);
            char hertz[kHertzTextRoom];
            char* end = hertzText(point.frequencyText, unitExponent, element.frequency, hertz);
            writeTableRow(*table, element, std::string_view(hertz, static_cast<size_t>(end - hertz)));
        }
        addToSummary(summary, element);
        if (picture != nullptr) picture->add(element);
    }
}

// Reads an open or short file by the part's rules and mounting formula.
std::optional<FileFailure> readStandard(const std::string& given, Mounting mounting,
                                        CompensationStandard& standard) {
    TwoPortHeader header;
    if (std::optional<FileFailure> failure = openTwoPortInput(given, header)) return failure;
    standard.name = header.input.file;
    const OptionLine& option = header.option;
    LineBuffer& line = header.optionLine;
    LineSource lines = LineSource::ofChannel(kInputChannel);
    PointReader reader{option.format};
    reader.keepsZeroFrequency = true;
    TwoPortPoint point;
    LineVerdict verdict;
    bool anyPoint = false;
    while ((verdict = readNextPoint(lines, line, reader, point)) == LineVerdict::Point) {
        anyPoint = true;
        ElementPoint element = elementPointOf(point, option, mounting);
        // As in a part: a point without a finite Z has no value. Nor has a
        // second frequency of the file that meets the one before in hertz.
        if (!std::isfinite(element.resistance) || !std::isfinite(element.reactance)) continue;
        if (!standard.points.empty() && !(element.frequency > standard.points.back().frequency)) continue;
        if (standard.points.size() == kLargestStandard) {
            return failed(standard.name, "more than " + std::to_string(kLargestStandard) +
                                             " points, the most an open or short file may hold");
        }
        standard.points.push_back({element.frequency, element.resistance, element.reactance});
    }
    if (channelFailed(kInputChannel)) return failed(standard.name, "unreadable");
    if (verdict == LineVerdict::Refused) return failed(standard.name, kNotTwoPortLines);
    if (!anyPoint) return failed(standard.name, "no data points");
    if (standard.points.empty()) return failed(standard.name, "no point with a finite impedance");
    closeChannel(kInputChannel);
    return std::nullopt;
}

// The name after its last folder separator.
std::string_view lastComponent(std::string_view name) {
    size_t cut = name.find_last_of(std::string{'/', platform::pathSeparator()});
    return cut == std::string_view::npos ? name : name.substr(cut + 1);
}

class FileRun {
public:
    FileRun(const ImpedanceOptions& options, bool tableToStandardOutput, const FixtureCompensation& compensation)
        : options_(options),
          tableToStandardOutput_(tableToStandardOutput),
          compensation_(compensation),
          compensationText_(compensation.applied() ? compensation.description() : std::string()) {}

    // The summary text of one file, or its failure.
    std::optional<FileFailure> run(const std::string& given, std::string& summary) {
        TwoPortHeader header;
        if (std::optional<FileFailure> failure = openTwoPortInput(given, header)) return failure;
        const std::string& inputName = header.input.file;
        LineBuffer& line = header.optionLine;
        const OptionLine& option = header.option;

        std::string tableName;
        TextSink tableSink(tableToStandardOutput_ ? TextSink::kStandardOutput : kTableChannel);
        if (options_.table && !tableToStandardOutput_) {
            tableName = outputName(header.input.base, options_.outputFolder, ".csv");
            if (openReplacingChannel(tableName, kTableChannel, kInputChannel) != ChannelResult::Ok) {
                return failed(inputName, "cannot write " + tableName);
            }
        }
        std::string pictureName;
        std::unique_ptr<PictureState> picture;
        if (options_.picture) {
            pictureName = outputName(header.input.base, options_.outputFolder, ".svg");
            if (openReplacingChannel(pictureName, kPictureChannel, kInputChannel) != ChannelResult::Ok) {
                return failed(inputName, "cannot write " + pictureName);
            }
            picture = std::make_unique<PictureState>();
        }
        SummaryState state;
        describeFixture(state, options_.mounting, option.referenceResistance);
        askValuesAt(state, options_.valuesAt);
        state.compensation = compensationText_;
        std::optional<std::string> refusal = readPoints(line, option, options_.mounting, compensation_, state,
                                                        options_.table ? &tableSink : nullptr, picture.get());
        if (channelFailed(kInputChannel)) return failed(inputName, "unreadable");
        if (refusal) return failed(inputName, *refusal);
        if (pointsTaken(state) == 0) return failed(inputName, "no data points");
        finishSummary(state);
        closeChannel(kInputChannel);
        if (options_.table) {
            if (!tableSink.flush()) return failed(inputName, "cannot write standard output");
            if (!tableToStandardOutput_ && finishChannel(kTableChannel) != ChannelResult::Ok) {
                return failed(inputName, "cannot write " + tableName);
            }
        }
        if (picture) {
            PictureLabels labels;
            labels.fileName = lastComponent(inputName);
            labels.referenceResistance = option.referenceResistance;
            labels.mounting = options_.mounting;
            labels.marks = pictureMarks(state);
            writeText(kPictureChannel, pictureSvg(*picture, labels), 0);
            if (finishChannel(kPictureChannel) != ChannelResult::Ok) return failed(inputName, "cannot write " + pictureName);
        }
        summary = summaryText(state, inputName, option.referenceResistance, options_.mounting);
        return std::nullopt;
    }

private:
    const ImpedanceOptions& options_;
    bool tableToStandardOutput_;
    const FixtureCompensation& compensation_;
    std::string compensationText_;
};

// The open and short of the options into `compensation`; false, with the
// failure reported, when one cannot be read.
bool readCompensation(const ImpedanceOptions& options, FixtureCompensation& compensation) {
    std::optional<FileFailure> failure;
    if (!options.openFile.empty()) failure = readStandard(options.openFile, options.mounting, compensation.open);
    if (!failure && !options.shortFile.empty()) {
        failure = readStandard(options.shortFile, options.mounting, compensation.shortCircuit);
    }
    if (failure) report(*failure);
    return !failure;
}

}  // namespace

std::string outputName(const std::string& base, const std::string& folder, const char* extension) {
    if (folder.empty()) return base + extension;
    std::string_view last = lastComponent(base);
    std::string name = folder;
    char end = name.back();
    if (end != '/' && end != platform::pathSeparator()) name += platform::pathSeparator();
    name += last;
    return name + extension;
}

int runImpedance(const ImpedanceOptions& options) {
    bool tableToStandardOutput = options.table && options.files.size() == 1 && options.outputFolder.empty();
    FixtureCompensation compensation;
    if (!readCompensation(options, compensation)) return 1;
    FileRun fileRun(options, tableToStandardOutput, compensation);
    TextSink out(TextSink::kStandardOutput);
    int exitCode = 0;
    bool first = true;
    for (const std::string& file : options.files) {
        std::string summary;
        if (std::optional<FileFailure> failure = fileRun.run(file, summary)) {
            out.flush();
            report(*failure);
            exitCode = 1;
            continue;
        }
        if (tableToStandardOutput) continue;
        if (!first) out.append('\n');
        first = false;
        out.append(summary);
        if (!out.flush()) exitCode = 1;
    }
    return exitCode;
}

}  // namespace s2p
