// Runs the built converter on small files and compares what it writes with
// hand-checked expectations, byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "app/version.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace s2p {
namespace {

namespace fs = std::filesystem;
using testing::RunOptions;
using testing::RunResult;
using testing::TempDir;

class EndToEnd : public ::testing::Test {
protected:
    RunResult convert(const std::string& base, RunOptions options = {}) {
        options.workingDirectory = dir.path().string();
        return testing::runProgram({testing::converterPath(), base}, options);
    }

    void copyFixture(const std::string& name) {
        fs::copy_file(fs::path(testing::fixturesPath()) / name, dir.path() / name);
    }

    std::string fixture(const std::string& name) {
        return testing::readFile((fs::path(testing::fixturesPath()) / name).string());
    }

    TempDir dir;
};

// A point whose gamma is 1/3: a series impedance of two reference impedances.
constexpr const char* kThird = " 0.5 0 0.5 0 0.5 0 0.5 0\n";

TEST_F(EndToEnd, BundledFormatsConvertExactly) {
    for (const char* base : {"ri_pi", "ma_pi", "db_pi"}) {
        copyFixture(std::string(base) + ".s2p");
        RunResult run = convert(base);
        EXPECT_EQ(run.exitCode, 0) << base;
        EXPECT_EQ(run.output, "") << base << ": batch mode prints nothing";
        EXPECT_EQ(testing::readFile(dir.file(std::string(base) + ".s1p")),
                  fixture(std::string(base) + ".expected.s1p"))
            << base;
    }
}

// The data-line rules themselves are tested in process (data_line_rules_test);
// these rows show the program's lines as the input spelled them.
TEST_F(EndToEnd, DataLineRules) {
    struct Case {
        const char* name;
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        {"LaterHashLineEndsData", std::string("# RI\n1") + kThird + "# MA\n2" + kThird,
         "# RI\r\n1  0.333333333  0.000000000\r\n"},
        {"FrequencyTextAsSpelled", std::string("# RI\n2,4") + kThird + "1.0000E+09" + kThird,
         "# RI\r\n2.4  0.333333333  0.000000000\r\n1.0000E+09  0.333333333  0.000000000\r\n"},
        {"CommentCutBeforeFormatSearch", std::string("# GHz S MA R 50 ! DB\n1") + kThird,
         "# GHZ S MA R 50\r\n1  0.333333333    0.000000000\r\n"},
        {"NumbersWithUnitsAndDExponents", "# RI\n1GHz 5D-1 0 5d-1 0 &O0 0 0 0\n",
         "# RI\r\n1GHz  0.333333333  0.000000000\r\n"},
        // A million digits with a compensating exponent read as the short number.
        {"MillionDigitNumbersReadAsTheirValue",
         "# RI\n1 5" + std::string(1000000, '0') + "e-1000001 0." + std::string(1000000, '0') + " 5" +
             std::string(1000000, '0') + "D-1000001 0 0.5 0 0.5 0\n",
         "# RI\r\n1  0.333333333  0.000000000\r\n"},
    };
    for (const Case& c : cases) {
        testing::writeFile(dir.file("case.s2p"), c.input);
        RunResult run = convert("case");
        EXPECT_EQ(run.exitCode, 0) << c.name;
        EXPECT_EQ(testing::readFile(dir.file("case.s1p")), c.expected) << c.name;
    }
}

TEST_F(EndToEnd, InputsWithoutOptionLineCreateNothing) {
    struct Case {
        const char* name;
        std::string input;
    };
    const Case cases[] = {
        {"Empty", ""},
        {"CommentsOnly", "! nothing here\n\n1 2 3\n"},
        {"HashAfterSpaces", std::string("  # GHZ S RI\n1") + kThird},
        {"ByteOrderMarkBeforeHash", std::string("\xEF\xBB\xBF# GHZ S RI\n1") + kThird},
        {"HashAfterCtrlZ", "! comment\n\x1a# RI\n"},
    };
    for (const Case& c : cases) {
        testing::writeFile(dir.file("none.s2p"), c.input);
        RunResult run = convert("none");
        EXPECT_EQ(run.exitCode, 1) << c.name;
        EXPECT_EQ(run.output, "") << c.name;
        EXPECT_FALSE(testing::fileExists(dir.file("none.s1p"))) << c.name;
    }
}

// Files whose numbers the per-line rules would misread: other parameter
// types and version 2 files that are no two-port on one line per point.
// Exit 1, no new file, an earlier BASE.s1p kept.
TEST_F(EndToEnd, FilesTheRulesWouldMisreadAreRefused) {
    const std::string data = std::string("1") + kThird + "2" + kThird;
    struct Case {
        const char* name;
        std::string input;
    };
    const Case cases[] = {
        {"ImpedanceParameters", "# GHz Z RI R 50\n" + data},
        {"AdmittanceParameters", "# MHz Y MA R 50\n" + data},
        {"HybridParameters", "# Hz H DB R 50\n" + data},
        {"InverseHybridInLowerCaseAndTabs", "#\tghz\tg\tri\n" + data},
        // The parameter word against the "#", after a comma, after no-break
        // spaces (Latin-1, UTF-8).
        {"AdmittanceAgainstTheHash", "#Y MA\n" + data},
        {"ImpedanceAloneInLowerCase", "#z\n" + data},
        {"ImpedanceAgainstTheHash", "#Z RI\n" + data},
        {"ImpedanceBeforeAComma", "# GHz Z,RI R 50\n" + data},
        {"ImpedanceBetweenLatin1NoBreakSpaces", "# GHz\xA0Z\xA0RI R 50\n" + data},
        {"ImpedanceBetweenUtf8NoBreakSpaces", "# GHz\xC2\xA0Z\xC2\xA0RI R 50\n" + data},
        {"FourPorts", "[Version] 2.0\n# GHz S RI R 50\n[Number of Ports] 4\n[Network Data]\n" + data},
        {"OnePortBeforeTheOptionLine", "[Version] 2.0\n[number of ports] 1\n# GHz S RI R 50\n" + data},
        {"LowerTriangle", "[Version] 2.0\n# GHz S RI R 50\n[Number of Ports] 2\n[Matrix Format] Lower\n" + data},
        {"UpperTriangleBeforeTheOptionLine", "[MATRIX FORMAT] upper\n# GHz S RI R 50\n" + data},
        {"KeywordAmongThePoints", "# GHz S RI R 50\n1" + std::string(kThird) + "[Matrix Format] Upper\n2" + kThird},
    };
    for (const Case& c : cases) {
        testing::writeFile(dir.file("refused.s2p"), c.input);
        RunResult run = convert("refused");
        EXPECT_EQ(run.exitCode, 1) << c.name;
        EXPECT_EQ(run.output, "") << c.name;
        EXPECT_FALSE(testing::fileExists(dir.file("refused.s1p"))) << c.name;

        testing::writeFile(dir.file("refused.s1p"), "earlier");
        EXPECT_EQ(convert("refused").exitCode, 1) << c.name;
        EXPECT_EQ(testing::readFile(dir.file("refused.s1p")), "earlier") << c.name;
        fs::remove(dir.file("refused.s1p"));
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1) << c.name;
    }
}

// Version 2 files that the per-line rules read correctly convert as the
// same points in a version 1 file: the keyword lines before the data read
// as repeats of frequency 0, [End] and a noise block end the data. The two
// reverse parameters are swapped by 21_12, which the series impedance does
// not see.
TEST_F(EndToEnd, VersionTwoFilesOfOneLinePerPointConvert) {
    const std::string third = "  0.333333333  0.000000000\r\n";
    const std::string twoPoints = "# GHZ S RI R 50\r\n1" + third + "2" + third;
    const std::string data = std::string("1") + kThird + "2" + kThird;
    struct Case {
        const char* name;
        std::string input;
    };
    const Case cases[] = {
        {"AllKeywordsOfATwoPort",
         "[Version] 2.0\n# GHz S RI R 50\n[Number of Ports] 2\n[Two-Port Data Order] 21_12\n"
         "[Number of Frequencies] 2\n[Matrix Format] Full\n[Network Data]\n" +
             data + "[End]\n"},
        {"KeywordsInLowerCase", "[version] 2.0\n# GHz S RI R 50\n[number of ports] 2\n[matrix format] full\n" + data},
        {"NoiseBlock", "[Version] 2.0\n# GHz S RI R 50\n[Network Data]\n" + data +
                           "[Noise Data]\n1 1.5 0.5 30 0.2\n[End]\n"},
        // The data has ended at [End]: nothing after it is read.
        {"KeywordAfterTheEnd", "# GHz S RI R 50\n" + data + "[End]\n[Number of Ports] 4\n"},
    };
    for (const Case& c : cases) {
        testing::writeFile(dir.file("v2.s2p"), c.input);
        RunResult run = convert("v2");
        EXPECT_EQ(run.exitCode, 0) << c.name;
        EXPECT_EQ(testing::readFile(dir.file("v2.s1p")), twoPoints) << c.name;
    }
}

TEST_F(EndToEnd, MissingInputEndsWithOneAndCreatesNothing) {
    RunResult run = convert("nosuch");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output, "");
    EXPECT_FALSE(testing::fileExists(dir.file("nosuch.s1p")));
}

// A base name whose .s2p file exists keeps its meaning even when the name
// itself ends in .s2p and names a file too.
TEST_F(EndToEnd, BaseNameWhoseFileExistsWinsOverTheNameItself) {
    testing::writeFile(dir.file("a.s2p.s2p"), std::string("# RI\n1") + kThird);
    testing::writeFile(dir.file("a.s2p"), std::string("# MA\n1") + kThird);
    EXPECT_EQ(convert("a.s2p").exitCode, 0);
    EXPECT_EQ(testing::readFile(dir.file("a.s2p.s1p")), "# RI\r\n1  0.333333333  0.000000000\r\n");
    EXPECT_FALSE(testing::fileExists(dir.file("a.s1p")));
}

// A file dropped on the program, or a name the shell completed, arrives
// with its extension: the file itself is converted, the output lands
// beside it.
TEST_F(EndToEnd, NamesEndingInS2pConvertThatFileBesideIt) {
    fs::create_directories(dir.path() / "data");
    fs::create_directories(dir.path() / "a folder");
    struct Case {
        const char* input;     // created under the test folder
        std::string argument;  // as the program receives it
        const char* output;    // expected under the test folder
    };
    const Case cases[] = {
        {"filter1.s2p", "filter1.s2p", "filter1.s1p"},
        {"UPPER.S2P", "UPPER.S2P", "UPPER.s1p"},
        {"mixed.S2p", "mixed.S2p", "mixed.s1p"},
        {"data/filter1.s2p", "data/filter1.s2p", "data/filter1.s1p"},
        {"a folder/two words.s2p", "a folder/two words.s2p", "a folder/two words.s1p"},
        // The full path of a dropped file, with the platform's separators.
        {"a folder/dropped file.s2p", (dir.path() / "a folder" / "dropped file.s2p").string(),
         "a folder/dropped file.s1p"},
    };
    for (const Case& c : cases) {
        testing::writeFile(dir.file(c.input), std::string("# RI\n1") + kThird);
        RunResult run = convert(c.argument);
        EXPECT_EQ(run.exitCode, 0) << c.argument;
        EXPECT_EQ(run.output, "") << c.argument;
        EXPECT_EQ(testing::readFile(dir.file(c.output)), "# RI\r\n1  0.333333333  0.000000000\r\n") << c.argument;
        EXPECT_FALSE(testing::fileExists(dir.file(std::string(c.input) + ".s1p"))) << c.argument;
    }
}

TEST_F(EndToEnd, NamesThatNameNoTwoPortFileStillConvertNothing) {
    testing::writeFile(dir.file("filter1.s1p"), "keep me");
    testing::writeFile(dir.file("notes.txt"), std::string("# RI\n1") + kThird);
    testing::writeFile(dir.file("plain.s2p"), "! no option line\n");
    testing::writeFile(dir.file("short.s2"), std::string("# RI\n1") + kThird);
    fs::create_directories(dir.path() / "folder.s2p");
    struct Case {
        const char* argument;
        const char* mustNotExist;
    };
    const Case cases[] = {
        {"nosuch.s2p", "nosuch.s1p"},
        {"folder.s2p", "folder.s1p"},   // a folder, not a file
        {"plain.s2p", "plain.s1p"},     // opens, but has no option line
        {"notes.txt", "notes.s1p"},     // only .s2p names stand for themselves
        {"filter1.s1p", "filter1.s1p.s1p"},
        {"short.s2", "short.s1p"},
    };
    for (const Case& c : cases) {
        RunResult run = convert(c.argument);
        EXPECT_EQ(run.exitCode, 1) << c.argument;
        EXPECT_EQ(run.output, "") << c.argument;
        EXPECT_FALSE(testing::fileExists(dir.file(c.mustNotExist))) << c.argument;
    }
    EXPECT_EQ(testing::readFile(dir.file("filter1.s1p")), "keep me");
}

#ifdef _WIN32
constexpr bool kSlashQuestionMarkAsksForHelp = true;
#else
constexpr bool kSlashQuestionMarkAsksForHelp = false;
#endif

std::string withoutCarriageReturns(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

// Exactly these arguments ask about the program; a file of that name is
// not looked for, even when it exists.
TEST_F(EndToEnd, ReservedArgumentsAnswerAndExitWithZero) {
    const std::string version = std::string("s2p2s1p ") + kProgramVersion + "\n";
    std::vector<std::string> helpSwitches = {"--help", "-h"};
    if (kSlashQuestionMarkAsksForHelp) helpSwitches.push_back("/?");
    for (const std::string& argument : {std::string("--version"), std::string("--help"), std::string("-h")}) {
        testing::writeFile(dir.file(argument + ".s2p"), std::string("# RI\n1") + kThird);
    }

    RunResult run = convert("--version");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(withoutCarriageReturns(run.output), version);
    for (const std::string& argument : helpSwitches) {
        run = convert(argument);
        EXPECT_EQ(run.exitCode, 0) << argument;
        std::string usage = withoutCarriageReturns(run.output);
        EXPECT_EQ(usage.rfind("Usage: s2p2s1p BASE ", 0), 0u) << argument << ":\n" << usage;
        EXPECT_NE(usage.find("s2p2s1p --version"), std::string::npos) << usage;
        EXPECT_EQ(usage.find("/?") != std::string::npos, kSlashQuestionMarkAsksForHelp) << usage;
        // What a user needs without the manual: both modes, the way out of
        // the window, the way back to ohms, and where to read on.
        for (const char* needed : {"s2p2s1p --help", "-h", "two or more", "Ctrl+C", "Z = R (1 + G) / (1 - G)",
                                   "man s2p2s1p", "Exit status"}) {
            EXPECT_NE(usage.find(needed), std::string::npos) << needed << " missing from:\n" << usage;
        }
        EXPECT_EQ(usage.back(), '\n');
        size_t lineStart = 0;
        for (size_t end = usage.find('\n'); end != std::string::npos; end = usage.find('\n', lineStart)) {
            EXPECT_LE(end - lineStart, 80u) << "a line wider than a terminal: " << usage.substr(lineStart, end - lineStart);
            lineStart = end + 1;
        }
    }
    EXPECT_FALSE(testing::fileExists(dir.file("--version.s1p")));
    EXPECT_FALSE(testing::fileExists(dir.file("--help.s1p")));
    EXPECT_FALSE(testing::fileExists(dir.file("-h.s1p")));
}

// Arguments that only resemble the reserved ones are base names.
TEST_F(EndToEnd, ArgumentsResemblingReservedOnesAreBaseNames) {
    for (const char* base : {"--Version", "--versions", "-H", "--h", "-h ", "--help ", "help"}) {
        testing::writeFile(dir.file(std::string(base) + ".s2p"), std::string("# RI\n1") + kThird);
        RunResult run = convert(base);
        EXPECT_EQ(run.exitCode, 0) << '"' << base << '"';
        EXPECT_EQ(run.output, "") << '"' << base << '"';
        EXPECT_TRUE(testing::fileExists(dir.file(std::string(base) + ".s1p"))) << '"' << base << '"';
        fs::remove(dir.path() / (std::string(base) + ".s2p"));
    }
    if (!kSlashQuestionMarkAsksForHelp) {
        // Here "/?" is a path like any other: a file "?.s2p" in the root folder.
        RunResult run = convert("/?");
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.output, "");
    }
}

// One name that starts with a dash and opens no input reads as a mistyped
// option: one line on standard error, exit code 1. A file so named
// converts silently, and other missing names stay silent.
TEST_F(EndToEnd, MistypedOptionIsSaidInOneLine) {
    const std::string unknown = ": unknown option, and no file of that name to convert; --help shows the usage\n";
    testing::writeFile(dir.file("-V.s2p"), std::string("# RI\n1") + kThird);
    testing::writeFile(dir.file("-f.S2P"), std::string("# RI\n1") + kThird);
    struct Case {
        const char* argument;
        int exitCode;
        std::string said;
        const char* output;  // the file that must exist afterwards, or none
    };
    const Case cases[] = {
        {"--verison", 1, std::string("s2p2s1p: --verison") + unknown, nullptr},
        {"-x", 1, std::string("s2p2s1p: -x") + unknown, nullptr},
        {"--", 1, std::string("s2p2s1p: --") + unknown, nullptr},
        {"--help=1", 1, std::string("s2p2s1p: --help=1") + unknown, nullptr},
        {"-V", 0, "", "-V.s1p"},
        {"-f.S2P", 0, "", "-f.s1p"},
        {"-", 1, "", nullptr},
        {"nosuch", 1, "", nullptr},
    };
    for (const Case& c : cases) {
        RunResult run = convert(c.argument);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.argument;
        EXPECT_EQ(withoutCarriageReturns(run.output), c.said) << c.argument;
        if (c.output) {
            EXPECT_TRUE(testing::fileExists(dir.file(c.output))) << c.argument;
        }
    }
    EXPECT_FALSE(testing::fileExists(dir.file("--verison.s1p")));
}

TEST_F(EndToEnd, BaseNameInAnotherFolderWithEitherSeparator) {
    fs::create_directories(dir.path() / "data");
    testing::writeFile(dir.file("data/filter.s2p"), std::string("# RI\n1") + kThird);
    EXPECT_EQ(convert("data/filter").exitCode, 0);
    EXPECT_EQ(testing::readFile(dir.file("data/filter.s1p")), "# RI\r\n1  0.333333333  0.000000000\r\n");
    fs::remove(dir.path() / "data/filter.s1p");
    EXPECT_EQ(convert("data\\filter").exitCode, 0);
    EXPECT_TRUE(testing::fileExists(dir.file("data/filter.s1p")));
}

// Two or more names convert each one (many_files_run_test has the rules).
TEST_F(EndToEnd, TwoArgumentsConvertEach) {
    copyFixture("ri_pi.s2p");
    copyFixture("ma_pi.s2p");
    RunOptions options;
    options.workingDirectory = dir.path().string();
    RunResult run = testing::runProgram({testing::converterPath(), "ri_pi", "ma_pi"}, options);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(testing::readFile(dir.file("ri_pi.s1p")), fixture("ri_pi.expected.s1p"));
    EXPECT_EQ(testing::readFile(dir.file("ma_pi.s1p")), fixture("ma_pi.expected.s1p"));
}

// A new conversion takes the place of an earlier BASE.s1p whole; a run that
// fails leaves it as it was, and nothing else lies in the folder after.
TEST_F(EndToEnd, AnEarlierOutputIsReplacedWholeOrKept) {
    copyFixture("ri_pi.s2p");
    testing::writeFile(dir.file("ri_pi.s1p"), "earlier");
    EXPECT_EQ(convert("ri_pi").exitCode, 0);
    EXPECT_EQ(testing::readFile(dir.file("ri_pi.s1p")), fixture("ri_pi.expected.s1p"));

    testing::writeFile(dir.file("ri_pi.s2p"), "! no option line\n");
    EXPECT_EQ(convert("ri_pi").exitCode, 1);
    EXPECT_EQ(testing::readFile(dir.file("ri_pi.s1p")), fixture("ri_pi.expected.s1p"));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path())) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"ri_pi.s1p", "ri_pi.s2p"}));
}

// BASE.s1p as a second name of the input (on Windows also in another letter
// case): nothing is written, the input stays.
TEST_F(EndToEnd, AnOutputThatIsTheInputIsRefused) {
    copyFixture("ri_pi.s2p");
#ifdef _WIN32
    const char* otherName = "RI_PI.S1P";
#else
    const char* otherName = "ri_pi.s1p";
#endif
    std::error_code error;
    fs::create_hard_link(dir.path() / "ri_pi.s2p", dir.path() / otherName, error);
    if (error) GTEST_SKIP() << "no hard links here: " << error.message();
    EXPECT_EQ(convert("ri_pi").exitCode, 1);
    EXPECT_EQ(testing::readFile(dir.file("ri_pi.s2p")), fixture("ri_pi.s2p"));
    EXPECT_EQ(testing::readFile(dir.file(otherName)), fixture("ri_pi.s2p"));
}

// Output that cannot be written must not be reported as converted, and must
// not leave a truncated file that looks like a conversion.
class FailingOutput : public EndToEnd {};

#ifndef _WIN32
TEST_F(FailingOutput, FileSizeLimitGivesInvalidAndNoFile) {
    std::string input = "# RI\n";
    for (int i = 1; i <= 2000; ++i) input += std::to_string(i) + kThird;
    testing::writeFile(dir.file("big.s2p"), input);
    RunOptions options;
    options.fileSizeLimit = 10000;  // the input itself is larger
    RunResult run = convert("big", options);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_FALSE(testing::fileExists(dir.file("big.s1p")));
}

// A device is no file to replace: refused, and the link to it stays.
TEST_F(FailingOutput, FullDeviceTargetGivesInvalidAndStays) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    copyFixture("ri_pi.s2p");
    fs::create_symlink("/dev/full", dir.path() / "ri_pi.s1p");
    RunResult run = convert("ri_pi");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(fs::read_symlink(dir.path() / "ri_pi.s1p"), "/dev/full");
}

TEST_F(FailingOutput, ReadOnlyTargetIsLeftAlone) {
    copyFixture("ri_pi.s2p");
    testing::writeFile(dir.file("ri_pi.s1p"), "keep me");
    fs::permissions(dir.path() / "ri_pi.s1p",
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    RunOptions options;
    options.asOrdinaryUser = true;
    EXPECT_EQ(convert("ri_pi", options).exitCode, 1);
    EXPECT_EQ(testing::readFile(dir.file("ri_pi.s1p")), "keep me");
}

TEST_F(FailingOutput, UncreatableTargetGivesInvalid) {
    copyFixture("ri_pi.s2p");
    fs::create_directory(dir.path() / "ri_pi.s1p");
    EXPECT_EQ(convert("ri_pi").exitCode, 1) << "a folder in the way";
    fs::remove(dir.path() / "ri_pi.s1p");

    // A folder the user may read but not write.
    fs::create_directories(dir.path() / "locked");
    fs::copy_file(dir.path() / "ri_pi.s2p", dir.path() / "locked/ri_pi.s2p");
    fs::permissions(dir.path() / "locked", fs::perms::owner_all | fs::perms::group_read |
                                               fs::perms::group_exec | fs::perms::others_read |
                                               fs::perms::others_exec);
    RunOptions options;
    options.asOrdinaryUser = true;
    EXPECT_EQ(convert("locked/ri_pi", options).exitCode, 1);
    EXPECT_FALSE(testing::fileExists(dir.file("locked/ri_pi.s1p")));
}

// Numbers are read with a decimal point whatever the user's locale says;
// only letter case follows it.
TEST_F(EndToEnd, CommaDecimalLocaleChangesOnlyLetterCase) {
    fs::path locales = dir.path() / "locales";
    fs::create_directories(locales);
    std::string build = "localedef -i de_DE -f ISO-8859-1 " + (locales / "de_DE.ISO-8859-1").string() +
                        " >/dev/null 2>&1";
    if (std::system(build.c_str()) != 0 || !fs::exists(locales / "de_DE.ISO-8859-1")) {
        GTEST_SKIP() << "cannot build a German locale here";
    }
    testing::writeFile(dir.file("de.s2p"), std::string("# ghz s ri r 50 \xe9t\xe9\n1") + kThird);
    RunOptions options;
    options.environment = {"LOCPATH=" + locales.string(), "LC_ALL=de_DE.ISO-8859-1"};
    RunResult run = convert("de", options);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(testing::readFile(dir.file("de.s1p")),
              "# GHZ S RI R 50 \xc9T\xc9\r\n1  0.333333333  0.000000000\r\n");
}

// The option line is upper-cased in the user's locale, also where i does not
// map to I, and when the locale is loaded only for such a line.
TEST_F(EndToEnd, OptionLineFollowsTheUserLocaleCaseRules) {
    fs::path locales = dir.path() / "locales";
    fs::create_directories(locales);
    std::string build = "localedef -i tr_TR -f ISO-8859-9 " + (locales / "tr_TR.ISO-8859-9").string() +
                        " >/dev/null 2>&1";
    if (std::system(build.c_str()) != 0 || !fs::exists(locales / "tr_TR.ISO-8859-9")) {
        GTEST_SKIP() << "cannot build a Turkish locale here";
    }
    struct LocaleCase {
        const char* locale;
        const char* optionLine;
        const char* expected;
    };
    const LocaleCase cases[] = {
        {"tr_TR.ISO-8859-9", "# mhz s RI r 50 \xe7", "# MHZ S RI R 50 \xc7"},
        {"tr_TR.ISO-8859-9", "# hz s RI r 50 ip", "# HZ S RI R 50 \xddP"},
        {"tr_TR.ISO-8859-9", "# HZ S RI R 50", "# HZ S RI R 50"},
        {"C.UTF-8", "# hz s ri r 50 \xe9i", "# HZ S RI R 50 \xe9I"},
        {"C", "# hz s ri r 50 \xe9i", "# HZ S RI R 50 \xe9I"},
    };
    for (const LocaleCase& c : cases) {
        testing::writeFile(dir.file("loc.s2p"), std::string(c.optionLine) + "\n1" + kThird);
        RunOptions options;
        options.environment = {"LOCPATH=" + locales.string(), std::string("LC_ALL=") + c.locale};
        RunResult run = convert("loc", options);
        EXPECT_EQ(run.exitCode, 0) << c.locale;
        EXPECT_EQ(testing::readFile(dir.file("loc.s1p")),
                  std::string(c.expected) + "\r\n1  0.333333333  0.000000000\r\n")
            << c.locale << ": " << c.optionLine;
    }
}
#endif

}  // namespace
}  // namespace s2p
