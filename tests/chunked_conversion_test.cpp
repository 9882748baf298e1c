// Reading in chunks on worker threads gives the bytes and the outcome of the
// line-by-line loop, whatever the chunk size: chunk edges fall inside CR LF,
// before a falling frequency, at a Ctrl+Z, a lone CR and inside lines
// longer than a chunk.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "channels/channels.h"
#include "convert/conversion_job.h"
#include "platform/file_io.h"
#include "platform/process_info.h"
#include "support/file_faults.h"
#include "support/process_state.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace s2p {
namespace {

namespace fs = std::filesystem;

// Holds what a plan is judged by. The defaulted equality compares outcome and bytes together, so
// two refusals with no output count as the same result.
struct Converted {
    JobOutcome outcome = JobOutcome::Invalid;
    std::string output;  // empty when there is none
    bool operator==(const Converted&) const = default;
};

// Runs one conversion under the fixed name "in", so a test can call it again and again in one
// folder. If openInputFile refuses the file, the result keeps its defaults: Invalid and no output.
Converted convertWith(const testing::TempDir& dir, std::string_view input, const ChunkPlan& plan) {
    std::string base = dir.file("in");
    testing::writeFile(base + ".s2p", input);
    // The output of the previous call has to go first: a conversion that writes nothing would
    // otherwise be credited with the earlier bytes. On the first call there is nothing to remove,
    // which fs::remove reports without throwing.
    fs::remove(base + ".s1p");
    Converted result;
    if (!openInputFile(base)) return result;
    InvalidReason reason;
    // The reason is required by the call but not kept, so plans that give different reasons for
    // the same outcome still compare equal.
    result.outcome = convertFile(base, plan, reason);
    if (testing::fileExists(base + ".s1p")) result.output = testing::readFile(base + ".s1p");
    return result;
}

// Chunk sizes small enough that every kind of edge is crossed, and sizes
// around a line piece.
const uint32_t kChunkSizes[] = {1, 2, 3, 5, 7, 16, 61, 510, 511, 512, 4096};
const int kWorkerCounts[] = {0, 1, 3};

// Converts one input 34 times: once in the default plan for the reference, then with 11 chunk
// sizes times 3 worker counts. A failed ASSERT leaves just this function, so the caller's loop
// still goes on to its next case.
void expectSameInEveryPlan(std::string_view input, const std::string& label) {
    testing::TempDir dir;
    Converted expected = convertWith(dir, input, ChunkPlan{});
    for (uint32_t chunkBytes : kChunkSizes) {
        for (int workers : kWorkerCounts) {
            Converted chunked = convertWith(dir, input, ChunkPlan{chunkBytes, workers});
            ASSERT_EQ(chunked.outcome, expected.outcome)
                << label << ": chunks of " << chunkBytes << ", " << workers << " workers";
            ASSERT_EQ(chunked.output, expected.output)
                << label << ": chunks of " << chunkBytes << ", " << workers << " workers";
        }
    }
}

// The two lines put in front take 8 and 17 bytes, so the data starts at offset 25 of the file.
std::string withOptionLine(std::string_view lines) { return "! head\r\n# GHz S RI R 50\r\n" + std::string(lines); }

TEST(ChunkedConversion, WritesTheBytesOfTheLineLoopForEveryEdge) {
    // 2 + 2000 + 9 = 2011 bytes, longer than the chunk sizes up to 512. The case below uses it
    // twice, the second time after frequency 10, so there the 9 is also a falling frequency.
    const std::string longLine = "9 " + std::string(2000, '1') + " 0.5 0.5\n";
    // 2 + 508 = 510 bytes come before the CR. No LF follows it directly, so it is a lone CR and
    // not half of a line end.
    std::string crAtPieceEnd = "5 " + std::string(508, '0') + "\r7 0.1 0.2\n";  // the CR is the 511th byte
    // 5 + 506 = 511 bytes, so the last zero byte is the 511th and "0.2" starts at the 512th. The
    // count constructor is needed because a literal would be cut at its first zero byte.
    std::string nulsAtPieceEnd = "5 0.1" + std::string(506, '\0') + "0.2\n6 0.3\n";
    struct Case {
        const char* label;
        std::string input;
    };
    // Cases whose data ends early carry more lines after that point, so output from a chunk beyond
    // the end would show up as extra bytes. In "Ctrl+Z at a line start" the literal is split
    // because the hex escape would otherwise swallow the digit 2.
    const Case cases[] = {
        {"CR LF lines", withOptionLine("1 0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8\r\n2 0.2 0.1\r\n3 0.3 0.3\r\n")},
        {"LF lines, no last line end", withOptionLine("1 0.1 0.2\n2 0.2 0.1\n3 0.3 0.3")},
        {"falling frequency, more lines after", withOptionLine("1 .1\r\n2 .2\r\n3 .3\r\n1 .9\r\n4 .4\r\n5 .5\r\n")},
        {"falling right after the first line", withOptionLine("5 .1\r\n4 .2\r\n6 .3\r\n7 .4\r\n")},
        {"repeats across lines", withOptionLine("1 .1\r\n1 .2\r\n1 .3\r\n2 .4\r\n2 .5\r\n3 .6\r\n")},
        {"not-a-number frequencies", withOptionLine("nan .1\r\n1 .2\r\nnan .3\r\nnan .4\r\n1 .5\r\n0.5 .6\r\n")},
        {"NaN before a falling one", withOptionLine("2 .1\r\nnan .2\r\nnan .3\r\n1 .4\r\n3 .5\r\n")},
        {"zero and negative first", withOptionLine("0 .1\r\n-0 .2\r\n1 .3\r\n")},
        {"negative first", withOptionLine("-1 .1\r\n1 .3\r\n")},
        {"infinity then more", withOptionLine("1 .1\r\ninf .2\r\ninf .3\r\n1e308 .4\r\n")},
        {"comments and blanks", withOptionLine("! c\r\n\r\n   \r\n1 .1 ! x\r\n\t\r\n2,5 .2\r\n!\r\n3 .3\r\n")},
        {"Ctrl+Z in the middle", withOptionLine("1 .1\r\n2 .2\x1a\r\n3 .3\r\n4 .4\r\n")},
        {"CR before Ctrl+Z", withOptionLine("1 .1\r\n2 .2\r\x1a\n3 .3\r\n")},
        {"Ctrl+Z at a line start", withOptionLine("1 .1\r\n\x1a" "2 .2\r\n")},
        {"lone CR inside lines", withOptionLine("1 .1\r2 .2\r\n3\r.3\n\r4 .4\n")},
        {"LF CR line ends", withOptionLine("1 .1\n\r2 .2\n\r3 .3\n\r")},
        {"last byte a CR", withOptionLine("1 .1\r\n2 .2\r")},
        {"CR at the 511th byte of a piece", withOptionLine("1 .1\n" + crAtPieceEnd + "8 .3\n")},
        {"zero bytes at a piece end", withOptionLine("1 .1\n" + nulsAtPieceEnd)},
        {"a line longer than a chunk", withOptionLine("1 .1\r\n" + longLine + "10 .2\r\n" + longLine + "11 .3\n")},
        {"keyword line refuses the file", withOptionLine("1 .1\r\n2 .2\r\n[Number of Ports] 4\r\n3 .3\r\n")},
        {"keyword line after the data ended", withOptionLine("1 .1\r\n2 .2\r\n1 .3\r\n[Matrix Format] Lower\r\n")},
        {"keyword line that is fine", withOptionLine("[Version] 2.0\r\n1 .1\r\n2 .2\r\n")},
        {"option line only", "# MHz S DB R 50"},
        {"option line, then a comment", "# MHz S MA R 50\r\n! nothing\r\n"},
        {"no option line", "1 2 3\r\n 4 5 6\r\n"},
        {"polar formats", "# kHz S DB R 50\r\n1 -3 45 -20 10 -20 10 -3 45\r\n2 -4 40 -21 9 -21 9 -4 40\r\n"},
        {"empty data", withOptionLine("")},
    };
    for (const Case& c : cases) expectSameInEveryPlan(c.input, c.label);
}

// Random files of the pieces the edges like most, many small chunks each.
TEST(ChunkedConversion, AgreesWithTheLineLoopOnRandomFiles) {
    // The blank and the CR LF are listed twice, which doubles their odds among the 23 entries.
    const char* pieces[] = {"1", "2", "3", "10", "0", "-1", "nan", "inf", " ", " ", "\t", ".5", ",5", "e3",
                            "\r\n", "\r\n", "\n", "\r", "\x1a", "!", "#", "[Number of Ports] 1", "\0"};
    // The standard fixes the sequence of mt19937 for a given seed, and the draws are reduced with
    // % instead of a library distribution, so a failing file number can be reproduced.
    std::mt19937 random(20261225);
    testing::TempDir dir;
    for (int file = 0; file < 300; ++file) {
        std::string input = "# GHz S MA R 50\r\n";
        int count = static_cast<int>(random() % 120);
        double frequency = 0;
        for (int i = 0; i < count; ++i) {
            // Mostly rising frequencies, so that the data goes on past chunk edges.
            if (random() % 3 != 0) {
                // A step of 0, 1 or 2: a step of 0 repeats the frequency, and before any rise it
                // gives a first frequency of 0.
                frequency += static_cast<double>(random() % 3);
                // The line is appended to whatever the last piece left open. After a piece "3",
                // frequency 4 reads as "34 0.5 ...", so the next regular line can fall back to 5.
                input += std::to_string(static_cast<int>(frequency)) + " 0.5 10 0.25 -20\r\n";
            } else {
                size_t which = random() % std::size(pieces);
                // As a C string the last entry is empty and would add nothing, so its index is
                // turned into one real zero byte.
                input += which == std::size(pieces) - 1 ? std::string(1, '\0') : std::string(pieces[which]);
            }
        }
        Converted expected = convertWith(dir, input, ChunkPlan{});
        for (uint32_t chunkBytes : {1u, 3u, 8u, 29u}) {
            Converted chunked = convertWith(dir, input, ChunkPlan{chunkBytes, 2});
            ASSERT_EQ(chunked, expected) << "file " << file << ", chunks of " << chunkBytes << ":\n" << input;
        }
    }
}

// The hand-checked fixtures, the examples and the agreement inputs: the
// chunked path writes the expected files too.
TEST(ChunkedConversion, ConvertsTheFixturesAndExamplesAlike) {
    fs::path fixtures = testing::fixturesPath();
    std::vector<fs::path> inputs;
    for (const fs::path& folder : {fixtures, fixtures / ".." / ".." / "examples", fixtures / ".." / "agreement"}) {
        for (const auto& entry : fs::directory_iterator(folder)) {
            // The expected files end in .s1p and are passed over here; they are looked up from
            // their input further down.
            if (entry.path().extension() == ".s2p") inputs.push_back(entry.path());
        }
    }
    // Guards against a pass that compared next to nothing because the folders held few inputs.
    ASSERT_GE(inputs.size(), 8u);
    testing::TempDir dir;
    for (const fs::path& input : inputs) {
        std::string bytes = testing::readFile(input.string());
        Converted expected = convertWith(dir, bytes, ChunkPlan{});
        // Without this, an input refused alike in all plans would pass as agreement.
        ASSERT_EQ(expected.outcome, JobOutcome::Created) << input;
        fs::path golden = input;
        // Turns "a.s2p" into "a.expected.s1p". An input without such a file is still compared
        // between the plans.
        golden.replace_extension(".expected.s1p");
        if (fs::exists(golden)) {
            ASSERT_EQ(expected.output, testing::readFile(golden.string())) << input;
        }
        for (uint32_t chunkBytes : {7u, 100u, 4096u, kChunkBytes}) {
            Converted chunked = convertWith(dir, bytes, ChunkPlan{chunkBytes, 4});
            ASSERT_EQ(chunked, expected) << input << ", chunks of " << chunkBytes;
        }
    }
}

// A big generated file, read in the automatic plan, as the program would.
TEST(ChunkedConversion, BigFilesTakeTheChunksAndKeepTheBytes) {
    std::string input = "# Hz S RI R 50\r\n";
    std::mt19937 random(7);
    // The size, not a line count, ends the loop: the file must lie well above kChunkedFrom for the
    // automatic plan to choose chunks.
    for (int i = 1; input.size() < static_cast<size_t>(kChunkedFrom) + 100000; ++i) {
        input += std::to_string(i) + "E3 0." + std::to_string(random() % 100000) + " -0." +
                 std::to_string(random() % 1000) + " 0.9 0.01 0.9 0.01 0." + std::to_string(random() % 977) +
                 " 0.3\r\n";
        if (i == 60000) input += "! a falling frequency later on ends it\r\n";
    }
    // Both frequencies lie below the last one written, so the data ends close to the end of the
    // file, after the earlier chunks have gone through.
    input += "1E3 0.5 0.5\r\n2E3 0.5 0.5\r\n";  // a noise block
    testing::TempDir dir;
    Converted expected = convertWith(dir, input, ChunkPlan{});
    ASSERT_EQ(expected.outcome, JobOutcome::Created);
    // The automatic plan is expected to choose chunks only where more than one processor is
    // usable.
    if (platform::usableProcessorCount() > 1) {
        EXPECT_GT(chunkPlanFor(static_cast<int64_t>(input.size())).chunkBytes, 0u);
    }
    EXPECT_EQ(convertWith(dir, input, chunkPlanFor(static_cast<int64_t>(input.size()))), expected);
    // Explicit plans exercise the chunks even on a machine where the automatic plan does not
    // choose them.
    for (int workers : {2, 8}) {
        Converted chunked = convertWith(dir, input, ChunkPlan{kChunkBytes, workers});
        EXPECT_TRUE(chunked == expected) << workers << " workers";
    }
    // One byte below the threshold, the plan has chunk size 0, which stands for no chunks.
    EXPECT_EQ(chunkPlanFor(kChunkedFrom - 1).chunkBytes, 0u);
}

// The names in the folder, sorted.
std::vector<std::string> namesIn(const testing::TempDir& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path())) names.push_back(entry.path().filename().string());
    // Directory order is unspecified, and the control event test compares the whole list.
    std::sort(names.begin(), names.end());
    return names;
}

// The directory iterator leaves out "." and "..", so a leading dot means a real entry.
bool hiddenFileIn(const testing::TempDir& dir) {
    for (const std::string& name : namesIn(dir)) {
        if (name[0] == '.') return true;
    }
    return false;
}

// A control event while the chunks are converted: its thread touches no
// channel, the earlier BASE.s1p stays as it was and nothing is left behind.
// The conversion stops at its safe point and stays there, leaving the
// process's end to the event's thread; once let go, it returns with the
// workers gone.
TEST(ChunkedConversion, AControlEventKeepsTheEarlierFileAndLeavesNothing) {
    testing::TempDir dir;
    std::string base = dir.file("in");
    std::string input = withOptionLine("");
    // 999999 rising lines keep the conversion busy long enough for the event to arrive in the
    // middle of it.
    for (int i = 1; i < 1000000; ++i) input += std::to_string(i) + " 0.5 0.5 0.1 0.1 0.1 0.1 0.5 0.5\r\n";
    testing::writeFile(base + ".s2p", input);
    testing::writeFile(base + ".s1p", "earlier");
    // The new file gets a hidden name, whose coming shows the output open.
    testing::FileFaults faults;
    faults.failAlways(testing::FileCall::CreateUnnamed);
    testing::setFileFaults(faults);
    ASSERT_TRUE(openInputFile(base));
    std::future<JobOutcome> conversion = std::async(std::launch::async, [&] {
        InvalidReason reason;
        return convertFile(base, ChunkPlan{4096, 3}, reason);
    });
    // A wait of zero seconds polls without blocking. Both loops below check it too, so they end
    // even if the conversion finishes before a hidden file is seen or a thread stops.
    auto over = [&] { return conversion.wait_for(std::chrono::seconds(0)) == std::future_status::ready; };
    while (!hiddenFileIn(dir) && !over()) std::this_thread::yield();
    discardUnfinishedOutputs(0);
    while (testing::threadsStoppedAtProcessEnd() == 0 && !over()) std::this_thread::yield();
    // Must be sampled before the release, since afterwards the conversion is free to return and
    // the answer would mean nothing.
    bool stoppedBeforeReturning = !over();
    // Has to come before get(), which would otherwise wait forever for a conversion held at its
    // safe point.
    testing::releaseStoppedThreads();
    JobOutcome outcome = conversion.get();
    // The ending state and the faults outlive this test's objects, so both are cleared before the
    // skip and the checks, where the test may leave early.
    testing::clearProcessEnding();
    testing::clearFileFaults();
    if (outcome == JobOutcome::Created) GTEST_SKIP() << "the conversion was over before the event";
    EXPECT_TRUE(stoppedBeforeReturning) << "the conversion returned while the process was ending";
    EXPECT_EQ(testing::readFile(base + ".s1p"), "earlier");
    for (int32_t n = 1; n <= 2; ++n) EXPECT_EQ(channelRecord(n)->ops, nullptr);
    // The exact list also proves that the hidden new file is gone.
    EXPECT_EQ(namesIn(dir), (std::vector<std::string>{"in.s1p", "in.s2p"}));
}

}  // namespace
}  // namespace s2p
