/*
 * Tests the numbered channels against real files in a temporary folder: line reading, text and
 * byte output, positions, given-back bytes, refused calls and the console's column count. Most
 * tests open a channel, act on it and compare both the returned result and the file's bytes
 * afterwards. The channels are shared by the whole process, so the fixture closes them after each
 * test. Many tests run a table of named cases, and the name is printed when a case fails.
 */
#include "channels/channels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace s2p {
namespace {

using testing::TempDir;

// Gives each test its own folder and frees the channels afterwards, even when an ASSERT left the
// test early. Without that the next test would find its channel number busy.
class ChannelsTest : public ::testing::Test {
protected:
    void TearDown() override { closeAllChannels(); }

    // All lines of `bytes` as read from an Input channel.
    std::vector<std::string> linesOf(std::string_view bytes) {
        std::string name = dir.file("in.s2p");
        testing::writeFile(name, bytes);
        // EXPECT and not ASSERT, because ASSERT needs a function that returns void. After a failed
        // open the channel is free and atEnd answers true, so the loop ends with no lines.
        EXPECT_EQ(openChannel(name, OpenMode::Input, AccessMode::Default, LockMode::None, 1, RecordLength{}),
                  ChannelResult::Ok);
        std::vector<std::string> lines;
        std::string line;
        while (!atEnd(1)) {
            readLine(1, line);
            lines.push_back(line);
        }
        closeChannel(1);
        return lines;
    }

    TempDir dir;
};

// The input is a std::string and not a C string because some cases contain NUL bytes, which need
// an explicit length.
struct LineCase {
    const char* name;
    std::string input;
    std::vector<std::string> lines;
};

TEST_F(ChannelsTest, TextInputSplitsLinesAsWritten) {
    std::string longLine(2000, 'x');
    // The CR is byte 511 of 600 (offset 510) and no LF follows it. The case below expects the line
    // to end there, while the CR in "abc\rdef" stays in its line.
    std::string crAt511 = std::string(510, 'a') + "\r" + std::string(89, 'b');
    // Only LF ends a line in the middle of the data, so in "a\n\rb" the CR becomes the first
    // character of the next line. The literal with \x1a is split in two because "def" would
    // otherwise be read as more hex digits of the escape.
    const LineCase cases[] = {
        {"CrLfWithoutFinalEnd", "abc\r\ndef", {"abc", "def"}},
        {"FinalLfGivesNoExtraLine", "abc\n", {"abc"}},
        {"LoneCrStaysInLine", "abc\rdef\n", {"abc\rdef"}},
        {"FinalCrEndsLastLine", "abc\r", {"abc"}},
        {"CtrlZEndsTheData", std::string("abc\r\n\x1a" "def\r\n", 10), {"abc"}},
        {"LfCrLineEnds", "a\n\rb\n\rc", {"a", "\rb", "\rc"}},
        {"LongLineComesWhole", longLine + "\n", {longLine}},
        {"CrAsLastByteOfPieceEndsLine", crAt511, {std::string(510, 'a'), std::string(89, 'b')}},
        {"TrailingNulsOfLastPieceDropped", std::string("ab\0\0", 4), {"ab"}},
        {"NulInsideLineKept", std::string("a\0b\n", 4), {std::string("a\0b", 3)}},
        {"EmptyFileHasNoLines", "", {}},
        {"BlankLinesAreEmpty", "\n\r\n\n", {"", "", ""}},
    };
    for (const LineCase& c : cases) {
        EXPECT_EQ(linesOf(c.input), c.lines) << c.name;
    }
}

TEST_F(ChannelsTest, CrLfSplitAcrossReadBlocksStillJoins) {
    // A CR LF pair straddling the reader's block boundary must still arrive
    // as one LF, wherever the boundary falls.
    for (size_t lineLength : {65534u, 65535u, 65536u, 131071u}) {
        std::string first(lineLength, 'q');
        std::vector<std::string> lines = linesOf(first + "\r\nz\r\n");
        // Has to stop the test on failure, since the next lines index both elements.
        ASSERT_EQ(lines.size(), 2u) << lineLength;
        EXPECT_EQ(lines[0], first);
        EXPECT_EQ(lines[1], "z");
    }
}

TEST_F(ChannelsTest, ReadLineAtEndGivesEmptyText) {
    std::string name = dir.file("one.txt");
    testing::writeFile(name, "abc\n");
    ASSERT_EQ(openChannel(name, OpenMode::Input, AccessMode::Default, LockMode::None, 1, RecordLength{}),
              ChannelResult::Ok);
    std::string line;
    EXPECT_EQ(readLine(1, line), ChannelResult::Ok);
    EXPECT_TRUE(atEnd(1));
    // The line still holds "abc" from the first read, so the check that follows proves that a read
    // at the end clears it and still reports Ok.
    EXPECT_EQ(readLine(1, line), ChannelResult::Ok);
    EXPECT_EQ(line, "");
}

TEST_F(ChannelsTest, OpenRefusesBadNumbersAndBusyChannels) {
    std::string first = dir.file("a.s2p");
    std::string second = dir.file("b.s2p");
    testing::writeFile(first, "first\nline two\n");
    testing::writeFile(second, "second\n");
    // Numbers for files run from 1 to 255, so 0 and 256 are the nearest values outside the range
    // on each side.
    EXPECT_EQ(openChannel(first, OpenMode::Input, AccessMode::Default, LockMode::None, 0, RecordLength{}),
              ChannelResult::BadCall);
    EXPECT_EQ(openChannel(first, OpenMode::Input, AccessMode::Default, LockMode::None, 256, RecordLength{}),
              ChannelResult::BadCall);
    EXPECT_EQ(
        openChannel(first, static_cast<OpenMode>(7), AccessMode::Default, LockMode::None, 1, RecordLength{}),
        ChannelResult::BadCall);
    EXPECT_TRUE(atEnd(1)) << "a refused mode leaves the channel free";

    ASSERT_EQ(openChannel(first, OpenMode::Input, AccessMode::Default, LockMode::None, 1, RecordLength{}),
              ChannelResult::Ok);
    std::string line;
    readLine(1, line);
    // Opening a channel in use is refused and does not reopen it. The read after this shows that
    // it still stands in the first file, behind the line already taken: "line two" and not
    // "second".
    EXPECT_EQ(openChannel(second, OpenMode::Input, AccessMode::Default, LockMode::None, 1, RecordLength{}),
              ChannelResult::BadCall);
    readLine(1, line);
    EXPECT_EQ(line, "line two") << "the open channel keeps its file and position";
}

TEST_F(ChannelsTest, MissingFileLeavesChannelFree) {
    EXPECT_EQ(openChannel(dir.file("missing.s2p"), OpenMode::Input, AccessMode::Default, LockMode::None, 1,
                          RecordLength{}),
              ChannelResult::OpenFailed);
    // The refused close proves that the failed open did not keep the channel; the successful open
    // at the end shows that the number can still be used.
    EXPECT_EQ(closeChannel(1), ChannelResult::BadCall);
    EXPECT_EQ(openChannel(dir.path().string(), OpenMode::Input, AccessMode::Default, LockMode::None, 1,
                          RecordLength{}),
              ChannelResult::OpenFailed)
        << "a directory is not a file";
    std::string name = dir.file("there.s2p");
    testing::writeFile(name, "x");
    EXPECT_EQ(openChannel(name, OpenMode::Input, AccessMode::Default, LockMode::None, 1, RecordLength{}),
              ChannelResult::Ok);
}

TEST_F(ChannelsTest, EmptyInputIsAtEndAtOnce) {
    std::string name = dir.file("empty.s2p");
    testing::writeFile(name, "");
    ASSERT_EQ(openChannel(name, OpenMode::Input, AccessMode::Default, LockMode::None, 1, RecordLength{}),
              ChannelResult::Ok);
    // True before any read: a caller that loops until atEnd must not get one empty line from an
    // empty file.
    EXPECT_TRUE(atEnd(1));
}

TEST_F(ChannelsTest, OutputTruncatesAndWritesTextWithLineEnds) {
    std::string name = dir.file("out.s1p");
    testing::writeFile(name, "old content");
    ASSERT_EQ(openChannel(name, OpenMode::Output, AccessMode::Default, LockMode::None, 2, RecordLength{}),
              ChannelResult::Ok);
    EXPECT_EQ(testing::readFile(name), "") << "truncated at once";
    // The last argument decides about a line end after the text. 1 writes CR LF even after empty
    // text, 0 writes none, and 0x80000001 gives a single line end as 1 does. The four calls from
    // "z" on give two line ends together.
    writeText(2, "x", 1);
    writeText(2, "", 1);
    writeText(2, "x", 0);
    writeText(2, "y", 0x80000001u);
    writeText(2, "z", 4);
    writeLineEnd(2, 0);
    writeLineEnd(2, 2);
    writeLineEnd(2, 1);
    EXPECT_EQ(closeChannel(2), ChannelResult::Ok);
    EXPECT_EQ(testing::readFile(name), "x\r\n\r\nxy\r\nz\r\n\r\n");
}

TEST_F(ChannelsTest, ReadingAWriteOnlyChannelDoesNotSpoilItsOutput) {
    // Nothing can be read from an output: the answers are "at the end" and
    // no bytes, and the writes before and after still count as done.
    std::string name = dir.file("out.s1p");
    ASSERT_EQ(openChannel(name, OpenMode::Output, AccessMode::Default, LockMode::None, 2, RecordLength{}),
              ChannelResult::Ok);
    EXPECT_TRUE(atEnd(2));
    writeText(2, "ab", 0);
    std::string line = "old";
    EXPECT_EQ(readLine(2, line), ChannelResult::Ok);
    EXPECT_EQ(line, "");
    // Filled with '?' so that the check can tell bytes set to zero from bytes left alone.
    char bytes[2] = {'?', '?'};
    EXPECT_EQ(readBytes(2, 0, bytes, 2), ChannelResult::Ok);
    EXPECT_EQ(std::string(bytes, 2), std::string(2, '\0'));
    EXPECT_EQ(writeRaw(2, "cd", 2), ChannelResult::Ok);
    // The read attempts must not count as a failure of the channel, and they must not move its
    // position either: "cd" lands directly after "ab".
    EXPECT_FALSE(channelFailed(2));
    EXPECT_EQ(closeChannel(2), ChannelResult::Ok);
    EXPECT_EQ(testing::readFile(name), "abcd");
}

TEST_F(ChannelsTest, CloseRefusesConsoleAndFreeChannels) {
    // The three refusals have different grounds: 0 is the console, 3 is not open and 256 is out of
    // range.
    EXPECT_EQ(closeChannel(0), ChannelResult::BadCall);
    EXPECT_EQ(closeChannel(3), ChannelResult::BadCall);
    EXPECT_EQ(closeChannel(256), ChannelResult::BadCall);
}

TEST_F(ChannelsTest, CloseAllFreesEveryChannelAndWritesBuffers) {
    std::string name = dir.file("kept.s1p");
    ASSERT_EQ(openChannel(name, OpenMode::Output, AccessMode::Default, LockMode::None, 2, RecordLength{}),
              ChannelResult::Ok);
    writeText(2, "buffered", 0);
    EXPECT_EQ(closeAllChannels(), ChannelResult::Ok);
    // A second call finds nothing open and still reports Ok, so it may be repeated.
    EXPECT_EQ(closeAllChannels(), ChannelResult::Ok);
    EXPECT_EQ(testing::readFile(name), "buffered");
    // Holds all 255 channels open on the same file at once. A number that had stayed busy would be
    // refused, and the message names it.
    for (int n = 1; n <= 255; ++n) {
        ASSERT_EQ(openChannel(name, OpenMode::Binary, AccessMode::Default, LockMode::None, n, RecordLength{}),
                  ChannelResult::Ok)
            << n;
    }
}

TEST_F(ChannelsTest, BinaryChannelReadsAndWritesByPosition) {
    struct SettingsCase {
        const char* name;
        bool exists;
        std::string content;
        std::string expected;
    };
    // A binary open creates a missing file, and a read past the end still returns Ok with the rest
    // set to zero: two bytes 01 02 are read as 01 02 00 00.
    const SettingsCase cases[] = {
        {"MissingFileIsCreatedEmpty", false, "", std::string(4, '\0')},
        {"ShortFileFillsWithZeros", true, "\x01\x02", std::string("\x01\x02\0\0", 4)},
        {"TenByteFileGivesFirstFour", true, "ABCDEFGHIJ", "ABCD"},
    };
    for (const SettingsCase& c : cases) {
        std::string name = dir.file(std::string(c.name) + ".ini");
        if (c.exists) testing::writeFile(name, c.content);
        ASSERT_EQ(openChannel(name, OpenMode::Binary, AccessMode::Default, LockMode::None, 4, RecordLength{}),
                  ChannelResult::Ok)
            << c.name;
        char value[4] = {'?', '?', '?', '?'};
        EXPECT_EQ(readBytes(4, 0, value, 4), ChannelResult::Ok) << c.name;
        EXPECT_EQ(std::string(value, 4), c.expected) << c.name;
        // Position 1 is the first byte, so this overwrites the start of the file after the read
        // above has moved on.
        EXPECT_EQ(writeBytes(4, 1, "WXYZ", 4), ChannelResult::Ok) << c.name;
        closeAllChannels();
        std::string after = testing::readFile(name);
        EXPECT_EQ(after.substr(0, 4), "WXYZ") << c.name;
        // Writing does not truncate: the ten-byte file keeps its size, while the missing and the
        // two-byte file grow to four.
        EXPECT_EQ(after.size(), std::max<size_t>(4, c.content.size())) << c.name;
    }
}

TEST_F(ChannelsTest, ReadOnlySettingsFileIsReadButNotWritten) {
    // The test means something only where the system enforces the read-only mark, so it is skipped
    // elsewhere.
    if (!testing::readOnlyFilesRefuseWrites()) GTEST_SKIP() << "read-only files accept writes here";
    std::string name = dir.file("ro.ini");
    testing::writeFile(name, "ABCD");
    std::filesystem::permissions(name, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::group_read |
                                           std::filesystem::perms::others_read);
    // The lambda gathers its checks into one bool, and the expectation is made outside on that
    // result.
    bool behaved = testing::asOrdinaryUser([&] {
        if (openChannel(name, OpenMode::Binary, AccessMode::Default, LockMode::None, 4, RecordLength{}) !=
            ChannelResult::Ok) {
            return false;
        }
        char value[4];
        // The default access falls back to Read when the file cannot be written, so the open
        // succeeds and the failure appears only at the write. The chain of && keeps the order: the
        // read has to work before the write is tried.
        bool ok = channelRecord(4)->access == AccessMode::Read &&
                  readBytes(4, 0, value, 4) == ChannelResult::Ok && std::string(value, 4) == "ABCD" &&
                  writeBytes(4, 1, "WXYZ", 4) == ChannelResult::IoFailed;
        closeAllChannels();
        return ok;
    });
    EXPECT_TRUE(behaved);
    EXPECT_EQ(testing::readFile(name), "ABCD");
}

TEST_F(ChannelsTest, UnreadBytesComeFirstAndHoldFour) {
    std::string name = dir.file("bytes.bin");
    testing::writeFile(name, "wxyz");
    ASSERT_EQ(openChannel(name, OpenMode::Binary, AccessMode::Default, LockMode::None, 5, RecordLength{}),
              ChannelResult::Ok);
    // Bytes given back last are read first, so "b" and then "a" come out as "ab". With two held,
    // three more would make five, above the limit of four; the call is refused as a whole and
    // nothing of "cde" shows up. The read then takes "ab" and goes on in the file with "wx".
    EXPECT_EQ(unreadBytes(5, "b", 1), ChannelResult::Ok);
    EXPECT_EQ(unreadBytes(5, "a", 1), ChannelResult::Ok);
    EXPECT_EQ(unreadBytes(5, "cde", 3), ChannelResult::IoFailed);
    EXPECT_FALSE(atEnd(5));
    char got[4];
    EXPECT_EQ(readBytes(5, 0, got, 4), ChannelResult::Ok);
    EXPECT_EQ(std::string(got, 4), "abwx");
}

TEST_F(ChannelsTest, UnreadBytesRefusesCountsBeyondTheRoomLeft) {
    std::string name = dir.file("bytes.bin");
    testing::writeFile(name, "wxyz");
    ASSERT_EQ(openChannel(name, OpenMode::Binary, AccessMode::Default, LockMode::None, 5, RecordLength{}),
              ChannelResult::Ok);
    ASSERT_EQ(unreadBytes(5, "abc", 3), ChannelResult::Ok);
    const char more[2] = {'d', 'e'};
    // Counts whose sum with the three bytes held wraps past 2^32.
    for (uint32_t count : {UINT32_MAX, UINT32_MAX - 1, UINT32_MAX - 2}) {
        EXPECT_EQ(unreadBytes(5, more, count), ChannelResult::IoFailed) << count;
    }
    // Two more would make five and are refused, one more makes exactly four and fits. The refused
    // calls leave no trace: "d", then "abc", then "w" from the file.
    EXPECT_EQ(unreadBytes(5, more, 2), ChannelResult::IoFailed);
    EXPECT_EQ(unreadBytes(5, more, 1), ChannelResult::Ok);
    char got[5];
    EXPECT_EQ(readBytes(5, 0, got, 5), ChannelResult::Ok);
    EXPECT_EQ(std::string(got, 5), "dabcw");
}

TEST_F(ChannelsTest, TransfersAndPositionsDropGivenBackBytes) {
    std::string name = dir.file("bytes.bin");
    testing::writeFile(name, "wxyz");
    ASSERT_EQ(openChannel(name, OpenMode::Binary, AccessMode::Default, LockMode::None, 5, RecordLength{}),
              ChannelResult::Ok);
    char got[2];
    ASSERT_EQ(unreadBytes(5, "a", 1), ChannelResult::Ok);
    // Position 3 is offset 2, so the read gives "yz"; a kept "a" would have come first.
    EXPECT_EQ(readBytes(5, 3, got, 2), ChannelResult::Ok);
    EXPECT_EQ(std::string(got, 2), "yz") << "a positioned read";
    ASSERT_EQ(unreadBytes(5, "a", 1), ChannelResult::Ok);
    // Position 2 is offset 1, hence "xy". That read leaves the channel at offset 3, where the
    // write below replaces "z".
    EXPECT_EQ(seekChannel(5, 2), ChannelResult::Ok);
    EXPECT_EQ(readBytes(5, 0, got, 2), ChannelResult::Ok);
    EXPECT_EQ(std::string(got, 2), "xy") << "a seek";
    ASSERT_EQ(unreadBytes(5, "a", 1), ChannelResult::Ok);
    EXPECT_EQ(writeBytes(5, 0, "Z", 1), ChannelResult::Ok);
    // A byte still given back would keep the channel from being at its end, so true shows that the
    // write dropped it. The file is now "wxyZ", and the text write adds "!" behind it.
    EXPECT_TRUE(atEnd(5)) << "a byte write";
    ASSERT_EQ(unreadBytes(5, "a", 1), ChannelResult::Ok);
    EXPECT_EQ(writeRaw(5, "!", 1), ChannelResult::Ok);
    EXPECT_TRUE(atEnd(5)) << "a text write";
    closeAllChannels();
    EXPECT_EQ(testing::readFile(name), "wxyZ!");
}

TEST_F(ChannelsTest, PositionsCountFromOne) {
    std::string content;
    // 300 characters that repeat after 64, so that neighbouring offsets differ. They run from '0'
    // to 'o', so the '#' written later does not occur among them.
    for (int i = 0; i < 300; ++i) content += static_cast<char>('0' + i % 64);
    struct PositionCase {
        const char* name;
        OpenMode mode;
        RecordLength recordLength;
        int64_t position;
        size_t offset;  // the file offset that position stands for
    };
    // Binary positions count bytes, so 3 is offset 2 whatever the record length. Record positions
    // count records: 2 with length 10 is offset (2 - 1) * 10 = 10, and a length of 0 stands for
    // 128, which gives offset 128.
    const PositionCase cases[] = {
        {"FirstByte", OpenMode::Binary, {0}, 1, 0},
        {"ThirdByte", OpenMode::Binary, {0}, 3, 2},
        {"RecordLengthIgnoredInBinary", OpenMode::Binary, {10}, 3, 2},
        {"SecondRecord", OpenMode::Records, {10}, 2, 10},
        {"DefaultRecordLength", OpenMode::Records, {0}, 2, 128},
    };
    for (const PositionCase& c : cases) {
        std::string name = dir.file(std::string(c.name) + ".bin");
        testing::writeFile(name, content);
        ASSERT_EQ(openChannel(name, c.mode, AccessMode::Default, LockMode::None, 6, c.recordLength),
                  ChannelResult::Ok)
            << c.name;
        char got[3];
        EXPECT_EQ(readBytes(6, c.position, got, 3), ChannelResult::Ok) << c.name;
        EXPECT_EQ(std::string(got, 3), content.substr(c.offset, 3)) << c.name;
        EXPECT_EQ(writeBytes(6, c.position, "#", 1), ChannelResult::Ok) << c.name;
        closeAllChannels();
        std::string expected = content;
        // The whole file is compared, which also settles the place where the pattern repeats:
        // offsets 0 and 128 hold the same characters, so the read alone could not tell them apart.
        expected[c.offset] = '#';
        EXPECT_EQ(testing::readFile(name), expected) << c.name;
    }
}

TEST_F(ChannelsTest, FreeAndBadChannelsRefuseEverythingAndChangeNothing) {
    std::string name = dir.file("open.bin");
    testing::writeFile(name, "data");
    ASSERT_EQ(openChannel(name, OpenMode::Binary, AccessMode::Default, LockMode::None, 7, RecordLength{}),
              ChannelResult::Ok);
    struct RefusedCase {
        const char* name;
        int32_t n;
        int64_t position;
    };
    // The last case uses the open channel 7, so there the position alone is the ground for
    // refusal.
    const RefusedCase cases[] = {
        {"FreeChannel", 3, 0},
        {"NegativeNumber", -1, 0},
        {"NumberPastTheLast", 256, 0},
        {"NegativePosition", 7, -1},
    };
    for (const RefusedCase& c : cases) {
        char bytes[2] = {'?', '?'};
        EXPECT_EQ(readBytes(c.n, c.position, bytes, 2), ChannelResult::BadCall) << c.name;
        // A refused read leaves the caller's buffer alone, unlike a read at the end of the data,
        // which fills it with zeros.
        EXPECT_EQ(std::string(bytes, 2), "??") << c.name;
        EXPECT_EQ(writeBytes(c.n, c.position, "XY", 2), ChannelResult::BadCall) << c.name;
        // The calls below take no position of their own, so on the open channel 7 they would
        // succeed and change the file.
        if (c.position != 0) continue;
        std::string line = "kept";
        EXPECT_EQ(readLine(c.n, line), ChannelResult::BadCall) << c.name;
        EXPECT_EQ(line, "kept") << c.name;
        EXPECT_TRUE(atEnd(c.n)) << c.name;
        EXPECT_EQ(writeRaw(c.n, "XY", 2), ChannelResult::BadCall) << c.name;
        EXPECT_EQ(unreadBytes(c.n, "X", 1), ChannelResult::BadCall) << c.name;
        EXPECT_EQ(seekChannel(c.n, 1), ChannelResult::BadCall) << c.name;
    }
    closeAllChannels();
    EXPECT_EQ(testing::readFile(name), "data");
}

TEST_F(ChannelsTest, ForeignSeparatorBecomesThePlatformOne) {
    std::filesystem::create_directories(dir.path() / "data");
    std::string name = dir.file("data/filter.s1p");
    std::string foreign = name;
    // Turns the last separator into a backslash. Where that is an ordinary character in a name, an
    // open without conversion would create a file called "data\filter.s1p" in the folder above,
    // and the read of the original name would not find the text.
    foreign.replace(foreign.rfind('/'), 1, "\\");
    ASSERT_EQ(openChannel(foreign, OpenMode::Output, AccessMode::Default, LockMode::None, 2, RecordLength{}),
              ChannelResult::Ok);
    writeText(2, "ok", 0);
    closeChannel(2);
    EXPECT_EQ(testing::readFile(name), "ok");
}

TEST(PlatformFileName, OnlyTheForeignSeparatorChanges) {
#ifdef _WIN32
    const bool windows = true;
#else
    const bool windows = false;
#endif
    struct NameCase {
        const char* name;
        const char* onWindows;
        const char* elsewhere;
    };
    // Separators are exchanged one for one: doubled ones stay doubled, and spaces at the ends or
    // before a separator are kept.
    const NameCase cases[] = {
        {"data/filter", "data\\filter", "data/filter"},
        {"data\\filter", "data\\filter", "data/filter"},
        {"/a\\b//C.s2p", "\\a\\b\\\\C.s2p", "/a/b//C.s2p"},
        {" Data /x ", " Data \\x ", " Data /x "},
        {"", "", ""},
    };
    for (const NameCase& c : cases) {
        EXPECT_EQ(platformFileName(c.name), windows ? c.onWindows : c.elsewhere) << c.name;
    }
}

// A console stand-in that records what is written to channel 0.
std::string consoleBytes;
// Appends, so that the text can be compared as one string however many calls it arrives in.
ChannelResult recordWrite(Channel&, const void* bytes, size_t count) {
    consoleBytes.append(static_cast<const char*>(bytes), count);
    return ChannelResult::Ok;
}

TEST_F(ChannelsTest, ColumnCountsCharactersSinceLastLineBreak) {
    // The device is passed by address and lives in this function, so it has to be removed again
    // before the test returns.
    DeviceOps ops;
    ops.write = recordWrite;
    installConsoleDevice(&ops, nullptr);
    consoleBytes.clear();
    writeText(0, "File: ", 0);
    EXPECT_EQ(channelRecord(0)->column, 6);
    // Only the characters after the LF count: "cde" gives 3, and the six columns from before are
    // gone.
    writeText(0, "ab\r\ncde", 0);
    EXPECT_EQ(channelRecord(0)->column, 3);
    // With a width of 4 the column wraps: 3 + 2 = 5 leaves 1. Only the count wraps; the recorded
    // bytes show that no line break is put into the output.
    channelRecord(0)->width = 4;
    writeText(0, "fg", 0);
    EXPECT_EQ(channelRecord(0)->column, 1);
    EXPECT_EQ(consoleBytes, "File: ab\r\ncdefg");
    EXPECT_EQ(closeChannel(0), ChannelResult::BadCall);
    // Must stay the last step, since the fixture closes all channels after this function has ended
    // and the local device is gone by then.
    installConsoleDevice(nullptr, nullptr);
}

}  // namespace
}  // namespace s2p
