/*
 * Turns the argument list into a ParsedCommand: an action (run, help, version or wrong), the
 * options and, for a wrong line, the problem to show. commandOfStart settles the start without
 * arguments and hands everything else to parseCommandLine, which walks the arguments once from
 * left to right. The helpers append frequencies and limits to the option vectors and report
 * failure by returning false, which the parser turns into a Wrong command that ends the walk.
 * Files named on the line are only recorded here, except a --limits file, which is read during
 * parsing through a numbered channel.
 */
#include "s2pz/command_line.h"

#include <optional>
#include <string_view>

#include "channels/channels.h"
#include "impedance/impedance_picture.h"
#include "impedance/value_text.h"
#include "platform/command_line.h"

namespace s2p {

namespace {

// Ends in the middle of a sentence, because impedanceUsage appends the platform's pointer to
// further reading and the full stop. The text is kept by hand beside the parser: a new option
// needs an entry here and a branch in parseCommandLine, and the "at most 12" of --compare has to
// agree with kMostCompared.
constexpr std::string_view kUsage =
    "Usage: s2pz [OPTION]... FILE...\n"
    "Prints, for each Touchstone two-port FILE (the .s2p may be left off),\n"
    "what the measured component is: its impedance at the low end, the\n"
    "resonances and the R there, the minimum |Z| and the equivalent circuit\n"
    "that fits it best, of five. The component sits in a series-thru\n"
    "fixture unless --shunt.\n"
    "A value within the noise of the data is told as \"below B (not\n"
    "resolved)\", not as a number.\n"
    "\n"
    "  -c, --csv               write the impedance table (CSV): to standard\n"
    "                          output for one FILE without -o, else BASE.csv\n"
    "                          beside each input (or in the -o folder); the\n"
    "                          summary is then not printed for standard output\n"
    "  -s, --svg               write BASE.svg, a picture with the Smith chart,\n"
    "                          |Z| and phase, and R and X against frequency\n"
    "      --spice             write BASE.cir, the chosen model as a SPICE\n"
    "                          subcircuit with pins 1 and 2\n"
    "      --shunt             the component is a shunt from the through line\n"
    "                          to ground\n"
    "      --series            the component is in series (the default)\n"
    "      --open=FILE         compensate the fixture: FILE is it measured with\n"
    "                          the part removed\n"
    "      --short=FILE        compensate the fixture: FILE is it measured with\n"
    "                          a short (series: a through link) for the part;\n"
    "                          either or both, Z = (Zm - Zs) / (1 - (Zm - Zs) Yo)\n"
    "                          with Yo = 1 / (Zo - Zs); their band must hold\n"
    "                          the part's\n"
    "      --compare=FILE      write FILE, one SVG picture of every FILE given\n"
    "                          (at most 12): the Smith chart, |Z|, |R| and |X|\n"
    "                          of each in a colour of its own, named in a\n"
    "                          legend; a FILE that cannot be read is left out\n"
    "                          (exit 1), none read: no picture; -o does not\n"
    "                          apply to it\n"
    "  -o, --output-dir=DIR    write BASE.csv, BASE.svg and BASE.cir into DIR\n"
    "      --at=F[,F...]       add |Z|, R, X, L or C and Q at each frequency F\n"
    "                          (100MHz, 1e8, 2.4G, 1k), interpolated between\n"
    "                          the points around it; none outside the band\n"
    "      --limit=LIMIT       check each FILE: Z@100MHz=120ohm+-25%,\n"
    "                          SRF>1GHz, C@1kHz>=90nF; quantities Z R X L C Q\n"
    "                          at a frequency, SRF and ESR (the R there);\n"
    "                          comparisons = < > <= >=\n"
    "                          (= needs a tolerance, in % or in the unit)\n"
    "      --limits=FILE       the limits of FILE, one a line, # comments\n"
    "      --summary-csv=FILE  write one CSV row per input to FILE: points,\n"
    "                          band, low end, resonances, minimum |Z|, the\n"
    "                          --at values and the verdicts of the limits\n"
    "  -h, --help              show this text\n"
    "      --version           show the version\n"
    "  --                      end of options: every later argument is a FILE\n"
    "\n"
    "Table columns: frequency (Hz), R, X, |Z| (ohm), phase of Z (deg), the\n"
    "series C (F, where X < 0) or L (H, where X > 0), Q = |X|/R and Gamma of\n"
    "the impedance against the file's reference resistance, then R and X of\n"
    "the chosen model at each point; a cell without a value is empty. A first\n"
    "point at 0 Hz gives the DC resistance; points with no transmission\n"
    "(S12 + S21 = 0) are counted and left out.\n"
    "\n"
    "Exit status: 0 when every FILE was done, 1 when any failed (or standard\n"
    "output could not be written), 2 for a wrong command line, 3 when every\n"
    "FILE was done but a limit failed or could not be checked. More: ";

// The comma-separated frequencies of --at.
bool addFrequencies(std::string_view list, std::vector<double>& frequencies) {
    // Takes one item per pass: for "100MHz,1e8" the comma is at 6, so "100MHz" is read, 7
    // characters are dropped and "1e8" is left for the last pass. Values keep their order and
    // duplicates stay. On failure the frequencies before the bad item remain in the vector, so the
    // caller has to discard the result.
    for (;;) {
        size_t comma = list.find(',');
        std::optional<double> hertz = frequencyOfText(list.substr(0, comma));
        if (!hertz) return false;
        frequencies.push_back(*hertz);
        // Has to come before the removal below: npos + 1 wraps to 0, so nothing would be removed
        // and the last item would be read again without end.
        if (comma == std::string_view::npos) return true;
        list.remove_prefix(comma + 1);
    }
}

// Reads the limit `text`; false, with `problem` naming it, when it does not read.
bool addLimit(std::string_view text, std::vector<Limit>& limits, std::string& problem) {
    std::string why;
    std::optional<Limit> limit = limitOfText(text, why);
    if (!limit) {
        // limitOfText leaves in `why` what the text lacks, and it completes this sentence.
        problem = "limit '" + std::string(text) + "' does not read: it needs " + why;
        return false;
    }
    limits.push_back(std::move(*limit));
    return true;
}

// The limits of a file, one a line; blank lines and "#" comments skipped.
bool addLimitFile(const std::string& name, std::vector<Limit>& limits, std::string& problem) {
    // The channel is held only inside this function and closed after good and bad limits alike, so
    // a second --limits on the same command line can open it again.
    constexpr int32_t kLimitsChannel = 4;
    if (openChannel(name, OpenMode::Input, AccessMode::Read, LockMode::None, kLimitsChannel, RecordLength{}) !=
        ChannelResult::Ok) {
        problem = "cannot read limits file '" + name + "'";
        return false;
    }
    std::string line;
    bool read = true;
    // `read` turns false at the first limit that does not read, which ends the loop with `problem`
    // still describing that line.
    while (read && !atEnd(kLimitsChannel) && readLine(kLimitsChannel, line) == ChannelResult::Ok) {
        // A "#" anywhere starts a comment, so "SRF>1GHz  # part A" becomes "SRF>1GHz" once the
        // blanks are trimmed. Without a "#", find gives npos and the whole line is kept. The
        // trimming also takes a carriage return at the end, so files with CR LF line ends read the
        // same.
        std::string_view text = std::string_view(line).substr(0, line.find('#'));
        while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
        while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
        if (!text.empty()) read = addLimit(text, limits, problem);
    }
    closeChannel(kLimitsChannel);
    if (read) return true;
    // Puts the file's name before the message addLimit made. Limits from the lines before the bad
    // one stay in `limits`.
    problem = name + ": " + problem;
    return false;
}

}  // namespace

std::string impedanceUsage() { return std::string(kUsage) + platform::furtherReading("s2pz") + ".\n"; }

// Help and version do not end the walk, so a mistake in a later argument still makes the command
// Wrong, and of --help and --version the last one counts. Repeated --at, --limit and --limits add
// up, while a repeated option with a single value replaces the earlier one.
ParsedCommand parseCommandLine(const std::vector<std::string>& arguments) {
    ParsedCommand parsed;
    ImpedanceOptions& options = parsed.options;
    // Returns a copy of `parsed` that still holds the options read so far; only the action and the
    // problem mark it as unusable.
    auto wrong = [&parsed](std::string problem) {
        parsed.action = CommandAction::Wrong;
        parsed.problem = std::move(problem);
        return parsed;
    };
    bool optionsEnded = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        std::string_view argument = arguments[i];
        // The platform's own help switch ("/?" on Windows), like --help.
        if (!optionsEnded && !platform::nativeHelpSwitch().empty() && argument == platform::nativeHelpSwitch()) {
            // The switch has to be non-empty to get here, otherwise an empty argument would equal
            // the empty switch of a platform that has none and ask for help.
            parsed.action = CommandAction::Help;
            continue;
        }
        // The size test guards argument[0] against an empty argument and makes a lone "-" a file
        // name. After "--" everything lands here, a second "--" included.
        if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
            options.files.emplace_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
        } else if (argument.substr(0, 2) == "--") {
            std::string_view name = argument.substr(0, argument.find('='));
            bool hasValue = name.size() < argument.size();
            // Points at the option's field, so that one block below can fetch, check and store the
            // value of all four options; null means another kind of option.
            std::string* value = name == "--output-dir" ? &options.outputFolder
                                 : name == "--open"     ? &options.openFile
                                 : name == "--short"    ? &options.shortFile
                                 : name == "--compare"  ? &options.comparison
                                                        : nullptr;
            if (value != nullptr) {
                // The next argument is taken whatever it looks like: "--open --csv" names a file
                // "--csv". Clearing the field when nothing follows keeps a value from an earlier
                // use of the option from passing the empty check.
                if (hasValue) *value = argument.substr(name.size() + 1);
                else if (i + 1 < arguments.size()) *value = arguments[++i];
                else value->clear();
                if (value->empty()) {
                    return wrong("option '" + std::string(name) + "' needs " +
                                 (value == &options.outputFolder ? "a folder"
                                  : value == &options.comparison ? "the name of the picture"
                                                                 : "a file"));
                }
                continue;
            }
            if (name == "--limit" || name == "--limits" || name == "--summary-csv") {
                if (!hasValue && i + 1 >= arguments.size()) return wrong("option '" + std::string(name) + "' needs a value");
                std::string given = hasValue ? std::string(argument.substr(name.size() + 1)) : arguments[++i];
                // Preset for the empty file name, where the checks below stop before addLimitFile
                // is called. addLimit and addLimitFile overwrite it with their own message when
                // they fail.
                std::string problem = "option '" + std::string(name) + "' needs a file";
                if (name == "--summary-csv") options.summaryTable = given;
                bool taken = name == "--limit"  ? addLimit(given, options.limits, problem)
                             : name == "--limits" ? !given.empty() && addLimitFile(given, options.limits, problem)
                                                  : !given.empty();
                if (!taken) return wrong(problem);
                continue;
            }
            if (name == "--at") {
                if (!hasValue && i + 1 >= arguments.size()) return wrong("option '--at' needs frequencies");
                std::string_view list = hasValue ? argument.substr(name.size() + 1) : std::string_view(arguments[++i]);
                if (!addFrequencies(list, options.valuesAt)) {
                    return wrong("option '--at' needs frequencies such as 100MHz,1e8,2.4G: '" + std::string(list) + "'");
                }
                continue;
            }
            // The options with a value have all continued or returned by now, so what is left are
            // plain switches, and "--csv=x" is refused.
            if (hasValue) return wrong("option '" + std::string(name) + "' takes no value");
            if (name == "--csv") options.table = true;
            else if (name == "--svg") options.picture = true;
            else if (name == "--spice") options.netlist = true;
            else if (name == "--shunt") options.mounting = Mounting::Shunt;
            else if (name == "--series") options.mounting = Mounting::Series;
            else if (name == "--help") parsed.action = CommandAction::Help;
            else if (name == "--version") parsed.action = CommandAction::Version;
            else return wrong("unknown option '" + std::string(argument) + "'");
        } else {
            // Letters can be joined, "-cs" being "-c -s". An "o" takes the rest of the argument as
            // its folder, so "-coout" sets the table and the folder "out", and the break leaves
            // only this letter loop. As the last letter it takes the next argument instead.
            for (size_t k = 1; k < argument.size(); ++k) {
                char letter = argument[k];
                if (letter == 'c') options.table = true;
                else if (letter == 's') options.picture = true;
                else if (letter == 'h') parsed.action = CommandAction::Help;
                else if (letter == 'o') {
                    if (k + 1 < argument.size()) options.outputFolder = argument.substr(k + 1);
                    else if (i + 1 < arguments.size()) options.outputFolder = arguments[++i];
                    if (options.outputFolder.empty()) return wrong("option '-o' needs a folder");
                    break;
                } else {
                    return wrong(std::string("unknown option '-") + letter + "'");
                }
            }
        }
    }
    // Help and version need no FILE, so they leave before the checks of the file list.
    if (parsed.action != CommandAction::Run) return parsed;
    if (options.files.empty()) return wrong("no FILE given");
    // Counted after the walk, since files may follow --compare on the line.
    if (!options.comparison.empty() && options.files.size() > kMostCompared) {
        return wrong("option '--compare' takes at most " + std::to_string(kMostCompared) + " files, not " +
                     std::to_string(options.files.size()));
    }
    return parsed;
}

// A start without arguments in a console of its own gives the usage text, where parseCommandLine
// would report "no FILE given".
ParsedCommand commandOfStart(const std::vector<std::string>& arguments, bool consoleOfItsOwn) {
    if (arguments.empty() && consoleOfItsOwn) {
        ParsedCommand usage;
        usage.action = CommandAction::Help;
        return usage;
    }
    return parseCommandLine(arguments);
}

}  // namespace s2p
