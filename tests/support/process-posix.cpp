/*
 * Runs a program as a child process and collects its exit code and output, and finds the paths and
 * environment entries such runs need. The child sends both output streams to one temporary file,
 * which the parent reads back only after the child has ended, so a large output cannot block the
 * child as a full pipe would.
 */
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "support/process.h"
#include "support/unprivileged.h"

namespace s2p::testing {

std::string onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        // An empty PATH entry means the current directory: "/bin::/opt" tries "/bin", "." and
        // "/opt".
        std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

std::string sanitizerOptionsUnderTrace() {
    const char* given = std::getenv("ASAN_OPTIONS");
    // The leak setting goes last so that it overrides one already given: "a=1" becomes
    // "ASAN_OPTIONS=a=1:detect_leaks=0".
    return std::string("ASAN_OPTIONS=") + (given != nullptr ? std::string(given) + ":" : "") + "detect_leaks=0";
}

std::string converterPath() {
    const char* path = std::getenv("S2P_EXE");
    return path ? path : S2P_DEFAULT_EXE;
}

std::string fixturesPath() {
    const char* path = std::getenv("S2P_FIXTURES");
    return path ? path : S2P_DEFAULT_FIXTURES;
}

RunResult runProgram(const std::vector<std::string>& arguments, const RunOptions& options) {
    char outputName[] = "/tmp/s2p-output-XXXXXX";
    int outputFile = ::mkstemp(outputName);
    pid_t child = ::fork();
    if (child == 0) {
        ::dup2(outputFile, 1);
        ::dup2(outputFile, 2);
        // Never the test's own terminal: an interactive start would wait on it.
        int inputFile = ::open(options.inputFile.empty() ? "/dev/null" : options.inputFile.c_str(), O_RDONLY);
        if (inputFile < 0 || ::dup2(inputFile, 0) < 0) ::_exit(124);
        // When the file was opened as descriptor 0 itself, closing it would take standard input
        // away.
        if (inputFile != 0) ::close(inputFile);
        // The input file is already open, so its relative path counts from the caller's folder,
        // but a relative program path from this one.
        if (!options.workingDirectory.empty() && ::chdir(options.workingDirectory.c_str()) != 0) ::_exit(126);
        if (options.fileSizeLimit > 0) {
            struct rlimit limit = {options.fileSizeLimit, options.fileSizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        for (const std::string& entry : options.environment) ::putenv(const_cast<char*>(entry.c_str()));
        std::vector<char*> argv;
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        execProgram(argv, options.asOrdinaryUser);
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(outputFile);
    RunResult result;
    // A child killed by a signal reports as in a shell: SIGKILL (9) gives 137.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::ifstream in(outputName, std::ios::binary);
    result.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    ::unlink(outputName);
    return result;
}

}  // namespace s2p::testing
