// s2pz's text of numbers and its command line, case by case.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "impedance/value_text.h"
#include "platform/file_io.h"
#include "s2pz/command_line.h"
#include "s2pz/impedance_run.h"

namespace s2p {
namespace {

TEST(EngineeringText, FourDigitsAndThePrefixOfTheRoundedValue) {
    struct Case {
        double value;
        const char* unit;
        const char* text;
    };
    // The digits count from the first significant one, so the places after the point vary: 4.700,
    // 22.51, 100.0. Rounding comes before the choice of prefix: 999.96 becomes 1000 at four digits
    // and so reads 1.000 k, while 999.94 stays 999.9.
    const Case cases[] = {
        {100e-9, "F", "100.0 nF"},
        {4.7e-6, "H", "4.700 uH"},
        {22.507907903927653e6, "Hz", "22.51 MHz"},
        {999.94, "Hz", "999.9 Hz"},
        {999.96, "Hz", "1.000 kHz"},       // rounds up into the next prefix
        {0.0199996, "ohm", "20.00 mohm"},  // and into the next digit count
        {-15.9155, "ohm", "-15.92 ohm"},
        {50.0, "ohm", "50.00 ohm"},
        {0.0, "ohm", "0.000 ohm"},
        {1e24, "Hz", "1.000 YHz"},
        {1e-30, "H", "1.000e-30 H"},       // past the prefixes
        {std::numeric_limits<double>::infinity(), "ohm", "inf ohm"},
        {-std::numeric_limits<double>::infinity(), "ohm", "-inf ohm"},
        {std::nan(""), "ohm", "nan ohm"},
    };
    for (const Case& c : cases) EXPECT_EQ(engineeringText(c.value, c.unit), c.text) << c.value;
}

// With two digits, 12.3 m is cut to 12 and must not read "12."; 99.7 rounds to 100, which takes
// three integer digits although two were asked for.
TEST(EngineeringText, TwoDigitsForBoundsWithoutATrailingPoint) {
    EXPECT_EQ(engineeringText(0.2, "ohm", 2), "200 mohm");
    EXPECT_EQ(engineeringText(0.0123, "ohm", 2), "12 mohm");
    EXPECT_EQ(engineeringText(4.56e3, "ohm", 2), "4.6 kohm");
    EXPECT_EQ(engineeringText(99.7, "ohm", 2), "100 ohm");
}

TEST(FrequencyOfText, NumbersPrefixesAndHertz) {
    struct Case {
        const char* text;
        // Zero can serve as the mark because a frequency of 0 is itself refused.
        double hertz;  // 0: not a frequency
    };
    // The prefix and the unit are read in either case, and the unit may be left out. The whole
    // text must be used up, so an inner space or a second z refuses it, as does 1e400, which is
    // beyond the range of double.
    const Case cases[] = {
        {"100MHz", 1e8}, {"1e8", 1e8},  {"2.4G", 2.4e9}, {"1k", 1e3},     {"1khz", 1e3}, {"3THz", 3e12},
        {"50hz", 50.0},  {"0.1g", 1e8}, {"", 0},         {"100 MHz", 0},   {"-1M", 0},    {"0", 0},
        {"fast", 0},     {"1MHzz", 0},  {"1x", 0},       {"inf", 0},       {"nan", 0},    {"1e400", 0},
    };
    for (const Case& c : cases) {
        std::optional<double> hertz = frequencyOfText(c.text);
        if (c.hertz == 0) {
            EXPECT_FALSE(hertz.has_value()) << c.text;
        } else {
            // The value is dereferenced next, so a missing one has to end the test here.
            ASSERT_TRUE(hertz.has_value()) << c.text;
            EXPECT_DOUBLE_EQ(*hertz, c.hertz) << c.text;
        }
    }
}

TEST(ShortestText, ReadsBackAndIsNoLongerThanNeeded) {
    struct Case {
        double value;
        const char* text;
    };
    // The shorter of plain and exponent notation is expected: 1e+08 for nine digits, but 123456 as
    // it is. Negative zero keeps its sign, while a NaN loses it.
    const Case cases[] = {
        {0.1, "0.1"},         {1e8, "1e+08"},      {123456.0, "123456"}, {-0.0, "-0"},
        {5e-324, "5e-324"},   {1.0 / 3.0, "0.3333333333333333"},
        {std::nan(""), "nan"}, {-std::nan(""), "nan"}, {-std::numeric_limits<double>::infinity(), "-inf"},
    };
    for (const Case& c : cases) {
        // The longest shortest-form double, such as -2.2250738585072014e-308, takes 24 characters,
        // so 32 are enough.
        char buffer[32];
        char* end = shortestText(c.value, buffer);
        EXPECT_EQ(std::string(buffer, end), c.text) << c.value;
    }
}

TEST(ImpedanceCommandLine, OptionsInTheUsualForms) {
    // -cs is two switches in one argument, -oout carries its folder in the same argument, and
    // files may stand between options. After "--" even -c is a file name.
    ParsedCommand all = parseCommandLine({"-cs", "a", "--shunt", "-oout", "b", "--", "-c"});
    ASSERT_EQ(all.action, CommandAction::Run) << all.problem;
    EXPECT_TRUE(all.options.table);
    EXPECT_TRUE(all.options.picture);
    EXPECT_EQ(all.options.mounting, Mounting::Shunt);
    EXPECT_EQ(all.options.outputFolder, "out");
    EXPECT_EQ(all.options.files, (std::vector<std::string>{"a", "b", "-c"}));

    EXPECT_EQ(parseCommandLine({"--output-dir=x y", "f"}).options.outputFolder, "x y");
    EXPECT_EQ(parseCommandLine({"--output-dir", "d", "f"}).options.outputFolder, "d");
    EXPECT_EQ(parseCommandLine({"-o", "d", "f"}).options.outputFolder, "d");
    // Of two contradicting mountings the later one holds.
    EXPECT_EQ(parseCommandLine({"--shunt", "--series", "f"}).options.mounting, Mounting::Series);
    // A lone dash is a file name, not an option without a letter.
    EXPECT_EQ(parseCommandLine({"-"}).options.files, std::vector<std::string>{"-"});
    EXPECT_EQ(parseCommandLine({"f", "-h"}).action, CommandAction::Help);
    EXPECT_EQ(parseCommandLine({"--version"}).action, CommandAction::Version);
    // Repeated --at options add to the list in command-line order, and the values are not sorted.
    EXPECT_EQ(parseCommandLine({"--at=1k,2.4G", "f", "--at", "100MHz"}).options.valuesAt,
              (std::vector<double>{1e3, 2.4e9, 1e8}));
}

// Opened with no file in a console of its own (a double click on
// s2pz.exe), the program says how to use it instead of refusing the empty
// command; started from a console, or given anything at all, it reads the
// command line as always.
TEST(ImpedanceCommandLine, NoArgumentsInAConsoleOfItsOwnAskForTheUsage) {
    struct Case {
        std::vector<std::string> arguments;
        bool consoleOfItsOwn;
        CommandAction action;
    };
    // The console matters only for the empty list: {} turns from Wrong to Help, while an unknown
    // option stays Wrong even in a console of its own.
    const Case cases[] = {
        {{}, true, CommandAction::Help},
        {{}, false, CommandAction::Wrong},
        {{"f.s2p"}, true, CommandAction::Run},
        {{"f.s2p"}, false, CommandAction::Run},
        {{"--version"}, true, CommandAction::Version},
        {{"--bogus"}, true, CommandAction::Wrong},
    };
    for (const Case& c : cases) {
        ParsedCommand command = commandOfStart(c.arguments, c.consoleOfItsOwn);
        EXPECT_EQ(command.action, c.action) << c.arguments.size() << " arguments, console of its own "
                                            << c.consoleOfItsOwn << ": " << command.problem;
    }
    // The refusal must read the same by either route, so the wording is compared with the parser's
    // own instead of being spelled again.
    EXPECT_EQ(commandOfStart({}, false).problem, parseCommandLine({}).problem);
}

// The platform's own help switch asks for the usage, which names where the
// platform's documents are; after "--" it is a file.
TEST(ImpedanceCommandLine, HelpAsThePlatformAsksAndPointsOn) {
#ifdef _WIN32
    EXPECT_EQ(parseCommandLine({"/?"}).action, CommandAction::Help);
    EXPECT_EQ(parseCommandLine({"a", "/?"}).action, CommandAction::Help);
    const std::string pointer = "More: README.txt.\n";
#else
    // Here "/?" is a valid path, so it has to stay usable as a file name even without "--".
    EXPECT_EQ(parseCommandLine({"/?"}).options.files, std::vector<std::string>{"/?"});
    const std::string pointer = "More: man s2pz.\n";
#endif
    EXPECT_EQ(parseCommandLine({"--", "/?"}).options.files, std::vector<std::string>{"/?"});
    std::string usage = impedanceUsage();
    // Without this check a shorter usage text would make the unsigned subtraction below wrap, and
    // substr would throw instead of the test failing with a message.
    ASSERT_GE(usage.size(), pointer.size());
    EXPECT_EQ(usage.substr(usage.size() - pointer.size()), pointer) << usage;
}

TEST(ImpedanceCommandLine, WrongOnesSayWhat) {
    struct Case {
        std::vector<std::string> arguments;
        const char* problem;
    };
    // In a bundle such as -cx only the letter at fault is named. An empty value after "=" counts
    // as a missing one. A bad list is quoted whole: in "1k," the comma leaves an empty last entry,
    // which refuses the good 1k as well.
    const Case cases[] = {
        {{}, "no FILE given"},
        {{"--csv"}, "no FILE given"},
        {{"--frobnicate", "f"}, "unknown option '--frobnicate'"},
        {{"-cx", "f"}, "unknown option '-x'"},
        {{"f", "-o"}, "option '-o' needs a folder"},
        {{"f", "--output-dir"}, "option '--output-dir' needs a folder"},
        {{"f", "--output-dir="}, "option '--output-dir' needs a folder"},
        {{"--svg=1", "f"}, "option '--svg' takes no value"},
        {{"f", "--at"}, "option '--at' needs frequencies"},
        {{"--at=1k,", "f"}, "option '--at' needs frequencies such as 100MHz,1e8,2.4G: '1k,'"},
    };
    for (const Case& c : cases) {
        ParsedCommand parsed = parseCommandLine(c.arguments);
        EXPECT_EQ(parsed.action, CommandAction::Wrong) << c.problem;
        EXPECT_EQ(parsed.problem, c.problem);
    }
}

TEST(ImpedanceOutputNames, BesideTheInputOrInTheFolder) {
    // With no folder the suffix is simply added, and the input's own path is kept.
    EXPECT_EQ(outputName("data/cap", "", ".csv"), "data/cap.csv");
    const std::string separator(1, platform::pathSeparator());
    // A given folder replaces the input's path, so "data/" is dropped; the slash must split the
    // name on every platform, whatever separator is used for joining.
    EXPECT_EQ(outputName("data/cap", "out", ".svg"), "out" + separator + "cap.svg");
    // A folder that already ends in a slash gets no second separator.
    EXPECT_EQ(outputName("cap", "out/", ".csv"), "out/cap.csv");
    EXPECT_EQ(outputName("a" + separator + "b", "", ".csv"), "a" + separator + "b.csv");
}

}  // namespace
}  // namespace s2p
