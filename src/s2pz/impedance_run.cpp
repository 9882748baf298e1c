#include "s2pz/impedance_run.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "channels/channels.h"
#include "convert/two_port_input.h"
#include "impedance/fixture_compensation.h"
#include "impedance/frequency_text.h"
#include "impedance/impedance_picture.h"
#include "impedance/impedance_summary.h"
#include "impedance/impedance_table.h"
#include "impedance/spice_netlist.h"
#include "impedance/summary_table.h"
#include "impedance/text_sink.h"
#include "impedance/value_text.h"
#include "platform/file_io.h"
#include "platform/process_info.h"

namespace s2p {

namespace {

constexpr int32_t kTableChannel = 2;
constexpr int32_t kPictureChannel = 3;
constexpr int32_t kNetlistChannel = 4;
constexpr int32_t kSummaryTableChannel = 5;
constexpr int32_t kComparisonChannel = 6;
// Names a file to take the reduced band and the fits, for checking them
// with another solver (see modelFitRecord).
constexpr const char* kFitRecordVariable = "S2PZ_FIT_RECORD";
constexpr const char* kStandardOutputFailure = "cannot write standard output";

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

// On a terminal, a line on standard error for a long run: "file N of M"
// in runs of more than kManyFiles files, the share read of a file over
// kBigFile bytes. Redrawn in place and wiped before any other output.
class ProgressLine {
public:
    static constexpr size_t kManyFiles = 100;
    static constexpr int64_t kBigFile = 50'000'000;

    ProgressLine(bool terminal, size_t files) : terminal_(terminal), files_(files) {}

    void startFile(size_t index, std::string_view name) {
        fileText_ = files_ > kManyFiles ? "s2pz: file " + std::to_string(index + 1) + " of " + std::to_string(files_)
                                        : std::string();
        bytes_ = 0;
        nextShare_ = 0;
        size_ = -1;
        if (!terminal_) return;
        const Channel* input = channelRecord(kInputChannel);
        if (input != nullptr && input->size > kBigFile) size_ = input->size;
        if (fileText_.empty() && size_ <= 0) return;
        name_ = name;
        show(0);
    }

    // Bytes of the file read so far (a point's line and its end).
    void advance(size_t bytes) {
        if (size_ <= 0) return;
        bytes_ += static_cast<int64_t>(bytes);
        if (bytes_ < nextShare_) return;
        auto percent = static_cast<int>(std::min<int64_t>(99, bytes_ * 100 / size_));
        if (percent != percent_) show(percent);
        else nextShare_ = size_ / 100 * (percent + 1);
    }

    void clear() {
        if (shown_ == 0) return;
        std::string wipe = "\r" + std::string(shown_, ' ') + "\r";
        std::fputs(wipe.c_str(), stderr);
        std::fflush(stderr);
        shown_ = 0;
    }

private:
    void show(int percent) {
        percent_ = percent;
        nextShare_ = size_ > 0 ? size_ / 100 * (percent + 1) : 0;
        std::string text = fileText_.empty() ? "s2pz: " + name_ : fileText_ + ", " + name_;
        if (size_ > 0) text += " " + std::to_string(percent) + " %";
        // A line that fits an 80-column terminal can be redrawn with a carriage return.
        if (text.size() > 79) text.erase(0, text.size() - 79);
        size_t width = text.size();
        if (width < shown_) text.append(shown_ - width, ' ');
        std::fputs(("\r" + text).c_str(), stderr);
        std::fflush(stderr);
        shown_ = std::max(shown_, width);
    }

    bool terminal_;
    size_t files_;
    std::string fileText_, name_;
    int64_t size_ = -1, bytes_ = 0, nextShare_ = 0;
    int percent_ = 0;
    size_t shown_ = 0;
};

// Closes what is open; an unfinished output is discarded.
std::optional<FileFailure> failed(const std::string& name, std::string reason) {
    closeChannel(kInputChannel);
    closeChannel(kTableChannel);
    closeChannel(kPictureChannel);
    closeChannel(kNetlistChannel);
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

// A point of the part as the summary, the table and the picture take it:
// compensated when asked. False when it lies outside a compensation's band.
bool takePoint(const TwoPortPoint& point, const OptionLine& option, Mounting mounting,
               const FixtureCompensation& compensation, ElementPoint& element) {
    element = elementPointOf(point, option, mounting);
    if (!compensation.applied() || !element.transmitted) return true;
    if (compensation.missing(element.frequency) != nullptr) return false;
    compensation.compensate(element, option.referenceResistance);
    return true;
}

// Every point of the open input, compensated when asked, into the summary
// and, when given, the picture. The reason when the file is refused: a
// keyword line, or a point outside a compensation's band.
std::optional<std::string> readPoints(LineBuffer& line, const OptionLine& option, Mounting mounting,
                                      const FixtureCompensation& compensation, SummaryState& summary,
                                      PictureState* picture, ProgressLine& progress) {
    LineSource lines = LineSource::ofChannel(kInputChannel);
    PointReader reader{option.format};
    reader.keepsZeroFrequency = true;
    TwoPortPoint point;
    ElementPoint element;
    for (;;) {
        LineVerdict verdict = readNextPoint(lines, line, reader, point);
        if (verdict != LineVerdict::Point) {
            if (verdict == LineVerdict::Refused) return kNotTwoPortLines;
            return std::nullopt;
        }
        progress.advance(line.bytes.size() + 1);
        if (!takePoint(point, option, mounting, compensation, element)) {
            return outsideBand(element.frequency, *compensation.missing(element.frequency));
        }
        addToSummary(summary, element);
        if (picture != nullptr) picture->add(element);
    }
}

// The table, once the models are fitted: the input read once more from its
// start, so that memory stays flat whatever the file's size. The reason
// when the second reading fails or the table's reader has gone.
std::optional<std::string> writeTable(const OptionLine& option, Mounting mounting,
                                      const FixtureCompensation& compensation, const ModelFit* model,
                                      TextSink& table) {
    TwoPortHeader again;
    if (seekChannel(kInputChannel, 1) != ChannelResult::Ok) return "unreadable";
    if (readTwoPortHeader(again) != TwoPortFailure::None) return "unreadable";
    LineSource lines = LineSource::ofChannel(kInputChannel);
    PointReader reader{option.format};
    reader.keepsZeroFrequency = true;
    int unitExponent = unitExponentOf(option.hertzPerUnit);
    TwoPortPoint point;
    ElementPoint element;
    writeTableHeader(table, model);
    while (readNextPoint(lines, again.optionLine, reader, point) == LineVerdict::Point) {
        if (!takePoint(point, option, mounting, compensation, element)) return "unreadable";
        char hertz[kHertzTextRoom];
        char* end = hertzText(point.frequencyText, unitExponent, element.frequency, hertz);
        writeTableRow(table, element, std::string_view(hertz, static_cast<size_t>(end - hertz)), model);
        // The reader has gone (a closed pipe, a full disk): stop reading.
        if (table.failed()) return kStandardOutputFailure;
    }
    if (channelFailed(kInputChannel)) return "unreadable";
    return std::nullopt;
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
    // "data/amp.s2p" is cut at 4 and gives "amp.s2p"; a name without a separator comes back whole.
    // The result is a view into the argument and must not outlive it.
    size_t cut = name.find_last_of(std::string{'/', platform::pathSeparator()});
    return cut == std::string_view::npos ? name : name.substr(cut + 1);
}

class FileRun {
public:
    FileRun(const ImpedanceOptions& options, bool tableToStandardOutput, const FixtureCompensation& compensation,
            ProgressLine& progress)
        : options_(options),
          progress_(progress),
          tableToStandardOutput_(tableToStandardOutput),
          compensation_(compensation),
          compensationText_(compensation.applied() ? compensation.description() : std::string()),
          askedFrequencies_(options.valuesAt) {
        // The limits' frequencies are asked after those of --at, which alone get summary lines.
        for (const Limit& limit : options.limits) {
            if (isAtFrequency(limit.quantity)) askedFrequencies_.push_back(limit.frequency);
        }
    }

    // The verdicts of the limits for the last file done.
    const std::vector<LimitResult>& verdicts() const { return verdicts_; }

    // The summary text of one file, or its failure.
    std::optional<FileFailure> run(size_t index, const std::string& given, std::string& summary) {
        TwoPortHeader header;
        if (std::optional<FileFailure> failure = openTwoPortInput(given, header)) return failure;
        inputFile_ = header.input.file;
        const std::string& inputName = inputFile_;
        progress_.startFile(index, lastComponent(inputName));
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
        }
        // One state serves the file's own picture and the comparison.
        bool compared = !options_.comparison.empty();
        if (options_.picture || compared) picture = std::make_unique<PictureState>();
        SummaryState state;
        describeFixture(state, options_.mounting, option.referenceResistance);
        askValuesAt(state, askedFrequencies_, options_.valuesAt.size());
        state.compensation = compensationText_;
        std::optional<std::string> refusal = readPoints(line, option, options_.mounting, compensation_, state,
                                                        picture.get(), progress_);
        if (channelFailed(kInputChannel)) return failed(inputName, "unreadable");
        if (refusal) return failed(inputName, *refusal);
        if (pointsTaken(state) == 0) return failed(inputName, "no data points");
        finishSummary(state);
        if (options_.table) {
            std::optional<std::string> tableFailure =
                writeTable(option, options_.mounting, compensation_, chosenModel(state), tableSink);
            if (tableFailure) return failed(inputName, *tableFailure);
        }
        closeChannel(kInputChannel);
        if (options_.table) {
            if (!tableSink.flush()) return failed(inputName, kStandardOutputFailure);
            if (!tableToStandardOutput_ && finishChannel(kTableChannel) != ChannelResult::Ok) {
                return failed(inputName, "cannot write " + tableName);
            }
        }
        if (options_.picture) {
            PictureLabels labels;
            labels.fileName = lastComponent(inputName);
            labels.referenceResistance = option.referenceResistance;
            labels.mounting = options_.mounting;
            labels.model = chosenModel(state);
            labels.marks = pictureMarks(state);
            writeText(kPictureChannel, pictureSvg(*picture, labels), 0);
            if (finishChannel(kPictureChannel) != ChannelResult::Ok) return failed(inputName, "cannot write " + pictureName);
        }
        if (options_.netlist) {
            if (std::optional<FileFailure> failure = writeNetlist(state, header.input.base, inputName)) return failure;
        }
        if (const char* record = std::getenv(kFitRecordVariable)) {
            if (openReplacingChannel(record, kNetlistChannel, kInputChannel) != ChannelResult::Ok) {
                return failed(inputName, "cannot write " + std::string(record));
            }
            writeText(kNetlistChannel, modelFitRecord(state), 0);
            if (finishChannel(kNetlistChannel) != ChannelResult::Ok) return failed(inputName, "cannot write " + std::string(record));
        }
        summary = summaryText(state, inputName, option.referenceResistance, options_.mounting);
        checkLimits(state, summary);
        if (!options_.summaryTable.empty()) summaryRow_ = summaryTableRow(state, inputName, options_.valuesAt.size(), verdicts_);
        if (compared) {
            std::vector<double> resonances;
            for (size_t i = 0; i < std::min(state.resonances.found(), ResonanceSearch::kKept); ++i) {
                resonances.push_back(state.resonances.at(i).frequency);
            }
            compared_.push_back({std::string(lastComponent(inputName)), option.referenceResistance,
                                 std::move(resonances), std::move(*picture)});
        }
        return std::nullopt;
    }

    // The row of the last file done in the table across files.
    const std::string& summaryRow() const { return summaryRow_; }
    // The file the last run read, as its messages name it ("a.s2p").
    const std::string& inputFile() const { return inputFile_; }

    // The files done so far, for the comparison picture (--compare).
    const std::vector<ComparedFile>& compared() const { return compared_; }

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

    // One summary line per limit: "limit  TEXT: PASS, |Z| 118.3 ohm".
    void checkLimits(const SummaryState& state, std::string& summary) {
        verdicts_.clear();
        size_t asked = options_.valuesAt.size();
        for (const Limit& limit : options_.limits) {
            bool atFrequency = isAtFrequency(limit.quantity);
            const ValueAt* at = atFrequency ? &valueAtAsked(state, asked++) : nullptr;
            verdicts_.push_back(checkLimit(limit, state, at));
            summary += "  limit             " + limit.text + ": " + std::string(verdictText(verdicts_.back().verdict)) +
                       ", " + verdicts_.back().measured + "\n";
        }
    }

    const ImpedanceOptions& options_;
    ProgressLine& progress_;
    bool tableToStandardOutput_;
    const FixtureCompensation& compensation_;
    std::string compensationText_;
    std::vector<double> askedFrequencies_;
    std::vector<LimitResult> verdicts_;
    std::string summaryRow_;
    std::string inputFile_;
    std::vector<ComparedFile> compared_;
};

bool allPassed(const std::vector<LimitResult>& verdicts) {
    for (const LimitResult& result : verdicts) {
        if (result.verdict != LimitVerdict::Pass) return false;
    }
    return true;
}

// The open and short of the options into `compensation`; false, with the
// failure reported, when one cannot be read.
bool readCompensation(const ImpedanceOptions& options, FixtureCompensation& compensation) {
    std::optional<FileFailure> failure;
    if (!options.openFile.empty()) failure = readStandard(options.openFile, options.mounting, compensation.open);
    if (!failure && !options.shortFile.empty()) {
        failure = readStandard(options.shortFile, options.mounting, compensation.shortCircuit);
    }
    if (!failure) {
        double frequency = compensation.openNotAboveShort();
        if (!std::isnan(frequency)) {
            failure = FileFailure{compensation.open.name, "its |Z| is not above the short's (" +
                                                              compensation.shortCircuit.name + ") at " +
                                                              engineeringText(frequency, "Hz") +
                                                              ": the same measurement, or open and short swapped"};
        }
    }
    if (failure) report(*failure);
    return !failure;
}

}  // namespace

// Base "data/amp" with folder "out" and ".csv" gives "out/amp.csv" where the separator is "/";
// folder "out/" gives the same, as no second separator is added. An empty folder gives
// "data/amp.csv".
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
    // Said once, not once for every file that could not be written there.
    bool writesFiles = options.table || options.picture;
    if (writesFiles && !options.outputFolder.empty() &&
        !platform::isFolder(platformFileName(options.outputFolder).c_str())) {
        report({options.outputFolder, "output folder missing or not a folder"});
        return 1;
    }
    bool tableToStandardOutput = options.table && options.files.size() == 1 && options.outputFolder.empty();
    FixtureCompensation compensation;
    if (!readCompensation(options, compensation)) return 1;
    bool summaryTable = !options.summaryTable.empty();
    if (summaryTable) {
        if (openReplacingChannel(options.summaryTable, kSummaryTableChannel, 0) != ChannelResult::Ok) {
            report({options.summaryTable, "cannot write"});
            return 1;
        }
        writeText(kSummaryTableChannel, summaryTableHeader(options.valuesAt, options.limits), 0);
    }
    // The comparison's name is tried before any file is read, so that a
    // picture that cannot be written costs no reading.
    bool comparing = !options.comparison.empty();
    if (comparing && openReplacingChannel(options.comparison, kComparisonChannel, 0) != ChannelResult::Ok) {
        report({options.comparison, "cannot write"});
        closeChannel(kSummaryTableChannel);
        return 1;
    }
    ProgressLine progress(platform::standardErrorIsTerminal(), options.files.size());
    FileRun fileRun(options, tableToStandardOutput, compensation, progress);
    TextSink out(TextSink::kStandardOutput);
    bool anyFailed = false, limitsHeld = true;
    bool first = true;
    for (size_t index = 0; index < options.files.size(); ++index) {
        const std::string& file = options.files[index];
        std::string summary;
        std::optional<FileFailure> failure = fileRun.run(index, file, summary);
        progress.clear();
        if (failure) {
            out.flush();
            report(*failure);
            anyFailed = true;
            continue;
        }
        limitsHeld = allPassed(fileRun.verdicts()) && limitsHeld;
        if (summaryTable) writeText(kSummaryTableChannel, fileRun.summaryRow(), 0);
        if (tableToStandardOutput) continue;
        if (!first) out.append('\n');
        first = false;
        out.append(summary);
        if (!out.flush()) {
            // Nobody reads the rest: one line, and the run ends.
            report({fileRun.inputFile(), kStandardOutputFailure});
            closeChannel(kSummaryTableChannel);
            closeChannel(kComparisonChannel);
            return 1;
        }
    }
    if (summaryTable && finishChannel(kSummaryTableChannel) != ChannelResult::Ok) {
        report({options.summaryTable, "cannot write"});
        closeChannel(kComparisonChannel);
        return 1;
    }
    // The picture of the files that were read; with none, no picture (an
    // earlier one stays as it was).
    if (comparing && fileRun.compared().empty()) {
        closeChannel(kComparisonChannel);
    } else if (comparing) {
        writeText(kComparisonChannel, comparisonSvg(fileRun.compared(), options.mounting), 0);
        if (finishChannel(kComparisonChannel) != ChannelResult::Ok) {
            report({options.comparison, "cannot write"});
            return 1;
        }
    }
    if (anyFailed) return 1;
    return limitsHeld ? 0 : 3;
}

}  // namespace s2p
