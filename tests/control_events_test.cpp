// Console control events on the fake console: the handler chain of an
// interactive run for every event, what the program's handler saves and
// closes, and a conversion that an event interrupts.
#include "console/control_events.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "channels/channels.h"
#include "console/console_window.h"
#include "console/key_queue.h"
#include "convert/conversion_job.h"
#include "convert/result_writer.h"
#include "support/fake_console_host.h"
#include "platform/file_io.h"
#include "support/temp_dir.h"
#include "support/window_session.h"

namespace s2p {
namespace {

using platform::FakeConsole;
using platform::PixelRect;
using testing::fileExists;
using testing::positionBytes;
using testing::readFile;
using testing::writeFile;

constexpr auto kPatience = std::chrono::seconds(60);

// A two-port file of `points` RI points at rising frequencies.
std::string twoPortFile(int points) {
    std::string text = "! generated\n# GHz S RI R 50\n";
    text.reserve(static_cast<size_t>(points) * 44 + 64);
    for (int i = 1; i <= points; ++i) {
        text += std::to_string(i);
        text += " 0.1 0.2 0.3 0.4 0.3 0.4 0.1 0.2\n";
    }
    return text;
}

// Lines of a file, counted by their CR LF ends.
size_t crLfLines(const std::string& bytes) {
    size_t lines = 0;
    for (size_t at = bytes.find("\r\n"); at != std::string::npos; at = bytes.find("\r\n", at + 2)) ++lines;
    return lines;
}

// Polls until `done` holds; false after a generous limit. The checks that
// follow do not depend on how long anything took.
template <typename Condition>
bool eventually(Condition done) {
    auto limit = std::chrono::steady_clock::now() + kPatience;
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class ControlEventTest : public testing::WindowSessionTest<FakeConsole> {
protected:
    void start(PixelRect windowAtEvent = PixelRect{210, 130, 450, 450}) {
        prepareInteractiveConsole();
        console.setWindowRect(windowAtEvent);
    }

    // Waits as a control event's thread does, so that a running conversion
    // lets the test in between two runs of lines.
    bool channelOpen(int32_t n) {
        ChannelGuard hold(n, kPatience);
        return channelRecord(n)->ops != nullptr;
    }
};

// --- The chain ----------------------------------------------------------------

struct ChainCase {
    const char* name;
    uint32_t event;
    bool handled;         // the key queue's handler ends the chain
    bool closeKeyQueued;  // for the line editor, which ignores it
};

std::ostream& operator<<(std::ostream& out, const ChainCase& c) { return out << c.name; }

class ControlEventChain : public ControlEventTest, public ::testing::WithParamInterface<ChainCase> {};

TEST_P(ControlEventChain, SavesThePositionClosesTheChannelsAndPassesTheEventOn) {
    const ChainCase& c = GetParam();
    writeFile(settingsFile(), positionBytes(40, 50) + "rest");
    start(PixelRect{-20, 300, 220, 620});
    std::string other = dir.file("other.txt");
    ASSERT_EQ(openChannel(other, OpenMode::Output, AccessMode::Default, LockMode::None, 9, RecordLength{}),
              ChannelResult::Ok);
    writeText(9, "line", kLineEndFlag);

    EXPECT_EQ(console.raiseControlEvent(c.event), c.handled);

    EXPECT_EQ(readFile(settingsFile()), positionBytes(-20, 300) + "rest");
    EXPECT_FALSE(channelOpen(kSettingsChannel));
    EXPECT_FALSE(channelOpen(9));
    EXPECT_EQ(readFile(other), "line\r\n");
    EXPECT_EQ(readSingleKey(), c.closeKeyQueued ? std::string("\xFF\x6B", 2) : std::string());
    EXPECT_EQ(readSingleKey(), "");
}

INSTANTIATE_TEST_SUITE_P(Events, ControlEventChain,
                         ::testing::Values(ChainCase{"ctrl_c", platform::kCtrlCEvent, false, false},
                                           ChainCase{"ctrl_break", platform::kCtrlBreakEvent, false, false},
                                           ChainCase{"close", platform::kCloseEvent, true, true},
                                           ChainCase{"log_off", platform::kLogoffEvent, true, true},
                                           ChainCase{"shut_down", platform::kShutdownEvent, true, true}),
                         [](const ::testing::TestParamInfo<ChainCase>& tested) { return std::string(tested.param.name); });

TEST(ConsoleControlHandler, NeverHandlesAnEventItself) {
    testing::resetInteractiveState();
    for (uint32_t event : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u}) EXPECT_FALSE(consoleControlHandler(event)) << event;
    testing::resetInteractiveState();
}

// The key queue's handler alone, without the program's (between the two
// registrations): closing queues the close key but saves nothing.
TEST_F(ControlEventTest, BeforeTheProgramsHandlerIsRegisteredNothingIsSaved) {
    writeFile(settingsFile(), positionBytes(40, 50));
    prepareInteractiveConsole();
    ASSERT_TRUE(console.removeControlHandler(consoleControlHandler));
    console.setWindowRect(PixelRect{1, 1, 241, 321});
    EXPECT_TRUE(console.raiseControlEvent(platform::kCloseEvent));
    EXPECT_TRUE(channelOpen(kSettingsChannel));
    EXPECT_EQ(readSingleKey(), std::string("\xFF\x6B", 2));
    closeAllChannels();
    EXPECT_EQ(readFile(settingsFile()), positionBytes(40, 50));
}

TEST_F(ControlEventTest, AfterTheEventNoFileOpensAndNoConversionStarts) {
    std::string base = dir.file("good");
    writeFile(base + ".s2p", twoPortFile(3));
    start();
    console.raiseControlEvent(platform::kCtrlCEvent);
    EXPECT_EQ(openChannel(dir.file("late.txt"), OpenMode::Output, AccessMode::Default, LockMode::None, 3,
                          RecordLength{}),
              ChannelResult::OpenFailed);
    EXPECT_FALSE(fileExists(dir.file("late.txt")));
    EXPECT_FALSE(openInputFile(base));
    EXPECT_FALSE(fileExists(base + ".s1p"));
}

// --- Conversions and events ---------------------------------------------------------

TEST_F(ControlEventTest, AConversionThatFinishedBeforeTheEventKeepsItsOutput) {
    std::string base = dir.file("done");
    writeFile(base + ".s2p", twoPortFile(50));
    start();
    ASSERT_TRUE(openInputFile(base));
    ASSERT_EQ(convertFile(base), JobOutcome::Created);
    std::string output = readFile(base + ".s1p");
    console.raiseControlEvent(platform::kCtrlCEvent);
    EXPECT_EQ(readFile(base + ".s1p"), output);
    EXPECT_EQ(crLfLines(output), 51u);
}

TEST_F(ControlEventTest, AFileThatNoConversionWritesIsClosedAndKept) {
    start();
    std::string name = dir.file("plain.s1p");
    ASSERT_EQ(openChannel(name, OpenMode::Output, AccessMode::Default, LockMode::None, kOutputChannel,
                          RecordLength{}),
              ChannelResult::Ok);
    writeText(kOutputChannel, "kept", 0);
    console.raiseControlEvent(platform::kCloseEvent);
    EXPECT_EQ(readFile(name), "kept");
}

// A conversion on a thread of its own, as the main thread runs it, caught
// while its output is open: the test then holds the output channel, so that
// the conversion cannot reach its end until the test lets go. An earlier
// BASE.s1p lies in the folder and must come out of every interruption as it
// was.
class InterruptedConversionTest : public ControlEventTest {
protected:
    static constexpr int kPoints = 200000;
    static constexpr const char* kEarlier = "# RI\r\n1  0.250000000  0.000000000\r\n";

    void startConversion() {
        base = dir.file("big");
        writeFile(base + ".s2p", twoPortFile(kPoints));
        writeFile(base + ".s1p", kEarlier);
        start();
        conversion = std::async(std::launch::async, [this]() -> std::optional<JobOutcome> {
            if (!openInputFile(base)) return std::nullopt;
            return convertFile(base);
        });
    }

    // True with the output channel held while the conversion has its new
    // output open; false (holding nothing) when it was over before.
    bool catchConversion() {
        if (!eventually([&] { return channelOpen(kOutputChannel) || ready(); })) return false;
        held.emplace(kOutputChannel, kPatience);
        if (held->held() && channelRecord(kOutputChannel)->ops != nullptr) return true;
        held.reset();
        return false;
    }

    void letGo() { held.reset(); }

    bool ready() { return conversion.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }

    // The names in the folder besides the input, the earlier output and the
    // settings file: none, once no conversion runs.
    std::vector<std::string> strayFiles() {
        std::vector<std::string> stray;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            std::string name = entry.path().filename().string();
            if (name != "big.s2p" && name != "big.s1p" && name != "qyp.ini") stray.push_back(name);
        }
        return stray;
    }

    ~InterruptedConversionTest() override {
        held.reset();
        if (conversion.valid()) conversion.wait();
    }

    std::string base;
    std::future<std::optional<JobOutcome>> conversion;
    std::optional<ChannelGuard> held;
};

TEST_F(InterruptedConversionTest, KeepsTheEarlierOutputAndLeavesNothingElse) {
    startConversion();
    if (!catchConversion()) GTEST_SKIP() << "the conversion was over before the test could catch it";
    EXPECT_EQ(readFile(base + ".s1p"), kEarlier) << "the new output has not taken its place yet";

    // The event's thread marks the process as ending first, then waits for
    // the channels; the conversion goes on only after that.
    std::future<bool> event = console.startControlEvent(platform::kCtrlCEvent);
    ASSERT_TRUE(eventually([] { return processEnding(); }));
    letGo();
    EXPECT_FALSE(event.get());
    std::optional<JobOutcome> outcome = conversion.get();

    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(*outcome, JobOutcome::Invalid);
    EXPECT_EQ(readFile(base + ".s1p"), kEarlier);
    EXPECT_EQ(strayFiles(), std::vector<std::string>{});
    EXPECT_EQ(readFile(settingsFile()), positionBytes(210, 130));
    EXPECT_FALSE(channelOpen(kInputChannel));
    EXPECT_FALSE(channelOpen(kOutputChannel));
}

// The event's thread has closed the input but not yet the output when the
// conversion runs on: it must not take its early end for the end of the
// data.
TEST_F(InterruptedConversionTest, AConversionWhoseInputClosesAsTheProcessEndsIsInvalid) {
    startConversion();
    if (!catchConversion()) GTEST_SKIP() << "the conversion was over before the test could catch it";
    // As the event's thread does first; the conversion is still running.
    markProcessEnding();
    letGo();
    {
        // The conversion goes on or has ended meanwhile; either way its
        // input goes now, the output stays for the conversion to close.
        ChannelGuard input(kInputChannel, kPatience);
        ASSERT_TRUE(input.held());
        closeChannel(kInputChannel);
    }
    std::optional<JobOutcome> outcome = conversion.get();
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(*outcome, JobOutcome::Invalid);
    EXPECT_EQ(readFile(base + ".s1p"), kEarlier);
    EXPECT_EQ(strayFiles(), std::vector<std::string>{});
}

TEST_F(InterruptedConversionTest, ATransferThatHangsDoesNotHoldTheEventUp) {
    startConversion();
    if (!catchConversion()) GTEST_SKIP() << "the conversion was over before the test could catch it";

    // While the test holds the output channel the conversion stands still, as
    // in a write that hangs in the system. The event saves the position,
    // gives up on the busy channels after a while, and returns.
    EXPECT_FALSE(console.raiseControlEvent(platform::kCtrlCEvent));
    EXPECT_EQ(readFile(settingsFile()), positionBytes(210, 130));
    EXPECT_FALSE(channelOpen(kSettingsChannel));
    EXPECT_NE(channelRecord(kOutputChannel)->ops, nullptr);  // the test holds it
    EXPECT_EQ(readFile(base + ".s1p"), kEarlier);
#ifndef _WIN32
    // Here an open file's name can go at once: should the process end now,
    // the new file is gone with it. (Windows removes the name once the
    // conversion closes the file.)
    EXPECT_EQ(strayFiles(), std::vector<std::string>{});
#endif

    letGo();
    std::optional<JobOutcome> outcome = conversion.get();
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(*outcome, JobOutcome::Invalid);
    EXPECT_EQ(readFile(base + ".s1p"), kEarlier);
    EXPECT_EQ(strayFiles(), std::vector<std::string>{});
    EXPECT_FALSE(channelOpen(kInputChannel));
    EXPECT_FALSE(channelOpen(kOutputChannel));
}

}  // namespace
}  // namespace s2p
