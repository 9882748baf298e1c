// The conversion's output replaces BASE.s1p in one step: every failure keeps
// the earlier file, and a BASE.s1p that is the input itself is refused. The
// failures are injected in the file layer, so that these tests run the same
// on every platform, under wine too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "channels/channels.h"
#include "convert/conversion_job.h"
#include "convert/result_writer.h"
#include "platform/file_io.h"
#include "platform/file_system.h"
#include "support/process_state.h"
#include "support/file_faults.h"
#include "support/temp_dir.h"
#include "support/third_gamma_files.h"

namespace s2p {
namespace {

namespace fs = std::filesystem;
using testing::FileCall;
using testing::FileFaults;
using testing::convertedFile;
using testing::fileExists;
using testing::readFile;
using testing::twoPortFile;
using testing::writeFile;

// A symbolic link at `link` to `target` (relative to the link's folder);
// empty, or why not.
std::string makeSymlink(const std::string& target, const std::string& link) {
#ifdef _WIN32
    // This runtime has no std::filesystem::create_symlink.
    if (CreateSymbolicLinkA(link.c_str(), target.c_str(), 0)) return {};
    return "CreateSymbolicLinkA failed with " + std::to_string(GetLastError());
#else
    std::string portable = target;
    std::replace(portable.begin(), portable.end(), '\\', '/');
    std::error_code error;
    fs::create_symlink(portable, link, error);
    return error ? error.message() : std::string();
#endif
}

constexpr const char* kEarlier = "# RI\r\n1  0.250000000  0.000000000\r\n";
// Large enough that output reaches the file in several blocks before the end.
constexpr int kPoints = 2000;

class ReplacementTest : public ::testing::Test {
protected:
    // Copy journals go to a folder of this test's own.
    ReplacementTest() {
        reset();
#ifdef _WIN32
        _putenv_s("LOCALAPPDATA", state.path().string().c_str());
#else
        ::setenv("XDG_STATE_HOME", state.path().c_str(), 1);
        // And the notes of hidden names to one of its own.
        fs::create_directory(state.path() / "run");
        ::setenv("XDG_RUNTIME_DIR", (state.path() / "run").c_str(), 1);
#endif
    }
    ~ReplacementTest() override { reset(); }

    fs::path journalFolder() const { return state.path() / "s2p2s1p"; }

    // Where the notes of hidden names are: a folder of their own on Linux,
    // the journal folder elsewhere.
    fs::path noteFolder() const {
#ifdef _WIN32
        return journalFolder();
#else
        return state.path() / "run" / "s2p2s1p";
#endif
    }

    // The journals in the journal folder (the notes of leftover_notes.h beside them not).
    std::vector<std::string> journals() const {
        std::vector<std::string> found;
        std::error_code missing;
        for (const auto& entry : fs::directory_iterator(journalFolder(), missing)) {
            std::string name = entry.path().filename().string();
            if (name.size() > 8 && name.compare(name.size() - 8, 8, ".journal") == 0) found.push_back(name);
        }
        return found;
    }

    void removeJournals() const {
        for (const std::string& name : journals()) fs::remove(journalFolder() / name);
    }

    testing::TempDir state;

    static void reset() {
        testing::clearFileFaults();
        closeAllChannels();
        testing::clearProcessEnding();
    }

    std::string base() const { return dir.file("data"); }

    std::optional<JobOutcome> convert(const FileFaults* faults = nullptr) {
        if (faults != nullptr) testing::setFileFaults(*faults);
        std::optional<JobOutcome> outcome;
        if (openInputFile(base())) outcome = convertFile(base());
        testing::clearFileFaults();
        return outcome;
    }

    // Names in the folder other than the input and the output.
    std::vector<std::string> strayFiles() const {
        std::vector<std::string> stray;
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            std::string name = entry.path().filename().string();
            if (name != "data.s2p" && name != "data.s1p" && name != "store") stray.push_back(name);
        }
        return stray;
    }

    testing::TempDir dir;
};

TEST_F(ReplacementTest, ACompleteConversionTakesThePlaceOfTheEarlierFile) {
    writeFile(base() + ".s2p", twoPortFile(kPoints));
    for (bool earlier : {false, true}) {
        if (earlier) writeFile(base() + ".s1p", kEarlier);
        EXPECT_EQ(convert(), JobOutcome::Created) << earlier;
        EXPECT_EQ(readFile(base() + ".s1p"), convertedFile(kPoints)) << earlier;
        EXPECT_EQ(strayFiles(), std::vector<std::string>{}) << earlier;
    }
}

TEST_F(ReplacementTest, AConversionUnderAHiddenNameLeavesNothingElse) {
    // Where the file system has no unnamed files.
    writeFile(base() + ".s2p", twoPortFile(kPoints));
    writeFile(base() + ".s1p", kEarlier);
    FileFaults faults;
    faults.failAlways(testing::FileCall::CreateUnnamed);
    EXPECT_EQ(convert(&faults), JobOutcome::Created);
    EXPECT_EQ(readFile(base() + ".s1p"), convertedFile(kPoints));
    EXPECT_EQ(strayFiles(), std::vector<std::string>{});
}

struct FailureCase {
    const char* name;
    FileFaults faults;
};

std::ostream& operator<<(std::ostream& out, const FailureCase& c) { return out << c.name; }

FileFaults faultsWith(void (*set)(FileFaults&)) {
    FileFaults faults;
    set(faults);
    return faults;
}

class FailedConversion : public ReplacementTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FailedConversion, KeepsTheEarlierFileOrLeavesNone) {
    writeFile(base() + ".s2p", twoPortFile(kPoints));
    for (bool hidden : {false, true}) {
        for (bool earlier : {false, true}) {
            fs::remove(base() + ".s1p");
            if (earlier) writeFile(base() + ".s1p", kEarlier);
            FileFaults faults = GetParam().faults;
            if (hidden) faults.failAlways(testing::FileCall::CreateUnnamed);
            EXPECT_EQ(convert(&faults), JobOutcome::Invalid) << "hidden " << hidden << ", earlier " << earlier;
            if (earlier) {
                EXPECT_EQ(readFile(base() + ".s1p"), kEarlier) << "hidden " << hidden;
            } else {
                EXPECT_FALSE(fileExists(base() + ".s1p")) << "hidden " << hidden;
            }
            EXPECT_EQ(strayFiles(), std::vector<std::string>{}) << "hidden " << hidden << ", earlier " << earlier;
        }
    }
    EXPECT_EQ(readFile(base() + ".s2p"), twoPortFile(kPoints));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FailedConversion,
    ::testing::Values(
        FailureCase{"no_room_at_all", faultsWith([](FileFaults& f) { f.writableBytes = 0; })},
        FailureCase{"short_write_after_the_first_block", faultsWith([](FileFaults& f) { f.writableBytes = 10000; })},
        FailureCase{"short_write_of_the_last_block", faultsWith([](FileFaults& f) {
                        f.writableBytes = static_cast<int64_t>(convertedFile(kPoints).size()) - 1;
                    })},
        FailureCase{"read_error_in_the_data", faultsWith([](FileFaults& f) { f.readableBytes = 100; })},
        FailureCase{"failed_close", faultsWith([](FileFaults& f) { f.closeFails = true; })},
        FailureCase{"failed_switch", faultsWith([](FileFaults& f) { f.failAlways(testing::FileCall::Switch); })}),
    [](const ::testing::TestParamInfo<FailureCase>& tested) { return std::string(tested.param.name); });

// The routes a replacement can take, each forced by its own settings.
struct Route {
    const char* name;
    FileFaults faults;
};

std::ostream& operator<<(std::ostream& out, const Route& route) { return out << route.name; }

FileFaults unnamedRoute() { return FileFaults{}; }
FileFaults hiddenRoute() { return FileFaults{}.failAlways(FileCall::CreateUnnamed); }
// No new file beside the target: written aside, copied over it at the end.
FileFaults copiedRoute() { return FileFaults{}.failAlways(FileCall::CreateUnnamed).failAlways(FileCall::CreateHidden); }
FileFaults refusedSwitchRoute() {
    FileFaults faults = hiddenRoute();
    faults.switchRefusedLate = true;
    return faults;
}

const Route kRoutes[] = {
    {"unnamed", unnamedRoute()},
    {"hidden", hiddenRoute()},
    {"copied", copiedRoute()},
    {"switch_refused_late", refusedSwitchRoute()},
};

std::string callList(const std::vector<FileCall>& calls) {
    std::string text;
    for (FileCall call : calls) text += std::string(text.empty() ? "" : " ") + testing::fileCallName(call);
    return text;
}

// Where `call` stands in the log; -1 when it is missing.
long positionOf(const std::vector<FileCall>& log, FileCall call) {
    auto found = std::find(log.begin(), log.end(), call);
    return found == log.end() ? -1 : static_cast<long>(found - log.begin());
}

// A power cut must find the earlier file or the complete new one: the new
// file's data reaches the disk before the switch, and the folder records
// the switch after it.
TEST_F(ReplacementTest, TheNewDataIsSyncedThenSwitchedInThenTheFolderIsSynced) {
    writeFile(base() + ".s2p", twoPortFile(kPoints));
    for (const Route& route : {kRoutes[0], kRoutes[1]}) {
        for (bool earlier : {false, true}) {
            fs::remove(base() + ".s1p");
            if (earlier) writeFile(base() + ".s1p", kEarlier);
            EXPECT_EQ(convert(&route.faults), JobOutcome::Created) << route << ", earlier " << earlier;
            std::vector<FileCall> log = testing::fileCallLog();
            long synced = positionOf(log, FileCall::SyncData);
            long switched = positionOf(log, FileCall::Switch);
            long folderSynced = positionOf(log, FileCall::SyncFolder);
            std::string context = std::string(route.name) + ", earlier " + std::to_string(earlier) + ": " + callList(log);
            EXPECT_GE(synced, 0) << context;
            EXPECT_GT(switched, synced) << context;
            EXPECT_GT(folderSynced, switched) << context;
            EXPECT_EQ(std::count(log.begin(), log.end(), FileCall::Switch), 1) << context;
            EXPECT_EQ(readFile(base() + ".s1p"), convertedFile(kPoints)) << context;
        }
    }
}

// A copy over the target ends with the target's data on the disk.
TEST_F(ReplacementTest, ACopyOverTheTargetIsSyncedBeforeItCounts) {
    writeFile(base() + ".s2p", twoPortFile(kPoints));
    for (const Route& route : {kRoutes[2], kRoutes[3]}) {
        writeFile(base() + ".s1p", kEarlier);
        EXPECT_EQ(convert(&route.faults), JobOutcome::Created) << route;
        std::vector<FileCall> log = testing::fileCallLog();
        long opened = positionOf(log, FileCall::OpenTarget);
        long lastWrite = static_cast<long>(log.rend() - std::find(log.rbegin(), log.rend(), FileCall::WriteAt)) - 1;
        long lastSync = static_cast<long>(log.rend() - std::find(log.rbegin(), log.rend(), FileCall::SyncData)) - 1;
        EXPECT_GE(opened, 0) << route << ": " << callList(log);
        EXPECT_GT(lastSync, lastWrite) << route << ": " << callList(log);
        EXPECT_EQ(readFile(base() + ".s1p"), convertedFile(kPoints)) << route;
        EXPECT_EQ(strayFiles(), std::vector<std::string>{}) << route;
    }
}

// A process end that comes once the conversion has looked for it for the
// last time, before its copy over the target begins: the copy does not
// begin, and the target keeps the earlier file. (A control event removes
// the unfinished names first and lets no copy begin from then on.)
TEST_F(ReplacementTest, NoCopyOverTheTargetBeginsOnceTheProcessIsEnding) {
    writeFile(base() + ".s2p", twoPortFile(kPoints));
    writeFile(base() + ".s1p", kEarlier);
    testing::setFileFaults(copiedRoute());
    ASSERT_TRUE(openInputFile(base()));
    platform::removeUnfinishedReplacements();
    EXPECT_EQ(convertFile(base()), JobOutcome::Invalid);
    testing::clearFileFaults();
    EXPECT_EQ(readFile(base() + ".s1p"), kEarlier);
    EXPECT_EQ(strayFiles(), std::vector<std::string>{});
}

// Every call of every route fails once, each on its own: the target then
// holds the earlier file (or stays absent) and the run says Invalid, or the
// run got round the failure and the target holds the complete conversion.
// Nothing else is ever left, and no other name.
TEST_F(ReplacementTest, EachFailingCallLeavesTheEarlierFileOrTheCompleteNewOne) {
    writeFile(base() + ".s2p", twoPortFile(kPoints));
    const std::string complete = convertedFile(kPoints);
    int failedRuns = 0;
    for (const Route& route : kRoutes) {
        for (bool earlier : {false, true}) {
            fs::remove(base() + ".s1p");
            if (earlier) writeFile(base() + ".s1p", kEarlier);
            convert(&route.faults);
            const std::vector<FileCall> clean = testing::fileCallLog();
            for (int kind = 0; kind < static_cast<int>(FileCall::Count); ++kind) {
                auto call = static_cast<FileCall>(kind);
                auto made = std::count(clean.begin(), clean.end(), call);
                for (int index = 0; index < made; ++index) {
                    fs::remove(base() + ".s1p");
                    if (earlier) writeFile(base() + ".s1p", kEarlier);
                    FileFaults faults = route.faults;
                    faults.failingCall = call;
                    faults.failFrom = index;
                    faults.failCount = 1;
                    std::optional<JobOutcome> outcome = convert(&faults);
                    std::string context = std::string(route.name) + ", earlier " + std::to_string(earlier) +
                                          ", call " + testing::fileCallName(call) + " #" + std::to_string(index);
                    ASSERT_TRUE(outcome.has_value()) << context;
                    if (*outcome == JobOutcome::Created) {
                        EXPECT_EQ(readFile(base() + ".s1p"), complete) << context;
                    } else {
                        ++failedRuns;
                        if (earlier) {
                            EXPECT_EQ(readFile(base() + ".s1p"), kEarlier) << context;
                        } else {
                            EXPECT_FALSE(fileExists(base() + ".s1p")) << context;
                        }
                    }
                    if (call == FileCall::Unlink) {
                        // A name that cannot be removed stays, for a later run to remove.
                        for (const std::string& stray : strayFiles()) fs::remove(dir.path() / stray);
                    }
                    EXPECT_EQ(strayFiles(), std::vector<std::string>{}) << context;
                }
            }
        }
    }
    EXPECT_GT(failedRuns, 0);
}

// The calls whose failure cannot be got round: the run must say so.
TEST_F(ReplacementTest, AFailedDataSyncSwitchOrCopyIsNeverCalledCreated) {
    writeFile(base() + ".s2p", twoPortFile(kPoints));
    struct Case {
        const char* route;
        FileFaults faults;
        FileCall failing;
    };
    const Case cases[] = {
        {"unnamed", unnamedRoute(), FileCall::SyncData},
        {"unnamed", unnamedRoute(), FileCall::NameUnnamed},
        {"unnamed", unnamedRoute(), FileCall::Switch},
        {"hidden", hiddenRoute(), FileCall::SyncData},
        {"hidden", hiddenRoute(), FileCall::KeepOnClose},
        {"hidden", hiddenRoute(), FileCall::Close},
        {"hidden", hiddenRoute(), FileCall::Switch},
        {"copied", copiedRoute(), FileCall::OpenTarget},
        {"copied", copiedRoute(), FileCall::WriteAt},
        {"copied", copiedRoute(), FileCall::Resize},
        {"copied", copiedRoute(), FileCall::SyncData},
        {"switch_refused_late", refusedSwitchRoute(), FileCall::OpenHidden},
        {"switch_refused_late", refusedSwitchRoute(), FileCall::ReadAt},
    };
    for (const Case& c : cases) {
        writeFile(base() + ".s1p", kEarlier);
        convert(&c.faults);
        std::vector<FileCall> clean = testing::fileCallLog();
        // Where the platform has no such call on this route (no unnamed files).
        if (std::find(clean.begin(), clean.end(), c.failing) == clean.end()) continue;
        writeFile(base() + ".s1p", kEarlier);
        FileFaults faults = c.faults;
        faults.failingCall = c.failing;  // its first call only: whatever puts things back still works
        faults.failCount = 1;
        EXPECT_EQ(convert(&faults), JobOutcome::Invalid) << c.route << ", " << testing::fileCallName(c.failing);
        EXPECT_EQ(readFile(base() + ".s1p"), kEarlier) << c.route << ", " << testing::fileCallName(c.failing);
        EXPECT_EQ(strayFiles(), std::vector<std::string>{}) << c.route << ", " << testing::fileCallName(c.failing);
    }
}

// A copy over the target that fails once it has begun puts the earlier
// content back, its length too.
TEST_F(ReplacementTest, ACopyThatFailsHalfwayPutsTheEarlierContentBack) {
    constexpr int kManyPoints = 8000;  // several copy pieces
    writeFile(base() + ".s2p", twoPortFile(kManyPoints));
    const std::string earlier = convertedFile(500);
    struct Case {
        const char* name;
        FileCall failing;
        int from;
    };
    // WriteAt #0 copies the earlier content aside; #1 is the first piece over the target.
    const Case cases[] = {
        {"second_piece_over_the_target", FileCall::WriteAt, 2},
        {"setting_the_new_length", FileCall::Resize, 0},
        {"syncing_the_target", FileCall::SyncData, 0},
    };
    for (const Route& route : {kRoutes[2], kRoutes[3]}) {
        for (const Case& c : cases) {
            writeFile(base() + ".s1p", earlier);
            FileFaults faults = route.faults;
            faults.failingCall = c.failing;
            faults.failFrom = c.from;
            faults.failCount = 1;
            EXPECT_EQ(convert(&faults), JobOutcome::Invalid) << route << ", " << c.name;
            EXPECT_EQ(readFile(base() + ".s1p"), earlier) << route << ", " << c.name;
            EXPECT_EQ(strayFiles(), std::vector<std::string>{}) << route << ", " << c.name;
        }
    }
}

// A second name of the target sees the new content too: the file itself is
// written, not replaced by another.
TEST_F(ReplacementTest, AHardLinkedTargetIsWrittenSoThatEveryNameSeesTheNewContent) {
    writeFile(base() + ".s2p", twoPortFile(kPoints));
    writeFile(base() + ".s1p", kEarlier);
    std::string other = dir.file("other.s1p");
    std::error_code error;
    fs::create_hard_link(base() + ".s1p", other, error);
    if (error) GTEST_SKIP() << "no hard links here: " << error.message();
    EXPECT_EQ(convert(), JobOutcome::Created);
    EXPECT_EQ(readFile(base() + ".s1p"), convertedFile(kPoints));
    EXPECT_EQ(readFile(other), convertedFile(kPoints));
    EXPECT_EQ(strayFiles(), std::vector<std::string>{"other.s1p"});
}

// Hidden names of this host, boot and PID namespace whose process is gone
// are removed by the next run, found through the notes their makers left
// in the journal folder; those of a running process, of another host, boot
// or namespace, and names of the earlier form without boot and namespace
// (whose maker may live in another container) stay, and so does the note
// of a live maker, whose folder is not read.
TEST_F(ReplacementTest, HiddenFilesOfEndedRunsAreRemovedAndOthersKept) {
    writeFile(base() + ".s2p", twoPortFile(3));
    const platform::ProcessPlace& place = platform::processPlace();
    if (!place.known) GTEST_SKIP() << "this system does not tell its boot and PID namespace";
    auto placeText = [](uint32_t host, uint32_t boot, uint32_t pidSpace) {
        char text[32];
        std::snprintf(text, sizeof text, "%08x-%08x-%08x", host, boot, pidSpace);
        return std::string(text);
    };
    const std::string here = placeText(place.host, place.boot, place.pidSpace);
    char hostTag[16];
    std::snprintf(hostTag, sizeof hostTag, "%08x", place.host);
    std::string running = std::to_string(platform::currentProcessId());
    // No process id reaches 99999999 (the kernel's ceiling is 2^22).
    const std::string ended = ".data.s1p." + here + ".99999999.3.tmp";
    const std::string otherBase = ".other.s1p." + here + ".99999998.0.tmp";
    const std::vector<std::string> kept = {
        ".data.s1p." + here + "." + running + ".7.tmp",                                         // this very process
        ".data.s1p." + placeText(place.host ^ 1, place.boot, place.pidSpace) + ".99999999.3.tmp",  // another host
        ".data.s1p." + placeText(place.host, place.boot ^ 1, place.pidSpace) + ".99999999.3.tmp",  // another boot
        ".data.s1p." + placeText(place.host, place.boot, place.pidSpace ^ 1) + ".99999999.3.tmp",  // another namespace
        ".data.s1p." + std::string(hostTag) + ".99999999.3.tmp",                                  // the earlier form
        ".data.s1p.notes.tmp",                                                                    // someone else's
    };
    writeFile(dir.file(ended), "left by a killed run");
    writeFile(dir.file(otherBase), "left by a killed run");
    for (const std::string& name : kept) writeFile(dir.file(name), "kept");
    // A live maker's note names a folder with a dead maker's name in it:
    // neither is touched while that maker runs.
    testing::TempDir liveFolder;
    const std::string liveLeftover = liveFolder.file(".x.s1p." + here + ".99999997.0.tmp");
    writeFile(liveLeftover, "not looked for");
    const std::string liveNote = here + "." + running + ".5.sweep";
    // The notes the two killed makers left: both name this folder, read once.
    const std::vector<std::string> endedNotes = {here + ".99999999.0.sweep", here + ".99999998.2.sweep"};
    testing::setFileFaults(FileFaults{});
    ASSERT_TRUE(platform::fileOps().writeNote(liveNote, liveFolder.path().string()));
    for (const std::string& note : endedNotes) ASSERT_TRUE(platform::fileOps().writeNote(note, dir.path().string()));
    testing::clearFileFaults();
    // A run's first step, as in both programs' main.
    testing::setFileFaults(FileFaults{});
    platform::finishInterruptedCopies();
    std::vector<FileCall> log = testing::fileCallLog();
    testing::clearFileFaults();
    EXPECT_EQ(std::count(log.begin(), log.end(), FileCall::ListFolder), 2) << "the notes' folder and this one";
    EXPECT_EQ(convert(), JobOutcome::Created);
    EXPECT_FALSE(fileExists(dir.file(ended)));
    EXPECT_FALSE(fileExists(dir.file(otherBase)));
    for (const std::string& name : kept) EXPECT_TRUE(fileExists(dir.file(name))) << name;
    EXPECT_TRUE(fileExists(liveLeftover));
    std::vector<std::string> notes;
    for (const auto& entry : fs::directory_iterator(noteFolder())) notes.push_back(entry.path().filename().string());
    EXPECT_EQ(notes, std::vector<std::string>{liveNote});
}

#ifndef _WIN32
// A folder of notes that others may write (planted in /dev/shm, which is
// everyone's) is neither written nor read: the conversion goes ahead
// without a note, and a note planted there is not followed.
TEST_F(ReplacementTest, AFolderOfNotesOthersMayWriteIsNotUsed) {
    const platform::ProcessPlace& place = platform::processPlace();
    if (!place.known) GTEST_SKIP() << "this system does not tell its boot and PID namespace";
    char here[32];
    std::snprintf(here, sizeof here, "%08x-%08x-%08x", place.host, place.boot, place.pidSpace);
    writeFile(base() + ".s2p", twoPortFile(3));
    writeFile(base() + ".s1p", kEarlier);
    fs::create_directory(noteFolder());
    fs::permissions(noteFolder(), fs::perms::all);
    const std::string leftover = dir.file(".data.s1p." + std::string(here) + ".99999999.0.tmp");
    writeFile(leftover, "left by a killed run");
    fs::create_symlink(dir.path(), noteFolder() / (std::string(here) + ".99999999.0.sweep"));
    platform::finishInterruptedCopies();
    EXPECT_TRUE(fileExists(leftover)) << "a note in a folder others may write is not followed";
    // The removal of notes held back, so that a note the run made would show.
    FileFaults keepNotes;
    keepNotes.failAlways(FileCall::RemoveNote);
    EXPECT_EQ(convert(&keepNotes), JobOutcome::Created);
    EXPECT_EQ(readFile(base() + ".s1p"), convertedFile(3));
    std::vector<std::string> notes;
    for (const auto& entry : fs::directory_iterator(noteFolder())) notes.push_back(entry.path().filename().string());
    EXPECT_EQ(notes, std::vector<std::string>{std::string(here) + ".99999999.0.sweep"}) << "no note of this run there";
}
#endif

// A run lists no folder of its files when no note asks for it: its cost
// is the same however many files the folder holds. Several outputs in one
// folder, earlier ones and new ones, and the run's first step without a
// journal folder: no listing at all, and no note left once the outputs
// are made.
TEST_F(ReplacementTest, NoFolderIsListedWhenNothingIsToBeSwept) {
    writeFile(base() + ".s2p", twoPortFile(3));
    writeFile(dir.file("other.s1p"), kEarlier);
    testing::setFileFaults(FileFaults{});
    platform::finishInterruptedCopies();
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(openInputFile(base()));
        EXPECT_EQ(convertFile(base()), JobOutcome::Created);
    }
    // And the next run's first step: every note went with its run. On
    // Windows the notes share the journal folder, which stays once made
    // and is read at each start: one listing, of that folder, not of this.
    platform::finishInterruptedCopies();
    std::vector<FileCall> log = testing::fileCallLog();
    testing::clearFileFaults();
#ifdef _WIN32
    const long startListings = 1;
#else
    const long startListings = 0;
#endif
    EXPECT_EQ(std::count(log.begin(), log.end(), FileCall::ListFolder), startListings);
    EXPECT_EQ(readFile(base() + ".s1p"), convertedFile(3));
    EXPECT_EQ(journals(), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(noteFolder()) && !fs::is_empty(noteFolder())) << "every note went with its run";
    EXPECT_EQ(strayFiles(), std::vector<std::string>{"other.s1p"});
}

// A 64 KiB input block reads fine before the error: the conversion must not
// take the error for the end of the data.
TEST_F(ReplacementTest, AReadErrorAfterTheFirstInputBlockIsNoEndOfData) {
    writeFile(base() + ".s2p", twoPortFile(20000));
    writeFile(base() + ".s1p", kEarlier);
    FileFaults faults;
    faults.readableBytes = 65536;
    EXPECT_EQ(convert(&faults), JobOutcome::Invalid);
    EXPECT_EQ(readFile(base() + ".s1p"), kEarlier);
}

TEST_F(ReplacementTest, AnOutputThatIsTheInputIsRefusedAndTheInputStays) {
    std::string input = twoPortFile(kPoints);
    writeFile(base() + ".s2p", input);
    std::error_code error;
    fs::create_hard_link(base() + ".s2p", base() + ".s1p", error);
    if (error) GTEST_SKIP() << "no hard links here: " << error.message();
    EXPECT_EQ(convert(), JobOutcome::Invalid);
    EXPECT_EQ(readFile(base() + ".s2p"), input);
    EXPECT_EQ(readFile(base() + ".s1p"), input);
    EXPECT_EQ(strayFiles(), std::vector<std::string>{});
}

TEST_F(ReplacementTest, ALinkedOutputReplacesTheFileItNamesAndTheLinkStays) {
    writeFile(base() + ".s2p", twoPortFile(3));
    fs::create_directory(dir.path() / "store");
    std::string kept = (dir.path() / "store" / "kept.s1p").string();
    writeFile(kept, kEarlier);
    std::string problem = makeSymlink("store\\kept.s1p", dir.file("data.s1p"));
    if (!problem.empty()) GTEST_SKIP() << "no symbolic links here: " << problem;
    // Wine makes the link but does not follow it.
    if (readFile(dir.file("data.s1p")) != kEarlier) GTEST_SKIP() << "symbolic links are not followed here";
    EXPECT_EQ(convert(), JobOutcome::Created);
    EXPECT_TRUE(fs::is_symlink(dir.path() / "data.s1p"));
    EXPECT_EQ(readFile(kept), convertedFile(3));
    std::vector<std::string> inStore;
    for (const auto& entry : fs::directory_iterator(dir.path() / "store")) {
        inStore.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(inStore, std::vector<std::string>{"kept.s1p"});
}

#ifdef _WIN32
// Names differ only in letter case on Windows: BASE.s1p found as DATA.S1P,
// a link to the input.
TEST_F(ReplacementTest, AnOutputThatIsTheInputInAnotherLetterCaseIsRefused) {
    std::string input = twoPortFile(kPoints);
    writeFile(base() + ".s2p", input);
    std::error_code error;
    fs::create_hard_link(base() + ".s2p", dir.file("DATA.S1P"), error);
    if (error) GTEST_SKIP() << "no hard links here: " << error.message();
    EXPECT_EQ(convert(), JobOutcome::Invalid);
    EXPECT_EQ(readFile(base() + ".s2p"), input);
    EXPECT_EQ(readFile(dir.file("DATA.S1P")), input);
}
#endif

#ifdef _WIN32
// A viewer showing the previous result holds BASE.s1p open for reading,
// sharing reading and writing but not its deletion: the switch is refused,
// and the complete conversion is written over the file instead. (Sharing
// belongs to the handle, so a handle of this process stands for the other
// program's.)
TEST_F(ReplacementTest, ATargetHeldOpenWithoutSharingItsDeletionIsWrittenOver) {
    writeFile(base() + ".s2p", twoPortFile(kPoints));
    writeFile(base() + ".s1p", kEarlier);
    HANDLE held = CreateFileA((base() + ".s1p").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    testing::setFileFaults(FileFaults{});  // for the log only
    std::optional<JobOutcome> outcome;
    if (openInputFile(base())) outcome = convertFile(base());
    std::vector<FileCall> log = testing::fileCallLog();
    testing::clearFileFaults();
    char seen[8] = {};
    DWORD got = 0;
    ReadFile(held, seen, 6, &got, nullptr);
    CloseHandle(held);
    EXPECT_EQ(outcome, JobOutcome::Created);
    EXPECT_EQ(readFile(base() + ".s1p"), convertedFile(kPoints));
    EXPECT_EQ(std::string(seen, got), "# GHZ ") << "the viewer's handle sees the new content";
    EXPECT_NE(std::find(log.begin(), log.end(), FileCall::OpenTarget), log.end()) << callList(log);
    EXPECT_EQ(strayFiles(), std::vector<std::string>{});
}


// A hidden file goes with its last handle, as when the process is killed,
// until it is kept just before the switch.
TEST_F(ReplacementTest, AHiddenFileIsDeletedWithItsHandleUntilItIsKept) {
    const platform::FileSystemOps& ops = platform::systemFileOps();
    platform::Folder folder;
    ASSERT_TRUE(ops.openFolder(dir.path().string() + "\\", folder));
    for (bool kept : {false, true}) {
        bool taken = false;
        platform::FileHandle file = ops.createHidden(folder, ".data.s1p.hidden.tmp", false, taken);
        ASSERT_NE(file, platform::kNoFile);
        EXPECT_EQ(ops.writeAt(file, 0, "abc", 3), 3);
        if (kept) {
            EXPECT_TRUE(ops.keepOnClose(file));
        }
        EXPECT_TRUE(ops.close(file));
        EXPECT_EQ(fileExists(dir.file(".data.s1p.hidden.tmp")), kept) << "kept " << kept;
    }
    ops.closeFolder(folder);
}
#endif

// The channel layer's promise on its own: closed in any way but
// finishChannel, a replacing output is discarded.
TEST_F(ReplacementTest, AReplacingOutputClosedUnfinishedIsDiscarded) {
    std::string name = dir.file("data.s1p");
    writeFile(name, kEarlier);
    for (int way = 0; way < 2; ++way) {
        ASSERT_EQ(openReplacingChannel(name, kOutputChannel, 0), ChannelResult::Ok);
        writeText(kOutputChannel, "new", kLineEndFlag);
        if (way == 0) {
            EXPECT_EQ(closeChannel(kOutputChannel), ChannelResult::Ok);
        } else {
            closeAllChannels();
        }
        EXPECT_EQ(readFile(name), kEarlier) << way;
        EXPECT_EQ(strayFiles(), std::vector<std::string>{}) << way;
    }
    ASSERT_EQ(openReplacingChannel(name, kOutputChannel, 0), ChannelResult::Ok);
    writeText(kOutputChannel, "new", kLineEndFlag);
    EXPECT_EQ(finishChannel(kOutputChannel), ChannelResult::Ok);
    EXPECT_EQ(readFile(name), "new\r\n");
    EXPECT_EQ(finishChannel(kOutputChannel), ChannelResult::BadCall) << "the channel is free again";
}

TEST_F(ReplacementTest, AFolderOrAMissingFolderCannotBeReplaced) {
    fs::create_directory(dir.path() / "data.s1p");
    EXPECT_EQ(openReplacingChannel(dir.file("data.s1p"), kOutputChannel, 0), ChannelResult::OpenFailed);
    EXPECT_EQ(openReplacingChannel(dir.file("missing/data.s1p"), kOutputChannel, 0),
              ChannelResult::OpenFailed);
    EXPECT_EQ(channelRecord(kOutputChannel)->ops, nullptr);
    EXPECT_TRUE(fs::is_directory(dir.path() / "data.s1p"));
}

}  // namespace
// --- The journal of a copy over the target ------------------------------------

// The content the copy tests write over: no prefix of a conversion, so that
// a target half new, half old shows.
std::string earlierContent() { return std::string(300000, 'e'); }

constexpr int kJournalPoints = 8000;  // several copy pieces

// Where the journal is on the disk in a clean run's log: just after its
// folder's sync, the first folder sync of a copy route.
long journalSyncedAt(const std::vector<FileCall>& log) { return positionOf(log, FileCall::SyncFolder); }

// A kill at any call of a copy over the target, as the fault layer plays
// it (that call and every later one fail): the target is then the earlier
// file, the complete new one, or a mix that the next run's first step
// finishes from the journal. Some kills must leave a mix, or the journal
// was never needed.
TEST_F(ReplacementTest, AKillAtAnyCallOfACopyIsFinishedByTheNextRun) {
    writeFile(base() + ".s2p", twoPortFile(kJournalPoints));
    const std::string complete = convertedFile(kJournalPoints);
    const std::string earlier = earlierContent();
    for (const Route& route : {kRoutes[2], kRoutes[3]}) {
        writeFile(base() + ".s1p", earlier);
        convert(&route.faults);
        const long calls = static_cast<long>(testing::fileCallLog().size());
        int mended = 0;
        for (long killedAt = 0; killedAt < calls; ++killedAt) {
            writeFile(base() + ".s1p", earlier);
            removeJournals();
            FileFaults faults = route.faults;
            faults.killedAtCall = killedAt;
            convert(&faults);
            std::string left = readFile(base() + ".s1p");
            platform::finishInterruptedCopies();
            std::string now = readFile(base() + ".s1p");
            std::string context = std::string(route.name) + ", killed at call " + std::to_string(killedAt);
            EXPECT_TRUE(now == earlier || now == complete) << context << ": " << now.size() << " bytes";
            if (left != earlier && left != complete && now == complete) ++mended;
        }
        EXPECT_GT(mended, 0) << route;
    }
}

// The journal is on the disk, its folder's name too, before the copy reads
// the earlier content or writes the target: its last write is followed by
// a data sync and a folder sync before anything else.
TEST_F(ReplacementTest, TheJournalIsSyncedBeforeTheCopyBegins) {
    writeFile(base() + ".s2p", twoPortFile(kJournalPoints));
    for (const Route& route : {kRoutes[2], kRoutes[3]}) {
        writeFile(base() + ".s1p", earlierContent());
        EXPECT_EQ(convert(&route.faults), JobOutcome::Created) << route;
        std::vector<FileCall> log = testing::fileCallLog();
        long created = positionOf(log, FileCall::CreateJournal);
        ASSERT_GE(created, 0) << route << ": " << callList(log);
        std::vector<FileCall> after(log.begin() + created, log.end());
        long aside = positionOf(after, FileCall::CreateStaging);
        ASSERT_GT(aside, 0) << route << ": " << callList(log);
        std::vector<FileCall> journalCalls(after.begin(), after.begin() + aside);
        long lastWrite = static_cast<long>(journalCalls.rend() -
                                           std::find(journalCalls.rbegin(), journalCalls.rend(), FileCall::WriteAt)) - 1;
        std::vector<FileCall> tail(journalCalls.begin() + lastWrite + 1, journalCalls.end());
        long synced = positionOf(tail, FileCall::SyncData);
        long folderSynced = positionOf(tail, FileCall::SyncFolder);
        EXPECT_GE(synced, 0) << route << ": " << callList(log);
        EXPECT_GT(folderSynced, synced) << route << ": " << callList(log);
        EXPECT_EQ(readFile(base() + ".s1p"), convertedFile(kJournalPoints)) << route;
        EXPECT_EQ(journals(), std::vector<std::string>{}) << route;
    }
}

// A journal left by a kill just after it was synced is applied only to the
// file it was written for: a target since replaced by another file, or
// removed, is left as it is and the journal dropped.
TEST_F(ReplacementTest, AJournalWhoseTargetChangedOrWentIsDroppedNotApplied) {
    writeFile(base() + ".s2p", twoPortFile(kJournalPoints));
    const std::string complete = convertedFile(kJournalPoints);
    const std::string other = "another file under the name\r\n";
    enum class Then { Kept, Replaced, Removed };
    struct Case {
        const char* name;
        Then then;
    };
    const Case cases[] = {{"same_file", Then::Kept}, {"replaced", Then::Replaced}, {"removed", Then::Removed}};
    writeFile(base() + ".s1p", earlierContent());
    convert(&kRoutes[2].faults);
    long synced = journalSyncedAt(testing::fileCallLog());
    ASSERT_GE(synced, 0);
    for (const Case& c : cases) {
        writeFile(base() + ".s1p", earlierContent());
        removeJournals();
        FileFaults faults = kRoutes[2].faults;
        faults.killedAtCall = synced + 1;
        convert(&faults);
        ASSERT_EQ(journals().size(), 1u) << c.name;
        ASSERT_EQ(readFile(base() + ".s1p"), earlierContent()) << c.name << ": the copy had not begun";
        if (c.then == Then::Replaced) {
            // Made before the old file goes, so that it cannot reuse its inode.
            writeFile(dir.file("other"), other);
            fs::rename(dir.file("other"), base() + ".s1p");
        }
        if (c.then == Then::Removed) fs::remove(base() + ".s1p");
        platform::finishInterruptedCopies();
        switch (c.then) {
            case Then::Kept: EXPECT_EQ(readFile(base() + ".s1p"), complete) << c.name; break;
            case Then::Replaced: EXPECT_EQ(readFile(base() + ".s1p"), other) << c.name; break;
            case Then::Removed: EXPECT_FALSE(fileExists(base() + ".s1p")) << c.name; break;
        }
        EXPECT_EQ(journals(), std::vector<std::string>{}) << c.name;
    }
}

// Copiers of one target go one at a time: the copy locks the target as
// soon as it has it open, before it reads the earlier content, and the
// lock keeps a second holder out until the first lets go.
TEST_F(ReplacementTest, TheCopyLocksTheTargetBeforeItReadsIt) {
    writeFile(base() + ".s2p", twoPortFile(kJournalPoints));
    writeFile(base() + ".s1p", earlierContent());
    EXPECT_EQ(convert(&kRoutes[2].faults), JobOutcome::Created);
    std::vector<FileCall> log = testing::fileCallLog();
    long opened = positionOf(log, FileCall::OpenTarget);
    ASSERT_GE(opened, 0) << callList(log);
    ASSERT_LT(opened + 1, static_cast<long>(log.size())) << callList(log);
    EXPECT_EQ(log[static_cast<size_t>(opened) + 1], FileCall::Lock) << callList(log);

    const platform::FileSystemOps& ops = platform::systemFileOps();
    std::string folderPath;
    std::string leaf;
    std::string target = base() + ".s1p";
    platform::locateTarget(target.c_str(), folderPath, leaf);
    platform::Folder folder;
    ASSERT_TRUE(ops.openFolder(folderPath, folder));
    platform::FileHandle first = ops.openTarget(folder, leaf, platform::TargetAccess::ReadWrite);
    platform::FileHandle second = ops.openTarget(folder, leaf, platform::TargetAccess::ReadWrite);
    ASSERT_NE(first, platform::kNoFile);
    ASSERT_NE(second, platform::kNoFile);
    EXPECT_TRUE(ops.lock(first, false));
    EXPECT_FALSE(ops.lock(second, false)) << "held by the first";
    ops.close(first);
    EXPECT_TRUE(ops.lock(second, false)) << "let go with its handle";
    ops.close(second);
    ops.closeFolder(folder);
}

}  // namespace s2p
