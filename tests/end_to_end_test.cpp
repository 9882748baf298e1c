// Runs the built converter on small files and compares what it writes with
// hand-checked expectations, byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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

TEST_F(EndToEnd, MissingInputEndsWithOneAndCreatesNothing) {
    RunResult run = convert("nosuch");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output, "");
    EXPECT_FALSE(testing::fileExists(dir.file("nosuch.s1p")));
}

TEST_F(EndToEnd, ArgumentIsTakenAsTheBaseNameUnchanged) {
    testing::writeFile(dir.file("a.s2p.s2p"), std::string("# RI\n1") + kThird);
    testing::writeFile(dir.file("a.s2p"), "unrelated");
    EXPECT_EQ(convert("a.s2p").exitCode, 0);
    EXPECT_TRUE(testing::fileExists(dir.file("a.s2p.s1p")));
    EXPECT_FALSE(testing::fileExists(dir.file("a.s1p")));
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

TEST_F(EndToEnd, TwoArgumentsDoNotConvert) {
    copyFixture("ri_pi.s2p");
    RunOptions options;
    options.workingDirectory = dir.path().string();
    testing::runProgram({testing::converterPath(), "ri_pi", "ri_pi"}, options);
    EXPECT_FALSE(testing::fileExists(dir.file("ri_pi.s1p")));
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

TEST_F(FailingOutput, FullDeviceGivesInvalidAndNoFile) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    copyFixture("ri_pi.s2p");
    fs::create_symlink("/dev/full", dir.path() / "ri_pi.s1p");
    RunResult run = convert("ri_pi");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path() / "ri_pi.s1p")));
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
#endif

}  // namespace
}  // namespace s2p
