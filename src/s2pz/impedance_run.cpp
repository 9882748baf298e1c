#include "s2pz/impedance_run.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>

#include "app/input_name.h"
#include "channels/channels.h"
#include "convert/refused_inputs.h"
#include "impedance/impedance_picture.h"
#include "impedance/impedance_summary.h"
#include "impedance/impedance_table.h"
#include "impedance/spice_netlist.h"
#include "impedance/text_sink.h"
#include "platform/file_io.h"

namespace s2p {

namespace {

constexpr int32_t kTableChannel = 2;
constexpr int32_t kPictureChannel = 3;
constexpr int32_t kNetlistChannel = 4;
// Names a file to take the reduced band and the fits, for checking them
// with another solver (see modelFitRecord).
constexpr const char* kFitRecordVariable = "S2PZ_FIT_RECORD";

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

// Why `name` did not open: it is not there, or it is and cannot be read.
std::string openFailureOf(const std::string& name) {
    std::error_code error;
    bool present = std::filesystem::exists(std::filesystem::path(name + ".s2p"), error) ||
                   std::filesystem::exists(std::filesystem::path(name), error);
    return present ? "unreadable" : "missing";
}

// Every point of the open input into the summary and, when given, the
// picture. False when a keyword line refused the file.
bool readPoints(LineBuffer& line, const OptionLine& option, Mounting mounting, SummaryState& summary,
                PictureState* picture) {
    PointReader reader{option.format, 0.0};
    TwoPortPoint point;
    for (;;) {
        LineVerdict verdict = readNextPoint(line, reader, point);
        if (verdict != LineVerdict::Point) return verdict == LineVerdict::EndOfData;
        ElementPoint element = elementPointOf(point, option, mounting);
        addToSummary(summary, element);
        if (picture != nullptr) picture->add(element);
    }
}

// The table, once the models are fitted: the input read once more from its
// start, so that memory stays flat whatever the file's size.
bool writeTable(const OptionLine& option, Mounting mounting, const ModelFit* model, TextSink& table) {
    if (seekChannel(kInputChannel, 1) != ChannelResult::Ok) return false;
    LineBuffer line;
    if (findOptionLine(line) != OptionSearch::Found) return false;
    PointReader reader{option.format, 0.0};
    TwoPortPoint point;
    writeTableHeader(table, model);
    while (readNextPoint(line, reader, point) == LineVerdict::Point) {
        writeTableRow(table, elementPointOf(point, option, mounting), model);
    }
    return !channelFailed(kInputChannel);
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
        std::optional<std::string> base = openNamedInput(given);
        if (!base) return FileFailure{given, openFailureOf(given)};
        std::string inputName = *base == given ? given + ".s2p" : given;
        LineBuffer line;
        OptionSearch search = findOptionLine(line);
        if (channelFailed(kInputChannel)) return failed(inputName, "unreadable");
        if (search == OptionSearch::Refused) return failed(inputName, kNotTwoPortLines);
        if (search == OptionSearch::Missing) return failed(inputName, "no option line");
        normalizeLine(line);
        upperCaseLine(line);
        if (optionLineRefused(line.text())) return failed(inputName, "not S-parameters");
        OptionLine option = readOptionLine(line.text());

        std::string tableName;
        TextSink tableSink(tableToStandardOutput_ ? TextSink::kStandardOutput : kTableChannel);
        if (options_.table && !tableToStandardOutput_) {
            tableName = outputName(*base, options_.outputFolder, ".csv");
            if (openReplacingChannel(tableName, kTableChannel, kInputChannel) != ChannelResult::Ok) {
                return failed(inputName, "cannot write " + tableName);
            }
        }
        std::string pictureName;
        std::unique_ptr<PictureState> picture;
        if (options_.picture) {
            pictureName = outputName(*base, options_.outputFolder, ".svg");
            if (openReplacingChannel(pictureName, kPictureChannel, kInputChannel) != ChannelResult::Ok) {
                return failed(inputName, "cannot write " + pictureName);
            }
            picture = std::make_unique<PictureState>();
        }
        SummaryState state;
        describeFixture(state, options_.mounting, option.referenceResistance);
        askValuesAt(state, options_.valuesAt);
        bool readable = readPoints(line, option, options_.mounting, state, picture.get());
        if (channelFailed(kInputChannel)) return failed(inputName, "unreadable");
        if (!readable) return failed(inputName, kNotTwoPortLines);
        if (state.points == 0) return failed(inputName, "no data points");
        finishSummary(state);
        if (options_.table && !writeTable(option, options_.mounting, chosenModel(state), tableSink)) {
            return failed(inputName, "unreadable");
        }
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
            labels.model = chosenModel(state);
            if (const Resonance* first = firstResonance(state)) {
                labels.resonanceFound = true;
                labels.resonanceFrequency = first->frequency;
                labels.resonanceResistance = first->resistance;
            }
            writeText(kPictureChannel, pictureSvg(*picture, labels), 0);
            if (finishChannel(kPictureChannel) != ChannelResult::Ok) return failed(inputName, "cannot write " + pictureName);
        }
        if (options_.netlist) {
            if (std::optional<FileFailure> failure = writeNetlist(state, *base, inputName)) return failure;
        }
        if (const char* record = std::getenv(kFitRecordVariable)) {
            if (openReplacingChannel(record, kNetlistChannel, kInputChannel) != ChannelResult::Ok) {
                return failed(inputName, "cannot write " + std::string(record));
            }
            writeText(kNetlistChannel, modelFitRecord(state), 0);
            if (finishChannel(kNetlistChannel) != ChannelResult::Ok) return failed(inputName, "cannot write " + std::string(record));
        }
        summary = summaryText(state, inputName, option.referenceResistance, options_.mounting);
        return std::nullopt;
    }

private:
    // BASE.cir of the chosen model; none is written without one.
    std::optional<FileFailure> writeNetlist(const SummaryState& state, const std::string& base,
                                            const std::string& inputName) {
        const ModelFit* model = chosenModel(state);
        if (model == nullptr) return failed(inputName, "no model fitted (negative R or too few points), no netlist written");
        std::string netlistName = outputName(base, options_.outputFolder, ".cir");
        if (openReplacingChannel(netlistName, kNetlistChannel, kInputChannel) != ChannelResult::Ok) {
            return failed(inputName, "cannot write " + netlistName);
        }
        NetlistSource source{lastComponent(inputName), lastComponent(base), state.first.frequency, state.last.frequency};
        writeText(kNetlistChannel, spiceNetlist(*model, source), 0);
        if (finishChannel(kNetlistChannel) != ChannelResult::Ok) return failed(inputName, "cannot write " + netlistName);
        return std::nullopt;
    }

    // Closes what is open; an unfinished output is discarded.
    static std::optional<FileFailure> failed(const std::string& name, std::string reason) {
        closeChannel(kInputChannel);
        closeChannel(kTableChannel);
        closeChannel(kPictureChannel);
        closeChannel(kNetlistChannel);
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
