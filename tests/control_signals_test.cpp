// The POSIX signals that stand for console control events: each one runs
// the console host's handler chain with its event on the signal thread,
// and then the process ends with 128 + the signal number. Every case runs
// in a child process of its own (a death test), since the process ends.
#include "platform/control_signals.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <ostream>
#include <string>

#include "platform/console_host.h"

namespace s2p::platform {
namespace {

struct SignalCase {
    const char* name;
    int signal;
    uint32_t event;
};

std::ostream& operator<<(std::ostream& out, const SignalCase& c) { return out << c.name; }

// The handlers note on standard error which ran and with which event; the
// last registered one also notes " main" when it runs on the main thread,
// which it must not: the chain runs on the signal thread. The death test
// reads that back.
bool firstRegistered(uint32_t event) {
    std::fprintf(stderr, "[first %u]", event);
    return false;
}

bool lastRegistered(uint32_t event) {
    std::fprintf(stderr, "[last %u%s]", event, getpid() == gettid() ? " main" : "");
    return false;
}

bool handling(uint32_t event) {
    std::fprintf(stderr, "[handled %u]", event);
    return true;
}

// Stands for the main thread of an interactive run: busy with something
// else until the process is ended from outside.
[[noreturn]] void waitForTheEnd() {
    for (;;) ::pause();
}

class ControlSignal : public ::testing::TestWithParam<SignalCase> {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_P(ControlSignal, RunsTheChainLastRegisteredFirstAndEndsWith128PlusTheSignal) {
    const SignalCase& c = GetParam();
    std::string chain = "\\[last " + std::to_string(c.event) + "\\]\\[first " + std::to_string(c.event) + "\\]$";
    EXPECT_EXIT(
        {
            ConsoleHost& host = platformConsoleHost();
            host.addControlHandler(firstRegistered);
            host.addControlHandler(lastRegistered);
            startControlSignalThread();
            ::kill(::getpid(), c.signal);
            waitForTheEnd();
        },
        ::testing::ExitedWithCode(128 + c.signal), chain);
}

TEST_P(ControlSignal, EndsTheProcessAlsoWhenAHandlerHandlesTheEvent) {
    const SignalCase& c = GetParam();
    EXPECT_EXIT(
        {
            ConsoleHost& host = platformConsoleHost();
            host.addControlHandler(firstRegistered);
            host.addControlHandler(handling);
            startControlSignalThread();
            ::kill(::getpid(), c.signal);
            waitForTheEnd();
        },
        ::testing::ExitedWithCode(128 + c.signal), "^\\[handled " + std::to_string(c.event) + "\\]$");
}

INSTANTIATE_TEST_SUITE_P(Signals, ControlSignal,
                         ::testing::Values(SignalCase{"interrupt", SIGINT, kCtrlCEvent},
                                           SignalCase{"quit", SIGQUIT, kCtrlBreakEvent},
                                           SignalCase{"hang_up", SIGHUP, kCloseEvent},
                                           SignalCase{"terminate", SIGTERM, kShutdownEvent}),
                         [](const ::testing::TestParamInfo<SignalCase>& tested) { return std::string(tested.param.name); });

TEST(ControlSignalThread, ASignalInheritedAsIgnoredStaysIgnored) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ::signal(SIGHUP, SIG_IGN);
            platformConsoleHost().addControlHandler(lastRegistered);
            startControlSignalThread();
            ::kill(::getpid(), SIGHUP);
            ::kill(::getpid(), SIGTERM);
            waitForTheEnd();
        },
        ::testing::ExitedWithCode(128 + SIGTERM), "^\\[last 6\\]$");
}

}  // namespace
}  // namespace s2p::platform
