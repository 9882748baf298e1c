// Console control events on the fake console: the handler chain of an
// interactive run for every event, what the program's handler saves and
// closes, and a conversion that an event interrupts.
#include "console/control_events.h"

#include <gtest/gtest.h>

#include <chrono>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "app/run_modes.h"
#include "channels/channels.h"
#include "console/console_window.h"
#include "console/key_queue.h"
#include "convert/conversion_job.h"
#include "convert/result_writer.h"
#include "support/file_faults.h"
#include "support/process_state.h"
#include "support/fake_console_host.h"
#include "platform/file_io.h"
#include "platform/listed_names.h"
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

class ControlEventTest : public testing::WindowSessionTest<FakeConsole> {
protected:
    void start(PixelRect windowAtEvent = PixelRect{210, 130, 450, 450}) {
        prepareInteractiveConsole();
        console.setWindowRect(windowAtEvent);
    }

    // Only while no other thread uses the channels.
    static bool channelOpen(int32_t n) { return channelRecord(n)->ops != nullptr; }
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

TEST_P(ControlEventChain, SavesThePositionLeavesTheChannelsAndPassesTheEventOn) {
    const ChainCase& c = GetParam();
    writeFile(settingsFile(), positionBytes(40, 50) + "rest");
    start(PixelRect{-20, 300, 220, 620});
    std::string other = dir.file("other.txt");
    ASSERT_EQ(openChannel(other, OpenMode::Output, AccessMode::Default, LockMode::None, 9, RecordLength{}),
              ChannelResult::Ok);
    writeText(9, "line", kLineEndFlag);

    EXPECT_EQ(console.raiseControlEvent(c.event), c.handled);

    EXPECT_EQ(readFile(settingsFile()), positionBytes(-20, 300) + "rest");
    EXPECT_TRUE(processEnding());
    // The channels are the main thread's: the event leaves them as they
    // were, buffered bytes and all.
    EXPECT_TRUE(channelOpen(kSettingsChannel));
    ASSERT_TRUE(channelOpen(9));
    EXPECT_EQ(readFile(other), "");
    EXPECT_EQ(closeChannel(9), ChannelResult::Ok);
    EXPECT_EQ(readFile(other), "line\r\n");
    EXPECT_EQ(readSingleKey(), c.closeKeyQueued ? std::string("\xFF\x6B", 2) : std::string());
    EXPECT_EQ(readSingleKey(), "");

    // A second event finds the position saved and writes nothing more.
    console.setWindowRect(PixelRect{5, 6, 245, 326});
    console.raiseControlEvent(c.event);
    EXPECT_EQ(readFile(settingsFile()), positionBytes(-20, 300) + "rest");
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

TEST_F(ControlEventTest, AfterTheEventNoFileOpensOrTakesBytesAndNoConversionStarts) {
    std::string base = dir.file("good");
    writeFile(base + ".s2p", twoPortFile(3));
    std::string open = dir.file("open.txt");
    start();
    ASSERT_EQ(openChannel(open, OpenMode::Output, AccessMode::Default, LockMode::None, 5, RecordLength{}),
              ChannelResult::Ok);
    console.raiseControlEvent(platform::kCtrlCEvent);
    // Whatever the main thread writes from now on stays out of the files.
    EXPECT_EQ(writeRaw(5, "late", 4), ChannelResult::IoFailed);
    EXPECT_EQ(writeBytes(5, 0, "late", 4), ChannelResult::IoFailed);
    EXPECT_TRUE(channelFailed(5));
    closeChannel(5);
    EXPECT_EQ(readFile(open), "");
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

// The names of outputs not yet in place, as the replacement lists them:
// hidden new files, by a whole path or by a leaf in an open folder.
struct HandlerCase {
    const char* name;
    platform::ControlHandler handler;
};

std::ostream& operator<<(std::ostream& out, const HandlerCase& c) { return out << c.name; }

class ListedNamesAtAnEvent : public ControlEventTest, public ::testing::WithParamInterface<HandlerCase> {};

TEST_P(ListedNamesAtAnEvent, GoAtOnceAndTheProcessIsEnding) {
    std::string hidden = dir.file(".out.s1p.tmp");
    std::string unlisted = dir.file("kept.s1p");
    writeFile(hidden, "partial");
    writeFile(unlisted, "kept");
    int hiddenSlot = platform::listName(-1, hidden);
    ASSERT_GE(hiddenSlot, 0);

    EXPECT_FALSE(GetParam().handler(platform::kCtrlCEvent));

    EXPECT_TRUE(processEnding());
    EXPECT_FALSE(fileExists(hidden));
    EXPECT_EQ(readFile(unlisted), "kept");
    platform::unlistName(hiddenSlot);
}

INSTANTIATE_TEST_SUITE_P(Handlers, ListedNamesAtAnEvent,
                         ::testing::Values(HandlerCase{"interactive", consoleControlHandler},
                                           HandlerCase{"batch", discardUnfinishedOutputs}),
                         [](const ::testing::TestParamInfo<HandlerCase>& tested) { return std::string(tested.param.name); });

// A conversion on a thread of its own, as the main thread runs it, and an
// event raised as soon as it has begun. An earlier BASE.s1p lies in the
// folder and must come out of every interruption as it was.
class InterruptedConversionTest : public ControlEventTest {
protected:
    static constexpr int kPoints = 200000;
    static constexpr const char* kEarlier = "# RI\r\n1  0.250000000  0.000000000\r\n";

    void startConversion() {
        base = dir.file("big");
        writeFile(base + ".s2p", twoPortFile(kPoints));
        writeFile(base + ".s1p", kEarlier);
        start();
        std::promise<void> begun;
        std::future<void> hasBegun = begun.get_future();
        conversion = std::async(std::launch::async, [this, &begun]() -> std::optional<JobOutcome> {
            bool opened = openInputFile(base);
            begun.set_value();
            if (!opened) return std::nullopt;
            return convertFile(base);
        });
        hasBegun.wait();
    }

    // The names in the folder besides the input, the earlier output and the
    // settings file.
    std::vector<std::string> strayFiles() {
        std::vector<std::string> stray;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            std::string name = entry.path().filename().string();
            if (name != "big.s2p" && name != "big.s1p" && name != "qyp.ini") stray.push_back(name);
        }
        return stray;
    }

    // A conversion that the event interrupted stops at its safe point
    // until it is let go; one that was over returns.
    std::optional<JobOutcome> outcomeOnceStopped() {
        auto over = [&] { return conversion.wait_for(std::chrono::seconds(0)) == std::future_status::ready; };
        while (testing::threadsStoppedAtProcessEnd() == 0 && !over()) std::this_thread::yield();
        testing::releaseStoppedThreads();
        return conversion.get();
    }

    ~InterruptedConversionTest() override {
        if (conversion.valid()) conversion.wait();
    }

    std::string base;
    std::future<std::optional<JobOutcome>> conversion;
};

TEST_F(InterruptedConversionTest, KeepsTheEarlierOutputAndLeavesNothingElse) {
    startConversion();
    // On the event's thread while the conversion runs on: the two share no
    // channel (the ThreadSanitizer build sees every access of both).
    EXPECT_FALSE(console.raiseControlEvent(platform::kCtrlCEvent));
    EXPECT_EQ(readFile(settingsFile()), positionBytes(210, 130));
    std::optional<JobOutcome> outcome = outcomeOnceStopped();
    ASSERT_TRUE(outcome.has_value());
    if (*outcome == JobOutcome::Created) {
        EXPECT_EQ(crLfLines(readFile(base + ".s1p")), static_cast<size_t>(kPoints) + 1);
        GTEST_SKIP() << "the conversion was over before the event";
    }
    EXPECT_EQ(readFile(base + ".s1p"), kEarlier);
    EXPECT_EQ(strayFiles(), std::vector<std::string>{});
    EXPECT_FALSE(channelOpen(kInputChannel));
    EXPECT_FALSE(channelOpen(kOutputChannel));
}

// A device whose writes hang until the test lets them go, as a write to a
// stalled network drive does; its close hangs the same way.
struct HangingDevice {
    static inline std::mutex mutex;
    static inline std::condition_variable changed;
    static inline bool inWrite = false;
    static inline bool released = false;

    static void waitForRelease() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [] { return released; });
    }
    static ChannelResult write(Channel&, const void*, size_t) {
        {
            std::lock_guard lock(mutex);
            inWrite = true;
        }
        changed.notify_all();
        waitForRelease();
        return ChannelResult::Ok;
    }
    static ChannelResult close(Channel& channel) {
        waitForRelease();
        channel.deviceState = nullptr;
        return ChannelResult::Ok;
    }
    static void release() {
        {
            std::lock_guard lock(mutex);
            released = true;
        }
        changed.notify_all();
    }
    static constexpr DeviceOps ops{.close = &close, .write = &write};
};

TEST_F(ControlEventTest, TheEventEndsItsWorkWhileTheMainThreadHangsInAWrite) {
    start();
    constexpr int32_t kHanging = 7;
    std::string name = dir.file("stalled.s1p");
    ASSERT_EQ(openChannel(name, OpenMode::Output, AccessMode::Default, LockMode::None, kHanging, RecordLength{}),
              ChannelResult::Ok);
    Channel* record = channelRecord(kHanging);
    const DeviceOps* fileOps = record->ops;
    record->ops = &HangingDevice::ops;
    std::thread writer([] { writeText(kHanging, "stalled", kLineEndFlag); });
    {
        std::unique_lock lock(HangingDevice::mutex);
        HangingDevice::changed.wait(lock, [] { return HangingDevice::inWrite; });
    }

    std::future<bool> event = console.startControlEvent(platform::kCtrlCEvent);
    // Generous: the handler does not wait for the main thread at all.
    bool returned = event.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    HangingDevice::release();
    writer.join();
    record->ops = fileOps;
    ASSERT_TRUE(returned) << "the event waited for the hanging write";
    EXPECT_FALSE(event.get());
    EXPECT_EQ(readFile(settingsFile()), positionBytes(210, 130));
}

// --- The end of the process ---------------------------------------------------

// The event's handler on a thread of its own.
std::future<void> eventOnItsThread() {
    return std::async(std::launch::async, [] { discardUnfinishedOutputs(platform::kCtrlCEvent); });
}

// Time for an event's thread that did not wait to show it; with the wait
// it passes in full.
constexpr auto kShowMargin = std::chrono::milliseconds(200);

// A copy over a target under way when the event comes is waited for,
// however long it takes: the event's thread returns only after it.
TEST(ProcessEnd, TheEventWaitsForACopyUnderWayToEnd) {
    testing::TempDir dir;
    std::string marker = dir.file(".marker.tmp");
    writeFile(marker, "listed");
    int slot = platform::listName(-1, marker);
    std::promise<void> begun;
    std::promise<void> mayEnd;
    std::atomic<bool> copyEnded{false};
    std::thread copier([&] {
        platform::CopyUnderWay copy;
        EXPECT_TRUE(copy.allowed());
        begun.set_value();
        mayEnd.get_future().wait();
        copyEnded = true;
    });
    begun.get_future().wait();
    std::future<void> event = eventOnItsThread();
    // The marker goes in the walk of the list, before the wait for copies.
    while (fileExists(marker)) std::this_thread::yield();
    bool returnedDuringTheCopy = event.wait_for(kShowMargin) == std::future_status::ready;
    bool endedBeforeTheEvent = copyEnded.load();
    mayEnd.set_value();
    copier.join();
    event.get();
    platform::unlistName(slot);
    testing::clearProcessEnding();
    EXPECT_FALSE(returnedDuringTheCopy);
    EXPECT_FALSE(endedBeforeTheEvent);
}

// A name listed and being made when the event comes is waited for, however
// long the making takes, and then removed: no hidden file is left.
TEST(ProcessEnd, ANameBeingMadeIsWaitedForAndRemoved) {
    testing::TempDir dir;
    std::string hidden = dir.file(".late.s1p.tmp");
    std::promise<void> begun;
    std::promise<void> mayMake;
    int slot = -1;
    std::thread maker([&] {
        platform::NameMaking making;
        EXPECT_TRUE(making.allowed());
        slot = platform::listName(-1, hidden);
        begun.set_value();
        mayMake.get_future().wait();
        writeFile(hidden, "partial");
    });
    begun.get_future().wait();
    std::future<void> event = eventOnItsThread();
    bool returnedDuringTheMaking = event.wait_for(kShowMargin) == std::future_status::ready;
    mayMake.set_value();
    maker.join();
    event.get();
    platform::unlistName(slot);
    testing::clearProcessEnding();
    EXPECT_FALSE(returnedDuringTheMaking);
    EXPECT_FALSE(fileExists(hidden));
}

// The exit status is the event's: a main thread that reaches its end while
// the process is ending stops there, and the event's thread ends the
// process (here with a status of the test's own, once the main thread has
// stopped).
TEST(ProcessEnd, AMainThreadAtItsEndLeavesTheStatusToTheEvent) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    constexpr int kEventStatus = 77;
    EXPECT_EXIT(
        {
            discardUnfinishedOutputs(platform::kCtrlCEvent);
            std::thread event([] {
                while (testing::threadsStoppedAtProcessEnd() == 0) std::this_thread::yield();
                std::_Exit(kEventStatus);
            });
            event.detach();
            endProcess(0);
        },
        ::testing::ExitedWithCode(kEventStatus), "");
}

}  // namespace
}  // namespace s2p
