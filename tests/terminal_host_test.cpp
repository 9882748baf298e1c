// The POSIX console host's calls that do not depend on where standard input
// and output go: the control-handler chain, the window calls a terminal
// cannot serve, the keyboard layout and the executable's path; and the end
// of a terminal that goes away, with the terminal probe on a pseudo-terminal
// of the test's own. (Drawing and keys are tested on a real terminal in
// terminal_tmux_test.)
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/console_host.h"
#include "platform/terminal_session.h"

namespace s2p::platform {
namespace {

std::vector<std::string> calls;

bool firstHandler(uint32_t event) {
    calls.push_back("first " + std::to_string(event));
    return false;
}

// Handles the close event only.
bool secondHandler(uint32_t event) {
    calls.push_back("second " + std::to_string(event));
    return event == kCloseEvent;
}

TEST(TerminalHost, ControlHandlersRunLastRegisteredFirstUntilOneHandles) {
    ConsoleHost& host = platformConsoleHost();
    calls.clear();
    ASSERT_TRUE(host.addControlHandler(firstHandler));
    ASSERT_TRUE(host.addControlHandler(secondHandler));

    EXPECT_FALSE(runControlHandlers(kCtrlCEvent));
    EXPECT_EQ(calls, (std::vector<std::string>{"second 0", "first 0"}));

    calls.clear();
    EXPECT_TRUE(runControlHandlers(kCloseEvent));
    EXPECT_EQ(calls, (std::vector<std::string>{"second 2"}));

    calls.clear();
    EXPECT_TRUE(host.removeControlHandler(secondHandler));
    EXPECT_FALSE(host.removeControlHandler(secondHandler));
    EXPECT_FALSE(runControlHandlers(kCloseEvent));
    EXPECT_EQ(calls, (std::vector<std::string>{"first 2"}));

    calls.clear();
    EXPECT_TRUE(host.removeControlHandler(firstHandler));
    EXPECT_FALSE(runControlHandlers(kCtrlBreakEvent));
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(host.addControlHandler(nullptr));
}

TEST(TerminalHost, HasNoWindowPosition) {
    ConsoleHost& host = platformConsoleHost();
    EXPECT_EQ(host.consoleWindow(), 0);
    PixelRect rect;
    EXPECT_FALSE(host.windowRect(host.consoleWindow(), rect));
    EXPECT_FALSE(host.moveWindow(host.consoleWindow(), 768, 384));
    EXPECT_FALSE(host.deleteMenuCommand(host.consoleWindow(), kMenuCommandMaximize));
    EXPECT_EQ(host.windowStyle(host.consoleWindow()), 0);
    EXPECT_FALSE(host.setWindowStyle(host.consoleWindow(), kStyleMaximizeBox));
}

TEST(TerminalHost, HandlesThatAreNoStandardHandleAreNoConsole) {
    ConsoleHost& host = platformConsoleHost();
    HostHandle input = host.standardHandle(StandardStream::Input);
    HostHandle output = host.standardHandle(StandardStream::Output);
    HostHandle other = input + output + 100;
    uint32_t mode = 0;
    EXPECT_FALSE(host.getConsoleMode(other, mode));
    ScreenBufferInfo info;
    EXPECT_FALSE(host.getScreenBufferInfo(other, info));
    EXPECT_FALSE(host.getScreenBufferInfo(input, info));
    InputEvent event;
    EXPECT_FALSE(host.peekInput(other, event));
    EXPECT_FALSE(host.peekInput(output, event));
    EXPECT_EQ(host.largestWindowSize(other).x, 0);
    uint32_t written = 1;
    EXPECT_FALSE(host.writeBytes(input, "x", 1, written));
    EXPECT_EQ(written, 0u);
}

TEST(TerminalHost, KeysFollowTheUsLayout) {
    ConsoleHost& host = platformConsoleHost();
    EXPECT_EQ(host.virtualKeyToChar('A'), static_cast<uint32_t>('A'));
    EXPECT_EQ(host.virtualKeyToChar(0xDB), static_cast<uint32_t>('['));
    EXPECT_EQ(host.virtualKeyToChar(0x25), 0u);  // Left
}

TEST(TerminalHost, ExecutablePathIsThisTestProgram) {
    std::filesystem::path path = platformConsoleHost().executablePath();
    EXPECT_TRUE(path.is_absolute()) << path;
    EXPECT_EQ(path.filename(), "terminal_host_test");
    EXPECT_TRUE(std::filesystem::is_regular_file(path)) << path;
}

std::string probePath() {
    const char* path = std::getenv("S2P_TERMINAL_PROBE");
    return path ? path : S2P_TERMINAL_PROBE;
}

// Reads what `fd` has within `milliseconds`; false at its end.
bool readSome(int fd, std::string& into, int milliseconds) {
    struct pollfd ready = {fd, POLLIN, 0};
    if (::poll(&ready, 1, milliseconds) <= 0) return true;
    char bytes[4096];
    ssize_t got = ::read(fd, bytes, sizeof bytes);
    if (got <= 0) return false;
    into.append(bytes, static_cast<size_t>(got));
    return true;
}

// The probe on a pseudo-terminal that is not its controlling terminal, so
// that no SIGHUP comes when the terminal goes away (as when the session
// leader ignores it): the host sees the terminal's end itself, delivers the
// close event to the control handlers and ends the process with the status
// of a hang-up.
TEST(TerminalHost, ATerminalThatGoesAwayIsTheWindowClosed) {
    int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    struct winsize size = {};
    size.ws_col = 40;
    size.ws_row = 24;
    ::ioctl(master, TIOCSWINSZ, &size);
    int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(slave, 0);
    int events[2];
    ASSERT_EQ(::pipe2(events, O_CLOEXEC), 0);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, slave, 0);
    posix_spawn_file_actions_adddup2(&actions, slave, 1);
    posix_spawn_file_actions_adddup2(&actions, events[1], 2);
    std::string program = probePath();
    char* arguments[] = {program.data(), nullptr};
    pid_t child = 0;
    int spawned = ::posix_spawn(&child, program.c_str(), &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(slave);
    ::close(events[1]);
    ASSERT_EQ(spawned, 0);

    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::string screen;
    // Drawn cell by cell: the blank between the words is not sent.
    while (screen.find("READY") == std::string::npos && std::chrono::steady_clock::now() < limit) {
        if (!readSome(master, screen, 50)) break;
    }
    EXPECT_NE(screen.find("READY"), std::string::npos) << screen;
    // The probe waits for keys; the terminal goes away under it.
    ::close(master);

    int status = 0;
    pid_t ended = 0;
    while ((ended = ::waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (ended == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        ADD_FAILURE() << "the probe kept running on a terminal that had gone away";
    } else {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 129) << status;
    }
    std::string reported;
    while (readSome(events[0], reported, 1000)) {
    }
    ::close(events[0]);
    EXPECT_EQ(reported, "event 2\n");
}

}  // namespace
}  // namespace s2p::platform
