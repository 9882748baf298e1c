// Base names with spaces reach the converter as one argument: the test
// harness starts it the way a shell would, on every platform.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/process.h"
#include "support/temp_dir.h"

namespace s2p {
namespace {

namespace fs = std::filesystem;
using testing::RunOptions;
using testing::RunResult;
using testing::TempDir;

// The plain name is converted first, and its output becomes the yardstick. Each name with blanks
// must then give the same bytes, which shows that the name was neither split nor trimmed on its
// way to the converter.
TEST(CommandLine, BaseNamesWithSpacesConvertLikePlainOnes) {
    TempDir dir;
    const std::string input = "# RI\n1 0.5 0 0.5 0 0.5 0 0.5 0\n2 0.25 0 0.5 0 0.5 0 0.25 0\n";
    RunOptions options;
    // The converter gets bare names such as "plain", so it has to run in the directory where
    // dir.file puts the inputs.
    options.workingDirectory = dir.path().string();

    testing::writeFile(dir.file("plain.s2p"), input);
    RunResult plain = testing::runProgram({testing::converterPath(), "plain"}, options);
    ASSERT_EQ(plain.exitCode, 0) << plain.output;
    const std::string expected = testing::readFile(dir.file("plain.s1p"));
    // If this were empty, the comparisons in the loop would also pass for empty outputs.
    ASSERT_FALSE(expected.empty());

    // The folder has to exist before the loop writes inputs into it.
    fs::create_directories(dir.path() / "a folder");
    const char* bases[] = {
        "two words",
        " leading space",
        "several   spaces between",
        "a folder/inner name",
        "a folder/x",
    };
    for (const char* base : bases) {
        testing::writeFile(dir.file(std::string(base) + ".s2p"), input);
        RunResult run = testing::runProgram({testing::converterPath(), base}, options);
        EXPECT_EQ(run.exitCode, 0) << '"' << base << "\": " << run.output;
        EXPECT_EQ(testing::readFile(dir.file(std::string(base) + ".s1p")), expected) << '"' << base << '"';
    }
}

TEST(CommandLine, ProgramPathWithSpacesStarts) {
    TempDir dir;
    fs::create_directories(dir.path() / "tool folder");
    // Only the folder has a blank in its name; the copy keeps the converter's own file name, with
    // its extension if there is one.
    fs::path copy = dir.path() / "tool folder" / fs::path(testing::converterPath()).filename();
    fs::copy_file(testing::converterPath(), copy);
    testing::writeFile(dir.file("in.s2p"), "# MA\n1 0.5 0 0.5 0 0.5 0 0.5 0\n");
    RunOptions options;
    options.workingDirectory = dir.path().string();
    RunResult run = testing::runProgram({copy.string(), "in"}, options);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(testing::fileExists(dir.file("in.s1p")));
}

TEST(CommandLine, ExitCodesComeBack) {
    TempDir dir;
    RunOptions options;
    options.workingDirectory = dir.path().string();
    testing::writeFile(dir.file("good.s2p"), "# RI\n1 0.5 0 0.5 0 0.5 0 0.5 0\n");
    struct Case {
        const char* base;
        int exitCode;
    };
    // The good name comes back after a failure, so a code left over from the run before would
    // show. That second good run also finds the good.s1p of the first.
    const Case cases[] = {{"good", 0}, {"missing input", 1}, {"good", 0}, {"missing", 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(testing::runProgram({testing::converterPath(), c.base}, options).exitCode, c.exitCode) << c.base;
    }
    // A program that is not there gives neither of the converter's codes.
    int missing = testing::runProgram({dir.file("no-such-program"), "good"}, options).exitCode;
    // Checking against both 0 and 1 keeps a failed start from passing for a conversion that
    // succeeded or was refused.
    EXPECT_NE(missing, 0);
    EXPECT_NE(missing, 1);
}

}  // namespace
}  // namespace s2p
