// Several names converted in one process on several threads: the bytes of
// a one-thread conversion, one conversion per output, the outcomes in the
// order of the names, channels that threads do not share, and no file made
// once a signal's final sweep of the listed names has begun. The threaded
// tests of the test command run this one under ThreadSanitizer.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/many_files.h"
#include "channels/channels.h"
#include "convert/conversion_job.h"
#include "convert/result_writer.h"
#include "platform/file_io.h"
#include "platform/listed_names.h"
#include "support/process_state.h"
#include "support/file_faults.h"
#include "support/temp_dir.h"
#include "support/third_gamma_files.h"

namespace s2p {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;

// Where the messages of the run in progress go, for the terminal widths
// below, which mark in that stream where the terminal changed its width.
std::FILE* progressSink = nullptr;

// The widths a terminal has at the run's calls of its `columns`, the last
// one kept from there on; each change is marked in the messages as
// "\x01WIDTH\x02" right where it happened (the run asks for the width under
// its progress lock, just before it draws or wipes).
std::vector<int> terminalWidths;
size_t widthCalls = 0;
int markedWidth = -1;

int changingWidth() {
    int width = terminalWidths[std::min(widthCalls++, terminalWidths.size() - 1)];
    if (width != markedWidth) {
        std::fprintf(progressSink, "\x01%d\x02", width);
        markedWidth = width;
    }
    return width;
}

void useTerminalWidths(std::vector<int> widths) {
    terminalWidths = std::move(widths);
    widthCalls = 0;
    markedWidth = -1;
}

// Reads the messages as a terminal shows them, with the widths marked in
// them (0: no limit). Every progress draw must leave the terminal's last
// three columns free (two for the echo of Ctrl+C, and writing in the last
// one moves the cursor to the next row on some consoles), every wipe the
// last one; a draw shorter than the line on show must come after
// a wipe, or the longer line's tail would stay beside it. Returns what is
// wrong, empty when nothing; `lastDraw` is the last progress text drawn.
std::string progressFaults(const std::string& messages, std::string& lastDraw) {
    std::string faults;
    int width = 0;
    size_t onShow = 0;  // characters of the row a draw may leave stale
    size_t i = 0;
    while (i < messages.size()) {
        char c = messages[i];
        if (c == '\x01') {
            size_t end = messages.find('\x02', i);
            width = std::stoi(messages.substr(i + 1, end - i - 1));
            i = end + 1;
            continue;
        }
        if (c == '\r') {
            ++i;
            continue;
        }
        size_t end = messages.find_first_of("\r\n\x01", i);
        if (end == std::string::npos) end = messages.size();
        std::string text = messages.substr(i, end - i);
        bool message = end < messages.size() && messages[end] == '\n';
        i = message ? end + 1 : end;
        if (message) {
            onShow = 0;
            continue;
        }
        bool wipe = text.find_first_not_of(' ') == std::string::npos;
        if (width > 0 && text.size() + (wipe ? 1 : 3) > static_cast<size_t>(width)) {
            faults += (wipe ? "a wipe of " : "'" + text + "' of ") + std::to_string(text.size()) +
                      " characters on a terminal of " + std::to_string(width) + "\n";
        }
        if (wipe) {
            onShow = 0;
            continue;
        }
        if (text.size() < onShow) faults += "'" + text + "' drawn over a longer line without a wipe\n";
        onShow = text.size();
        lastDraw = text;
    }
    return faults;
}

// Runs from the test's folder, as a user in the folder of the files would.
class ManyFiles : public ::testing::Test {
protected:
    ManyFiles() : earlier_(fs::current_path()) { fs::current_path(dir.path()); }
    ~ManyFiles() override { fs::current_path(earlier_); }

    struct Run {
        ManyFilesResult result;
        std::string messages;
    };

    Run convert(const std::vector<std::string>& names, int threads, bool progress = false,
                int (*columns)() = nullptr, std::chrono::milliseconds every = std::chrono::milliseconds(100)) {
        std::vector<const char*> pointers;
        for (const std::string& name : names) pointers.push_back(name.c_str());
        std::FILE* sink = std::tmpfile();
        progressSink = sink;
        ManyFilesOptions options;
        options.threads = threads;
        options.messages = sink;
        options.showProgress = progress;
        options.columns = columns;
        options.progressEvery = every;
        Run run;
        run.result = convertEachName(pointers, options);
        std::fflush(sink);
        std::rewind(sink);
        char buffer[4096];
        for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, sink)) > 0;) run.messages.append(buffer, got);
        std::fclose(sink);
        return run;
    }

    size_t outputsInFolder() {
        size_t count = 0;
        for (const auto& entry : fs::directory_iterator(dir.path())) count += entry.path().extension() == ".s1p";
        return count;
    }

    TempDir dir;

private:
    fs::path earlier_;
};

// A stream of names that the run reads one at a time, and what it has seen
// of the run's messages at each read.
struct NameStream {
    static constexpr size_t kNames = 5000;
    static constexpr size_t kLineLength = sizeof("s2p2s1p: missing-000000: input missing or unreadable\n") - 1;
    static inline std::FILE* messages = nullptr;
    static inline size_t given = 0;
    static inline size_t mostAhead = 0;  // names given and not yet reported, at most

    // One line per call: first a big file that takes a while, then names
    // of missing files, each of which has its message line.
    static size_t read(void* buffer, size_t size) {
        if (given == kNames) return 0;
        long written = std::ftell(messages);
        size_t reported = written < 0 ? 0 : static_cast<size_t>(written) / kLineLength;
        // The big one has no line: counted as reported once lines come.
        if (given > 0) mostAhead = std::max(mostAhead, given - 1 - std::min(reported, given - 1));
        char line[32];
        int length = given == 0 ? std::snprintf(line, sizeof line, "big\n")
                                : std::snprintf(line, sizeof line, "missing-%06zu\n", given);
        if (static_cast<size_t>(length) > size) return 0;
        std::memcpy(buffer, line, static_cast<size_t>(length));
        ++given;
        return static_cast<size_t>(length);
    }
};

// Names from a stream are converted as they arrive, and the run holds only
// a bounded number of names read ahead of the messages: while the first,
// big file converts, the other threads stop reading once that many wait.
TEST_F(ManyFiles, NamesFromAStreamAreReadAsFarAheadAsTheBoundAllows) {
    writeFile(dir.file("big.s2p"), testing::twoPortFile(100000));
    std::FILE* sink = std::tmpfile();
    NameStream::messages = sink;
    NameStream::given = 0;
    NameStream::mostAhead = 0;
    ManyFilesOptions options;
    options.threads = 4;
    options.messages = sink;
    ManyFilesResult result = convertEachLine(NameStream::read, options);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(NameStream::given, NameStream::kNames);
    EXPECT_EQ(std::ftell(sink), static_cast<long>((NameStream::kNames - 1) * NameStream::kLineLength));
    EXPECT_LE(NameStream::mostAhead, kNamesReadAhead);
    EXPECT_EQ(readFile(dir.file("big.s1p")), testing::convertedFile(100000));
    std::fclose(sink);
    if (NameStream::mostAhead + 8 < kNamesReadAhead) {
        GTEST_SKIP() << "the big file was converted before the bound was reached: " << NameStream::mostAhead;
    }
}

TEST_F(ManyFiles, ThreadsWriteTheBytesOfOneConversionEach) {
    // Sizes that end their runs of lines at different moments, and the
    // three number formats.
    const std::string fixtures = S2P_DEFAULT_FIXTURES;
    const char* formats[] = {"ri_pi", "ma_pi", "db_pi"};
    std::vector<std::string> names;
    std::vector<std::string> expected;
    for (int i = 0; i < 36; ++i) {
        std::string name = "f" + std::to_string(i);
        if (i % 4 == 3) {
            writeFile(dir.file(name + ".s2p"), testing::twoPortFile(700 * i));
            expected.push_back(testing::convertedFile(700 * i));
        } else {
            const char* format = formats[i % 3];
            writeFile(dir.file(name + ".s2p"), readFile(fixtures + "/" + format + ".s2p"));
            expected.push_back(readFile(fixtures + "/" + format + ".expected.s1p"));
        }
        names.push_back(name);
    }
    Run run = convert(names, 8);
    EXPECT_EQ(run.result.exitCode, 0);
    EXPECT_EQ(run.messages, "");
    EXPECT_EQ(run.result.conversions, names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(readFile(dir.file(names[i] + ".s1p")), expected[i]) << names[i];
    }
    // The main thread's own channels were never touched.
    EXPECT_EQ(channelRecord(kInputChannel)->ops, nullptr);
    EXPECT_EQ(channelRecord(kOutputChannel)->ops, nullptr);
}

TEST_F(ManyFiles, EachOutputIsConvertedOnceAndItsNamesShareTheOutcome) {
    writeFile(dir.file("a.s2p"), testing::twoPortFile(3));
    writeFile(dir.file("noopt.s2p"), "! no option line\n1 0.5 0 0.5 0 0.5 0 0.5 0\n");
    const std::vector<std::string> names = {"a", "noopt", "a.s2p", "missing", "./a", "noopt.s2p", "a", "missing"};
    const std::string expectedMessages =
        "s2p2s1p: noopt: no option line (a line starting with #) in the input\n"
        "s2p2s1p: missing: input missing or unreadable\n"
        "s2p2s1p: noopt.s2p: no option line (a line starting with #) in the input\n"
        "s2p2s1p: missing: input missing or unreadable\n";
    // Threads take the names in a different order each time; what comes
    // out may not change.
    for (int round = 0; round < 25; ++round) {
        fs::remove(dir.file("a.s1p"));
        Run run = convert(names, 1 + round % 6);
        EXPECT_EQ(run.result.exitCode, 1) << "round " << round;
        EXPECT_EQ(run.result.conversions, 2u) << "round " << round;
        EXPECT_EQ(run.messages, expectedMessages) << "round " << round;
        EXPECT_EQ(readFile(dir.file("a.s1p")), testing::convertedFile(3)) << "round " << round;
        EXPECT_FALSE(testing::fileExists(dir.file("a.s2p.s1p")));
    }
}

TEST_F(ManyFiles, EveryNameConvertedEndsWithZero) {
    writeFile(dir.file("one.s2p"), testing::twoPortFile(5));
    writeFile(dir.file("two.s2p"), testing::twoPortFile(6));
    Run run = convert({"one", "two.s2p", "one"}, 3);
    EXPECT_EQ(run.result.exitCode, 0);
    EXPECT_EQ(run.result.conversions, 2u);
    EXPECT_EQ(run.messages, "");
}

TEST_F(ManyFiles, ChannelsOfOneThreadAreUnseenByAnother) {
    writeFile(dir.file("left.s2p"), "left 1\nleft 2\nleft 3\n");
    writeFile(dir.file("right.s2p"), "right 1\nright 2\nright 3\n");
    std::atomic<int> opened{0};
    auto readAll = [&](const char* name, std::vector<std::string>& lines) {
        ThreadChannels channels;
        ChannelResult result =
            openChannel(name, OpenMode::Input, AccessMode::Default, LockMode::None, 1, RecordLength{});
        // Both threads hold channel 1 open before either reads.
        opened.fetch_add(1);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (opened.load() < 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        ASSERT_EQ(result, ChannelResult::Ok) << name;
        std::string line;
        while (!atEnd(1)) {
            readLine(1, line);
            lines.push_back(line);
        }
        // Left open: the end of ThreadChannels closes it.
    };
    std::vector<std::string> left;
    std::vector<std::string> right;
    std::thread first(readAll, "left.s2p", std::ref(left));
    std::thread second(readAll, "right.s2p", std::ref(right));
    first.join();
    second.join();
    EXPECT_EQ(left, (std::vector<std::string>{"left 1", "left 2", "left 3"}));
    EXPECT_EQ(right, (std::vector<std::string>{"right 1", "right 2", "right 3"}));
    EXPECT_EQ(channelRecord(1)->ops, nullptr);
    // Channel 1 of this thread is free to open.
    EXPECT_EQ(openChannel("left.s2p", OpenMode::Input, AccessMode::Default, LockMode::None, 1, RecordLength{}),
              ChannelResult::Ok);
    EXPECT_EQ(closeChannel(1), ChannelResult::Ok);
}

// At a signal the sweep removes the listed names and the process ends. The
// threads that still convert must not make a file after the sweep, or it
// would outlive the process: once the sweep is over, no output appears.
TEST_F(ManyFiles, NoFileIsMadeOnceAFinalSweepHasBegun) {
    testing::FileFaults faults;
    faults.failAlways(testing::FileCall::CreateUnnamed);  // every new file has a listed hidden name
    testing::setFileFaults(faults);
    std::vector<std::string> names;
    for (int i = 0; i < 400; ++i) {
        names.push_back("s" + std::to_string(i));
        writeFile(dir.file(names.back() + ".s2p"), testing::twoPortFile(200));
    }
    Run run;
    std::thread converting([&] { run = convert(names, 4); });
    while (outputsInFolder() < 20) std::this_thread::yield();
    platform::removeReplacementsForGood();
    size_t atSweep = outputsInFolder();
    converting.join();
    platform::reopenNameMaking();
    testing::clearFileFaults();

    EXPECT_EQ(outputsInFolder(), atSweep);
    EXPECT_LT(atSweep, names.size());
    EXPECT_EQ(run.result.exitCode, 1);
    // Nothing hidden is left: the sweep took what was made before it.
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
    }
}

// After a control event the converting threads stop between two names: no
// name is taken, no output started, no message written, and the run does
// not end with a status of its own. Let go, they convert every name.
TEST_F(ManyFiles, AfterAControlEventTheThreadsStopAndTakeNoName) {
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i) {
        names.push_back("e" + std::to_string(i));
        writeFile(dir.file(names.back() + ".s2p"), testing::twoPortFile(20));
    }
    constexpr int kThreads = 4;
    discardUnfinishedOutputs(0);
    std::future<Run> running = std::async(std::launch::async, [&] { return convert(names, kThreads); });
    auto over = [&] { return running.wait_for(std::chrono::seconds(0)) == std::future_status::ready; };
    while (testing::threadsStoppedAtProcessEnd() < kThreads && !over()) std::this_thread::yield();
    bool stoppedWithoutEnding = !over();
    size_t outputsWhileStopped = outputsInFolder();
    testing::clearProcessEnding();
    Run run = running.get();
    EXPECT_TRUE(stoppedWithoutEnding);
    EXPECT_EQ(outputsWhileStopped, 0u);
    EXPECT_EQ(run.result.exitCode, 0);
    EXPECT_EQ(run.messages, "");
    EXPECT_EQ(outputsInFolder(), names.size());
}

// On a terminal a progress line is drawn and wiped again before each
// message and at the end, so that only the messages stay on screen.
TEST_F(ManyFiles, ProgressIsWipedBeforeEachMessageAndAtTheEnd) {
    writeFile(dir.file("a.s2p"), testing::twoPortFile(2));
    std::vector<std::string> names(kProgressFromNames + 200, "a");
    names[10] = "gone";
    names[700] = "lost";
    Run run = convert(names, 4, true);
    EXPECT_EQ(run.result.exitCode, 1);
    EXPECT_NE(run.messages.find("\rs2p2s1p: "), std::string::npos) << "no progress line";
    const std::regex drawn("\\rs2p2s1p: [0-9]+ of " + std::to_string(names.size()) + " files");
    const std::regex wiped("\\r +\\r");
    std::string shown = std::regex_replace(std::regex_replace(run.messages, drawn, ""), wiped, "");
    EXPECT_EQ(shown,
              "s2p2s1p: gone: input missing or unreadable\n"
              "s2p2s1p: lost: input missing or unreadable\n");
    // Every progress line is followed by a wipe or a redraw, never by a
    // message on the same line.
    EXPECT_FALSE(std::regex_search(run.messages, std::regex(" files[^\\r]"))) << run.messages;
    ASSERT_GE(run.messages.size(), 2u);
    EXPECT_EQ(run.messages.back(), '\r') << "the last progress line stays on screen";
}

// On a terminal narrower than the progress line the line takes a shorter
// form, or is cut, and never reaches the last column: a line that wrapped
// would leave a row behind at every redraw. The full form where it fits.
TEST_F(ManyFiles, TheProgressLineFitsTheTerminalItIsDrawnOn) {
    writeFile(dir.file("a.s2p"), testing::twoPortFile(2));
    std::vector<std::string> names(1200, "a");
    names[10] = "gone";
    names[600] = "lost";
    struct Case {
        int width;
        const char* last;  // the last count drawn: 1200 of 1200
    };
    const Case cases[] = {
        {0, "s2p2s1p: 1200 of 1200 files"},  // a width not known
        {80, "s2p2s1p: 1200 of 1200 files"},
        // 27 characters, then room for the echo "^C" and the free last column.
        {30, "s2p2s1p: 1200 of 1200 files"},
        {29, "1200 of 1200 files"},
        {21, "1200 of 1200 files"},
        {20, "1200 of 1200"},
        {15, "1200 of 1200"},
        {14, "1200/1200"},
        {12, "1200/1200"},
        {11, "1200/120"},
        {4, "1"},
        {3, ""},  // no room at all: nothing drawn
        {1, ""},
    };
    for (const Case& c : cases) {
        useTerminalWidths({c.width});
        Run run = convert(names, 4, true, changingWidth, std::chrono::milliseconds(0));
        EXPECT_EQ(run.result.exitCode, 1);
        std::string last;
        EXPECT_EQ(progressFaults(run.messages, last), "") << "width " << c.width;
        EXPECT_EQ(last, c.last) << "width " << c.width;
        // The messages themselves stay whole, whatever the width.
        EXPECT_NE(run.messages.find("s2p2s1p: gone: input missing or unreadable\n"), std::string::npos);
        EXPECT_NE(run.messages.find("s2p2s1p: lost: input missing or unreadable\n"), std::string::npos);
    }
    EXPECT_EQ(progressLineText(7, 3000, 0), "s2p2s1p: 7 of 3000 files");
}

// A terminal narrowed during the run: the next draw fits the new width, the
// longer line on show is wiped first, and no wipe writes past the new width
// either (the wipe of a 27-character line on a terminal of 12 columns).
TEST_F(ManyFiles, ATerminalNarrowedDuringTheRunGetsAShorterLineAndNoStaleTail) {
    writeFile(dir.file("a.s2p"), testing::twoPortFile(2));
    std::vector<std::string> names(1200, "a");
    std::vector<int> widths(300, 80);
    widths.resize(600, 20);
    widths.push_back(12);
    useTerminalWidths(widths);
    Run run = convert(names, 4, true, changingWidth, std::chrono::milliseconds(0));
    EXPECT_EQ(run.result.exitCode, 0);
    ASSERT_GT(widthCalls, widths.size()) << "the run ended before the terminal was narrowed";
    std::string last;
    EXPECT_EQ(progressFaults(run.messages, last), "");
    EXPECT_EQ(last, "1200/1200");
    EXPECT_NE(run.messages.find("\x01" "80\x02\rs2p2s1p: "), std::string::npos) << "no full line on the wide terminal";
}

}  // namespace
}  // namespace s2p
