// The order of the system calls that put a new BASE.s1p in place, as the
// kernel sees them: the converter runs under strace, and for every switch
// into a BASE.s1p the new file's data is synced (fsync or fdatasync of its
// descriptor) after it was made and before the rename, and the folder is
// synced after the rename, on the same thread. The replacement tests see
// the policy's calls through the file layer's table; this one sees that
// the platform's calls do what they are named for.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "support/process.h"
#include "support/temp_dir.h"
#include "support/third_gamma_files.h"

namespace s2p {
namespace {

using testing::convertedFile;
using testing::readFile;
using testing::twoPortFile;
using testing::writeFile;

// One traced call: its name, the text of its arguments and its result.
struct TracedCall {
    std::string name;
    std::string arguments;
    std::string result;
};

// The calls of each thread, in the order the thread made them. A call cut
// by another thread's ("... <unfinished ...>", then "<... NAME resumed>")
// counts where it began.
std::map<int, std::vector<TracedCall>> callsByThread(const std::string& traceFile) {
    static const std::regex start(R"(^(\d+) +([a-z0-9_]+)\((.*)$)");
    static const std::regex resumed(R"(^(\d+) +<\.\.\. [a-z0-9_]+ resumed>(.*)$)");
    std::map<int, std::vector<TracedCall>> calls;
    std::map<int, size_t> unfinished;
    std::ifstream in(traceFile);
    std::string line;
    // The result follows the closing parenthesis, after padding: "...) = 6</tmp/x>".
    auto resultOf = [](const std::string& rest) {
        static const std::regex result(R"(\)\s*= ([^=]*)$)");
        std::smatch found;
        return std::regex_search(rest, found, result) ? found[1].str() : std::string{};
    };
    std::smatch match;
    while (std::getline(in, line)) {
        if (std::regex_match(line, match, resumed)) {
            int thread = std::stoi(match[1]);
            auto open = unfinished.find(thread);
            if (open == unfinished.end()) continue;
            calls[thread][open->second].arguments += match[2].str();
            calls[thread][open->second].result = resultOf(match[2].str());
            unfinished.erase(open);
        } else if (std::regex_match(line, match, start)) {
            int thread = std::stoi(match[1]);
            std::string rest = match[3].str();
            calls[thread].push_back(TracedCall{match[2].str(), rest, resultOf(rest)});
            if (rest.find("<unfinished ...>") != std::string::npos) unfinished[thread] = calls[thread].size() - 1;
        }
    }
    return calls;
}

// The descriptor number a traced argument or result starts with ("6</tmp/x>" is 6).
std::optional<int> descriptorOf(const std::string& text) {
    size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
    if (digits == 0) return std::nullopt;
    return std::stoi(text.substr(0, digits));
}

// The quoted strings of an argument list, in order.
std::vector<std::string> quotedIn(const std::string& arguments) {
    static const std::regex quoted(R"re("([^"]*)")re");
    std::vector<std::string> strings;
    for (std::sregex_iterator it(arguments.begin(), arguments.end(), quoted), end; it != end; ++it) {
        strings.push_back((*it)[1].str());
    }
    return strings;
}

bool isDataSync(const TracedCall& call) { return call.name == "fsync" || call.name == "fdatasync"; }

// A rename that took place.
bool isSwitch(const TracedCall& call) {
    return (call.name == "renameat" || call.name == "renameat2" || call.name == "rename") && call.result.rfind("0", 0) == 0;
}

// The descriptor whose file got the name `hidden` before call `before`: the
// one opened under that name, or linked to it from "/proc/self/fd/N" or
// with an empty path.
std::optional<int> fileNamed(const std::vector<TracedCall>& calls, size_t before, const std::string& hidden) {
    for (size_t i = before; i-- > 0;) {
        const TracedCall& call = calls[i];
        std::vector<std::string> names = quotedIn(call.arguments);
        if (call.name == "openat" && names.size() == 1 && names[0] == hidden) return descriptorOf(call.result);
        if (call.name == "linkat" && names.size() == 2 && names[1] == hidden) {
            if (names[0].rfind("/proc/self/fd/", 0) == 0) return std::stoi(names[0].substr(14));
            if (names[0].empty()) return descriptorOf(call.arguments);
        }
    }
    return std::nullopt;
}

// Checks one thread's switches into a BASE.s1p, adds their targets to
// `switched`, and describes what is out of order.
void checkSwitches(const std::vector<TracedCall>& calls, std::set<std::string>& switched,
                   std::vector<std::string>& faults) {
    for (size_t i = 0; i < calls.size(); ++i) {
        if (!isSwitch(calls[i])) continue;
        std::vector<std::string> names = quotedIn(calls[i].arguments);
        if (names.size() != 2 || names[1].size() < 5 || names[1].compare(names[1].size() - 4, 4, ".s1p") != 0) {
            continue;
        }
        const std::string& target = names[1];
        switched.insert(target);
        std::optional<int> file = fileNamed(calls, i, names[0]);
        std::optional<int> folder = descriptorOf(calls[i].arguments);
        if (!file || !folder) {
            faults.push_back(target + ": the renamed file's descriptor is not in the trace");
            continue;
        }
        // Back from the switch to where the file was opened: a data sync of it.
        bool dataSynced = false;
        for (size_t j = i; j-- > 0;) {
            const TracedCall& call = calls[j];
            if (isDataSync(call) && descriptorOf(call.arguments) == file) dataSynced = true;
            if (call.name == "openat" && descriptorOf(call.result) == file) break;
        }
        if (!dataSynced) faults.push_back(target + ": no sync of the new file's data before its switch");
        // On from the switch to the thread's next one: a sync of the folder.
        bool folderSynced = false;
        for (size_t j = i + 1; j < calls.size() && !isSwitch(calls[j]); ++j) {
            if (isDataSync(calls[j]) && descriptorOf(calls[j].arguments) == folder) folderSynced = true;
        }
        if (!folderSynced) faults.push_back(target + ": no sync of the folder after the switch");
    }
}

struct SyncCase {
    const char* name;
    int files;
    bool earlierOutputs;  // each BASE.s1p exists before the run
};

void PrintTo(const SyncCase& c, std::ostream* out) { *out << c.name; }

class SyncOrder : public ::testing::TestWithParam<SyncCase> {};

TEST_P(SyncOrder, TheNewDataIsSyncedBeforeItsSwitchAndTheFolderAfter) {
    const SyncCase& c = GetParam();
    std::string strace = testing::onPath("strace");
    if (strace.empty()) GTEST_SKIP() << "strace is not installed (scripts/install-deps.sh installs it)";
    testing::TempDir dir;
    testing::RunOptions options;
    options.workingDirectory = dir.path().string();
    testing::RunResult probe = testing::runProgram({strace, "-f", "-qq", "-o", "/dev/null", "/bin/true"}, options);
    if (probe.exitCode != 0) GTEST_SKIP() << "strace cannot trace here (ptrace not permitted?): " << probe.output;

    options.environment.push_back(testing::sanitizerOptionsUnderTrace());
    std::string trace = dir.file("trace.txt");
    std::vector<std::string> command = {strace, "-f", "-qq", "-y", "-o", trace,
                                        "-e", "trace=openat,linkat,fsync,fdatasync,rename,renameat,renameat2",
                                        testing::converterPath()};
    std::set<std::string> outputs;
    for (int i = 0; i < c.files; ++i) {
        std::string base = "f" + std::to_string(i);
        writeFile(dir.file(base + ".s2p"), twoPortFile(50 + i));
        if (c.earlierOutputs) writeFile(dir.file(base + ".s1p"), "earlier\r\n");
        command.push_back(base);
        outputs.insert(base + ".s1p");
    }
    testing::RunResult run = testing::runProgram(command, options);
    // Whatever the outcome, the trace is read: it says which promise broke.
    EXPECT_EQ(run.exitCode, 0) << run.output;
    for (int i = 0; i < c.files; ++i) {
        EXPECT_EQ(readFile(dir.file("f" + std::to_string(i) + ".s1p")), convertedFile(50 + i)) << "f" << i;
    }

    std::set<std::string> switched;
    std::vector<std::string> faults;
    for (const auto& [thread, calls] : callsByThread(trace)) checkSwitches(calls, switched, faults);
    EXPECT_EQ(switched, outputs) << "every output is switched in by a rename";
    EXPECT_EQ(faults, std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Runs, SyncOrder,
                         ::testing::Values(SyncCase{"OneNewFile", 1, false}, SyncCase{"OneEarlierFile", 1, true},
                                           SyncCase{"ManyFiles", 12, true}),
                         [](const ::testing::TestParamInfo<SyncCase>& run) { return std::string(run.param.name); });

}  // namespace
}  // namespace s2p
