// The interactive window's set-up on the fake console: the calls and their
// order, the console's size, and the position memory with real settings
// files in a temporary directory.
#include "console/console_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "channels/channels.h"
#include "console/console_output.h"
#include "console/control_events.h"
#include "console/key_queue.h"
#include "support/fake_console_host.h"
#include "platform/file_io.h"
#include "support/rects.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"
#include "support/window_session.h"

namespace s2p {
namespace {

using platform::CellCoord;
using platform::CellRect;
using platform::FakeConsole;
using platform::PixelRect;
using testing::positionBytes;
using testing::readFile;
using testing::writeFile;

// --- Packing ----------------------------------------------------------------

struct PackingCase {
    // Inputs are full 32-bit values, so the cases can go past the 16 bits that each half of the
    // packed value holds.
    int32_t x;
    int32_t y;
    // Y fills the upper 16 bits and X the lower 16: 384 is 0x0180 and 768 is 0x0300, which gives
    // 0x01800300.
    uint32_t packed;
    int32_t unpackedX;  // what comes back: coordinates beyond 16 bits lose their upper bits
    int32_t unpackedY;
};

class WindowPositionPacking : public ::testing::TestWithParam<PackingCase> {};

// The packed value is signed, so it is cast to unsigned before it is compared with the hex
// pattern. The way back is checked on its own, because the unpacked point equals the input only
// when both coordinates fit in 16 signed bits.
TEST_P(WindowPositionPacking, PacksYHighAndXLowAndSignExtendsBothOnTheWayBack) {
    const PackingCase& c = GetParam();
    WindowPosition packed = packWindowPosition(c.x, c.y);
    EXPECT_EQ(static_cast<uint32_t>(packed), c.packed);
    ScreenPoint back = unpackWindowPosition(packed);
    EXPECT_EQ(back.x, c.unpackedX);
    EXPECT_EQ(back.y, c.unpackedY);
}

// The last two cases overflow. 70000 is 0x11170 and keeps 0x1170, which is 4464. -40000 ends in
// 0x63C0, which has its sign bit clear and so comes back as the positive 25536. A negative X must
// not leak into Y: -8 becomes 0xFFF8 while the upper half stays 0x000A for 10.
INSTANTIATE_TEST_SUITE_P(Cases, WindowPositionPacking,
                         ::testing::Values(PackingCase{768, 384, 0x01800300u, 768, 384},
                                           PackingCase{16, 0, 0x00000010u, 16, 0},
                                           PackingCase{-8, 10, 0x000AFFF8u, -8, 10},
                                           PackingCase{100, -32000, 0x83000064u, 100, -32000},
                                           PackingCase{-1, -1, 0xFFFFFFFFu, -1, -1},
                                           PackingCase{0, 0, 0u, 0, 0},
                                           PackingCase{32767, -32768, 0x80007FFFu, 32767, -32768},
                                           PackingCase{70000, 5, 0x00051170u, 4464, 5},
                                           PackingCase{-40000, 65537, 0x000163C0u, 25536, 1}));

// Y's sign bit is the top bit of the packed value, so one signed comparison tells whether Y is
// negative, whatever X is. The coordinates all fit in 16 bits; beyond that range the rule would
// fail, since 65536 packs as 0. The start position cases further down rest on both properties: a
// negative Y and an all-zero position each lead to the default.
TEST(WindowPositionPacking, IsNegativeExactlyWhenYIsAndZeroExactlyWhenBothAre) {
    const int32_t coordinates[] = {-32768, -32000, -1, 0, 1, 384, 768, 32767};
    for (int32_t x : coordinates) {
        for (int32_t y : coordinates) {
            WindowPosition packed = packWindowPosition(x, y);
            EXPECT_EQ(packed < 0, y < 0) << x << ", " << y;
            EXPECT_EQ(packed == 0, x == 0 && y == 0) << x << ", " << y;
        }
    }
}

// The tests below that expect a window move to 768, 384 use these literal numbers, so a change of
// the default has to be made there too.
TEST(WindowPositionPacking, DefaultPositionIsX768Y384) {
    ScreenPoint corner = unpackWindowPosition(kDefaultWindowPosition);
    EXPECT_EQ(corner.x, 768);
    EXPECT_EQ(corner.y, 384);
}

// --- Executable directory ------------------------------------------------------

struct DirectoryCase {
    // The separator is passed in along with the path, so the rules for both kinds of path are
    // checked on whichever platform runs the tests.
    const char* path;
    char separator;
    const char* directory;
};

// GoogleTest prints a parameter through this operator, so a failing case shows its path and
// separator instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const DirectoryCase& c) {
    return out << "'" << c.path << "' with '" << c.separator << "'";
}

class DirectoryOfPath : public ::testing::TestWithParam<DirectoryCase> {};

TEST_P(DirectoryOfPath, CutsAtTheLastSeparator) {
    const DirectoryCase& c = GetParam();
    EXPECT_EQ(directoryOfPath(c.path, c.separator), c.directory);
}

// Two things decide the result: where the last separator is, and whether the part before it is a
// root. "D:\conv.exe" would be cut to "D:", which names no root directory, so the backslash stays;
// "1:" has no drive letter and loses it. A path without the given separator yields an empty
// string, even if it holds the other kind.
INSTANTIATE_TEST_SUITE_P(
    Cases, DirectoryOfPath,
    ::testing::Values(DirectoryCase{"D:\\tools\\conv.exe", '\\', "D:\\tools"},
                      DirectoryCase{"D:\\conv.exe", '\\', "D:\\"},          // a drive root keeps its backslash
                      DirectoryCase{"d:\\conv.exe", '\\', "d:\\"},          // in either letter case
                      DirectoryCase{"1:\\conv.exe", '\\', "1:"},            // no drive letter
                      DirectoryCase{"\\\\server\\share\\conv.exe", '\\', "\\\\server\\share"},
                      DirectoryCase{"D:\\a b\\c.d\\conv.exe", '\\', "D:\\a b\\c.d"},
                      DirectoryCase{"conv.exe", '\\', ""},                  // no separator at all
                      DirectoryCase{"D:\\tools\\x/conv.exe", '\\', "D:\\tools"},  // "/" is no separator here
                      DirectoryCase{"/usr/local/bin/s2p2s1p", '/', "/usr/local/bin"},
                      DirectoryCase{"/s2p2s1p", '/', "/"},                  // the root keeps its slash
                      DirectoryCase{"/opt/a\\b/s2p2s1p", '/', "/opt/a\\b"},  // "\" is a character here
                      DirectoryCase{"C:\\tools\\s2p2s1p.exe", '/', ""},
                      DirectoryCase{"s2p2s1p", '/', ""}));

// --- The start sequence -----------------------------------------------------------

// The fake console, noting the calls of the window's set-up in order.
class RecordingConsole : public FakeConsole {
public:
    // The sizes are in cells: the whole screen buffer, the part of it the window shows, and the
    // largest window the screen allows.
    RecordingConsole(CellCoord buffer, CellCoord window, CellCoord largest) : FakeConsole(buffer, window, largest) {}

    // Returns a copy made under the lock, so a test can walk through it while further calls are
    // being noted.
    std::vector<std::string> calls() const {
        std::lock_guard lock(callsMutex_);
        return calls_;
    }

    // The call is noted before it is passed on, so the record shows the attempt whatever the base
    // class returns. The other setters here do the same.
    bool setTitle(const char* title) override {
        note("title '" + std::string(title) + "'");
        return FakeConsole::setTitle(title);
    }
    // Mode changes on other handles are passed on without a note, so an "input mode" entry can
    // only stem from the input handle.
    bool setConsoleMode(platform::HostHandle handle, uint32_t mode) override {
        if (handle == kInputHandle) note("input mode " + hex(mode));
        return FakeConsole::setConsoleMode(handle, mode);
    }
    // The bare word "window" differs from the "window cells" entries of setWindowInfo, which the
    // resize tests pick out by their prefix.
    platform::WindowHandle consoleWindow() override {
        note("window");
        return FakeConsole::consoleWindow();
    }
    bool moveWindow(platform::WindowHandle window, int32_t x, int32_t y) override {
        note("move " + std::to_string(x) + " " + std::to_string(y));
        return FakeConsole::moveWindow(window, x, y);
    }
    bool deleteMenuCommand(platform::WindowHandle window, uint32_t command) override {
        note("delete menu " + hex(command));
        return FakeConsole::deleteMenuCommand(window, command);
    }
    bool setWindowStyle(platform::WindowHandle window, int32_t style) override {
        note("style " + hex(static_cast<uint32_t>(style)));
        return FakeConsole::setWindowStyle(window, style);
    }
    // Here the base class runs first, because only a read that delivered an event is noted. Polls
    // that find nothing leave no entry.
    bool readInput(platform::HostHandle input, platform::InputEvent& event) override {
        bool got = FakeConsole::readInput(input, event);
        if (got) note("input event");
        return got;
    }
    // Handlers are told apart by comparing function pointers. Anything but the two known ones is
    // noted as "handler other", so an unexpected registration shows up in the printed list.
    bool addControlHandler(platform::ControlHandler handler) override {
        note(handler == consoleControlHandler    ? "handler console"
             : handler == keyQueueControlHandler ? "handler key queue"
                                                 : "handler other");
        return FakeConsole::addControlHandler(handler);
    }
    // The four numbers are left, top, right and bottom, with the last two inclusive: a window of
    // 28 by 20 cells is noted as "0 0 27 19". The expected lists compare this text exactly.
    bool setWindowInfo(platform::HostHandle output, CellRect window) override {
        note("window cells " + std::to_string(window.left) + " " + std::to_string(window.top) + " " +
             std::to_string(window.right) + " " + std::to_string(window.bottom));
        return FakeConsole::setWindowInfo(output, window);
    }
    bool setScreenBufferSize(platform::HostHandle output, CellCoord size) override {
        note("buffer " + std::to_string(size.x) + " " + std::to_string(size.y));
        return FakeConsole::setScreenBufferSize(output, size);
    }

private:
    // Upper case without prefix or leading zeros, so 0xF030 becomes "F030" and 0x1B7 becomes
    // "1B7". A 32-bit value needs at most eight digits and the end mark, which fit in the 16
    // characters.
    static std::string hex(uint32_t value) {
        char text[16];
        std::snprintf(text, sizeof text, "%X", value);
        return text;
    }
    // The lock covers only the append and is released before the caller goes on to the base class.
    void note(std::string call) {
        std::lock_guard lock(callsMutex_);
        calls_.push_back(std::move(call));
    }

    // Mutable, because the const method calls() has to lock it too.
    mutable std::mutex callsMutex_;
    std::vector<std::string> calls_;
};

// Where each expected call appears in `calls`, each after the one before;
// the expected calls that do not appear in that order.
std::vector<std::string> missingInOrder(const std::vector<std::string>& calls, const std::vector<std::string>& expected) {
    std::vector<std::string> missing;
    // The search for the next expected call starts here. Calls in between that nobody asked for
    // are skipped and are no error.
    auto from = calls.begin();
    for (const std::string& call : expected) {
        auto found = std::find(from, calls.end(), call);
        // A call that is not found leaves the start of the search where it was, so the later ones
        // are still looked for. With calls A B C and expected B A C, B matches, A is reported
        // missing, and C still matches.
        if (found == calls.end()) {
            missing.push_back(call);
        } else {
            // Moving past the match keeps one recorded call from serving two expected ones. The
            // start sequence expects "window cells 0 0 27 19" twice and so needs two separate
            // entries.
            from = found + 1;
        }
    }
    return missing;
}

std::string listed(const std::vector<std::string>& calls) {
    std::string text;
    for (const std::string& call : calls) text += "  " + call + "\n";
    return text;
}

using StartTest = testing::WindowSessionTest<RecordingConsole>;

// The order check lets extra calls pass, so a second registration of a handler would go unnoticed
// there. The counts at the end catch it.
TEST_F(StartTest, SetsTheWindowUpInOrderThenSizesTheConsole) {
    console.setInputMode(0x01F7);
    prepareInteractiveConsole();
    std::vector<std::string> calls = console.calls();
    // 0x1F7 without quick edit (0x40), with extended flags (0x80).
    std::vector<std::string> expected = {
        "title ' '",         "input mode 1B7",    "window",
        "move 768 384",      "delete menu F030",  "delete menu F000",
        "style CE0000",      "handler key queue", "handler console",
        "window cells 0 0 27 19", "buffer 28 20",  "window cells 0 0 27 19",
    };
    EXPECT_EQ(missingInOrder(calls, expected), std::vector<std::string>{}) << "calls:\n" << listed(calls);
    // Registered once each.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "handler console"), 1);
    // A handler registered twice would also be run twice for one event.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "handler key queue"), 1);
}

TEST_F(StartTest, LeavesA28By20ScreenWithoutScrollBackAndTheCursorTopLeft) {
    // The cursor starts away from the corner, so finding it at 0, 0 afterwards shows that the
    // set-up moved it.
    console.setCursor(CellCoord{5, 7});
    prepareInteractiveConsole();
    platform::ScreenBufferInfo info = console.screenInfo();
    EXPECT_EQ(info.size.x, 28);
    EXPECT_EQ(info.size.y, 20);
    EXPECT_EQ(info.window, (CellRect{0, 0, 27, 19}));
    EXPECT_EQ(console.cursor().x, 0);
    EXPECT_EQ(console.cursor().y, 0);
    // The output layer keeps its own idea of the size. Its line width and text area have to agree
    // with the real console, with rows counted from 1 here and from 0 in the window rectangle.
    EXPECT_EQ(channelRecord(kConsoleChannel)->width, 28);
    EXPECT_EQ(textArea().first, 1);
    EXPECT_EQ(textArea().last, 20);
}

TEST_F(StartTest, WindowEndsWithoutMaximizeAndSizeCommandsAndWithoutMaximizeBox) {
    int32_t before = console.currentStyle();
    // If the box were missing from the start, the check that it is taken away would prove nothing,
    // so the test stops here in that case.
    ASSERT_NE(before & platform::kStyleMaximizeBox, 0);
    prepareInteractiveConsole();
    std::vector<uint32_t> menu = console.menuCommands();
    EXPECT_EQ(std::count(menu.begin(), menu.end(), platform::kMenuCommandMaximize), 0);
    EXPECT_EQ(std::count(menu.begin(), menu.end(), platform::kMenuCommandSize), 0);
    EXPECT_EQ(console.deletedMenuCommands(),
              (std::vector<uint32_t>{platform::kMenuCommandMaximize, platform::kMenuCommandSize}));
    // Only the maximize box goes.
    EXPECT_EQ(console.styleChanges(), std::vector<int32_t>{before & ~platform::kStyleMaximizeBox});
    // The title is set once, to a single space and not to an empty string.
    EXPECT_EQ(console.titles(), std::vector<std::string>{" "});
}

struct InputModeCase {
    uint32_t before;
    uint32_t after;  // quick edit off, extended flags on, processed input on, the rest kept
};

// The session fixture already brings GoogleTest's Test base class, so only the parameter interface
// is added; TestWithParam would bring in that base a second time.
class StartInputMode : public testing::WindowSessionTest<FakeConsole>,
                       public ::testing::WithParamInterface<InputModeCase> {};

TEST_P(StartInputMode, TurnsQuickEditOffAndKeepsEveryOtherBit) {
    console.setInputMode(GetParam().before);
    prepareInteractiveConsole();
    EXPECT_EQ(console.inputMode(), GetParam().after);
}

// The result is the old mode without 0x40 and with 0x81 added. For 0x0206, quick edit is already
// off, so only 0x81 is added, giving 0x0287. For 0x00C1, both added bits are already set and only
// 0x40 goes, giving 0x0081.
INSTANTIATE_TEST_SUITE_P(Cases, StartInputMode,
                         ::testing::Values(InputModeCase{0x01F7, 0x01B7}, InputModeCase{0x0040, 0x0081},
                                           InputModeCase{0x0000, 0x0081}, InputModeCase{0x0206, 0x0287},
                                           InputModeCase{0x00C1, 0x0081}));

// Windows calls control handlers from the last registered to the first, so the one that has to run
// first must be added second. Swapping the two registrations would turn the order round.
TEST_F(StartTest, RegistersTheProgramsHandlerAfterTheKeyQueuesSoThatItRunsFirst) {
    prepareInteractiveConsole();
    EXPECT_EQ(console.controlHandlers(),
              (std::vector<platform::ControlHandler>{keyQueueControlHandler, consoleControlHandler}));
}

// Two keys are typed ahead. The set-up takes the first for good. The second has left the host's
// queue as well, yet readSingleKey still returns it, so it was kept on the program's side. The
// empty string at the end means that no key is waiting.
TEST_F(StartTest, OneKeyTypedBeforeTheSetUpIsTakenAndLost) {
    platform::KeyEvent key;
    key.keyDown = true;
    for (char c : {'a', 'b'}) {
        key.asciiChar = c;
        // Virtual key codes of letters are the codes of the capitals, so 'b' gets 0x42.
        key.virtualKeyCode = static_cast<uint16_t>(c - 'a' + 'A');
        console.pushKey(key);
    }
    prepareInteractiveConsole();
    EXPECT_EQ(console.pendingEvents(), 0u);
    EXPECT_EQ(readSingleKey(), "b");
    EXPECT_EQ(readSingleKey(), "");
}

// The steps that act on the window itself have nothing to work on here. The title, input mode,
// handlers and screen size do not depend on it and must still be set.
TEST_F(StartTest, ConsoleWithoutWindowStillGetsEveryOtherStep) {
    console.setHasWindow(false);
    prepareInteractiveConsole();
    EXPECT_TRUE(console.windowMoves().empty());
    EXPECT_EQ(console.titles(), std::vector<std::string>{" "});
    EXPECT_EQ(console.inputMode() & platform::kQuickEditMode, 0u);
    EXPECT_EQ(console.controlHandlers().size(), 2u);
    EXPECT_EQ(console.screenInfo().size.x, 28);
    EXPECT_EQ(console.screenInfo().size.y, 20);
}

// --- Position memory ------------------------------------------------------------

struct SettingsCase {
    // It becomes part of the test's name, so it has to be unique among the cases and made of
    // letters, digits and underscores.
    const char* name;
    std::optional<std::string> bytes;  // none: no settings file
    int32_t x;                         // where the window is put
    int32_t y;
};

std::ostream& operator<<(std::ostream& out, const SettingsCase& c) { return out << c.name; }

class StartPosition : public testing::WindowSessionTest<FakeConsole>,
                      public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(StartPosition, PutsTheWindowWhereTheSettingsFileSays) {
    const SettingsCase& c = GetParam();
    // No bytes at all means that no file is written, which is a different case from a file with
    // zero bytes.
    if (c.bytes) writeFile(settingsFile(), *c.bytes);
    prepareInteractiveConsole();
    // Checked with ASSERT because the next lines index the first move, which must exist.
    ASSERT_EQ(console.windowMoves().size(), 1u);
    EXPECT_EQ(console.windowMoves()[0].x, c.x);
    EXPECT_EQ(console.windowMoves()[0].y, c.y);
    // The start reads and never writes: a missing file is created empty.
    ASSERT_TRUE(testing::fileExists(settingsFile()));
    EXPECT_EQ(readFile(settingsFile()), c.bytes.value_or(""));
}

// The file holds X and then Y, each in two bytes with the low byte first: F8 FF 0A 00 is -8, 10.
// Bytes that are absent count as zero, so 10 00 alone gives 16, 0, and bytes after the fourth play
// no part. A negative Y or two zeros give the default, while a single zero is a valid coordinate.
// The explicit lengths keep the zero bytes in the strings.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartPosition,
    ::testing::Values(SettingsCase{"missing", std::nullopt, 768, 384},
                      SettingsCase{"empty", std::string(), 768, 384},
                      SettingsCase{"two_bytes", std::string("\x10\x00", 2), 16, 0},
                      SettingsCase{"left_of_the_primary_screen", std::string("\xF8\xFF\x0A\x00", 4), -8, 10},
                      SettingsCase{"ten_bytes", positionBytes(100, 200) + "abcdef", 100, 200},
                      SettingsCase{"negative_y", positionBytes(100, -32000), 768, 384},
                      SettingsCase{"y_minus_one", positionBytes(0, -1), 768, 384},
                      SettingsCase{"both_zero", std::string(4, '\0'), 768, 384},
                      SettingsCase{"y_zero_x_not", positionBytes(5, 0), 5, 0},
                      SettingsCase{"x_zero_y_not", positionBytes(0, 7), 0, 7}),
    [](const ::testing::TestParamInfo<SettingsCase>& tested) { return std::string(tested.param.name); });

using PositionMemoryTest = testing::WindowSessionTest<FakeConsole>;

// The saved position differs from the one the start used, which shows that the window is asked at
// the time of the event. Only its left and top edges are stored, and the six bytes behind them
// must survive the write.
TEST_F(PositionMemoryTest, AnEventWritesWhereTheWindowIsThenAndKeepsLaterBytes) {
    writeFile(settingsFile(), positionBytes(100, 200) + "abcdef");
    prepareInteractiveConsole();
    // The user moves the window during the run.
    console.setWindowRect(PixelRect{-300, 50, -60, 370});
    EXPECT_FALSE(console.raiseControlEvent(platform::kCtrlCEvent));
    EXPECT_EQ(readFile(settingsFile()), positionBytes(-300, 50) + "abcdef");
}

TEST_F(PositionMemoryTest, FirstRunCreatesTheFileAndTheEventFillsItsFourBytes) {
    prepareInteractiveConsole();
    EXPECT_EQ(readFile(settingsFile()), "");
    PixelRect rect;
    // The fake console's rectangle follows the move made by the set-up, so the event then has the
    // default position to store.
    ASSERT_TRUE(console.windowRect(FakeConsole::kWindow, rect));
    EXPECT_EQ(rect.left, 768);
    EXPECT_EQ(rect.top, 384);
    console.raiseControlEvent(platform::kCloseEvent);
    EXPECT_EQ(readFile(settingsFile()), positionBytes(768, 384));
}

// The start reads the missing Y as 0, and the event writes both coordinates in full, so the file
// ends up with four bytes.
TEST_F(PositionMemoryTest, ATwoByteFileGrowsToFour) {
    writeFile(settingsFile(), std::string("\x10\x00", 2));
    prepareInteractiveConsole();
    console.raiseControlEvent(platform::kCtrlBreakEvent);
    EXPECT_EQ(readFile(settingsFile()), positionBytes(16, 0));
}

// The position is stored as it is, even when it is no use for the next start. The check happens on
// reading: -32000 makes the packed value negative, and the default is taken instead.
TEST_F(PositionMemoryTest, AWindowSavedAboveTheScreenComesBackAtTheDefaultPosition) {
    writeFile(settingsFile(), positionBytes(10, 10));
    prepareInteractiveConsole();
    console.setWindowRect(PixelRect{-32000, -32000, -31760, -31680});  // minimized
    console.raiseControlEvent(platform::kCtrlCEvent);
    EXPECT_EQ(readFile(settingsFile()), positionBytes(-32000, -32000));

    // The next run.
    testing::resetInteractiveState();
    FakeConsole next(CellCoord{80, 300}, CellCoord{80, 25}, CellCoord{200, 80});
    // The same executable path leads to the same settings file, so the second console reads what
    // the first run saved.
    next.setExecutablePath(executable());
    platform::setConsoleHost(&next);
    prepareInteractiveConsole();
    ASSERT_EQ(next.windowMoves().size(), 1u);
    EXPECT_EQ(next.windowMoves()[0].x, 768);
    EXPECT_EQ(next.windowMoves()[0].y, 384);
    // The second console is a local object that ends with this test, so the fixture's console is
    // put back as the host before that happens.
    testing::resetInteractiveState();
    platform::setConsoleHost(&console);
}

TEST_F(PositionMemoryTest, AWindowWhoseRectangleCannotBeReadWritesNothing) {
    writeFile(settingsFile(), positionBytes(100, 200) + "tail");
    prepareInteractiveConsole();
    // The window goes only after the set-up, so the settings file is already in use when the event
    // comes. Without a rectangle to read, even the old position must stay.
    console.setHasWindow(false);
    console.raiseControlEvent(platform::kCtrlCEvent);
    EXPECT_EQ(readFile(settingsFile()), positionBytes(100, 200) + "tail");
}

// The first event settles the saved position. The window is moved again before the second one, so
// another write would show up as 3, 4.
TEST_F(PositionMemoryTest, ASecondEventWritesNothingMore) {
    prepareInteractiveConsole();
    console.setWindowRect(PixelRect{1, 2, 241, 322});
    console.raiseControlEvent(platform::kCtrlCEvent);
    console.setWindowRect(PixelRect{3, 4, 243, 324});
    console.raiseControlEvent(platform::kCloseEvent);
    EXPECT_EQ(readFile(settingsFile()), positionBytes(1, 2));
}

TEST_F(PositionMemoryTest, ASettingsPathThatCannotBeOpenedGivesTheDefaultAndNoSave) {
    // A directory of that name: no file can be opened, created or read there.
    std::filesystem::create_directory(settingsFile());
    prepareInteractiveConsole();
    ASSERT_EQ(console.windowMoves().size(), 1u);
    EXPECT_EQ(console.windowMoves()[0].x, 768);
    EXPECT_EQ(console.windowMoves()[0].y, 384);
    // A null ops pointer is how these tests recognise that the settings channel has no file open.
    EXPECT_EQ(channelRecord(kSettingsChannel)->ops, nullptr);
    console.raiseControlEvent(platform::kCtrlCEvent);
    EXPECT_TRUE(std::filesystem::is_directory(settingsFile()));
}

TEST_F(PositionMemoryTest, AnExecutableInAMissingDirectoryGivesTheDefaultPosition) {
    // The platform's own separator is used, so the part before the file name is taken as the
    // missing directory wherever the test runs.
    console.setExecutablePath(dir.file("gone") + std::string(1, platform::pathSeparator()) + "s2p2s1p.exe");
    prepareInteractiveConsole();
    ASSERT_EQ(console.windowMoves().size(), 1u);
    EXPECT_EQ(console.windowMoves()[0].x, 768);
    EXPECT_FALSE(testing::fileExists(dir.file("gone")));
}

// Without a path there is no directory to put the file in. The empty result must lead to the
// default position, not to an attempt to open a file with an empty name.
TEST_F(PositionMemoryTest, AnUnknownExecutablePathMeansNoSettingsFile) {
    console.setExecutablePath("");
    EXPECT_EQ(settingsFilePath(), "");
    prepareInteractiveConsole();
    EXPECT_EQ(channelRecord(kSettingsChannel)->ops, nullptr);
    ASSERT_EQ(console.windowMoves().size(), 1u);
    EXPECT_EQ(console.windowMoves()[0].y, 384);
}

// A console that, like a terminal, keeps no window position.
class PositionlessConsole : public FakeConsole {
public:
    using FakeConsole::FakeConsole;
    // The executable path is still known, so this answer alone makes the difference in the tests
    // that use this class.
    bool keepsWindowPosition() override { return false; }
};

using PositionlessTest = testing::WindowSessionTest<PositionlessConsole>;

TEST_F(PositionlessTest, NoSettingsFileIsMadeReadOrWritten) {
    EXPECT_EQ(settingsFilePath(), "");
    prepareInteractiveConsole();
    EXPECT_EQ(channelRecord(kSettingsChannel)->ops, nullptr);
    console.raiseControlEvent(platform::kCtrlCEvent);
    // settingsFile() is the place where the fixture would expect the file, while
    // settingsFilePath() is the program's answer, which is empty here. The check therefore looks
    // at the disk and not at the program's own view.
    EXPECT_FALSE(testing::fileExists(settingsFile()));
}

// The earlier file holds a usable position, 16, 32, so a move to 768, 384 shows that it was not
// read. The event then comes with the window elsewhere, and a write would change the bytes.
TEST_F(PositionlessTest, AnEarlierSettingsFileIsNeitherUsedNorChanged) {
    std::string earlier = positionBytes(16, 32) + "kept";
    writeFile(settingsFile(), earlier);
    prepareInteractiveConsole();
    ASSERT_EQ(console.windowMoves().size(), 1u);
    EXPECT_EQ(console.windowMoves()[0].x, 768);
    EXPECT_EQ(console.windowMoves()[0].y, 384);
    console.setWindowRect(PixelRect{1, 2, 241, 322});
    console.raiseControlEvent(platform::kCloseEvent);
    EXPECT_EQ(readFile(settingsFile()), earlier);
}

// Many tests above write or read the fixture's path and count on the program using the same one.
TEST_F(PositionMemoryTest, SettingsFileLiesBesideTheExecutable) {
    EXPECT_EQ(settingsFilePath(), settingsFile());
}

TEST_F(PositionMemoryTest, AReadOnlySettingsFileIsReadAndKeptAsItIs) {
    // Some accounts, such as root on Unix systems, can write to read-only files, and the test
    // would mean nothing there.
    if (!testing::readOnlyFilesRefuseWrites()) GTEST_SKIP() << "read-only files take writes here";
    std::string original = positionBytes(-8, 10) + "xy";
    writeFile(settingsFile(), original);
    std::filesystem::permissions(settingsFile(), std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                                     std::filesystem::perms::others_read);
    // The results are gathered into one returned value, and the expectation on it stands outside
    // the call. The size is tested before the first move is looked at, so an empty list gives
    // false.
    bool asExpected = testing::asOrdinaryUser([&] {
        prepareInteractiveConsole();
        bool placed = console.windowMoves().size() == 1 && console.windowMoves()[0].x == -8 &&
                      console.windowMoves()[0].y == 10;
        console.setWindowRect(PixelRect{500, 600, 740, 920});
        console.raiseControlEvent(platform::kCtrlCEvent);
        // The channel is open, but for reading only: the position could be used at the start, and
        // the event has no way to write a new one.
        bool readOnly = channelRecord(kSettingsChannel)->access == AccessMode::Read;
        return placed && readOnly;
    });
    EXPECT_TRUE(asExpected);
    EXPECT_EQ(readFile(settingsFile()), original);
}

// --- Resizing -------------------------------------------------------------------

struct ResizeCase {
    const char* name;
    CellCoord buffer;
    CellCoord window;
    CellCoord largest;
    // Zero or a negative number keeps the current size in that direction.
    int32_t columns;
    int32_t rows;
    std::vector<std::string> calls;  // the window and buffer calls, in order
    CellCoord finalBuffer;
    // Right and bottom are the last cells shown, so they are one less than the sizes: 28 by 20 is
    // {0, 0, 27, 19}.
    CellRect finalWindow;
};

std::ostream& operator<<(std::ostream& out, const ResizeCase& c) { return out << c.name; }

class Resize : public ::testing::TestWithParam<ResizeCase> {
protected:
    void TearDown() override {
        testing::resetInteractiveState();
        platform::setConsoleHost(nullptr);
    }
};

TEST_P(Resize, ShrinksTheWindowFirstWhereNeededThenSetsBufferAndWindow) {
    const ResizeCase& c = GetParam();
    // The state of the console layer outlives a single test, so each case starts by clearing it.
    testing::resetInteractiveState();
    RecordingConsole console(c.buffer, c.window, c.largest);
    platform::setConsoleHost(&console);
    resizeConsole(c.columns, c.rows);
    std::vector<std::string> calls;
    for (const std::string& call : console.calls()) {
        // rfind with position 0 tests for a prefix. The calls that do not change the window's
        // cells or the buffer are dropped, so the exact comparison below covers only the resize
        // steps and their order.
        if (call.rfind("window cells", 0) == 0 || call.rfind("buffer", 0) == 0) calls.push_back(call);
    }
    EXPECT_EQ(calls, c.calls);
    platform::ScreenBufferInfo info = console.screenInfo();
    EXPECT_EQ(info.size.x, c.finalBuffer.x);
    EXPECT_EQ(info.size.y, c.finalBuffer.y);
    EXPECT_EQ(info.window, c.finalWindow);
    // The console is a local object and is gone before TearDown runs, so it is removed as the host
    // here.
    platform::setConsoleHost(nullptr);
}

// A Windows console buffer cannot be smaller than its window, and the window cannot reach past the
// buffer. So the window shrinks before the buffer does and takes its final size after it. The
// first step uses the smaller of the wanted and the present size in each direction: 28 columns
// wanted from a buffer of 20 gives right edge 19, and 20 rows wanted from a window of 10 gives
// bottom edge 9.
INSTANTIATE_TEST_SUITE_P(
    Cases, Resize,
    ::testing::Values(
        // A tall buffer: the window is cut to the target rows first.
        ResizeCase{"tall_buffer", {80, 300}, {80, 25}, {200, 80}, 28, 20,
                   {"window cells 0 0 27 19", "buffer 28 20", "window cells 0 0 27 19"}, {28, 20}, {0, 0, 27, 19}},
        // As many rows as wanted, but wider: the window is narrowed first.
        ResizeCase{"wide_buffer", {80, 20}, {80, 20}, {200, 80}, 28, 20,
                   {"window cells 0 0 27 19", "buffer 28 20", "window cells 0 0 27 19"}, {28, 20}, {0, 0, 27, 19}},
        // Fewer rows wanted from a buffer narrower than the target: the
        // first window keeps within the buffer's width.
        ResizeCase{"narrow_tall_buffer", {20, 300}, {20, 25}, {200, 80}, 28, 20,
                   {"window cells 0 0 19 19", "buffer 28 20", "window cells 0 0 27 19"}, {28, 20}, {0, 0, 27, 19}},
        // Narrower but more rows than the window shows: the first window
        // keeps the current height.
        ResizeCase{"short_window_wide_buffer", {80, 300}, {80, 10}, {200, 80}, 28, 20,
                   {"window cells 0 0 27 9", "buffer 28 20", "window cells 0 0 27 19"}, {28, 20}, {0, 0, 27, 19}},
        // A small console grows without a first step.
        ResizeCase{"small_console", {10, 5}, {10, 5}, {200, 80}, 28, 20,
                   {"buffer 28 20", "window cells 0 0 27 19"}, {28, 20}, {0, 0, 27, 19}},
        // A screen too small for the window: the buffer is still 28 by 20.
        ResizeCase{"small_screen", {80, 300}, {20, 10}, {20, 10}, 28, 20,
                   {"window cells 0 0 19 9", "buffer 28 20", "window cells 0 0 19 9"}, {28, 20}, {0, 0, 19, 9}},
        // 0 keeps the width, or the height.
        ResizeCase{"keep_width", {80, 300}, {80, 25}, {200, 80}, 0, 20,
                   {"window cells 0 0 79 19", "buffer 80 20", "window cells 0 0 79 19"}, {80, 20}, {0, 0, 79, 19}},
        ResizeCase{"keep_height", {80, 25}, {80, 25}, {200, 80}, 28, -1,
                   {"window cells 0 0 27 24", "buffer 28 25", "window cells 0 0 27 24"}, {28, 25}, {0, 0, 27, 24}},
        // Both kept: nothing is resized.
        ResizeCase{"keep_both", {80, 300}, {80, 25}, {200, 80}, 0, 0, {}, {80, 300}, {0, 0, 79, 24}},
        // A one-row or one-column console is not resized.
        ResizeCase{"one_row", {80, 1}, {80, 1}, {200, 80}, 28, 20, {}, {80, 1}, {0, 0, 79, 0}},
        ResizeCase{"one_column", {1, 30}, {1, 30}, {200, 80}, 28, 20, {}, {1, 30}, {0, 0, 0, 29}}),
    [](const ::testing::TestParamInfo<ResizeCase>& tested) { return std::string(tested.param.name); });

TEST(ResizeState, AfterTheResizeOutputKeepsTheSizeWhateverTheWindowDoes) {
    testing::resetInteractiveState();
    FakeConsole console(CellCoord{80, 300}, CellCoord{80, 25}, CellCoord{200, 80});
    platform::setConsoleHost(&console);
    resizeConsole(28, 20);
    // The user enlarges the window through its properties.
    console.setScreenBufferSize(FakeConsole::kOutputHandle, CellCoord{60, 40});
    // The buffer has been enlarged just before, since a window of 60 by 40 would not fit into one
    // of 28 by 20.
    console.setWindowInfo(FakeConsole::kOutputHandle, CellRect{0, 0, 59, 39});
    // Writing a character gives the output layer a chance to pick up the new size, which it must
    // not do once resizeConsole has fixed it.
    writeConsole("x", 1, 0);
    EXPECT_EQ(consoleSize().columns, 28);
    EXPECT_EQ(consoleSize().rows, 20);
    testing::resetInteractiveState();
    platform::setConsoleHost(nullptr);
}

TEST(ResizeState, AnUnreadableConsoleIsNotResizedButOutputStateIsSet) {
    testing::resetInteractiveState();
    FakeConsole console(CellCoord{80, 300}, CellCoord{80, 25}, CellCoord{200, 80});
    platform::setConsoleHost(&console);
    console.failScreenBufferQueries(true);
    // With the queries failing, the real console keeps its 80 by 300 buffer. The output layer
    // still takes the wanted width of 28, while the text area ends at row 25 and not at the wanted
    // 20.
    resizeConsole(28, 20);
    console.failScreenBufferQueries(false);
    EXPECT_EQ(console.screenInfo().size.x, 80);
    EXPECT_EQ(console.screenInfo().size.y, 300);
    EXPECT_EQ(channelRecord(kConsoleChannel)->width, 28);
    EXPECT_EQ(textArea().first, 1);
    EXPECT_EQ(textArea().last, 25);
    testing::resetInteractiveState();
    platform::setConsoleHost(nullptr);
}

TEST(ResizeState, KeepingBothSizesChangesNoOutputState) {
    testing::resetInteractiveState();
    FakeConsole console(CellCoord{80, 300}, CellCoord{80, 25}, CellCoord{200, 80});
    platform::setConsoleHost(&console);
    console.setCursor(CellCoord{4, 6});
    // The cursor and text area are set to values that a real resize would replace, as the start
    // tests show with 0, 0 and rows 1 to 20. Finding them unchanged shows that the call did
    // nothing.
    setTextArea(3, 9);
    resizeConsole(0, 0);
    EXPECT_EQ(console.cursor().x, 4);
    EXPECT_EQ(console.cursor().y, 6);
    EXPECT_EQ(textArea().first, 3);
    EXPECT_EQ(textArea().last, 9);
    EXPECT_EQ(channelRecord(kConsoleChannel)->width, 80);
    testing::resetInteractiveState();
    platform::setConsoleHost(nullptr);
}

}  // namespace
}  // namespace s2p
