#include "s2pz/impedance_run.h"

#include <cstdio>
#include <memory>
#include <optional>

#include "channels/channels.h"
#include "convert/two_port_input.h"
#include "impedance/impedance_picture.h"
#include "impedance/impedance_summary.h"
#include "impedance/impedance_table.h"
#include "impedance/text_sink.h"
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

// Every point of the open input into the summary and, when given, the
// table. False when a keyword line refused the file.
bool readPoints(LineBuffer& line, const OptionLine& option, Mounting mounting, SummaryState& summary,
                TextSink* table, PictureState* picture) {
    LineSource lines = LineSource::ofChannel(kInputChannel);
    PointReader reader{option.format};
    TwoPortPoint point;
    for (;;) {
        LineVerdict verdict = readNextPoint(lines, line, reader, point);
        if (verdict != LineVerdict::Point) return verdict != LineVerdict::Refused;
        ElementPoint element = elementPointOf(point, option, mounting);
        if (table != nullptr) {
            if (summary.points == 0) writeTableHeader(*table);
            writeTableRow(*table, element);
        }
        addToSummary(summary, element);
        if (picture != nullptr) picture->add(element);
    }
}

// The name after its last folder separator.
std::string_view lastComponent(std::string_view name) {
    size_t cut = name.find_last_of(std::string{'/', platform::pathSeparator()});
    return cut == std::string_view::npos ? name : name.substr(cut + 1);
}

class FileRun {
public:
    FileRun(const ImpedanceOptions& options, bool tableToStandardOutput)
        : options_(options), tableToStandardOutput_(tableToStandardOutput) {}

    // The summary text of one file, or its failure.
    std::optional<FileFailure> run(const std::string& given, std::string& summary) {
        TwoPortHeader header;
        TwoPortFailure failure = openTwoPort(given, header);
        bool opened = failure != TwoPortFailure::MissingInput && failure != TwoPortFailure::UnreadableInput;
        if (!opened) return FileFailure{given, failureText(failure)};
        const std::string& inputName = header.input.file;
        if (failure != TwoPortFailure::None) return failed(inputName, failureText(failure));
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
        bool readable = readPoints(line, option, options_.mounting, state, options_.table ? &tableSink : nullptr,
                                   picture.get());
        if (channelFailed(kInputChannel)) return failed(inputName, "unreadable");
        if (!readable) return failed(inputName, kNotTwoPortLines);
        if (state.points == 0) return failed(inputName, "no data points");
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
            labels.resonanceFound = state.resonanceFound;
            labels.resonanceFrequency = state.resonanceFrequency;
            labels.resonanceResistance = state.resonanceResistance;
            writeText(kPictureChannel, pictureSvg(*picture, labels), 0);
            if (finishChannel(kPictureChannel) != ChannelResult::Ok) return failed(inputName, "cannot write " + pictureName);
        }
        summary = summaryText(state, inputName, option.referenceResistance, options_.mounting);
        return std::nullopt;
    }

private:
    // Closes what is open; an unfinished output is discarded.
    static std::optional<FileFailure> failed(const std::string& name, std::string reason) {
        closeChannel(kInputChannel);
        closeChannel(kTableChannel);
        closeChannel(kPictureChannel);
        return FileFailure{name, std::move(reason)};
    }

    const ImpedanceOptions& options_;
    bool tableToStandardOutput_;
};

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
    FileRun fileRun(options, tableToStandardOutput);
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
