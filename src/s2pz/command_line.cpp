#include "s2pz/command_line.h"

#include <optional>
#include <string_view>

#include "impedance/value_text.h"
#include "platform/command_line.h"

namespace s2p {

namespace {

constexpr std::string_view kUsage =
    "Usage: s2pz [OPTION]... FILE...\n"
    "Prints, for each Touchstone two-port FILE (the .s2p may be left off),\n"
    "what the measured component is: its impedance at the low end, the\n"
    "resonances and the R there, the minimum |Z| and a fitted series R-L-C\n"
    "model. The component sits in a series-thru fixture unless --shunt.\n"
    "A value within the noise of the data is told as \"below B (not\n"
    "resolved)\", not as a number.\n"
    "\n"
    "  -c, --csv               write the impedance table (CSV): to standard\n"
    "                          output for one FILE without -o, else BASE.csv\n"
    "                          beside each input (or in the -o folder); the\n"
    "                          summary is then not printed for standard output\n"
    "  -s, --svg               write BASE.svg, a picture with the Smith chart,\n"
    "                          |Z| and phase, and R and X against frequency\n"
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
    "  -o, --output-dir=DIR    write BASE.csv and BASE.svg into DIR\n"
    "      --at=F[,F...]       add |Z|, R, X, L or C and Q at each frequency F\n"
    "                          (100MHz, 1e8, 2.4G, 1k), interpolated between\n"
    "                          the points around it; none outside the band\n"
    "  -h, --help              show this text\n"
    "      --version           show the version\n"
    "  --                      end of options: every later argument is a FILE\n"
    "\n"
    "Table columns: frequency (Hz), R, X, |Z| (ohm), phase of Z (deg), the\n"
    "series C (F, where X < 0) or L (H, where X > 0), Q = |X|/R and Gamma of\n"
    "the impedance against the file's reference resistance; a cell without a\n"
    "value is empty. A first point at 0 Hz gives the DC resistance; points\n"
    "with no transmission (S12 + S21 = 0) are counted and left out.\n"
    "\n"
    "Exit status: 0 when every FILE was done, 1 when any failed, 2 for a\n"
    "wrong command line. More: ";

// The comma-separated frequencies of --at.
bool addFrequencies(std::string_view list, std::vector<double>& frequencies) {
    for (;;) {
        size_t comma = list.find(',');
        std::optional<double> hertz = frequencyOfText(list.substr(0, comma));
        if (!hertz) return false;
        frequencies.push_back(*hertz);
        if (comma == std::string_view::npos) return true;
        list.remove_prefix(comma + 1);
    }
}

}  // namespace

std::string impedanceUsage() { return std::string(kUsage) + platform::furtherReading("s2pz") + ".\n"; }

ParsedCommand parseCommandLine(const std::vector<std::string>& arguments) {
    ParsedCommand parsed;
    ImpedanceOptions& options = parsed.options;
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
            parsed.action = CommandAction::Help;
            continue;
        }
        if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
            options.files.emplace_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
        } else if (argument.substr(0, 2) == "--") {
            std::string_view name = argument.substr(0, argument.find('='));
            bool hasValue = name.size() < argument.size();
            std::string* value = name == "--output-dir" ? &options.outputFolder
                                 : name == "--open"     ? &options.openFile
                                 : name == "--short"    ? &options.shortFile
                                                        : nullptr;
            if (value != nullptr) {
                if (hasValue) *value = argument.substr(name.size() + 1);
                else if (i + 1 < arguments.size()) *value = arguments[++i];
                else value->clear();
                if (value->empty()) {
                    return wrong("option '" + std::string(name) + "' needs " +
                                 (value == &options.outputFolder ? "a folder" : "a file"));
                }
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
            if (hasValue) return wrong("option '" + std::string(name) + "' takes no value");
            if (name == "--csv") options.table = true;
            else if (name == "--svg") options.picture = true;
            else if (name == "--shunt") options.mounting = Mounting::Shunt;
            else if (name == "--series") options.mounting = Mounting::Series;
            else if (name == "--help") parsed.action = CommandAction::Help;
            else if (name == "--version") parsed.action = CommandAction::Version;
            else return wrong("unknown option '" + std::string(argument) + "'");
        } else {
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
    if (parsed.action != CommandAction::Run) return parsed;
    if (options.files.empty()) return wrong("no FILE given");
    return parsed;
}

ParsedCommand commandOfStart(const std::vector<std::string>& arguments, bool consoleOfItsOwn) {
    if (arguments.empty() && consoleOfItsOwn) {
        ParsedCommand usage;
        usage.action = CommandAction::Help;
        return usage;
    }
    return parseCommandLine(arguments);
}

}  // namespace s2p
