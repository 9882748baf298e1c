// The program started with two or more names, as a shell or a file manager
// starts it (several files dropped on the Windows program arrive so): the
// exit code and the lines on standard error for each kind of name, in the
// order of the names; on Windows with Windows paths.
#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/temp_dir.h"
#include "support/third_gamma_files.h"

namespace s2p {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::RunOptions;
using testing::RunResult;
using testing::TempDir;
using testing::writeFile;

// What standard error shows, without the CR that a Windows text stream puts
// before each line end.
std::string withoutCarriageReturns(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

std::string line(const std::string& name, const std::string& reason) {
    return "s2p2s1p: " + name + ": " + reason + "\n";
}

const std::string kMissing = "input missing or unreadable";
const std::string kNoOptionLine = "no option line (a line starting with #) in the input";
const std::string kNotWritable = "output cannot be written";
const std::string kRefused = "not two-port S-parameters in the layout this program reads";
const std::string kUnknownOption = "unknown option, and no file of that name to convert; --help shows the usage";

class ManyFilesRun : public ::testing::Test {
protected:
    ManyFilesRun() {
        for (const char* base : {"ri_pi", "ma_pi", "db_pi"}) {
            fs::copy_file(fs::path(testing::fixturesPath()) / (std::string(base) + ".s2p"),
                          dir.path() / (std::string(base) + ".s2p"));
        }
        writeFile(dir.file("noopt.s2p"), "! a comment, then data without an option line\n1 0.5 0 0.5 0 0.5 0 0.5 0\n");
        // Impedance parameters, which the conversion refuses.
        writeFile(dir.file("zparams.s2p"), "# GHz Z RI R 50\n1 50 0 0 0 0 0 50 0\n");
        // An output that cannot be written: a folder stands in its place.
        writeFile(dir.file("blocked.s2p"), testing::twoPortFile(2));
        fs::create_directory(dir.path() / "blocked.s1p");
        // A name ending in .s2p whose NAME.s2p exists too: that one wins.
        writeFile(dir.file("twice.s2p"), testing::twoPortFile(1));
        writeFile(dir.file("twice.s2p.s2p"), testing::twoPortFile(2));
        // Files whose names read as options.
        writeFile(dir.file("-V.s2p"), testing::twoPortFile(1));
        writeFile(dir.file("--data.s2p"), testing::twoPortFile(2));
    }

    RunResult run(std::vector<std::string> names) {
        names.insert(names.begin(), testing::converterPath());
        RunOptions options;
        options.workingDirectory = dir.path().string();
        RunResult result = testing::runProgram(names, options);
        result.output = withoutCarriageReturns(result.output);
        return result;
    }

    // The names as the lines of standard input, and no argument.
    RunResult runPiped(const std::vector<std::string>& names, const std::string& lineEnd = "\n") {
        std::string lines;
        for (const std::string& name : names) lines += name + lineEnd;
        writeFile(inputs.file("names"), lines);
        RunOptions options;
        options.workingDirectory = dir.path().string();
        options.inputFile = inputs.file("names");
        RunResult result = testing::runProgram({testing::converterPath()}, options);
        result.output = withoutCarriageReturns(result.output);
        return result;
    }

    std::string fixture(const std::string& name) { return readFile((fs::path(testing::fixturesPath()) / name).string()); }

    std::string expected(const std::string& base) {
        return readFile((fs::path(testing::fixturesPath()) / (base + ".expected.s1p")).string());
    }

    void removeOutputs() {
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            if (entry.path().extension() == ".s1p" && !entry.is_directory()) fs::remove(entry.path());
        }
    }

    std::vector<std::string> outputs() {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            if (entry.path().extension() == ".s1p" && !entry.is_directory()) {
                names.push_back(entry.path().filename().string());
            }
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    TempDir dir;
    TempDir inputs;  // the lines piped in, out of the folder of outputs
};

TEST_F(ManyFilesRun, ExitCodesAndLinesForEachKindOfName) {
    struct Case {
        const char* what;
        std::vector<std::string> names;
        int exitCode;
        std::string messages;
        std::vector<std::string> outputs;  // the .s1p files afterwards, sorted
    };
    const Case cases[] = {
        {"all converted", {"ri_pi", "ma_pi", "db_pi"}, 0, "", {"db_pi.s1p", "ma_pi.s1p", "ri_pi.s1p"}},
        {"some missing",
         {"missing", "ri_pi", "gone too", "ma_pi"},
         1,
         line("missing", kMissing) + line("gone too", kMissing),
         {"ma_pi.s1p", "ri_pi.s1p"}},
        {"some without an option line",
         {"ri_pi", "noopt", "db_pi", "noopt.s2p"},
         1,
         line("noopt", kNoOptionLine) + line("noopt.s2p", kNoOptionLine),
         {"db_pi.s1p", "ri_pi.s1p"}},
        {"refused parameters", {"ri_pi", "zparams"}, 1, line("zparams", kRefused), {"ri_pi.s1p"}},
        {"an output that cannot be written", {"blocked", "ri_pi"}, 1, line("blocked", kNotWritable), {"ri_pi.s1p"}},
        {"duplicate names", {"ri_pi", "ma_pi", "ri_pi", "ri_pi"}, 0, "", {"ma_pi.s1p", "ri_pi.s1p"}},
        {"a and a.s2p", {"ri_pi.s2p", "ri_pi", "./ri_pi"}, 0, "", {"ri_pi.s1p"}},
        {"a.s2p whose own .s2p exists", {"twice", "twice.s2p"}, 0, "", {"twice.s1p", "twice.s2p.s1p"}},
        // A dash and more that opens nothing is a mistyped option; files so
        // named convert, and a lone dash is a name like any other.
        {"mistyped options",
         {"--verison", "ri_pi", "-x", "-V", "--data.s2p", "-", "--"},
         1,
         line("--verison", kUnknownOption) + line("-x", kUnknownOption) + line("-", kMissing) +
             line("--", kUnknownOption),
         {"--data.s1p", "-V.s1p", "ri_pi.s1p"}},
        {"every kind in one run",
         {"blocked", "ri_pi", "missing", "noopt", "ri_pi.s2p", "db_pi", "missing"},
         1,
         line("blocked", kNotWritable) + line("missing", kMissing) + line("noopt", kNoOptionLine) +
             line("missing", kMissing),
         {"db_pi.s1p", "ri_pi.s1p"}},
    };
    for (const Case& c : cases) {
        removeOutputs();
        RunResult result = run(c.names);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.what;
        EXPECT_EQ(result.output, c.messages) << c.what;
        EXPECT_EQ(outputs(), c.outputs) << c.what;
        // The same names as lines of standard input, with either line end.
        for (const char* lineEnd : {"\n", "\r\n"}) {
            removeOutputs();
            RunResult piped = runPiped(c.names, lineEnd);
            EXPECT_EQ(piped.exitCode, c.exitCode) << c.what << ", piped";
            EXPECT_EQ(piped.output, c.messages) << c.what << ", piped";
            EXPECT_EQ(outputs(), c.outputs) << c.what << ", piped";
        }
    }
    // The bytes are those of a one-name run.
    removeOutputs();
    ASSERT_EQ(run({"ri_pi", "ma_pi", "db_pi", "twice", "twice.s2p"}).exitCode, 0);
    for (const char* base : {"ri_pi", "ma_pi", "db_pi"}) {
        EXPECT_EQ(readFile(dir.file(std::string(base) + ".s1p")), expected(base)) << base;
    }
    EXPECT_EQ(readFile(dir.file("twice.s1p")), testing::convertedFile(1));
    EXPECT_EQ(readFile(dir.file("twice.s2p.s1p")), testing::convertedFile(2));
}

// Names on standard input are whole lines: a comma, spaces at either end and
// quotes belong to the name, empty lines name nothing, the last line needs
// no line end; each name not converted has its line, and the exit code says
// that one failed.
#ifndef _WIN32  // quotes and tabs are no part of a Windows file name
TEST_F(ManyFilesRun, PipedNamesAreTakenLineByLineAsTheyAre) {
    const std::vector<std::string> awkward = {"c,d.s2p", " lead", "\"quoted\"", "trail ", "a\tb"};
    for (const std::string& name : awkward) {
        std::string input = name.ends_with(".s2p") ? name : name + ".s2p";
        writeFile(dir.file(input), fixture("ri_pi.s2p"));
    }
    writeFile(dir.file("c.s2p"), fixture("ma_pi.s2p"));
    writeFile(inputs.file("names"), "c,d.s2p\n lead\n\n\"quoted\"\r\nmissing\ntrail \n\r\nnoopt\na\tb");
    RunOptions options;
    options.workingDirectory = dir.path().string();
    options.inputFile = inputs.file("names");
    RunResult result = testing::runProgram({testing::converterPath()}, options);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(withoutCarriageReturns(result.output), line("missing", kMissing) + line("noopt", kNoOptionLine));
    for (const std::string& name : awkward) {
        std::string base = name.ends_with(".s2p") ? name.substr(0, name.size() - 4) : name;
        EXPECT_EQ(readFile(dir.file(base + ".s1p")), expected("ri_pi")) << "[" << name << "]";
    }
    EXPECT_EQ(outputs(), (std::vector<std::string>{" lead.s1p", "\"quoted\".s1p", "a\tb.s1p", "c,d.s1p", "trail .s1p"}));

    // Nothing but empty lines, or nothing at all: nothing to do, nothing failed.
    removeOutputs();
    for (const char* lines : {"", "\n\r\n\n"}) {
        writeFile(inputs.file("names"), lines);
        RunResult empty = testing::runProgram({testing::converterPath()}, options);
        EXPECT_EQ(empty.exitCode, 0);
        EXPECT_EQ(empty.output, "");
    }
    EXPECT_EQ(outputs(), std::vector<std::string>{});
}
#endif

// Files dropped on the program arrive as full paths with their extension;
// several of them, also from different folders, all convert.
TEST_F(ManyFilesRun, DroppedFilesGivenByTheirFullPathsAllConvert) {
    fs::create_directory(dir.path() / "other folder");
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i) {
        fs::path folder = i % 2 == 0 ? dir.path() : dir.path() / "other folder";
        fs::path input = folder / ("dropped " + std::to_string(i) + ".s2p");
        writeFile(input.string(), testing::twoPortFile(i + 1));
        names.push_back(input.string());
    }
    names.push_back((dir.path() / "missing.s2p").string());
    RunResult result = run(names);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.output, line(names.back(), kMissing));
    for (int i = 0; i < 40; ++i) {
        fs::path folder = i % 2 == 0 ? dir.path() : dir.path() / "other folder";
        EXPECT_EQ(readFile((folder / ("dropped " + std::to_string(i) + ".s1p")).string()),
                  testing::convertedFile(i + 1))
            << i;
    }
}

#ifndef _WIN32
// Ten thousand names (more than a Windows command line can hold): the lines
// still come in the order of the names, each output is right, and the
// memory of the process stays small.
TEST_F(ManyFilesRun, TenThousandNames) {
    constexpr int kFiles = 2000;
    std::vector<std::string> names;
    std::string messages;
    for (int i = 0; i < kFiles; ++i) {
        std::string base = "f" + std::to_string(i);
        writeFile(dir.file(base + ".s2p"), testing::twoPortFile(1 + i % 50));
        names.push_back(base);
        names.push_back("missing " + std::to_string(i));
        messages += line(names.back(), kMissing);
        names.push_back(base + ".s2p");
        names.push_back("m" + std::to_string(i));
        messages += line(names.back(), kMissing);
        names.push_back(i % 2 == 0 ? base : "./" + base);
    }
    ASSERT_EQ(names.size(), 10000u);
    RunResult result = run(names);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.output, messages);
    for (int i = 0; i < kFiles; ++i) {
        EXPECT_EQ(readFile(dir.file("f" + std::to_string(i) + ".s1p")), testing::convertedFile(1 + i % 50)) << i;
    }
    // The largest of the children so far, this run among them: a few
    // megabytes of program and threads, not a buffer per name.
    struct rusage children = {};
    ASSERT_EQ(::getrusage(RUSAGE_CHILDREN, &children), 0);
    std::cout << "peak resident set of the run: " << children.ru_maxrss << " KiB\n";
#ifndef S2P_SANITIZED_BUILD
    EXPECT_LT(children.ru_maxrss, 32 * 1024) << "peak resident set in KiB";
#endif
    // The same names piped in: the same lines in the same order.
    removeOutputs();
    RunResult piped = runPiped(names);
    EXPECT_EQ(piped.exitCode, 1);
    EXPECT_EQ(piped.output, messages);
    for (int i = 0; i < kFiles; ++i) {
        EXPECT_EQ(readFile(dir.file("f" + std::to_string(i) + ".s1p")), testing::convertedFile(1 + i % 50)) << i;
    }
}
#endif

}  // namespace
}  // namespace s2p
