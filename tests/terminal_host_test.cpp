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
#include <sys/syscall.h>
#include <termios.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/console_host.h"
#include "platform/terminal_session.h"
#include "support/temp_dir.h"

namespace s2p::platform {
namespace {

using testing::TempDir;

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

struct HangUpRun {
    bool started = false;  // the program drew its window
    bool ended = false;    // and ended by itself once the terminal was gone
    int status = 0;
    std::string reported;  // its standard error
};

// Runs `program` in `directory` on a pseudo-terminal that is not its
// controlling terminal, so that no SIGHUP comes when the terminal goes away
// (as when the session leader ignores it); closes the terminal once
// `drawn` has appeared on it.
HangUpRun runUntilHangUp(const std::string& program, const std::string& directory, const std::string& drawn) {
    HangUpRun run;
    int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return run;
    struct winsize size = {};
    size.ws_col = 40;
    size.ws_row = 24;
    ::ioctl(master, TIOCSWINSZ, &size);
    int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    int errors[2];
    if (slave < 0 || ::pipe2(errors, O_CLOEXEC) != 0) return run;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, slave, 0);
    posix_spawn_file_actions_adddup2(&actions, slave, 1);
    posix_spawn_file_actions_adddup2(&actions, errors[1], 2);
    posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    std::string path = program;
    char* arguments[] = {path.data(), nullptr};
    // A terminal that takes the window's sequences, whatever the test's
    // own environment says (a terminal of no type gets plain lines).
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (std::strncmp(*entry, "TERM=", 5) != 0) entries.emplace_back(*entry);
    }
    entries.emplace_back("TERM=xterm");
    std::vector<char*> environment;
    for (std::string& entry : entries) environment.push_back(entry.data());
    environment.push_back(nullptr);
    pid_t child = 0;
    int spawned = ::posix_spawn(&child, path.c_str(), &actions, nullptr, arguments, environment.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(slave);
    ::close(errors[1]);
    if (spawned != 0) return run;

    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::string screen;
    while (screen.find(drawn) == std::string::npos && std::chrono::steady_clock::now() < limit) {
        if (!readSome(master, screen, 50)) break;
    }
    run.started = screen.find(drawn) != std::string::npos;
    // The program waits for keys; the terminal goes away under it.
    ::close(master);

    limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    pid_t ended = 0;
    while ((ended = ::waitpid(child, &run.status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    run.ended = ended == child;
    if (!run.ended) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &run.status, 0);
    }
    while (readSome(errors[0], run.reported, 1000)) {
    }
    ::close(errors[0]);
    return run;
}

// The host sees the terminal's end itself, delivers the close event to the
// control handlers and ends the process with the status of a hang-up. The
// probe reports the events it gets on standard error.
TEST(TerminalHost, ATerminalThatGoesAwayIsTheWindowClosed) {
    TempDir dir;
    // Drawn cell by cell: the blank between the words is not sent.
    HangUpRun run = runUntilHangUp(probePath(), dir.path().string(), "READY");
    EXPECT_TRUE(run.started);
    EXPECT_TRUE(run.ended) << "the probe kept running on a terminal that had gone away";
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 129) << run.status;
    EXPECT_EQ(run.reported, "event 2\n");
}

// The converter, whose control-signal thread waits for SIGHUP, ends the same
// way, through that thread.
TEST(TerminalHost, TheConverterOnATerminalThatGoesAwayEnds) {
    TempDir dir;
    std::string converter = dir.file("s2p2s1p");
    std::filesystem::copy_file(S2P_DEFAULT_EXE, converter);
    HangUpRun run = runUntilHangUp(converter, dir.path().string(), "without");
    EXPECT_TRUE(run.started);
    EXPECT_TRUE(run.ended) << "the converter kept running on a terminal that had gone away";
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 129) << run.status;
    EXPECT_EQ(run.reported, "");
}

// The converter on a pseudo-terminal of its own (its standard input and
// output) whose other side the test holds; -1 when it could not start.
struct PtyRun {
    pid_t child = -1;
    int master = -1;
    int slave = -1;  // kept open to look at the terminal's settings
    struct termios before = {};  // the settings before the program started
};

PtyRun startOnPty(const std::string& program, const std::string& directory) {
    PtyRun run;
    run.master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (run.master < 0 || ::grantpt(run.master) != 0 || ::unlockpt(run.master) != 0) return run;
    struct winsize size = {};
    size.ws_col = 40;
    size.ws_row = 24;
    ::ioctl(run.master, TIOCSWINSZ, &size);
    run.slave = ::open(::ptsname(run.master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (run.slave < 0 || ::tcgetattr(run.slave, &run.before) != 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, run.slave, 0);
    posix_spawn_file_actions_adddup2(&actions, run.slave, 1);
    posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    std::string path = program;
    char* arguments[] = {path.data(), nullptr};
    std::string type = "TERM=xterm";
    char* environment[] = {type.data(), nullptr};
    pid_t child = 0;
    if (::posix_spawn(&child, path.c_str(), &actions, nullptr, arguments, environment) == 0) run.child = child;
    posix_spawn_file_actions_destroy(&actions);
    return run;
}

// True while the main thread of `pid` waits for the terminal to take
// output: inside a write, or polling for room (the line editor's own waits
// between keys are sleeps).
bool waitingToWrite(pid_t pid) {
    std::ifstream syscall("/proc/" + std::to_string(pid) + "/syscall");
    long number = -1;
    if (!(syscall >> number)) return false;
#ifdef SYS_poll
    if (number == SYS_poll) return true;
#endif
    return number == SYS_write || number == SYS_ppoll;
}

// True once the main thread has waited to write for half a second on end.
bool stalledInWriting(pid_t pid) {
    for (int i = 0; i < 10; ++i) {
        if (!waitingToWrite(pid)) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// A terminal that takes no more output (a stalled remote session: here a
// pseudo-terminal nobody reads) while the window writes to it: Ctrl+C and
// SIGTERM still end the program within a second or so, with the status of
// the signal and the terminal's settings put back. The waits are generous;
// before, the program never ended at all.
TEST(TerminalHost, ControlSignalsEndTheConverterWhileTheTerminalTakesNoOutput) {
    struct Case {
        const char* name;
        int signal;
    };
    const Case cases[] = {{"SIGINT", SIGINT}, {"SIGTERM", SIGTERM}};
    for (const Case& c : cases) {
        TempDir dir;
        std::string converter = dir.file("s2p2s1p");
        std::filesystem::copy_file(S2P_DEFAULT_EXE, converter);
        PtyRun run = startOnPty(converter, dir.path().string());
        ASSERT_GT(run.child, 0) << c.name;
        const struct termios& before = run.before;

        // The greeting is read; then a long typed line, whose echo scrolls
        // the window on every key, fills the terminal's output.
        std::string shown;
        auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (shown.find("File:") == std::string::npos && std::chrono::steady_clock::now() < limit) {
            readSome(run.master, shown, 50);
        }
        ASSERT_NE(shown.find("File:"), std::string::npos) << c.name;
        std::string keys(3000, 'x');
        size_t typed = 0;
        limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!stalledInWriting(run.child) && std::chrono::steady_clock::now() < limit) {
            if (typed < keys.size()) {
                ssize_t put = ::write(run.master, keys.data() + typed, keys.size() - typed);
                if (put > 0) typed += static_cast<size_t>(put);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_TRUE(stalledInWriting(run.child)) << c.name << ": the output never filled the terminal";

        ::kill(run.child, c.signal);
        int status = 0;
        pid_t ended = 0;
        limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while ((ended = ::waitpid(run.child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < limit) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (ended != run.child) {
            ::kill(run.child, SIGKILL);
            ::waitpid(run.child, &status, 0);
        }
        EXPECT_EQ(ended, run.child) << c.name << ": still running 10 s after the signal";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + c.signal) << c.name << ": " << status;
        struct termios after = {};
        ASSERT_EQ(::tcgetattr(run.slave, &after), 0);
        EXPECT_EQ(after.c_lflag, before.c_lflag) << c.name;
        EXPECT_EQ(after.c_iflag, before.c_iflag) << c.name;
        ::close(run.master);
        ::close(run.slave);
    }
}

// Keys the program cannot take yet stay in the terminal: here 4000 keys
// typed at once (nearly what the terminal holds), while the window's echo
// fills a terminal nobody reads, so that the program stalls after a few
// thousand of them. The terminal still holds the rest; had the program
// read everything waiting, its queue would have held them, or dropped them.
TEST(TerminalHost, KeysTheProgramCannotTakeYetWaitInTheTerminal) {
    TempDir dir;
    std::string converter = dir.file("s2p2s1p");
    std::filesystem::copy_file(S2P_DEFAULT_EXE, converter);
    PtyRun run = startOnPty(converter, dir.path().string());
    ASSERT_GT(run.child, 0);
    std::string shown;
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (shown.find("File:") == std::string::npos && std::chrono::steady_clock::now() < limit) {
        readSome(run.master, shown, 50);
    }
    ASSERT_NE(shown.find("File:"), std::string::npos);
    const std::string keys(4000, 'x');
    ASSERT_EQ(::write(run.master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!stalledInWriting(run.child) && std::chrono::steady_clock::now() < limit) {
    }
    ASSERT_TRUE(stalledInWriting(run.child)) << "the output never filled the terminal";
    int waiting = 0;
    ASSERT_EQ(::ioctl(run.slave, FIONREAD, &waiting), 0);
    EXPECT_GT(waiting, 500) << "the keys went into the program";
    ::kill(run.child, SIGKILL);
    ::waitpid(run.child, nullptr, 0);
    ::close(run.master);
    ::close(run.slave);
}

// A run of many names whose standard error is a terminal that takes no more
// output (a pseudo-terminal nobody reads): the lines of the names not
// converted fill it and the main thread waits in a write. SIGINT still ends
// the run within seconds, by the signal: the wipe of the progress line
// waits for the main thread's writes a bounded time only.
TEST(TerminalHost, SigintEndsAManyNamesRunWhoseTerminalTakesNoOutput) {
    TempDir dir;
    std::string converter = dir.file("s2p2s1p");
    std::filesystem::copy_file(S2P_DEFAULT_EXE, converter);
    int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    struct winsize size = {};
    size.ws_col = 40;
    size.ws_row = 24;
    ::ioctl(master, TIOCSWINSZ, &size);
    int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(slave, 0);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, slave, 2);
    posix_spawn_file_actions_addchdir_np(&actions, dir.path().c_str());
    std::vector<std::string> words = {converter};
    for (int i = 0; i < 3000; ++i) words.push_back("missing" + std::to_string(i));
    std::vector<char*> arguments;
    for (std::string& word : words) arguments.push_back(word.data());
    arguments.push_back(nullptr);
    std::string type = "TERM=xterm";
    char* environment[] = {type.data(), nullptr};
    pid_t child = 0;
    int spawned = ::posix_spawn(&child, converter.c_str(), &actions, nullptr, arguments.data(), environment);
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(spawned, 0);

    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!stalledInWriting(child) && std::chrono::steady_clock::now() < limit) {
    }
    EXPECT_TRUE(stalledInWriting(child)) << "the messages never filled the terminal";
    ::kill(child, SIGINT);
    int status = 0;
    pid_t ended = 0;
    limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((ended = ::waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (ended != child) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    EXPECT_EQ(ended, child) << "still running 10 s after SIGINT";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    ::close(master);
    ::close(slave);
}

}  // namespace
}  // namespace s2p::platform
