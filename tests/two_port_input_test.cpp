// The one way into a two-port file for both programs: which file a name
// stands for, the lines before the data and why they fail, the lines of
// the channel and of bytes in memory, and how a reader starts.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "channels/channels.h"
#include "convert/conversion_job.h"
#include "convert/line_source.h"
#include "convert/point_reader.h"
#include "convert/two_port_input.h"
#include "platform/file_io.h"
#include "support/file_faults.h"
#include "support/temp_dir.h"

namespace s2p {
namespace {

bool inputChannelFree() { return channelRecord(kInputChannel)->ops == nullptr; }

class TwoPortInput : public ::testing::Test {
protected:
    void TearDown() override {
        testing::clearFileFaults();
        closeChannel(kInputChannel);
    }

    testing::TempDir dir;
};

TEST_F(TwoPortInput, TheLinesBeforeTheDataGiveTheOptionLineOrSayWhyNot) {
    struct Case {
        const char* name;
        const char* bytes;  // nullptr: no file
        TwoPortFailure failure;
    };
    const Case cases[] = {
        {"missing", nullptr, TwoPortFailure::MissingInput},
        {"no_option_line", "! made by hand\n1 0.5 0 0.5 0 0.5 0 0.5 0\n", TwoPortFailure::NoOptionLine},
        {"empty", "", TwoPortFailure::NoOptionLine},
        {"indented_option_line", " # GHz S MA R 50\n", TwoPortFailure::NoOptionLine},
        {"three_ports", "[Number of Ports] 3\n# GHz S MA R 50\n", TwoPortFailure::NotTwoPortLines},
        {"admittances", "# GHz Y MA R 50\n", TwoPortFailure::NotSParameters},
        {"read", "! comment\n# mhz s ri r 75 ! kept apart\n1 0.5 0 0.5 0 0.5 0 0.5 0\n", TwoPortFailure::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string base = dir.file(c.name);
        if (c.bytes != nullptr) testing::writeFile(base + ".s2p", c.bytes);
        TwoPortHeader header;
        EXPECT_EQ(openTwoPort(base, header), c.failure);
        EXPECT_EQ(inputChannelFree(), c.failure != TwoPortFailure::None);
        closeChannel(kInputChannel);
    }
    TwoPortHeader header;
    ASSERT_EQ(openTwoPort(dir.file("read"), header), TwoPortFailure::None);
    EXPECT_EQ(header.optionLine.text(), "# MHZ S RI R 75");
    EXPECT_EQ(header.option.format, NumberFormat::RI);
    EXPECT_EQ(header.option.hertzPerUnit, 1e6);
    EXPECT_EQ(header.option.referenceResistance, 75.0);
}

// A read that fails before the option line is a read failure in both
// programs, not a file without an option line.
TEST_F(TwoPortInput, AReadThatFailsIsToldAsSuch) {
    std::string base = dir.file("failing");
    testing::writeFile(base + ".s2p", "! comment\n# GHz S MA R 50\n1 0.5 0 0.5 0 0.5 0 0.5 0\n");
    testing::FileFaults faults;
    faults.readableBytes = 0;

    testing::setFileFaults(faults);
    TwoPortHeader header;
    EXPECT_EQ(openTwoPort(base, header), TwoPortFailure::ReadFailed);
    EXPECT_TRUE(inputChannelFree());

    ASSERT_TRUE(openInputFile(base));
    InvalidReason reason = InvalidReason::None;
    EXPECT_EQ(convertFile(base, reason), JobOutcome::Invalid);
    EXPECT_EQ(reason, InvalidReason::InputFailed);
    testing::clearFileFaults();
    EXPECT_FALSE(testing::fileExists(base + ".s1p"));
}

TEST_F(TwoPortInput, ANameStandsForNameS2pOrForItselfWhenItEndsSo) {
    struct Case {
        const char* given;
        const char* present;  // the one file there
        const char* base;     // "" when nothing opens
        const char* file;
    };
    const Case cases[] = {
        {"plain", "plain.s2p", "plain", "plain.s2p"},
        {"dropped.S2p", "dropped.S2p", "dropped", "dropped.S2p"},
        {"twice.s2p", "twice.s2p.s2p", "twice.s2p", "twice.s2p.s2p"},
        {"other.txt", "other.txt", "", ""},
        {"short", "short", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        testing::writeFile(dir.file(c.present), "# GHz S MA R 50\n");
        std::optional<NamedInput> input = openNamedInput(dir.file(c.given));
        if (*c.base == '\0') {
            EXPECT_FALSE(input.has_value());
            EXPECT_TRUE(inputChannelFree());
            continue;
        }
        ASSERT_TRUE(input.has_value());
        EXPECT_EQ(input->base, dir.file(c.base));
        EXPECT_EQ(input->file, dir.file(c.file));
        EXPECT_EQ(outputFileOf(input->base), dir.file(c.base) + ".s1p");
        closeChannel(kInputChannel);
    }
}

std::vector<std::string> linesOf(LineSource lines) {
    std::vector<std::string> all;
    LineBuffer line;
    while (lines.next(line)) all.push_back(line.bytes);
    return all;
}

// Bytes in memory give the lines the channel gives for the same bytes (the
// channel's text rules change none of these).
TEST_F(TwoPortInput, BytesInMemoryGiveTheLinesOfTheChannel) {
    const std::string longLine = std::string(510, 'a') + "\r" + std::string(700, 'b');
    const std::string cases[] = {
        "one\ntwo\n",
        "no line end",
        "lone\rCR\ninside\n",
        "ends in CR\r",
        longLine + "\nnext\n",
        std::string(511, 'c') + "\n",
        std::string("nul\0\0\n", 6) + std::string(509, 'd') + std::string("\0\0", 2) + "e\n",
        "\n\n\n",
    };
    std::string name = dir.file("lines.s2p");
    for (const std::string& bytes : cases) {
        SCOPED_TRACE(::testing::Message() << "bytes \"" << bytes.substr(0, 20) << "\"");
        testing::writeFile(name, bytes);
        ASSERT_TRUE(openInputFileNamed(name));
        std::vector<std::string> fromChannel = linesOf(LineSource::ofChannel(kInputChannel));
        closeChannel(kInputChannel);
        EXPECT_FALSE(fromChannel.empty());
        EXPECT_EQ(linesOf(LineSource::ofBytes(bytes.data(), bytes.size())), fromChannel);
    }
}

// A reader of a whole file starts after 0 Hz; one of a piece of the file
// takes the piece's first frequency that is not a NaN, whatever it is.
TEST_F(TwoPortInput, AReaderStartsAfterZeroOrAtThePiecesFirstFrequency) {
    using V = LineVerdict;
    struct Case {
        bool previousKnown;
        std::vector<std::string> frequencies;
        std::vector<LineVerdict> verdicts;
    };
    const Case cases[] = {
        {true, {"0", "nan", "1", "1", "0.5"}, {V::Skip, V::Skip, V::Point, V::Skip, V::EndOfData}},
        {true, {"-5"}, {V::EndOfData}},
        {false, {"nan", "-5", "-5", "0", "-6"}, {V::Skip, V::Point, V::Skip, V::Point, V::EndOfData}},
        {false, {"0", "0", "1"}, {V::Point, V::Skip, V::Point}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.previousKnown << " " << c.frequencies.front());
        PointReader reader{NumberFormat::RI, 0.0, c.previousKnown};
        std::vector<LineVerdict> got;
        for (const std::string& frequency : c.frequencies) {
            LineBuffer line;
            line.bytes = frequency + " 1 0";
            TwoPortPoint point;
            got.push_back(readDataLine(line, reader, point));
        }
        EXPECT_EQ(got, c.verdicts);
    }
}

}  // namespace
}  // namespace s2p
