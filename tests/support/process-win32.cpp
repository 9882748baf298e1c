// Windows: the child is started with CreateProcessA; its standard output and
// standard error go to one temporary file that is read back afterwards.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/process.h"

namespace s2p::testing {

namespace {

// The build hands over paths of the machine it ran on. A Linux path such as
// /work/main/tests/fixtures names the same folder under wine on drive Z:,
// which wine maps to the Linux root.
std::string windowsPath(std::string path) {
    // "/work/a b" becomes "Z:\work\a b". An empty path stays empty, which runProgram relies on to
    // tell that no working directory was given.
    if (!path.empty() && path[0] == '/') path = "Z:" + path;
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

// Quotes one argument so that the child's C runtime splits it back out
// unchanged: backslashes count only before a quote.
std::string quoteArgument(const std::string& argument) {
    // An argument without blanks or quotes goes through as it is, backslashes included. An empty
    // one must still be quoted, or it would vanish from the command line.
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos) return argument;
    std::string quoted = "\"";
    size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            // The run of backslashes before a quote is doubled and one more escapes the quote
            // itself: a\"b has one before the quote, so 2 * 1 + 1 = 3 are written, giving
            // "a\\\"b".
            quoted.append(2 * backslashes + 1, '\\');
        } else {
            // Backslashes before any other character stand for themselves, so the run is written
            // out unchanged.
            quoted.append(backslashes, '\\');
        }
        backslashes = 0;
        quoted += c;
    }
    quoted.append(2 * backslashes, '\\');
    quoted += '"';
    return quoted;
}

std::string commandLine(const std::vector<std::string>& arguments) {
    std::string line;
    for (const std::string& argument : arguments) {
        // quoteArgument never returns an empty string, so an empty line means that no argument has
        // been added yet.
        if (!line.empty()) line += ' ';
        line += quoteArgument(argument);
    }
    return line;
}

// The key that environmentBlock compares: "Path=C:\x" gives "PATH". An entry without '=' is taken
// whole, and only the letters a to z are changed.
std::string upperName(const std::string& entry) {
    std::string name = entry.substr(0, entry.find('='));
    for (char& c : name) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return name;
}

// This process's environment with `extra` entries added or replaced (names
// compare without letter case), as the block CreateProcessA takes.
std::vector<char> environmentBlock(const std::vector<std::string>& extra) {
    std::vector<std::string> entries;
    if (char* inherited = GetEnvironmentStringsA()) {
        // The inherited block is a run of NUL-terminated strings that ends with an empty one, so
        // each step skips the string and its NUL.
        for (const char* entry = inherited; *entry != '\0'; entry += std::char_traits<char>::length(entry) + 1) {
            entries.emplace_back(entry);
        }
        FreeEnvironmentStringsA(inherited);
    }
    for (const std::string& entry : extra) {
        std::string name = upperName(entry);
        // Old entries of the same name go before the new one is added, so the child sees one value
        // per name given, and the last wins when `extra` repeats a name.
        entries.erase(std::remove_if(entries.begin(), entries.end(),
                                     [&](const std::string& old) { return upperName(old) == name; }),
                      entries.end());
        entries.push_back(entry);
    }
    std::vector<char> block;
    for (const std::string& entry : entries) {
        block.insert(block.end(), entry.begin(), entry.end());
        block.push_back('\0');
    }
    // After each entry's own NUL, this further one marks the end of the block.
    block.push_back('\0');
    return block;
}

// Returns an empty string on failure. On success the file already exists, because GetTempFileNameA
// creates it when its number argument is 0, so the caller has to delete it.
std::string temporaryFileName() {
    char folder[MAX_PATH + 1];
    DWORD length = GetTempPathA(sizeof folder, folder);
    // When the buffer is too small, GetTempPathA returns the size it needs and not the length
    // written, hence the upper bound.
    if (length == 0 || length > MAX_PATH) return {};
    char name[MAX_PATH + 1];
    if (GetTempFileNameA(folder, "s2p", 0, name) == 0) return {};
    return name;
}

// The handle must be marked inheritable, or the child could not use it as a standard stream
// although CreateProcessA is told to pass handles on. Returns INVALID_HANDLE_VALUE on failure.
HANDLE openInheritable(const std::string& name, DWORD access, DWORD disposition) {
    SECURITY_ATTRIBUTES inherit = {};
    inherit.nLength = sizeof inherit;
    inherit.bInheritHandle = TRUE;
    return CreateFileA(name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       &inherit, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

std::string converterPath() {
    const char* path = std::getenv("S2P_EXE");
    return windowsPath(path ? path : S2P_DEFAULT_EXE);
}

std::string fixturesPath() {
    const char* path = std::getenv("S2P_FIXTURES");
    return windowsPath(path ? path : S2P_DEFAULT_FIXTURES);
}

// Blocks until the child ends, without a time limit. When the child can't be started, the result
// keeps its exit code of -1 and its empty output.
RunResult runProgram(const std::vector<std::string>& arguments, const RunOptions& options) {
    RunResult result;
    if (arguments.empty()) return result;
    std::string outputName = temporaryFileName();
    if (outputName.empty()) return result;
    HANDLE output = openInheritable(outputName, GENERIC_WRITE, CREATE_ALWAYS);
    HANDLE input = openInheritable(options.inputFile.empty() ? "NUL" : windowsPath(options.inputFile), GENERIC_READ,
                                   OPEN_EXISTING);

    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = output;
    // Both streams share one handle and so one file position: what the child writes to either is
    // appended in order, and neither overwrites the other.
    startup.hStdError = output;

    std::string program = windowsPath(arguments[0]);
    std::vector<std::string> childArguments = arguments;
    // The child's argv[0] is the same converted path that CreateProcessA gets as the program.
    childArguments[0] = program;
    std::string line = commandLine(childArguments);
    // CreateProcessA takes the command line as a writable, NUL-terminated buffer, so the string is
    // copied.
    std::vector<char> lineBuffer(line.begin(), line.end());
    lineBuffer.push_back('\0');
    std::vector<char> environment;
    if (!options.environment.empty()) environment = environmentBlock(options.environment);
    std::string directory = windowsPath(options.workingDirectory);

    PROCESS_INFORMATION child = {};
    // With either handle invalid, the && chain stops before CreateProcessA. A null environment or
    // directory lets the child take this process's own.
    BOOL started = output != INVALID_HANDLE_VALUE && input != INVALID_HANDLE_VALUE &&
                   CreateProcessA(program.c_str(), lineBuffer.data(), nullptr, nullptr, TRUE, 0,
                                  environment.empty() ? nullptr : environment.data(),
                                  directory.empty() ? nullptr : directory.c_str(), &startup, &child);
    // The child holds its own inherited copies, so these are closed whether or not it started.
    if (input != INVALID_HANDLE_VALUE) CloseHandle(input);
    if (output != INVALID_HANDLE_VALUE) CloseHandle(output);
    if (started) {
        WaitForSingleObject(child.hProcess, INFINITE);
        DWORD code = 0;
        if (GetExitCodeProcess(child.hProcess, &code)) result.exitCode = static_cast<int>(code);
        CloseHandle(child.hThread);
        CloseHandle(child.hProcess);
        // Read only after the wait, when the child has written everything. Binary mode keeps its
        // CR LF line ends as they are.
        std::ifstream in(outputName, std::ios::binary);
        result.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    DeleteFileA(outputName.c_str());
    return result;
}

}  // namespace s2p::testing
