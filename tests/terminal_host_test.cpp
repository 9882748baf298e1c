// The POSIX console host's calls that do not depend on where standard input
// and output go: the control-handler chain, the window calls a terminal
// cannot serve, the keyboard layout and the executable's path. (Drawing and
// keys are tested on a real terminal in terminal_tmux_test.)
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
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

}  // namespace
}  // namespace s2p::platform
