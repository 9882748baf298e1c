// The command line of s2pz: options in the usual form and the files.
#pragma once

#include <string>
#include <vector>

#include "impedance/element_impedance.h"
#include "impedance/limit_check.h"

namespace s2p {

struct ImpedanceOptions {
    bool table = false;      // --csv
    bool picture = false;    // --svg
    bool netlist = false;    // --spice
    Mounting mounting = Mounting::Series;
    std::string outputFolder;  // -o, --output-dir; empty: beside each input
    std::vector<double> valuesAt;  // --at, in Hz
    std::string openFile;      // --open: the fixture without the part
    std::string shortFile;     // --short: the fixture with a short for it
    std::vector<std::string> files;
    // Checks and the table across files.
    std::vector<Limit> limits;        // --limit, --limits FILE, in order
    std::string summaryTable;         // --summary-csv FILE; empty: none
    std::string comparison;           // --compare FILE: one picture of all files; empty: none
};

enum class CommandAction { Run, Help, Version, Wrong };

struct ParsedCommand {
    CommandAction action = CommandAction::Run;
    ImpedanceOptions options;
    std::string problem;  // for Wrong: what is wrong, one line
};

// Reads the arguments after the program's name. Short options combine
// ("-cs"); "-o" takes the next argument or the rest of its own, as do
// "--output-dir", "--open" and "--short" (or "=VALUE"); "--" ends
// the options; options and files may come in any order. Wrong for an
// unknown option, a missing folder or file name, a frequency of --at that
// does not read, a limit that does not read (or a limits file that cannot
// be read: it is read here), no file at all, or more files than one
// comparison picture takes (kMostCompared) with --compare.
ParsedCommand parseCommandLine(const std::vector<std::string>& arguments);

// The command of a start: parseCommandLine, except that no arguments at all
// in a console of the program's own (`consoleOfItsOwn`: s2pz.exe opened by
// a double click) ask for the usage, as --help does, instead of being Wrong
// for want of a file.
ParsedCommand commandOfStart(const std::vector<std::string>& arguments, bool consoleOfItsOwn);

// The --help text, lines ended by "\n".
std::string impedanceUsage();

}  // namespace s2p
