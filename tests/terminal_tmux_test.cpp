// The POSIX console host on a real terminal: the terminal probe runs inside
// a detached tmux session, gets keys through send-keys, and what the
// terminal shows is read back with capture-pane. Skipped without tmux.
//
// Every wait polls the pane until the expected text appears, with a
// generous limit: nothing here depends on how fast the machine is.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"
#include "support/tmux_session.h"

namespace s2p::testing {
namespace {

constexpr auto kPatience = std::chrono::seconds(30);

std::string probePath() {
    const char* path = std::getenv("S2P_TERMINAL_PROBE");
    return path ? path : S2P_TERMINAL_PROBE;
}

// The shell around the probe: shell output before it (which the window's
// set-up must clear), the terminal settings before and after it, its exit
// status, and a line written after it (which must land below the window).
// The probe gets the environment entries of the fifth argument.
// The shell catches SIGINT and SIGQUIT (the probe gets them with their
// default action) so that it outlives a probe they end. Should the test be
// killed before it ends the tmux server, the server ends itself later on.
constexpr const char* kScript = R"(dir=$1
(sleep 900; tmux -S "$3" kill-server) >/dev/null 2>&1 &
trap : INT QUIT
ulimit -c 0
printf 'shell text before\n'
stty -a > "$dir/before"
env $5 "$2" $4
echo $? > "$dir/status.tmp"
stty -a > "$dir/after"
mv "$dir/status.tmp" "$dir/status"
printf 'AFTER'
exec sleep 600
)";

// The script, written into `dir`, as the command line of the session.
std::string preparedRun(const TempDir& dir, const std::string& probeArgument, const std::string& environment) {
    std::string script = dir.file("run.sh");
    writeFile(script, kScript);
    return "sh " + shellQuoted(script) + " " + shellQuoted(dir.path().string()) + " " + shellQuoted(probePath()) +
           " " + shellQuoted(dir.file("tmux.sock")) + " " + shellQuoted(probeArgument) + " " +
           shellQuoted(environment);
}

// One session of the given size, running the probe.
class TmuxProbe : public TmuxSession {
public:
    TmuxProbe(const TempDir& dir, int columns, int rows, const std::string& probeArgument = "",
              const std::string& environment = "")
        : TmuxSession(dir.file("tmux.sock"), "probe", columns, rows, preparedRun(dir, probeArgument, environment),
                      kPatience),
          dir_(dir) {}

    std::string row(size_t index) const {
        std::vector<std::string> all = rows();
        return index < all.size() ? all[index] : std::string();
    }

    bool waitForRow(size_t index, const std::string& text) const {
        return waitFor([&] { return row(index) == text; }, "row " + std::to_string(index) + " = '" + text + "'");
    }

    bool waitForStatus(std::string& status) const {
        std::string name = dir_.file("status");
        bool done = waitFor([&] { return fileExists(name); }, "the probe's exit status");
        status = trimmedRight(readFile(name));
        return done;
    }

private:
    const TempDir& dir_;
};

struct KeyCase {
    const char* tmuxKey;  // as send-keys names it
    const char* shown;    // the probe's line for the key event
};

// Rows the probe uses: 0 its title, 1 the sizes, 2 to 17 the keys in turn.
constexpr size_t kFirstKeyRow = 2;
constexpr size_t kKeyRows = 16;

TEST(TerminalInTmux, DrawsTheWindowDecodesKeysAndRestoresTheTerminal) {
    if (!tmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
    TempDir dir;
    TmuxProbe probe(dir, 40, 24);
    ASSERT_EQ(probe.startError(), "");

    ASSERT_TRUE(probe.waitForRow(0, "PROBE READY"));
    EXPECT_EQ(probe.row(1), "max 80x25 win 28x20");
    for (const std::string& line : probe.rows()) EXPECT_EQ(line.find("shell text"), std::string::npos);
    EXPECT_EQ(probe.cursor(), "0 2");

    const KeyCase keys[] = {
        {"a", "vk41 sc1E st0000 ch61"},
        {"Q", "vk51 sc10 st0010 ch51"},
        {"Left", "vk25 sc4B st0100 ch00"},
        {"C-Left", "vk25 sc4B st0108 ch00"},
        {"M-Left", "vk25 sc4B st0102 ch00"},
        {"S-Up", "vk26 sc48 st0110 ch00"},
        {"Home", "vk24 sc47 st0100 ch00"},
        {"End", "vk23 sc4F st0100 ch00"},
        {"IC", "vk2D sc52 st0100 ch00"},
        {"DC", "vk2E sc53 st0100 ch00"},
        {"PPage", "vk21 sc49 st0100 ch00"},
        {"NPage", "vk22 sc51 st0100 ch00"},
        {"F1", "vk70 sc3B st0000 ch00"},
        {"F5", "vk74 sc3F st0000 ch00"},
        {"F12", "vk7B sc58 st0000 ch00"},
        {"Escape", "vk1B sc01 st0000 ch1B"},
        {"M-a", "vk41 sc1E st0002 ch61"},
        {"BSpace", "vk08 sc0E st0000 ch08"},
        {"Enter", "vk0D sc1C st0000 ch0D"},
        {"Tab", "vk09 sc0F st0000 ch09"},
        {"BTab", "vk09 sc0F st0010 ch09"},
        {"C-z", "vk5A sc2C st0008 ch1A"},  // a key, as on a console: no suspension
        {"C-s", "vk53 sc1F st0008 ch13"},  // no flow control
        {"-H e9", "vk00 sc00 st0000 chE9"}, // 8-bit bytes arrive unchanged
    };
    size_t index = 0;
    for (const KeyCase& key : keys) {
        size_t row = kFirstKeyRow + index % kKeyRows;
        if (index >= kKeyRows) {
            // The row is reused: make sure the new line is not the old one.
            ASSERT_NE(probe.row(row), key.shown);
        }
        probe.sendKeys(key.tmuxKey);
        ASSERT_TRUE(probe.waitForRow(row, key.shown)) << key.tmuxKey;
        ++index;
        // The terminal's cursor follows the window's: on the next key row.
        std::string next = "0 " + std::to_string(kFirstKeyRow + index % kKeyRows);
        EXPECT_TRUE(probe.waitFor([&] { return probe.cursor() == next; }, "the cursor at " + next));
    }

    probe.sendKeys("q");
    std::string status;
    ASSERT_TRUE(probe.waitForStatus(status));
    EXPECT_EQ(status, "0");
    // The shell's output goes below the window, whose rows stay as they were.
    ASSERT_TRUE(probe.waitForRow(20, "AFTER"));
    EXPECT_EQ(probe.row(0), "PROBE READY");
    EXPECT_EQ(probe.row(19), "BYE");
    EXPECT_EQ(readFile(dir.file("after")), readFile(dir.file("before")));
    // Nothing the keys sent was echoed into the window's rows.
    std::vector<std::string> rows = probe.rows();
    ASSERT_GE(rows.size(), 20u);
    for (size_t row = kFirstKeyRow; row < kFirstKeyRow + kKeyRows; ++row) {
        EXPECT_TRUE(rows[row].rfind("vk", 0) == 0) << row << ": " << rows[row];
    }
    EXPECT_EQ(rows[18], "");
}

TEST(TerminalInTmux, CharactersOfAUtf8TerminalArriveAsEightBitCharacters) {
    if (!tmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
    struct LocaleCase {
        const char* environment;
        std::vector<std::string> tmuxKeys;
        std::vector<std::string> shown;  // the probe's lines, q's last
    };
    const LocaleCase cases[] = {
        {"LC_ALL=C.UTF-8",
         {"-H c3 a9", "-H 1b c3 a4", "-H e2 82 ac", "-H e9", "q"},
         {
             "vk00 sc00 st0000 chE9",  // e acute
             "vk00 sc00 st0002 chE4",  // Alt+a diaeresis
             "vk00 sc00 st0000 ch81",  // the euro sign: a character of no 8-bit code
             "vk00 sc00 st0000 chE9",  // no UTF-8: the byte as it is
             "vk51 sc10 st0000 ch71",
         }},
        {"LC_ALL=C", {"-H c3 a9", "q"}, {"vk00 sc00 st0000 chC3", "vk00 sc00 st0000 chA9", "vk51 sc10 st0000 ch71"}},
    };
    for (const LocaleCase& c : cases) {
        TempDir dir;
        TmuxProbe probe(dir, 40, 24, "", c.environment);
        ASSERT_EQ(probe.startError(), "");
        ASSERT_TRUE(probe.waitForRow(0, "PROBE READY")) << c.environment;
        for (const std::string& key : c.tmuxKeys) probe.sendKeys(key);
        std::string status;
        ASSERT_TRUE(probe.waitForStatus(status)) << c.environment;
        EXPECT_EQ(status, "0");
        std::vector<std::string> rows = probe.rows();
        ASSERT_GE(rows.size(), kFirstKeyRow + c.shown.size() + 1);
        auto first = rows.begin() + static_cast<std::ptrdiff_t>(kFirstKeyRow);
        std::vector<std::string> shown(first, first + static_cast<std::ptrdiff_t>(c.shown.size() + 1));
        std::vector<std::string> wanted = c.shown;
        wanted.push_back("");  // nothing further came of the bytes
        EXPECT_EQ(shown, wanted) << c.environment;
    }
}

// A terminal with fewer rows or columns than the window still gets the 28 by
// 20 window and shows the part of it around the cursor.
TEST(TerminalInTmux, ATerminalSmallerThanTheWindowShowsTheRowsAroundTheCursor) {
    if (!tmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
    TempDir dir;
    TmuxProbe probe(dir, 22, 10);
    ASSERT_EQ(probe.startError(), "");
    ASSERT_TRUE(probe.waitForRow(0, "PROBE READY"));
    EXPECT_EQ(probe.row(1), "max 80x25 win 28x20");
    probe.sendKeys("Left");
    ASSERT_TRUE(probe.waitForRow(2, "vk25 sc4B st0100 ch00"));
    EXPECT_TRUE(probe.waitFor([&] { return probe.cursor() == "0 3"; }, "the cursor at 0 3"));
    // Seven more keys fill window rows 3 to 9; the cursor goes on to row 10,
    // and the terminal shows window rows 1 to 10.
    for (char key : std::string("abcdefg")) probe.sendKeys(std::string(1, key));
    ASSERT_TRUE(probe.waitForRow(8, "vk47 sc22 st0000 ch67"));
    EXPECT_EQ(probe.row(0), "max 80x25 win 28x20");
    EXPECT_EQ(probe.row(1), "vk25 sc4B st0100 ch00");
    EXPECT_EQ(probe.row(2), "vk41 sc1E st0000 ch61");
    EXPECT_EQ(probe.row(9), "");
    EXPECT_TRUE(probe.waitFor([&] { return probe.cursor() == "0 9"; }, "the cursor at 0 9"));
    probe.sendKeys("q");
    std::string status;
    ASSERT_TRUE(probe.waitForStatus(status));
    EXPECT_EQ(status, "0");
    EXPECT_EQ(readFile(dir.file("after")), readFile(dir.file("before")));
}

// A terminal that changes size may scroll or drop what it showed: the
// waiting probe draws its window again at the new size, without a key.
TEST(TerminalInTmux, AResizedTerminalIsDrawnAgainWhileTheProgramWaits) {
    if (!tmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
    TempDir dir;
    TmuxProbe probe(dir, 40, 24);
    ASSERT_EQ(probe.startError(), "");
    ASSERT_TRUE(probe.waitForRow(0, "PROBE READY"));
    // The cursor ends on row 14, beyond the first 8 rows.
    const std::string keys = "abcdefghijkl";
    for (char key : keys) probe.sendKeys(std::string(1, key));
    ASSERT_TRUE(probe.waitForRow(13, "vk4C sc26 st0000 ch6C"));

    probe.tmux("resize-window -t probe -x 30 -y 8");
    EXPECT_TRUE(probe.waitFor(
        [&] {
            std::vector<std::string> rows = probe.rows();
            return rows.size() == 8 && rows[0] == "vk46 sc21 st0000 ch66" && rows[6] == "vk4C sc26 st0000 ch6C" &&
                   rows[7].empty();
        },
        "the window's rows 7 to 14, around the cursor"));
    EXPECT_TRUE(probe.waitFor([&] { return probe.cursor() == "0 7"; }, "the cursor at 0 7"));

    probe.tmux("resize-window -t probe -x 40 -y 24");
    EXPECT_TRUE(probe.waitForRow(13, "vk4C sc26 st0000 ch6C"));
    EXPECT_EQ(probe.row(0), "PROBE READY");
    EXPECT_EQ(probe.row(1), "max 80x25 win 28x20");
    EXPECT_TRUE(probe.waitFor([&] { return probe.cursor() == "0 14"; }, "the cursor at 0 14"));

    probe.sendKeys("q");
    std::string status;
    ASSERT_TRUE(probe.waitForStatus(status));
    EXPECT_EQ(status, "0");
}

TEST(TerminalInTmux, SignalKeysStillRaiseTheirSignals) {
    if (!tmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
    struct SignalCase {
        const char* tmuxKey;
        const char* status;  // the shell's status of a process ended by the signal
    };
    const SignalCase cases[] = {
        {"C-c", "130"},   // SIGINT
        {"'C-\\'", "131"}, // SIGQUIT
    };
    for (const SignalCase& c : cases) {
        TempDir dir;
        TmuxProbe probe(dir, 40, 24);
        ASSERT_EQ(probe.startError(), "");
        ASSERT_TRUE(probe.waitForRow(0, "PROBE READY"));
        probe.sendKeys(c.tmuxKey);
        std::string status;
        ASSERT_TRUE(probe.waitForStatus(status)) << c.tmuxKey;
        EXPECT_EQ(status, c.status) << c.tmuxKey;
    }
}

TEST(TerminalInTmux, WithoutProcessedInputSignalKeysAreKeys) {
    if (!tmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
    TempDir dir;
    TmuxProbe probe(dir, 40, 24, "unprocessed");
    ASSERT_EQ(probe.startError(), "");
    ASSERT_TRUE(probe.waitForRow(0, "PROBE READY"));
    probe.sendKeys("C-c");
    ASSERT_TRUE(probe.waitForRow(2, "vk43 sc2E st0008 ch03"));
    probe.sendKeys("'C-\\'");
    ASSERT_TRUE(probe.waitForRow(3, "vkDC sc2B st0008 ch1C"));
    probe.sendKeys("q");
    std::string status;
    ASSERT_TRUE(probe.waitForStatus(status));
    EXPECT_EQ(status, "0");
    EXPECT_EQ(readFile(dir.file("after")), readFile(dir.file("before")));
}

TEST(TerminalInTmux, AFailingProgramStillRestoresTheTerminal) {
    if (!tmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
    TempDir dir;
    TmuxProbe probe(dir, 40, 24, "abort");
    ASSERT_EQ(probe.startError(), "");
    ASSERT_TRUE(probe.waitForRow(0, "PROBE READY"));
    probe.sendKeys("a");
    std::string status;
    ASSERT_TRUE(probe.waitForStatus(status));
    EXPECT_EQ(status, "134");  // SIGABRT
    EXPECT_EQ(readFile(dir.file("after")), readFile(dir.file("before")));
    // The shell reports the abort and goes on below the window.
    std::vector<std::string> rows;
    ASSERT_TRUE(probe.waitFor(
        [&] {
            rows = probe.rows();
            return std::find(rows.begin(), rows.end(), "AFTER") != rows.end();
        },
        "the shell's line after the probe"));
    EXPECT_GE(std::find(rows.begin(), rows.end(), "AFTER") - rows.begin(), 20);
    EXPECT_EQ(rows[0], "PROBE READY");
    EXPECT_EQ(rows[1], "max 80x25 win 28x20");
    for (size_t row = 2; row < 20; ++row) EXPECT_EQ(rows[row], "") << row;
}

TEST(TerminalProbeRedirected, WorksOnPlainBytesWithoutAConsole) {
    TempDir dir;
    struct RedirectCase {
        std::string input;
        std::string output;
    };
    const RedirectCase cases[] = {
        {"hello\nworld\n", "no console\r\nread: hello\nworld\n"},
        {"", "no console\r\nread: "},
        {"\x1b[D\xe9", "no console\r\nread: \x1b[D\xe9"},
    };
    for (const RedirectCase& c : cases) {
        std::string in = dir.file("in");
        std::string out = dir.file("out");
        writeFile(in, c.input);
        CommandResult run = runShell(shellQuoted(probePath()) + " < " + shellQuoted(in) + " > " + shellQuoted(out));
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(readFile(out), c.output);
    }
}

// Standard output a pipe in non-blocking mode (as a process sharing it may
// set it), read only once it is full: the probe's writes meet EAGAIN and
// must wait for room instead of losing bytes.
TEST(TerminalProbeRedirected, WaitsForRoomOnANonBlockingOutput) {
    TempDir dir;
    std::string input;
    for (int i = 0; input.size() < 64 * 1024; ++i) input += "line " + std::to_string(i) + "\n";
    std::string in = dir.file("in");
    writeFile(in, input);

    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    // One page of pipe: the probe's writes of at most 256 bytes fill it
    // long before the input ends.
    ::fcntl(pipeEnds[1], F_SETPIPE_SZ, 4096);
    int capacity = ::fcntl(pipeEnds[1], F_GETPIPE_SZ);
    ASSERT_GT(capacity, 0);
    ASSERT_EQ(::fcntl(pipeEnds[1], F_SETFL, ::fcntl(pipeEnds[1], F_GETFL) | O_NONBLOCK), 0);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
    std::string program = probePath();
    char* arguments[] = {program.data(), nullptr};
    pid_t child = 0;
    int spawned = ::posix_spawn(&child, program.c_str(), &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    ASSERT_EQ(spawned, 0);

    // Full: no room for another write of 256 bytes.
    auto limit = std::chrono::steady_clock::now() + kPatience;
    int queued = 0;
    while (std::chrono::steady_clock::now() < limit) {
        if (::ioctl(pipeEnds[0], FIONREAD, &queued) == 0 && queued > capacity - 256) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_GT(queued, capacity - 256);

    std::string output;
    char buffer[4096];
    for (;;) {
        ssize_t got = ::read(pipeEnds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        output.append(buffer, static_cast<size_t>(got));
    }
    ::close(pipeEnds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(output.size(), input.size() + 18);
    EXPECT_TRUE(output == "no console\r\nread: " + input);
}

}  // namespace
}  // namespace s2p::testing
