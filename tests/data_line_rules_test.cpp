// The data-line rules of one conversion, run in process on small files:
// repeated points, the falling frequency that ends the data, frequencies
// that are not numbers, and the end of the input.
#include <gtest/gtest.h>

#include <string>

#include "convert/conversion_job.h"
#include "support/temp_dir.h"

namespace s2p {
namespace {

// S-parameters of a series impedance of two reference impedances between
// no shunt elements: gamma is exactly 1/3 (z = 2).
constexpr const char* kThird = " 0.5 0 0.5 0 0.5 0 0.5 0\n";
constexpr const char* kThirdOut = "  0.333333333  0.000000000\r\n";

// A through line (S21 = S12 = 1, nothing reflected): no series impedance
// at all, z = 0 and gamma = -1.
constexpr const char* kThrough = " 0 0 1 0 1 0 0 0\n";
constexpr const char* kThroughOut = " -1.000000000  0.000000000\r\n";

std::string point(const std::string& frequency) { return frequency + kThird; }
std::string expected(const std::string& frequency) { return frequency + kThirdOut; }
std::string through(const std::string& frequency) { return frequency + kThrough; }
std::string expectedThrough(const std::string& frequency) { return frequency + kThroughOut; }

class DataLineRules : public ::testing::Test {
protected:
    // Converts `input` as BASE.s2p and returns BASE.s1p.
    std::string convert(const std::string& input) {
        const std::string base = dir.file("case");
        testing::writeFile(base + ".s2p", input);
        EXPECT_TRUE(openInputFile(base));
        EXPECT_EQ(convertFile(base), JobOutcome::Created);
        return testing::readFile(base + ".s1p");
    }

    testing::TempDir dir;
};

TEST_F(DataLineRules, RepeatedPointsAreDroppedOnlyWhereTheyFollowEachOther) {
    struct Case {
        const char* name;
        std::string input;
        std::string output;
    };
    const Case cases[] = {
        {"RepeatDropped", "# RI\n" + point("1") + point("1.0") + point("2"),
         "# RI\r\n" + expected("1") + expected("2")},
        {"FirstFrequencyZeroIsARepeatOfTheStart", "# RI\n" + point("0") + point("1"),
         "# RI\r\n" + expected("1")},
        {"EqualityIsExact", "# RI\n" + point("1") + point("1.0000000000000002"),
         "# RI\r\n" + expected("1") + expected("1.0000000000000002")},
        // Had the NaN become the previous frequency, 2 would compare unordered too.
        {"NotANumberIsDroppedWithoutBecomingThePrevious",
         "# RI\n" + point("1") + point("nan") + point("1") + point("2"),
         "# RI\r\n" + expected("1") + expected("2")},
        {"BlankAndCommentLinesAreNoPoints", "# RI\n" + point("1") + "\n   \n! note\n" + point("2"),
         "# RI\r\n" + expected("1") + expected("2")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(convert(c.input), c.output) << c.name;
    }
}

TEST_F(DataLineRules, AFallingFrequencyEndsTheData) {
    struct Case {
        const char* name;
        std::string input;
        std::string output;
    };
    const Case cases[] = {
        // Two-port files go on with noise parameters from a lower frequency.
        {"NoiseBlockAfterThePoints", "# RI\n" + point("1") + point("2") + "1.5 2 0.5 10 0.3\n" + point("3"),
         "# RI\r\n" + expected("1") + expected("2")},
        {"NegativeFirstFrequency", "# RI\n" + point("-1") + point("1"), "# RI\r\n"},
        // A "#" line reads as frequency 0: below any point, a repeat before one.
        {"LaterHashLineEndsTheData", "# RI\n" + point("1") + "# MA\n" + point("2"),
         "# RI\r\n" + expected("1")},
        {"HashLineBeforeThePointsIsARepeat", "# RI\n# MA\n" + point("1"), "# RI\r\n" + expected("1")},
        {"InfinityIsAPointAndNothingFollowsAbove", "# RI\n" + point("1") + point("inf") + point("5"),
         "# RI\r\n" + expected("1") + expected("inf")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(convert(c.input), c.output) << c.name;
    }
}

TEST_F(DataLineRules, TheInputEndsTheData) {
    struct Case {
        const char* name;
        std::string input;
        std::string output;
    };
    std::string lastWithoutLineEnd = point("2");
    lastWithoutLineEnd.pop_back();
    const Case cases[] = {
        {"OptionLineOnly", "! comment\n# ghz s ri r 50", "# GHZ S RI R 50\r\n"},
        {"LastLineWithoutLineEnd", "# RI\n" + point("1") + lastWithoutLineEnd,
         "# RI\r\n" + expected("1") + expected("2")},
        {"CtrlZEndsTheInput", "# RI\r\n" + point("1") + "\x1a" + point("2"), "# RI\r\n" + expected("1")},
        // Missing reverse parameters read 0 and are mirrored from the forward ones.
        {"MissingNumbersReadZeroAndExtraOnesAreIgnored",
         "# RI\n1 0.5 0 0.5\n2 0.5 0 0.5 0 0.5 0 0.5 0 7 7 7\n",
         "# RI\r\n" + expected("1") + expected("2")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(convert(c.input), c.output) << c.name;
    }
}

// The next line is read before a point's line is laid out: each point's
// frequency text and values stay its own, whatever the lines around it.
TEST_F(DataLineRules, EachPointKeepsItsFrequencyTextWhileTheNextLineIsRead) {
    struct Case {
        const char* name;
        std::string input;
        std::string output;
    };
    std::string lastWithoutLineEnd = point("7000000");
    lastWithoutLineEnd.pop_back();
    const Case cases[] = {
        {"LongerTextsFollowShorterOnes", "# RI\n" + point("1") + through("22.5") + point("1e3") + through("4000.25"),
         "# RI\r\n" + expected("1") + expectedThrough("22.5") + expected("1e3") + expectedThrough("4000.25")},
        {"ShorterTextsFollowLongerOnes", "# RI\n" + through("123456.789") + point("200000") + through("3E5"),
         "# RI\r\n" + expectedThrough("123456.789") + expected("200000") + expectedThrough("3E5")},
        {"CommentsAndRepeatsBetweenPoints",
         "# RI\n" + through("1.5") + "! a comment longer than the lines around it\n" + through("1.50") + point("2"),
         "# RI\r\n" + expectedThrough("1.5") + expected("2")},
        {"ShortLastLineWithoutLineEnd", "# RI\n" + through("600000") + lastWithoutLineEnd,
         "# RI\r\n" + expectedThrough("600000") + expected("7000000")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(convert(c.input), c.output) << c.name;
    }
}

// Lines go out in batches: every line of a file of many batches arrives, in
// order, the last batch's too, however the data ends.
TEST_F(DataLineRules, EveryLineIsWrittenWhenTheOutputTakesManyWrites) {
    struct Case {
        const char* name;
        std::string end;  // after the points
        int points;
    };
    const Case cases[] = {
        {"InputEnds", "", 3001},
        {"FallingFrequencyEnds", "1 0.5 0 0.5 0 0.5 0 0.5 0\n" + point("5000"), 2500},
        {"OnePoint", "", 1},
    };
    for (const Case& c : cases) {
        std::string input = "# RI\n";
        std::string output = "# RI\r\n";
        for (int i = 1; i <= c.points; ++i) {
            const std::string frequency = std::to_string(i * 10);
            input += i % 3 == 0 ? through(frequency) : point(frequency);
            output += i % 3 == 0 ? expectedThrough(frequency) : expected(frequency);
        }
        ASSERT_GT(output.size(), c.points > 1 ? size_t{60000} : size_t{0}) << c.name;
        EXPECT_EQ(convert(input + c.end), output) << c.name;
    }
}

}  // namespace
}  // namespace s2p
