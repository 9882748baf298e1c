// Whether a console closes with the program, and the wait at the end of a
// run that keeps its last lines readable, asked of a console of the test's
// own: the answers a console started for the program alone, one the
// program was started from, and redirected streams give.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/closing_console.h"

namespace s2p::platform {
namespace {

class RecordingConsole final : public ProcessConsole {
public:
    unsigned processes = 1;
    bool input = true;
    bool output = true;
    bool error = true;
    std::string shown;
    int keysAwaited = 0;

    unsigned attachedProcesses() override { return processes; }
    bool isConsole(ProcessStream stream) override {
        switch (stream) {
            case ProcessStream::Input:
                return input;
            case ProcessStream::Output:
                return output;
            case ProcessStream::Error:
                break;
        }
        return error;
    }
    void show(std::string_view text) override {
        // The notice comes before the wait, never after it.
        EXPECT_EQ(keysAwaited, 0);
        shown.append(text);
    }
    void awaitKey() override { ++keysAwaited; }
};

struct Case {
    const char* name;
    unsigned processes;
    bool input;
    bool output;
    bool error;
    bool closes;
};

const Case kCases[] = {
    {"files dropped on the program, a double click", 1, true, true, true, true},
    {"started from a console: the shell is listed too", 2, true, true, true, false},
    {"started from a console by a batch file", 3, true, true, true, false},
    {"no console at all (a terminal, a service)", 0, false, false, false, false},
    {"output redirected to a file or pipe", 1, true, false, true, false},
    {"errors redirected", 1, true, true, false, false},
    {"input redirected", 1, false, true, true, false},
};

TEST(ClosingConsole, ClosesWithTheProcessOnlyWhenItListsItAloneAndNoStreamIsRedirected) {
    for (const Case& c : kCases) {
        RecordingConsole console;
        console.processes = c.processes;
        console.input = c.input;
        console.output = c.output;
        console.error = c.error;
        EXPECT_EQ(consoleClosesWithProcess(console), c.closes) << c.name;
    }
}

TEST(ClosingConsole, WaitsForAKeyAfterTheNoticeOnlyWhenTheConsoleClosesAndSomethingIsLeftToRead) {
    for (const Case& c : kCases) {
        for (bool somethingToRead : {false, true}) {
            RecordingConsole console;
            console.processes = c.processes;
            console.input = c.input;
            console.output = c.output;
            console.error = c.error;
            const bool waits = c.closes && somethingToRead;
            const std::string what = std::string(c.name) + (somethingToRead ? ", lines to read" : ", nothing to read");
            EXPECT_EQ(holdConsoleUntilKey(console, somethingToRead), waits) << what;
            EXPECT_EQ(console.shown, waits ? "Press any key to close" : "") << what;
            EXPECT_EQ(console.keysAwaited, waits ? 1 : 0) << what;
        }
    }
}

// The tests run with their output taken by the test runner, a pipe: the
// process's own console, whatever the platform, is not one that closes
// with it, so a run whose output is read by another program never waits.
TEST(ClosingConsole, TheProcessConsoleOfARedirectedRunDoesNotCloseWithIt) {
    ProcessConsole& console = processConsole();
    EXPECT_FALSE(console.isConsole(ProcessStream::Output));
    EXPECT_FALSE(consoleClosesWithProcess(console));
    EXPECT_FALSE(holdConsoleUntilKey(console, true));
}

}  // namespace
}  // namespace s2p::platform
