// The interactive converter on a real terminal: the built program runs in a
// detached tmux session, names are typed with send-keys and the screen is
// read back with capture-pane; Ctrl+C ends the run. Skipped without tmux.
//
// The program is copied into the test's directory first, so that its
// settings file lies there too. Every wait polls the pane or the directory
// until the expected state appears, with a generous limit: nothing here
// depends on how fast the machine is.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/process.h"
#include "support/temp_dir.h"
#include "support/tmux_session.h"

namespace s2p::testing {
namespace {

constexpr auto kPatience = std::chrono::seconds(60);

// Around the converter (the command line of the second argument): the
// terminal settings before and after it, its exit status, and a mark
// written after it. Ctrl+C reaches the whole foreground group, the shell as
// well: it catches the signal (an ignored one would be handed down to the
// converter as ignored) and goes on.
constexpr const char* kScript = R"(cd "$1" || exit 1
trap 'true' INT QUIT
stty -a > before
eval "$2"
echo $? > status.tmp
stty -a > after
mv status.tmp status
printf 'SHELL AGAIN'
exec sleep 600
)";

// The script, written into `dir` beside a copy of the converter, as the
// command line of the session.
std::string preparedRun(const TempDir& dir, const std::string& command) {
    std::filesystem::copy_file(converterPath(), dir.file("s2p2s1p"));
    writeFile(dir.file("run.sh"), kScript);
    return "sh " + shellQuoted(dir.file("run.sh")) + " " + shellQuoted(dir.path().string()) + " " +
           shellQuoted(command);
}

// One session, 40 by 24 unless told otherwise, running the converter copied
// into `dir` (by the shell command line `command`, from `dir`).
class ConverterInTmux : public TmuxSession {
public:
    explicit ConverterInTmux(const TempDir& dir, int columns = 40, int rows = 24,
                             const std::string& command = "./s2p2s1p")
        : TmuxSession(dir.file("tmux.sock"), "conv", columns, rows, preparedRun(dir, command), kPatience),
          dir_(dir) {}

    // Window row 1 to 20, as the user counts them.
    std::string row(size_t number) const {
        std::vector<std::string> all = rows();
        return number >= 1 && number <= all.size() ? all[number - 1] : std::string();
    }

    bool waitForRows(const std::vector<std::pair<size_t, std::string>>& expected) const {
        std::string what;
        for (const auto& [number, text] : expected) what += "row " + std::to_string(number) + " '" + text + "' ";
        return waitFor(
            [&] {
                std::vector<std::string> all = rows();
                for (const auto& [number, text] : expected) {
                    if (number > all.size() || all[number - 1] != text) return false;
                }
                return true;
            },
            what);
    }

    // The cursor as "column row", 1-based.
    std::string cursor() const {
        std::istringstream text(TmuxSession::cursor());
        int x = -1;
        int y = -1;
        text >> x >> y;
        return std::to_string(x + 1) + " " + std::to_string(y + 1);
    }

    bool waitForExit(std::string& status) const {
        std::string name = dir_.file("status");
        bool done = waitFor([&] { return fileExists(name); }, "the converter's exit");
        status = trimmedRight(readFile(name));
        return done;
    }

    const TempDir& directory() const { return dir_; }

private:
    const TempDir& dir_;
};

std::string fixture(const std::string& name) { return readFile(fixturesPath() + "/" + name); }

TEST(InteractiveInTmux, ConvertsReasksAndReportsInvalidThenCtrlCEndsIt) {
    if (!tmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
    TempDir dir;
    writeFile(dir.file("good.s2p"), fixture("ri_pi.s2p"));
    writeFile(dir.file("bad.s2p"), "! no option line\n1 0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8\n");
    // A terminal does not tell where its window is: the run must leave the
    // settings file as it found it.
    std::string settings = std::string("\x10\x00\x20\x00", 4) + "later";
    writeFile(dir.file("qyp.ini"), settings);

    ConverterInTmux session(dir);
    ASSERT_EQ(session.startError(), "");
    ASSERT_TRUE(session.waitForRows({{1, "Enter filename without .s2p"}, {2, ""}, {3, "File:"}}));

    session.typeText("good");
    ASSERT_TRUE(session.waitForRows({{3, "File: good"}}));
    session.sendKeys("Enter");
    ASSERT_TRUE(session.waitForRows({{3, "File: good"}, {4, "good.s1p created"}, {5, ""}, {6, "File:"}}));
    EXPECT_EQ(session.cursor(), "7 6");
    EXPECT_EQ(readFile(dir.file("good.s1p")), fixture("ri_pi.expected.s1p"));

    // A name that cannot be opened: the row is blanked and asked again.
    session.typeText("nosuch");
    ASSERT_TRUE(session.waitForRows({{6, "File: nosuch"}}));
    session.sendKeys("Enter");
    ASSERT_TRUE(session.waitForRows({{6, "File:"}}));
    EXPECT_EQ(session.row(7), "");
    EXPECT_EQ(session.cursor(), "7 6");

    session.typeText("bad");
    ASSERT_TRUE(session.waitForRows({{6, "File: bad"}}));
    session.sendKeys("Enter");
    ASSERT_TRUE(session.waitForRows({{6, "File: bad"}, {7, "Invalid"}, {8, ""}, {9, "File:"}}));
    EXPECT_FALSE(fileExists(dir.file("bad.s1p")));
    EXPECT_EQ(session.row(4), "good.s1p created");

    session.sendKeys("C-c");
    std::string status;
    ASSERT_TRUE(session.waitForExit(status));
    EXPECT_EQ(status, "130");
    // The terminal's own settings are back, and the shell writes below the
    // window, which stays on the screen.
    EXPECT_EQ(readFile(dir.file("after")), readFile(dir.file("before")));
    ASSERT_TRUE(session.waitFor(
        [&] {
            std::vector<std::string> rows = session.rows();
            for (size_t i = 20; i < rows.size(); ++i) {
                if (rows[i].find("SHELL AGAIN") != std::string::npos) return true;
            }
            return false;
        },
        "the shell's mark below the window"));
    EXPECT_EQ(session.row(4), "good.s1p created");
    EXPECT_EQ(session.row(7), "Invalid");
    EXPECT_EQ(readFile(dir.file("qyp.ini")), settings);
    EXPECT_EQ(readFile(dir.file("good.s1p")), fixture("ri_pi.expected.s1p"));
}

// About 50 MB of MA points: a conversion that lasts well beyond the time a
// key needs to arrive.
void writeLargeTwoPort(const std::string& name, int points = 1400000) {
    std::string text = "# MHz S MA R 50\n";
    std::FILE* file = std::fopen(name.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    for (int i = 1; i <= points; ++i) {
        text += std::to_string(i);
        text += " 0.5 10 0.5 20 0.5 30 0.5 40\n";
        if (text.size() > (1 << 20)) {
            std::fwrite(text.data(), 1, text.size(), file);
            text.clear();
        }
    }
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
}

// The process whose executable is `program`; 0 when there is none.
pid_t processRunning(const std::string& program) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::filesystem::path exe = std::filesystem::read_symlink(entry.path() / "exe", error);
        if (!error && exe == program) return static_cast<pid_t>(std::stol(name));
    }
    return 0;
}

// How far process `pid` has read the file `path`: the offset of its open
// descriptor on that file, or -1 while it has none. The output of a
// conversion stays out of sight until it is complete, so the input's
// offset is what shows a conversion under way and how far it got.
int64_t readOffsetOf(pid_t pid, const std::string& path) {
    std::error_code error;
    std::filesystem::path wanted = std::filesystem::weakly_canonical(path, error);
    std::string process = "/proc/" + std::to_string(pid);
    for (const auto& entry : std::filesystem::directory_iterator(process + "/fd", error)) {
        std::filesystem::path target = std::filesystem::read_symlink(entry.path(), error);
        if (error || target != wanted) continue;
        std::ifstream info(process + "/fdinfo/" + entry.path().filename().string());
        std::string key;
        int64_t offset = -1;
        while (info >> key) {
            if (key == "pos:" && info >> offset) return offset;
        }
    }
    return -1;
}

// The size of a file; 0 when there is none.
uintmax_t fileSize(const std::string& name) {
    std::error_code error;
    uintmax_t size = std::filesystem::file_size(name, error);
    return error ? 0 : size;
}

// Types "big" at the first prompt, where big.s2p is a long input, and waits
// until the program reads it (or has finished it already). The converter's
// process id, for a look at how far it has read.
void beginLongConversion(ConverterInTmux& session, TempDir& dir, pid_t& converter) {
    writeLargeTwoPort(dir.file("big.s2p"));
    ASSERT_EQ(session.startError(), "");
    ASSERT_TRUE(session.waitForRows({{1, "Enter filename without .s2p"}, {3, "File:"}}));
    converter = processRunning(dir.file("s2p2s1p"));
    ASSERT_GT(converter, 0);
    session.typeText("big");
    ASSERT_TRUE(session.waitForRows({{3, "File: big"}}));
    session.sendKeys("Enter");
    std::string input = dir.file("big.s2p");
    ASSERT_TRUE(session.waitFor(
        [&] { return readOffsetOf(converter, input) > 0 || session.row(4) == "big.s1p created"; },
        "the conversion's first input"));
}

TEST(InteractiveInTmux, CtrlCDuringALongConversionLeavesNoOutputFile) {
    if (!tmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
    TempDir dir;
    ConverterInTmux session(dir);
    pid_t converter = 0;
    ASSERT_NO_FATAL_FAILURE(beginLongConversion(session, dir, converter));
    std::string output = dir.file("big.s1p");
    if (session.row(4) == "big.s1p created") GTEST_SKIP() << "the conversion was over before Ctrl+C could be sent";
    session.sendKeys("C-c");

    std::string status;
    ASSERT_TRUE(session.waitForExit(status));
    EXPECT_EQ(status, "130");
    if (session.row(4) == "big.s1p created") {
        GTEST_SKIP() << "the conversion ended before Ctrl+C arrived; its output is whole: "
                     << (std::filesystem::file_size(output) > 0);
    }
    EXPECT_FALSE(fileExists(output)) << "a partial output file was left behind";
    EXPECT_EQ(readFile(dir.file("after")), readFile(dir.file("before")));
    // A terminal has no window position: no settings file beside the program.
    EXPECT_FALSE(fileExists(dir.file("qyp.ini")));
}

// A run of many names on a terminal narrower than its progress line: the
// line takes a form that fits on its row, and Ctrl+C wipes it before the
// process ends, so the shell's next output starts on a clean row. One big
// file under a thousand names (converted once, their outcome shared) keeps
// the run going long enough.
TEST(ManyNamesInTmux, TheProgressLineFitsANarrowTerminalAndCtrlCWipesIt) {
    if (!tmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
    if (runShell("command -v taskset >/dev/null").exitCode != 0) GTEST_SKIP() << "taskset is not installed";
    TempDir dir;
    writeLargeTwoPort(dir.file("big.s2p"));
    ConverterInTmux session(dir, 18, 6, "taskset -c 0 ./s2p2s1p $(yes big | head -n 1000)");
    ASSERT_EQ(session.startError(), "");
    // "s2p2s1p: 0 of 1000 files" would take 24 columns and wrap; "0 of 1000
    // files" leaves room for the "^C" the terminal echoes and the last column.
    ASSERT_TRUE(session.waitFor([&] { return session.row(1).find(" of 1000") != std::string::npos; },
                                "the progress line"));
    EXPECT_EQ(session.row(1), "0 of 1000 files");
    EXPECT_EQ(session.row(2), "") << "the progress line wrapped";
    session.sendKeys("C-c");
    std::string status;
    ASSERT_TRUE(session.waitForExit(status));
    if (status == "0") GTEST_SKIP() << "the run was over before Ctrl+C arrived";
    EXPECT_EQ(status, "130");
    ASSERT_TRUE(session.waitFor([&] { return session.screen().find("SHELL AGAIN") != std::string::npos; },
                                "the shell's mark"));
    EXPECT_EQ(session.row(1), "SHELL AGAIN") << "the progress line was left on screen";
    EXPECT_EQ(session.row(2), "");
    EXPECT_FALSE(fileExists(dir.file("big.s1p")));
}

// The file is written aside and renamed into place, so that it is complete
// once its name is there.
bool waitForStatusFile(const ConverterInTmux& session, const std::string& name, std::string& status) {
    bool done = session.waitFor([&] { return fileExists(name); }, "the file " + name);
    status = trimmedRight(readFile(name));
    return done;
}

// With the names coming from a pipe there is no window, even on a terminal:
// the names are a list, each one not converted has its line on the
// terminal, and the exit code says one failed.
TEST(InteractiveInTmux, PipedNamesOnATerminalAreAListNotTheWindow) {
    if (!tmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
    TempDir dir;
    writeFile(dir.file("a.s2p"), fixture("ri_pi.s2p"));
    writeFile(dir.file("b.s2p"), fixture("db_pi.s2p"));
    writeFile(dir.file("bad.s2p"), "! no option line\n");
    ConverterInTmux session(dir, 100, 24, "printf 'a\\nbad\\nb\\n' | ./s2p2s1p");
    ASSERT_EQ(session.startError(), "");
    std::string status;
    ASSERT_TRUE(session.waitForExit(status));
    EXPECT_EQ(status, "1");
    const std::string screen = session.screen();
    EXPECT_NE(screen.find("s2p2s1p: bad: no option line (a line starting with #) in the input"), std::string::npos)
        << screen;
    EXPECT_EQ(screen.find("Enter filename"), std::string::npos) << screen;
    EXPECT_EQ(readFile(dir.file("after")), readFile(dir.file("before")));
    EXPECT_EQ(readFile(dir.file("a.s1p")), fixture("ri_pi.expected.s1p"));
    EXPECT_EQ(readFile(dir.file("b.s1p")), fixture("db_pi.expected.s1p"));
    EXPECT_FALSE(fileExists(dir.file("qyp.ini")));
}

// Names piped in and standard output a pipe whose reader takes ten bytes:
// a list of names writes nothing there, and every name converts.
TEST(InteractiveInTmux, PipedNamesWriteNothingOnStandardOutput) {
    if (!tmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
    TempDir dir;
    for (const char* name : {"a", "b", "lead"}) writeFile(dir.file(std::string(name) + ".s2p"), fixture("ma_pi.s2p"));
    ConverterInTmux session(
        dir, 40, 24,
        "{ printf 'a\\nb\\nlead\\n' | ./s2p2s1p; echo $? > conv.tmp; mv conv.tmp conv.status; } | head -c 10 > head.out");
    ASSERT_EQ(session.startError(), "");
    std::string status;
    ASSERT_TRUE(waitForStatusFile(session, dir.file("conv.status"), status));
    EXPECT_EQ(status, "0");
    ASSERT_TRUE(session.waitForExit(status));
    EXPECT_EQ(readFile(dir.file("head.out")), "");
    for (const char* name : {"a", "b", "lead"}) {
        EXPECT_EQ(readFile(dir.file(std::string(name) + ".s1p")), fixture("ma_pi.expected.s1p")) << name;
    }
    EXPECT_EQ(readFile(dir.file("after")), readFile(dir.file("before")));
}

// The same with the keys coming from the terminal, which the converter has
// put in raw mode: after the reader has gone the typed names still convert,
// and Ctrl+C gives the terminal back as it was.
TEST(InteractiveInTmux, AnOutputPipeClosedEarlyEndsNoTypedRunAndTheTerminalIsRestored) {
    if (!tmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
    TempDir dir;
    writeFile(dir.file("a.s2p"), fixture("ri_pi.s2p"));
    writeFile(dir.file("b.s2p"), fixture("ma_pi.s2p"));
    ConverterInTmux session(
        dir, 40, 24,
        "{ trap true INT; ./s2p2s1p; echo $? > conv.tmp; mv conv.tmp conv.status; } | { head -c 10 > head.out; exec 0<&-; : > head.done; }");
    ASSERT_EQ(session.startError(), "");
    ASSERT_TRUE(session.waitFor([&] { return fileExists(dir.file("head.done")); }, "the reader's end"));
    EXPECT_EQ(readFile(dir.file("head.out")), "Enter file");

    session.typeText("a");
    session.sendKeys("Enter");
    ASSERT_TRUE(session.waitFor(
        [&] { return readFile(dir.file("a.s1p")) == fixture("ri_pi.expected.s1p"); }, "a.s1p"));
    session.typeText("b");
    session.sendKeys("Enter");
    ASSERT_TRUE(session.waitFor(
        [&] { return readFile(dir.file("b.s1p")) == fixture("ma_pi.expected.s1p"); }, "b.s1p"));
    EXPECT_FALSE(fileExists(dir.file("conv.status"))) << readFile(dir.file("conv.status"));

    session.sendKeys("C-c");
    std::string status;
    ASSERT_TRUE(waitForStatusFile(session, dir.file("conv.status"), status));
    EXPECT_EQ(status, "130");
    ASSERT_TRUE(session.waitForExit(status));
    EXPECT_EQ(readFile(dir.file("after")), readFile(dir.file("before")));
}

// A pane of 10 rows cannot show the 20-row window: once the dialogue has
// scrolled, the pane shows the rows around the cursor, and every edit of the
// line appears where it happens.
TEST(InteractiveInTmux, ATenRowPaneShowsTheEditedLineWhereItIs) {
    if (!tmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
    TempDir dir;
    writeFile(dir.file("lead.s2p"), fixture("ri_pi.s2p"));
    ConverterInTmux session(dir, 80, 10);
    ASSERT_EQ(session.startError(), "");
    ASSERT_TRUE(session.waitForRows({{1, "Enter filename without .s2p"}, {3, "File:"}}));
    // Window rows 3 to 11 take three conversions; the prompt is on row 12,
    // and the pane shows window rows 3 to 12.
    for (int i = 0; i < 3; ++i) {
        session.typeText("lead");
        session.sendKeys("Enter");
        ASSERT_TRUE(session.waitFor([&] { return session.cursor() == "7 " + std::to_string(std::min(6 + 3 * i, 10)); },
                                    "the prompt after conversion " + std::to_string(i + 1)));
    }
    const std::vector<std::pair<size_t, std::string>> history = {
        {1, "File: lead"}, {2, "lead.s1p created"}, {3, ""}, {4, "File: lead"}, {5, "lead.s1p created"},
        {6, ""},           {7, "File: lead"},       {8, "lead.s1p created"}, {9, ""}};
    ASSERT_TRUE(session.waitForRows(history));

    struct Edit {
        const char* keys;      // tmux key names, or text after "text:"
        const char* shown;     // the pane's last row then
        const char* cursor;    // column and row, 1-based
    };
    const Edit edits[] = {
        {"text:abcdef", "File: abcdef", "13 10"},
        {"Home", "File: abcdef", "7 10"},
        {"text:Z", "File: Zabcdef", "8 10"},
        {"Right Right", "File: Zabcdef", "10 10"},
        {"BSpace", "File: Zacdef", "9 10"},
        {"DC", "File: Zadef", "9 10"},
        {"Escape", "File:", "7 10"},
        {"text:xy", "File: xy", "9 10"},
    };
    for (const Edit& edit : edits) {
        std::string keys = edit.keys;
        if (keys.rfind("text:", 0) == 0) {
            session.typeText(keys.substr(5));
        } else {
            session.sendKeys(keys);
        }
        EXPECT_TRUE(session.waitFor(
            [&] { return session.row(10) == edit.shown && session.cursor() == edit.cursor; },
            std::string("'") + edit.shown + "' with the cursor at " + edit.cursor + " after " + edit.keys));
        EXPECT_TRUE(session.waitForRows(history)) << edit.keys;
    }

    // A line longer than the row wraps onto window row 13: the pane follows
    // the cursor one row down, and back up with Up.
    // (An Esc followed at once by another key would be Alt with that key.)
    session.sendKeys("Escape");
    ASSERT_TRUE(session.waitForRows({{10, "File:"}}));
    session.typeText(std::string(30, 'w'));
    ASSERT_TRUE(session.waitForRows({{9, "File: " + std::string(22, 'w')}, {10, std::string(8, 'w')}}));
    EXPECT_EQ(session.cursor(), "9 10");
    EXPECT_EQ(session.row(1), "lead.s1p created");
    session.sendKeys("Up");
    EXPECT_TRUE(session.waitFor([&] { return session.cursor() == "9 9"; }, "the cursor one row up"));
    session.sendKeys("Escape");
    ASSERT_TRUE(session.waitForRows({{10, ""}, {9, "File:"}}));
    session.typeText("lead");
    session.sendKeys("Enter");
    ASSERT_TRUE(session.waitForRows({{7, "File: lead"}, {8, "lead.s1p created"}, {9, ""}, {10, "File:"}}));
    EXPECT_EQ(session.cursor(), "7 10");
    EXPECT_EQ(readFile(dir.file("lead.s1p")), fixture("ri_pi.expected.s1p"));
    session.sendKeys("C-c");
    std::string status;
    ASSERT_TRUE(session.waitForExit(status));
    EXPECT_EQ(status, "130");
    EXPECT_EQ(readFile(dir.file("after")), readFile(dir.file("before")));
}

// While a long conversion runs (the program is stopped in the middle of it
// to look), the terminal shows what the program wrote before it started
// converting: the cursor has left the input row.
TEST(InteractiveInTmux, WhileAFileConvertsTheCursorStandsOnTheNextRow) {
    if (!tmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
    TempDir dir;
    ConverterInTmux session(dir);
    pid_t converter = 0;
    ASSERT_NO_FATAL_FAILURE(beginLongConversion(session, dir, converter));
    ASSERT_EQ(::kill(converter, SIGSTOP), 0);
    bool over = session.row(4) == "big.s1p created";
    if (!over) {
        EXPECT_TRUE(session.waitFor([&] { return session.cursor() == "1 4"; }, "the cursor at column 1 of row 4"));
        EXPECT_EQ(session.row(3), "File: big");
        EXPECT_EQ(session.row(4), "");
    }
    ASSERT_EQ(::kill(converter, SIGCONT), 0);
    if (over) GTEST_SKIP() << "the conversion was over before it could be stopped";

    ASSERT_TRUE(session.waitForRows({{3, "File: big"}, {4, "big.s1p created"}, {5, ""}, {6, "File:"}}));
    session.sendKeys("C-c");
    std::string status;
    ASSERT_TRUE(session.waitForExit(status));
    EXPECT_EQ(status, "130");
}

// A terminal resized while a file converts is drawn again at once, not when
// the conversion is over: narrowed to 20 columns, it shows the window's
// first 20 columns (where the terminal itself would have wrapped the
// greeting onto two rows).
TEST(InteractiveInTmux, ATerminalResizedDuringAConversionIsDrawnAgainAtOnce) {
    if (!tmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
    TempDir dir;
    ConverterInTmux session(dir);
    pid_t converter = 0;
    ASSERT_NO_FATAL_FAILURE(beginLongConversion(session, dir, converter));
    std::string input = dir.file("big.s2p");
    session.tmux("resize-window -t conv -x 20 -y 24");
    int64_t readAtResize = readOffsetOf(converter, input);
    bool redrawnWhileConverting = false;
    ASSERT_TRUE(session.waitFor(
        [&] {
            std::vector<std::string> rows = session.rows();
            if (rows.size() >= 4 && rows[3] == "big.s1p created") return true;
            redrawnWhileConverting = rows.size() >= 4 && rows[0] == "Enter filename witho" && rows[1].empty() &&
                                     rows[2] == "File: big" && rows[3].empty();
            return redrawnWhileConverting;
        },
        "the window's first 20 columns"));
    ASSERT_TRUE(session.waitForRows({{4, "big.s1p created"}, {6, "File:"}}));
    if (!redrawnWhileConverting) {
        // Seen only with the conversion's end: a fault when the conversion
        // had most of its way to go at the resize.
        auto size = static_cast<int64_t>(fileSize(input));
        if (readAtResize < 0 || readAtResize * 2 >= size) GTEST_SKIP() << "the conversion was nearly over at the resize";
        ADD_FAILURE() << "not drawn again while converting; " << readAtResize << " of " << size
                      << " bytes were read at the resize";
    }
    session.sendKeys("C-c");
    std::string status;
    ASSERT_TRUE(session.waitForExit(status));
    EXPECT_EQ(status, "130");
}

// On a UTF-8 terminal a typed e acute is the console's character 233, and
// the name opens the file that ls shows as caf\u00e9.s2p. A name made of
// characters that have no 8-bit code shows them as '?' and opens nothing:
// not ".s2p", which an empty name would.
TEST(InteractiveInTmux, AUtf8TerminalOpensTheFileOfTheTypedName) {
    if (!tmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
    TempDir dir;
    const std::string cafe = "caf\xC3\xA9";
    writeFile(dir.file(cafe + ".s2p"), fixture("ri_pi.s2p"));
    writeFile(dir.file("caf\xE9.s2p"), fixture("db_pi.s2p"));
    writeFile(dir.file(".s2p"), fixture("ma_pi.s2p"));
    ConverterInTmux session(dir, 40, 24, "LC_ALL=C.UTF-8 ./s2p2s1p");
    ASSERT_EQ(session.startError(), "");
    ASSERT_TRUE(session.waitForRows({{1, "Enter filename without .s2p"}, {3, "File:"}}));

    session.sendKeys("-H 63 61 66 c3 a9");
    ASSERT_TRUE(session.waitForRows({{3, "File: " + cafe}}));
    session.sendKeys("Enter");
    ASSERT_TRUE(session.waitForRows({{4, cafe + ".s1p created"}, {6, "File:"}}));
    EXPECT_EQ(readFile(dir.file(cafe + ".s1p")), fixture("ri_pi.expected.s1p"));
    EXPECT_FALSE(fileExists(dir.file("caf\xE9.s1p")));

    // Two euro signs.
    session.sendKeys("-H e2 82 ac e2 82 ac");
    ASSERT_TRUE(session.waitForRows({{6, "File: ??"}}));
    session.sendKeys("Enter");
    ASSERT_TRUE(session.waitForRows({{6, "File:"}}));
    EXPECT_EQ(session.row(7), "");
    EXPECT_FALSE(fileExists(dir.file(".s1p")));
    // A known character beside a euro sign does not make the name one.
    session.sendKeys("-H 61 e2 82 ac");
    ASSERT_TRUE(session.waitForRows({{6, "File: a?"}}));
    session.sendKeys("Enter");
    ASSERT_TRUE(session.waitForRows({{6, "File:"}}));
    EXPECT_FALSE(fileExists(dir.file("a.s1p")));

    session.sendKeys("C-c");
    std::string status;
    ASSERT_TRUE(session.waitForExit(status));
    EXPECT_EQ(status, "130");
    EXPECT_EQ(readFile(dir.file("after")), readFile(dir.file("before")));
    // A terminal has no window position: nothing is made beside the program.
    EXPECT_FALSE(fileExists(dir.file("qyp.ini")));
}

// Names read from redirected input are the file system's bytes as they
// are, whatever the terminal's locale.
TEST(InteractiveInTmux, RedirectedUtf8NamesOpenAsTheyAre) {
    if (!tmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
    TempDir dir;
    const std::string cafe = "caf\xC3\xA9";
    writeFile(dir.file(cafe + ".s2p"), fixture("ri_pi.s2p"));
    ConverterInTmux session(dir, 40, 24, "printf 'caf\\303\\251\\n' | LC_ALL=C.UTF-8 ./s2p2s1p");
    ASSERT_EQ(session.startError(), "");
    std::string status;
    ASSERT_TRUE(session.waitForExit(status));
    EXPECT_EQ(status, "0");
    EXPECT_EQ(readFile(dir.file(cafe + ".s1p")), fixture("ri_pi.expected.s1p"));
}

// Pasted text arrives faster than the window takes keys: what the program
// cannot take yet waits in the terminal, so every pasted name converts,
// in order, and a long name opens whole.
TEST(InteractiveInTmux, PastedNamesAreNotLost) {
    if (!tmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
    TempDir dir;
    std::string names;
    for (int i = 1; i <= 50; ++i) {
        std::string name = "pasted_measurement_" + std::string(i < 10 ? "0" : "") + std::to_string(i);
        writeFile(dir.file(name + ".s2p"), fixture("ri_pi.s2p"));
        names += name + "\n";
    }
    // 600 characters of folders and name: 11 folders of 49 characters with
    // their slash, and a base name of 61.
    std::string longName;
    for (int i = 0; i < 11; ++i) {
        longName += std::string(48, static_cast<char>('a' + i)) + "/";
        std::filesystem::create_directory(dir.file(longName));
    }
    longName += std::string(61, 'z');
    ASSERT_EQ(longName.size(), 600u);
    writeFile(dir.file(longName + ".s2p"), fixture("ri_pi.s2p"));

    ConverterInTmux session(dir);
    ASSERT_EQ(session.startError(), "");
    ASSERT_TRUE(session.waitForRows({{1, "Enter filename without .s2p"}, {3, "File:"}}));
    session.pasteText(names + longName + "\n");
    ASSERT_TRUE(session.waitFor([&] { return fileExists(dir.file(longName + ".s1p")); }, "the long name converted"));
    for (int i = 1; i <= 50; ++i) {
        std::string name = "pasted_measurement_" + std::string(i < 10 ? "0" : "") + std::to_string(i);
        EXPECT_EQ(readFile(dir.file(name + ".s1p")), fixture("ri_pi.expected.s1p")) << name;
    }
    EXPECT_EQ(readFile(dir.file(longName + ".s1p")), fixture("ri_pi.expected.s1p"));
    // The message of the long name wraps over the 28 columns; its last
    // piece stands above the empty row and the next prompt.
    const std::string message = longName + ".s1p created";
    ASSERT_TRUE(session.waitForRows({{18, message.substr(message.size() - message.size() % 28)}, {19, ""}, {20, "File:"}}));

    session.sendKeys("C-c");
    std::string status;
    ASSERT_TRUE(session.waitForExit(status));
    EXPECT_EQ(status, "130");
}

// The state letter of process `pid` (R, S, T for stopped, ...); 0 when
// there is no such process.
char processState(pid_t pid) {
    std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    size_t close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() ? '\0' : stat[close + 2];
}

// A tmux value of the session's pane, such as "#{pane_tty}".
std::string paneValue(const ConverterInTmux& session, const std::string& format) {
    return trimmedRight(session.tmux("display-message -p -t conv " + shellQuoted(format)).output);
}

std::string terminalSettings(const std::string& tty) {
    return runShell("stty -a < " + shellQuoted(tty)).output;
}

// A stopped program gives the terminal back with wrapping at the margin and
// the cursor on; once continued it takes the terminal again in its own
// settings and draws the whole window over what the shell wrote meanwhile,
// and the line editor goes on with its line. The program runs as a job of
// an interactive shell, which stops and continues it as for a user (a
// process group without one would not stop at all).
TEST(InteractiveInTmux, StoppedAndContinuedTheTerminalIsGivenBackAndTheWindowComesBack) {
    if (!tmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
    if (runShell("command -v bash >/dev/null").exitCode != 0) GTEST_SKIP() << "bash is not installed";
    TempDir dir;
    writeFile(dir.file("good.s2p"), fixture("ri_pi.s2p"));
    ConverterInTmux session(dir, 40, 24, "PS1='SHELL> ' bash --norc --noprofile --noediting -i");
    ASSERT_EQ(session.startError(), "");
    ASSERT_TRUE(session.waitFor([&] { return session.row(1) == "SHELL>"; }, "the shell's prompt"));
    const std::string tty = paneValue(session, "#{pane_tty}");
    const std::string shellSettings = terminalSettings(tty);
    session.typeText("./s2p2s1p");
    session.sendKeys("Enter");
    ASSERT_TRUE(session.waitForRows({{1, "Enter filename without .s2p"}, {3, "File:"}}));
    pid_t converter = processRunning(dir.file("s2p2s1p"));
    ASSERT_GT(converter, 0);
    const std::string running = terminalSettings(tty);
    ASSERT_NE(running, shellSettings) << "the program's own settings";
    session.typeText("god");
    ASSERT_TRUE(session.waitForRows({{3, "File: god"}}));

    struct Stop {
        const char* name;
        std::function<void()> stop;
        bool seen;  // SIGSTOP cannot be caught: the terminal stays as it was
    };
    const Stop stops[] = {
        {"Ctrl+Z", [&] { session.sendKeys("C-z"); }, true},
        {"SIGTSTP", [&] { ::kill(converter, SIGTSTP); }, true},
        {"SIGSTOP", [&] { ::kill(converter, SIGSTOP); }, false},
    };
    for (const Stop& stop : stops) {
        stop.stop();
        ASSERT_TRUE(session.waitFor([&] { return processState(converter) == 'T'; },
                                    "the stop by " + std::string(stop.name)));
        ASSERT_TRUE(session.waitFor(
            [&] { return session.screen().find("Stopped") != std::string::npos; }, "the shell's report"));
        if (stop.seen) {
            EXPECT_EQ(paneValue(session, "#{wrap_flag} #{cursor_flag}"), "1 1") << stop.name;
            // The window's rows stay; the shell writes below them.
            EXPECT_EQ(session.row(3), "File: god") << stop.name;
        }
        EXPECT_EQ(terminalSettings(tty), shellSettings) << stop.name;

        session.typeText("fg");
        session.sendKeys("Enter");
        ASSERT_TRUE(session.waitFor(
            [&] {
                std::string screen = session.screen();
                return screen.find("Stopped") == std::string::npos && screen.find("SHELL>") == std::string::npos &&
                       session.row(1) == "Enter filename without .s2p" && session.row(3) == "File: god";
            },
            "the window drawn again after " + std::string(stop.name)));
        EXPECT_EQ(terminalSettings(tty), running) << stop.name;
        EXPECT_EQ(paneValue(session, "#{wrap_flag}"), "0") << stop.name;
        EXPECT_EQ(session.cursor(), "10 3") << stop.name;
        // Editing keys are keys again, not text for the terminal to echo.
        session.sendKeys("Left");
        EXPECT_TRUE(session.waitFor([&] { return session.cursor() == "9 3"; }, "Left")) << stop.name;
        session.sendKeys("Right");
        EXPECT_TRUE(session.waitFor([&] { return session.cursor() == "10 3"; }, "Right")) << stop.name;
    }
    session.sendKeys("Left");
    session.typeText("o");
    session.sendKeys("Enter");
    ASSERT_TRUE(session.waitForRows({{3, "File: good"}, {4, "good.s1p created"}, {6, "File:"}}));
    EXPECT_EQ(readFile(dir.file("good.s1p")), fixture("ri_pi.expected.s1p"));

    session.sendKeys("C-c");
    ASSERT_TRUE(session.waitFor([&] { return processRunning(dir.file("s2p2s1p")) == 0; }, "the program's end"));
    EXPECT_EQ(terminalSettings(tty), shellSettings);
    session.typeText("exit");
    session.sendKeys("Enter");
    std::string status;
    ASSERT_TRUE(session.waitForExit(status));
}

// True when the main thread of `pid` sleeps, as the line editor does
// between two looks for a key (a conversion never sleeps).
bool sleepsBetweenLooksForAKey(pid_t pid) {
    return readFile("/proc/" + std::to_string(pid) + "/wchan").find("nanosleep") != std::string::npos;
}

// The converter as a job of an interactive bash in the session, at its
// first prompt with "god" typed; the pane's terminal and its settings under
// the shell and under the program.
struct JobInShell {
    pid_t converter = 0;
    std::string tty;
    std::string shellSettings;
    std::string programSettings;
};

void startJobInShell(ConverterInTmux& session, JobInShell& job, const std::string& command = "./s2p2s1p") {
    ASSERT_EQ(session.startError(), "");
    ASSERT_TRUE(session.waitFor([&] { return session.row(1) == "SHELL>"; }, "the shell's prompt"));
    job.tty = paneValue(session, "#{pane_tty}");
    job.shellSettings = terminalSettings(job.tty);
    session.typeText(command);
    session.sendKeys("Enter");
    ASSERT_TRUE(session.waitForRows({{1, "Enter filename without .s2p"}, {3, "File:"}}));
    job.converter = processRunning(session.directory().file("s2p2s1p"));
    ASSERT_GT(job.converter, 0);
    job.programSettings = terminalSettings(job.tty);
    ASSERT_NE(job.programSettings, job.shellSettings);
}

// The shell's fg, and then the window as the program left it, in the
// program's settings, taking keys: the line editor's Left moves the cursor.
void bringToForeground(ConverterInTmux& session, const JobInShell& job, const std::string& inputRow,
                       const std::string& what) {
    session.typeText("fg");
    session.sendKeys("Enter");
    ASSERT_TRUE(session.waitFor(
        [&] {
            return session.screen().find("SHELL>") == std::string::npos &&
                   session.row(1) == "Enter filename without .s2p" && session.row(3) == inputRow;
        },
        "the window drawn again after " + what));
    EXPECT_TRUE(session.waitFor([&] { return terminalSettings(job.tty) == job.programSettings; },
                                "the program's settings after " + what));
    const std::string end = std::to_string(inputRow.size() + 1) + " 3";
    const std::string left = std::to_string(inputRow.size()) + " 3";
    EXPECT_TRUE(session.waitFor([&] { return session.cursor() == end; }, "the cursor at the line's end"));
    session.sendKeys("Left");
    EXPECT_TRUE(session.waitFor([&] { return session.cursor() == left; }, "Left after " + what));
    session.sendKeys("Right");
    EXPECT_TRUE(session.waitFor([&] { return session.cursor() == end; }, "Right after " + what));
}

// Waits until the job runs in the background: continued, not stopped, and
// the terminal left in the shell's settings.
void waitRunningInTheBackground(ConverterInTmux& session, const JobInShell& job, const std::string& what) {
    ASSERT_TRUE(session.waitFor(
        [&] {
            char state = processState(job.converter);
            return state != 'T' && state != '\0';
        },
        "the job running after " + what));
    EXPECT_EQ(terminalSettings(job.tty), job.shellSettings) << what;
}

// Continued in the background (bash's bg after Ctrl+Z, or a SIGCONT from
// elsewhere after a SIGSTOP), the program leaves the terminal to the shell;
// bash's fg of a job it sees running then only hands the foreground over,
// without a second continue, and the program takes the terminal back all
// the same: its settings, the whole window, keys that edit, Enter that
// converts.
TEST(InteractiveInTmux, ContinuedInTheBackgroundThenBroughtToTheForegroundTheWindowAnswers) {
    if (!tmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
    if (runShell("command -v bash >/dev/null").exitCode != 0) GTEST_SKIP() << "bash is not installed";
    TempDir dir;
    writeFile(dir.file("good.s2p"), fixture("ri_pi.s2p"));
    ConverterInTmux session(dir, 40, 24, "PS1='SHELL> ' bash --norc --noprofile --noediting -i");
    JobInShell job;
    ASSERT_NO_FATAL_FAILURE(startJobInShell(session, job));
    session.typeText("god");
    ASSERT_TRUE(session.waitForRows({{3, "File: god"}}));

    struct Sequence {
        const char* name;
        std::function<void()> stop;
        std::function<void()> continueInTheBackground;
    };
    const Sequence sequences[] = {
        {"Ctrl+Z then bg", [&] { session.sendKeys("C-z"); },
         [&] {
             session.typeText("bg");
             session.sendKeys("Enter");
         }},
        {"SIGSTOP then SIGCONT", [&] { ::kill(job.converter, SIGSTOP); }, [&] { ::kill(job.converter, SIGCONT); }},
    };
    for (const Sequence& sequence : sequences) {
        sequence.stop();
        ASSERT_TRUE(session.waitFor([&] { return processState(job.converter) == 'T'; }, sequence.name));
        ASSERT_TRUE(session.waitFor([&] { return session.screen().find("Stopped") != std::string::npos; },
                                    "the shell's report"));
        session.tmux("clear-history -t conv");
        session.typeText("clear");
        session.sendKeys("Enter");
        ASSERT_TRUE(session.waitFor([&] { return session.row(1) == "SHELL>"; }, "the cleared shell"));
        sequence.continueInTheBackground();
        ASSERT_NO_FATAL_FAILURE(waitRunningInTheBackground(session, job, sequence.name));
        ASSERT_NO_FATAL_FAILURE(bringToForeground(session, job, "File: god", sequence.name));
    }
    session.sendKeys("Left");
    session.typeText("o");
    session.sendKeys("Enter");
    ASSERT_TRUE(session.waitForRows({{3, "File: good"}, {4, "good.s1p created"}, {6, "File:"}}));
    EXPECT_EQ(readFile(dir.file("good.s1p")), fixture("ri_pi.expected.s1p"));

    session.sendKeys("C-c");
    ASSERT_TRUE(session.waitFor([&] { return processRunning(dir.file("s2p2s1p")) == 0; }, "the program's end"));
    EXPECT_EQ(terminalSettings(job.tty), job.shellSettings);
}

// A conversion sent to the background with Ctrl+Z and bg goes on there
// without drawing; brought back with fg, the window shows its "created"
// line and the next prompt, and takes the next name. The terminal stops a
// background process that writes to it (stty tostop): a draw from the
// background would leave the program stopped before it waits for a key.
TEST(InteractiveInTmux, AConversionFinishedInTheBackgroundShowsItsLineAfterFg) {
    if (!tmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
    if (runShell("command -v bash >/dev/null").exitCode != 0) GTEST_SKIP() << "bash is not installed";
    TempDir dir;
    writeFile(dir.file("good.s2p"), fixture("ri_pi.s2p"));
    writeLargeTwoPort(dir.file("big.s2p"));
    ConverterInTmux session(dir, 40, 24, "stty tostop; PS1='SHELL> ' bash --norc --noprofile --noediting -i");
    JobInShell job;
    ASSERT_NO_FATAL_FAILURE(startJobInShell(session, job));
    session.typeText("big");
    ASSERT_TRUE(session.waitForRows({{3, "File: big"}}));
    session.sendKeys("Enter");
    const std::string input = dir.file("big.s2p");
    ASSERT_TRUE(session.waitFor(
        [&] { return readOffsetOf(job.converter, input) > 0 || fileExists(dir.file("big.s1p")); },
        "the conversion's first input"));
    session.sendKeys("C-z");
    ASSERT_TRUE(session.waitFor([&] { return processState(job.converter) == 'T'; }, "the stop"));
    if (fileExists(dir.file("big.s1p"))) GTEST_SKIP() << "the conversion was over before Ctrl+Z";
    ASSERT_TRUE(session.waitFor([&] { return session.screen().find("Stopped") != std::string::npos; },
                                "the shell's report"));
    session.typeText("bg");
    session.sendKeys("Enter");
    ASSERT_NO_FATAL_FAILURE(waitRunningInTheBackground(session, job, "bg"));
    // Complete once its name is there; the program has drawn its line (or
    // not) when it sleeps between looks for a key. The shell's echo then
    // shows that the terminal took every byte written before.
    ASSERT_TRUE(session.waitFor(
        [&] { return fileExists(dir.file("big.s1p")) && sleepsBetweenLooksForAKey(job.converter); },
        "the conversion's end and the wait for a key"));
    session.typeText("echo MA''RK");
    session.sendKeys("Enter");
    ASSERT_TRUE(session.waitFor([&] { return session.screen().find("MARK") != std::string::npos; }, "the echo"));
    EXPECT_EQ(session.screen().find("big.s1p created"), std::string::npos) << "drawn from the background";

    session.typeText("fg");
    session.sendKeys("Enter");
    ASSERT_TRUE(session.waitForRows({{1, "Enter filename without .s2p"}, {3, "File: big"}, {4, "big.s1p created"},
                                     {6, "File:"}}));
    EXPECT_TRUE(session.waitFor([&] { return terminalSettings(job.tty) == job.programSettings; },
                                "the program's settings"));
    session.typeText("good");
    session.sendKeys("Enter");
    ASSERT_TRUE(session.waitForRows({{6, "File: good"}, {7, "good.s1p created"}, {9, "File:"}}));
    EXPECT_EQ(readFile(dir.file("good.s1p")), fixture("ri_pi.expected.s1p"));
    session.sendKeys("C-c");
    ASSERT_TRUE(session.waitFor([&] { return processRunning(dir.file("s2p2s1p")) == 0; }, "the program's end"));
    EXPECT_EQ(terminalSettings(job.tty), job.shellSettings);
}

// Brought back with fg while the conversion still runs, the window is drawn
// again at once, not only when the conversion is over. The job runs on one
// processor, and on four times the usual file, so that the conversion
// still runs after the keys of Ctrl+Z, bg and fg on a loaded machine.
TEST(InteractiveInTmux, BroughtBackDuringAConversionTheWindowIsDrawnAtOnce) {
    if (!tmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
    if (runShell("command -v bash >/dev/null && command -v taskset >/dev/null").exitCode != 0) {
        GTEST_SKIP() << "bash or taskset is not installed";
    }
    TempDir dir;
    const std::string input = dir.file("big.s2p");
    const std::string output = dir.file("big.s1p");
    writeLargeTwoPort(input, 4 * 1400000);
    ConverterInTmux session(dir, 40, 24, "PS1='SHELL> ' bash --norc --noprofile --noediting -i");
    JobInShell job;
    ASSERT_NO_FATAL_FAILURE(startJobInShell(session, job, "taskset -c 0 ./s2p2s1p"));
    session.typeText("big");
    ASSERT_TRUE(session.waitForRows({{3, "File: big"}}));
    session.sendKeys("Enter");
    ASSERT_TRUE(session.waitFor([&] { return readOffsetOf(job.converter, input) > 0 || fileExists(output); },
                                "the conversion's first input"));
    session.sendKeys("C-z");
    ASSERT_TRUE(session.waitFor([&] { return processState(job.converter) == 'T'; }, "the stop"));
    ASSERT_TRUE(session.waitFor([&] { return session.screen().find("Stopped") != std::string::npos; },
                                "the shell's report"));
    session.typeText("bg");
    session.sendKeys("Enter");
    ASSERT_NO_FATAL_FAILURE(waitRunningInTheBackground(session, job, "bg"));
    session.typeText("fg");
    session.sendKeys("Enter");
    const int64_t readAtFg = readOffsetOf(job.converter, input);
    bool drawnWhileConverting = false;
    ASSERT_TRUE(session.waitFor(
        [&] {
            if (fileExists(output)) return true;
            drawnWhileConverting = session.screen().find("SHELL>") == std::string::npos &&
                                   session.row(1) == "Enter filename without .s2p" && session.row(3) == "File: big";
            return drawnWhileConverting && !fileExists(output);
        },
        "the window drawn again while converting"));
    if (!drawnWhileConverting) {
        auto size = static_cast<int64_t>(fileSize(input));
        if (readAtFg < 0 || readAtFg * 2 >= size) GTEST_SKIP() << "the conversion was nearly over at fg";
        ADD_FAILURE() << "not drawn again while converting; " << readAtFg << " of " << size << " bytes were read at fg";
    }
    ASSERT_TRUE(session.waitForRows({{4, "big.s1p created"}, {6, "File:"}}));
    session.sendKeys("C-c");
    ASSERT_TRUE(session.waitFor([&] { return processRunning(dir.file("s2p2s1p")) == 0; }, "the program's end"));
}

// On a terminal without cursor movement (TERM dumb or unset, as in an
// editor's shell buffer) the dialogue is plain lines: the greeting, each
// prompt after the last line, the name as the terminal echoed it, the
// result. Not one escape sequence reaches the terminal, and its settings
// stay as they were.
TEST(InteractiveInTmux, ATerminalWithoutCursorMovementGetsPlainLines) {
    if (!tmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
    struct Case {
        const char* name;
        const char* environment;
    };
    const Case cases[] = {{"Dumb", "env TERM=dumb"}, {"Unset", "env -u TERM"}};
    for (const Case& c : cases) {
        TempDir dir;
        writeFile(dir.file("good.s2p"), fixture("ri_pi.s2p"));
        writeFile(dir.file("bad.s2p"), "! no option line\n");
        // The program starts once the test records what the pane receives.
        ConverterInTmux session(dir, 40, 24,
                                std::string("while [ ! -f go ]; do sleep 0.05; done; ") + c.environment + " ./s2p2s1p");
        ASSERT_EQ(session.startError(), "") << c.name;
        session.tmux("pipe-pane -o -t conv " + shellQuoted("cat > " + shellQuoted(dir.file("received"))));
        writeFile(dir.file("go"), "");
        ASSERT_TRUE(session.waitForRows({{1, "Enter filename without .s2p"}, {2, ""}, {3, "File:"}})) << c.name;
        session.typeText("good,other");
        session.sendKeys("Enter");
        ASSERT_TRUE(session.waitForRows({{3, "File: good,other"}, {4, "good.s1p created"}, {5, ""}, {6, "File:"}}))
            << c.name;
        session.typeText("nosuch");
        session.sendKeys("Enter");
        ASSERT_TRUE(session.waitForRows({{6, "File: nosuch"}, {7, "File:"}})) << c.name;
        session.typeText("bad");
        session.sendKeys("Enter");
        ASSERT_TRUE(session.waitForRows({{7, "File: bad"}, {8, "Invalid"}, {9, ""}, {10, "File:"}})) << c.name;
        EXPECT_EQ(session.cursor(), "7 10") << c.name;
        EXPECT_EQ(readFile(dir.file("good.s1p")), fixture("ri_pi.expected.s1p")) << c.name;
        EXPECT_FALSE(fileExists(dir.file("other.s1p"))) << c.name << ": the rest of a line is no answer";
        EXPECT_FALSE(fileExists(dir.file("bad.s1p"))) << c.name;

        session.sendKeys("C-c");
        std::string status;
        ASSERT_TRUE(session.waitForExit(status)) << c.name;
        EXPECT_EQ(status, "130") << c.name;
        EXPECT_EQ(readFile(dir.file("after")), readFile(dir.file("before"))) << c.name;
        std::string received = readFile(dir.file("received"));
        EXPECT_NE(received.find("Enter filename without .s2p"), std::string::npos) << c.name;
        EXPECT_EQ(received.find('\x1b'), std::string::npos) << c.name << ": an escape sequence in " << received;
    }
}

}  // namespace
}  // namespace s2p::testing
