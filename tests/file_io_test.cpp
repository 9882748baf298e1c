// The raw file access of each platform: open modes, positions, transfers,
// deletion and locks behave the same through the one interface.
#include "platform/file_io.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace s2p {
namespace {

using platform::FileHandle;
using platform::FileOpen;
using platform::kNoFile;
using testing::TempDir;

// GoogleTest builds a new fixture object for each test, so every test gets its own dir member.
// Only the cases inside one test share a folder, which is why the loops below put the mode's name
// into the file name.
class FileIoTest : public ::testing::Test {
protected:
    // Returns the path by value. Callers keep it in a named string, so the pointer from c_str()
    // stays valid while the file is opened and checked.
    std::string name(const char* leaf) const { return dir.file(leaf); }

    // Everything from the current position to the end.
    static std::string readRest(FileHandle file) {
        std::string bytes;
        char block[7];  // small, so that reads come in several pieces
        for (;;) {
            // A 20-byte file arrives here as 7, 7 and 6 bytes, and a fourth call returning 0 ends
            // the loop.
            int64_t got = platform::readFile(file, block, sizeof block);
            // A negative count is recorded as a failure, then ends the loop on the next line just
            // as the end of the file does. The caller gets whatever was read so far.
            EXPECT_GE(got, 0);
            if (got <= 0) return bytes;
            bytes.append(block, static_cast<size_t>(got));
        }
    }

    // A short count and the error value -1 both give false, since the whole string must go out in
    // a single call. The size is cast so that the comparison with -1 is signed.
    static bool writeAll(FileHandle file, const std::string& bytes) {
        return platform::writeFile(file, bytes.data(), bytes.size()) == static_cast<int64_t>(bytes.size());
    }

    TempDir dir;
};

// One row per open mode, with the outcomes the tests expect. There is no field for writing: the
// tests that write skip FileOpen::ReadOnly by comparing the mode itself.
struct OpenCase {
    const char* name;
    FileOpen how;
    bool opensMissing;    // creates the file when there is none
    bool truncates;       // an existing file starts empty
    bool readable;
};

const OpenCase kOpenCases[] = {
    {"ReadOnly", FileOpen::ReadOnly, false, false, true},
    {"WriteTruncate", FileOpen::WriteTruncate, true, true, false},
    {"ReadWriteExisting", FileOpen::ReadWriteExisting, false, false, true},
    {"ReadWriteTruncate", FileOpen::ReadWriteTruncate, true, true, true},
};

TEST_F(FileIoTest, MissingFilesOpenOnlyInCreatingModes) {
    for (const OpenCase& c : kOpenCases) {
        // Each mode gets a name of its own. With a shared one, the file created by WriteTruncate
        // would already exist when ReadWriteExisting is tried.
        std::string file = name((std::string("missing-") + c.name).c_str());
        FileHandle handle = platform::openFile(file.c_str(), c.how);
        EXPECT_EQ(handle != kNoFile, c.opensMissing) << c.name;
        // Looks at the folder as well as the handle, so a refused open that still left an empty
        // file behind would fail.
        EXPECT_EQ(testing::fileExists(file), c.opensMissing) << c.name;
        if (handle != kNoFile) {
            EXPECT_EQ(platform::seekFile(handle, 0, 2), 0) << c.name << ": created empty";
            EXPECT_TRUE(platform::closeFile(handle)) << c.name;
        }
    }
}

TEST_F(FileIoTest, ExistingFilesKeepOrLoseTheirContent) {
    // The line ends are CR LF on purpose: any translation of them would change the 20 bytes
    // counted and compared below.
    const std::string original = "line one\r\nline two\r\n";
    for (const OpenCase& c : kOpenCases) {
        std::string file = name((std::string("existing-") + c.name).c_str());
        testing::writeFile(file, original);
        FileHandle handle = platform::openFile(file.c_str(), c.how);
        ASSERT_NE(handle, kNoFile) << c.name;
        // Seeking 0 bytes from the end returns the size. This also works for WriteTruncate, whose
        // handle is not expected to read, but it leaves the position at the end, hence the seek
        // back before readRest.
        int64_t size = platform::seekFile(handle, 0, 2);
        EXPECT_EQ(size, c.truncates ? 0 : static_cast<int64_t>(original.size())) << c.name;
        if (c.readable) {
            ASSERT_EQ(platform::seekFile(handle, 0, 0), 0) << c.name;
            EXPECT_EQ(readRest(handle), c.truncates ? "" : original) << c.name;
        }
        EXPECT_TRUE(platform::closeFile(handle)) << c.name;
        // Checked again by name after closing, which covers the write-only mode too and shows that
        // opening alone changed nothing more.
        EXPECT_EQ(testing::readFile(file), c.truncates ? "" : original) << c.name;
    }
}

TEST_F(FileIoTest, WritesGoToThePosition) {
    for (const OpenCase& c : kOpenCases) {
        if (c.how == FileOpen::ReadOnly) continue;
        std::string file = name((std::string("write-") + c.name).c_str());
        testing::writeFile(file, "abcdef");
        FileHandle handle = platform::openFile(file.c_str(), c.how);
        ASSERT_NE(handle, kNoFile) << c.name;
        ASSERT_TRUE(writeAll(handle, "012")) << c.name;
        ASSERT_EQ(platform::seekFile(handle, 1, 0), 1) << c.name;
        ASSERT_TRUE(writeAll(handle, "XY")) << c.name;
        EXPECT_TRUE(platform::closeFile(handle)) << c.name;

        // With the old content kept, "abcdef" becomes "012def" and then "0XYdef". After truncation
        // the file holds "012" and then "0XY".
        std::string start = c.truncates ? "" : "abcdef";
        std::string expected = start.empty() ? "012" : "012def";
        expected.replace(1, 2, "XY");
        EXPECT_EQ(testing::readFile(file), expected) << c.name;
    }
}

TEST_F(FileIoTest, ReadOnlyHandleRefusesWrites) {
    std::string file = name("read-only-handle.txt");
    testing::writeFile(file, "keep");
    FileHandle handle = platform::openFile(file.c_str(), FileOpen::ReadOnly);
    ASSERT_NE(handle, kNoFile);
    EXPECT_EQ(platform::writeFile(handle, "xx", 2), -1);
    EXPECT_TRUE(platform::closeFile(handle));
    EXPECT_EQ(testing::readFile(file), "keep");
}

TEST_F(FileIoTest, DirectoriesDoNotOpenInAnyMode) {
    std::filesystem::create_directories(dir.path() / "folder");
    std::string folder = name("folder");
    for (const OpenCase& c : kOpenCases) {
        FileHandle handle = platform::openFile(folder.c_str(), c.how);
        EXPECT_EQ(handle, kNoFile) << c.name;
        // Reached only when the expectation above has failed; closing keeps the handle from
        // staying open through the remaining modes.
        if (handle != kNoFile) platform::closeFile(handle);
        // The creating and truncating modes must not replace the folder with a file.
        EXPECT_TRUE(std::filesystem::is_directory(folder)) << c.name;
    }
}

TEST_F(FileIoTest, SeekMovesFromEachOrigin) {
    std::string file = name("seek.bin");
    testing::writeFile(file, "0123456789");
    FileHandle handle = platform::openFile(file.c_str(), FileOpen::ReadOnly);
    ASSERT_NE(handle, kNoFile);
    struct Case {
        int64_t offset;
        int origin;
        int64_t position;
        char next;  // the byte read there, or 0 at the end
    };
    // The rows run in order on one handle and depend on each other: the first read leaves the
    // position at 4, so moving 2 from there gives 6. Reordering them changes the expected
    // positions.
    const Case cases[] = {
        {3, 0, 3, '3'},    // from the start
        {2, 1, 6, '6'},    // from here (one byte past 3 after the read)
        {-1, 2, 9, '9'},   // from the end
        {0, 2, 10, 0},     // the end itself
        {-10, 2, 0, '0'},  // back to the start
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::seekFile(handle, c.offset, c.origin), c.position)
            << c.offset << " from " << c.origin;
        // Reset for every row, so that a read at the end, which delivers nothing, leaves the 0
        // that the row expects.
        char byte = 0;
        int64_t got = platform::readFile(handle, &byte, 1);
        EXPECT_EQ(got, c.next == 0 ? 0 : 1);
        EXPECT_EQ(byte, c.next);
    }
    EXPECT_EQ(platform::seekFile(handle, -1, 0), -1) << "before the start";
    EXPECT_TRUE(platform::closeFile(handle));
}

TEST_F(FileIoTest, LargeTransfersCompleteInOneCall) {
    std::string bytes(3 * 1024 * 1024 + 17, '\0');
    // i * 7 alone repeats every 256 bytes. Adding i / 4096 shifts the pattern by one in each 4 KiB
    // block, so blocks swapped or repeated within a MiB show up in the final comparison.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 4096);
    std::string file = name("large.bin");
    FileHandle out = platform::openFile(file.c_str(), FileOpen::WriteTruncate);
    ASSERT_NE(out, kNoFile);
    // writeAll accepts only the full count, so all 3 MiB + 17 bytes must be taken by one write
    // call. The reading loop below accepts pieces.
    EXPECT_TRUE(writeAll(out, bytes));
    EXPECT_TRUE(platform::closeFile(out));

    FileHandle in = platform::openFile(file.c_str(), FileOpen::ReadOnly);
    ASSERT_NE(in, kNoFile);
    std::string back(bytes.size(), '\0');
    size_t total = 0;
    while (total < back.size()) {
        int64_t got = platform::readFile(in, back.data() + total, back.size() - total);
        // Stops the test on an early end or an error; a count of 0 would otherwise keep the loop
        // running for ever.
        ASSERT_GT(got, 0);
        total += static_cast<size_t>(got);
    }
    char extra;
    EXPECT_EQ(platform::readFile(in, &extra, 1), 0) << "nothing after the end";
    EXPECT_TRUE(platform::closeFile(in));
    EXPECT_EQ(back, bytes);
}

TEST_F(FileIoTest, AFileBeingWrittenCanBeReadAtTheSameTime) {
    std::string file = name("shared.txt");
    FileHandle writer = platform::openFile(file.c_str(), FileOpen::WriteTruncate);
    ASSERT_NE(writer, kNoFile);
    ASSERT_TRUE(writeAll(writer, "first"));
    FileHandle reader = platform::openFile(file.c_str(), FileOpen::ReadOnly);
    ASSERT_NE(reader, kNoFile) << "the writer shares the file";
    // The writer is still open here, so its bytes must be visible to other handles without waiting
    // for the close.
    EXPECT_EQ(readRest(reader), "first");
    // This mode asks for write access without truncating, while both earlier handles are still
    // open.
    FileHandle second = platform::openFile(file.c_str(), FileOpen::ReadWriteExisting);
    EXPECT_NE(second, kNoFile) << "and so does the reader";
    if (second != kNoFile) {
        EXPECT_TRUE(platform::closeFile(second));
    }
    EXPECT_TRUE(platform::closeFile(reader));
    EXPECT_TRUE(platform::closeFile(writer));
}

TEST_F(FileIoTest, PathSeparatorsNameFoldersOnThisPlatform) {
    char native = platform::pathSeparator();
    char foreign = platform::foreignPathSeparator();
    EXPECT_NE(native, foreign);
    std::filesystem::create_directories(dir.path() / "sub");
    std::string file = dir.path().string() + native + "sub" + native + "leaf.txt";
    FileHandle handle = platform::openFile(file.c_str(), FileOpen::WriteTruncate);
    ASSERT_NE(handle, kNoFile);
    EXPECT_TRUE(writeAll(handle, "leaf"));
    EXPECT_TRUE(platform::closeFile(handle));
    // Reads the file back through a path joined by std::filesystem. Had the native separator been
    // taken as part of a file name, no leaf.txt would be found inside sub.
    EXPECT_EQ(testing::readFile((dir.path() / "sub" / "leaf.txt").string()), "leaf");
}

TEST(ConsoleName, OnlyTheBareNameInAnyCaseOnWindows) {
#ifdef _WIN32
    const bool reserved = true;
#else
    const bool reserved = false;
#endif
    struct Case {
        const char* name;
        bool console;  // where the platform reserves the name
    };
    const Case cases[] = {
        {"CON", true},     {"con", true},      {"Con", true},  {"cOn", true},
        {"CON.s1p", false}, {"CONS", false},   {"CO", false},  {"", false},
        {"XCON", false},    {"C0N", false},
    };
    for (const Case& c : cases) {
        // Where the name is not reserved, every row expects false, even the spellings of CON.
        EXPECT_EQ(platform::namesConsoleDevice(c.name), reserved && c.console) << '"' << c.name << '"';
    }
}

}  // namespace
}  // namespace s2p
