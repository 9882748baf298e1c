// Runs the built converter as a child process, the way a user would.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace s2p::testing {

struct RunOptions {
    std::string workingDirectory;
    // Largest file the child may write, in bytes; 0 for no limit.
    uint64_t fileSizeLimit = 0;
    // Extra environment entries such as "LC_ALL=de_DE".
    std::vector<std::string> environment;
    bool asOrdinaryUser = false;
    // A file the child reads as standard input; empty: the null device (an
    // empty input).
    std::string inputFile;
};

struct RunResult {
    int exitCode = -1;
    std::string output;  // standard output and standard error together
};

// The path of the converter under test, from S2P_EXE.
std::string converterPath();

// The folder of the bundled fixture files, from S2P_FIXTURES.
std::string fixturesPath();

RunResult runProgram(const std::vector<std::string>& arguments, const RunOptions& options);

// The path of a program found on PATH; empty when there is none (POSIX).
std::string onPath(const std::string& program);

// The ASAN_OPTIONS entry for a program run under strace: the given options
// and no leak checker, which cannot work under ptrace and would fail the
// run of a sanitizer build (POSIX).
std::string sanitizerOptionsUnderTrace();

}  // namespace s2p::testing
