// The conversion's output replaces BASE.s1p in one step: every failure keeps
// the earlier file, and a BASE.s1p that is the input itself is refused. The
// failures are injected in the file layer, so that these tests run the same
// on every platform, under wine too.
#include <gtest/gtest.h>

#include <algorithm>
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
#include "support/temp_dir.h"
#include "support/third_gamma_files.h"

namespace s2p {
namespace {

namespace fs = std::filesystem;
using platform::FileFaults;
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
    ReplacementTest() { reset(); }
    ~ReplacementTest() override { reset(); }

    static void reset() {
        platform::clearFileFaults();
        closeAllChannels();
        clearProcessEnding();
    }

    std::string base() const { return dir.file("data"); }

    std::optional<JobOutcome> convert(const FileFaults* faults = nullptr) {
        if (faults != nullptr) platform::setFileFaults(*faults);
        std::optional<JobOutcome> outcome;
        if (openInputFile(base())) outcome = convertFile(base());
        platform::clearFileFaults();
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
    faults.unnamedRefused = true;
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
            faults.unnamedRefused = hidden;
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
        FailureCase{"failed_switch", faultsWith([](FileFaults& f) { f.replaceFails = true; })}),
    [](const ::testing::TestParamInfo<FailureCase>& tested) { return std::string(tested.param.name); });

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
}  // namespace s2p
