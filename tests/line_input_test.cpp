/*
 * Drives the console line editor and the input-item reader against a fake console held in memory,
 * and compares the returned text, the visible rows and the cursor with expected values. Keys are
 * either queued before the read starts or fed by a Typist while the editor waits, which also
 * records what the console showed at each wait. Typed lines go through consoleInput or
 * readConsoleLine, and takeInputItem then cuts items from the line; with redirected input the
 * items come from a byte string instead. The code under test keeps its state outside the fixture,
 * so the fixture resets it around each test and table-driven tests reset it again for each case.
 */
#include "console/line_input.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "channels/channels.h"
#include "console/console_output.h"
#include "console/key_queue.h"
#include "support/process_state.h"
#include "support/fake_console_host.h"
#include "support/console_session.h"

namespace s2p {
namespace {

using platform::CellCoord;
using platform::FakeConsole;
using testing::Cell;
using testing::kDelete;
using testing::kDown;
using testing::kEnd;
using testing::kEnter;
using testing::Keys;
using testing::kHome;
using testing::kLeft;
using testing::kRight;
using testing::kUp;
using testing::repeated;
using testing::Screen;
using testing::screenWith;
using testing::typed;
using testing::Typist;

// Six characters long, so text typed after it starts at column 7 and a 28-column row has room for
// 22 more characters. The expected cursor columns below rest on this: 7 plus the number of
// characters before the cursor, until the line wraps.
const std::string kPrompt = "File: ";

// Owns the fake console and installs it as the process-wide console host for the length of one
// test.
class LineInputTest : public ::testing::Test {
protected:
    LineInputTest() : LineInputTest(28, 20) {}
    LineInputTest(int16_t columns, int16_t rows) : console(columns, rows) {
        resetAll();
        platform::setConsoleHost(&console);
    }
    // The host pointer is cleared in the destructor body, before the console member is destroyed,
    // so nothing is left pointing at a dead object.
    ~LineInputTest() override {
        resetAll();
        platform::setConsoleHost(nullptr);
    }

    // Clears the module state of output, key queue and line input, but not the fake console's
    // cells or cursor. Loops that compare the screen therefore blank it and call startAt
    // themselves.
    static void resetAll() {
        resetConsoleOutput();
        testing::resetKeyQueue();
        testing::resetLineInput();
    }

    // Cell counts columns and rows from 1 and CellCoord from 0, so {1, 20} becomes x 0, y 19, the
    // start of the bottom row.
    void startAt(Cell cell) {
        console.setCursor(CellCoord{static_cast<int16_t>(cell.column - 1), static_cast<int16_t>(cell.row - 1)});
    }

    // Fills every window row with "row 1", "row 2", ... up to `last`.
    void numberRows(int last) {
        for (int16_t y = 0; y < last; ++y) console.putText(CellCoord{0, y}, "row " + std::to_string(y + 1));
    }

    // The prompt, then the line editor with these keys typed ahead.
    std::string readAfterPrompt(const Keys& keys) {
        // The keys go into the console before the read begins, so the editor finds them waiting.
        // Callers that pass no keys must supply them another way, through a Typist or a sleep
        // hook, or the read would have no Enter to end it.
        testing::type(console, keys);
        setUpConsoleChannel();
        writeText(kConsoleChannel, kPrompt, 0);
        return readConsoleLine();
    }

    // The system's prompt and the item taken from what these keys type.
    std::string askForItem(const Keys& keys) {
        testing::type(console, keys);
        consoleInput(kPrompt, false, false);
        // A value no case expects, so an empty result proves that takeInputItem wrote an empty
        // item and did not merely leave the string alone.
        std::string item = "not set";
        takeInputItem(item);
        return item;
    }

    // Alt held while `digits` are typed on the keypad (Num Lock on), then
    // let go: the number arrives as one character when Alt goes up.
    void typeAltNumber(std::string_view digits) {
        // "233" becomes eight events: Alt down, a press and a release for each of the three
        // digits, and Alt up. The scan code table is indexed by the digit itself, so '0' takes the
        // first entry and '9' the last.
        constexpr uint16_t kVkMenu = 0x12;
        constexpr uint16_t kScanOfDigit[] = {82, 79, 80, 81, 75, 76, 77, 71, 72, 73};
        const uint32_t held = platform::kLeftAltPressed | platform::kNumLockOn;
        auto event = [](bool down, uint16_t virtualKey, uint16_t scan, uint32_t state) {
            platform::KeyEvent key;
            key.keyDown = down;
            key.virtualKeyCode = virtualKey;
            key.virtualScanCode = scan;
            key.controlKeyState = state;
            return key;
        };
        console.pushKey(event(true, kVkMenu, 56, held));
        for (char digit : digits) {
            auto key = static_cast<uint16_t>(platform::kVirtualKeyNumpad0 + (digit - '0'));
            console.pushKey(event(true, key, kScanOfDigit[digit - '0'], held));
            console.pushKey(event(false, key, kScanOfDigit[digit - '0'], held));
        }
        // The final event drops the Alt flag from the key state and keeps Num Lock, as the state
        // after the release.
        console.pushKey(event(false, kVkMenu, 56, platform::kNumLockOn));
    }

    Screen screen() const { return testing::screenOf(console); }
    Cell cursor() const { return testing::cursorOf(console); }

    FakeConsole console;
};

// Six prompt cells and three typed ones put the cursor at column 10. Enter ends the line without
// moving to the next row, because askForItem passes false for the line-end flag.
TEST_F(LineInputTest, EnterLeavesTheCursorAfterTheTypedText) {
    std::string item = askForItem(typed("abc\r"));
    EXPECT_EQ(item, "abc");
    EXPECT_EQ(screen(), screenWith({{1, "File: abc"}}));
    EXPECT_EQ(cursor(), (Cell{10, 1}));
}

TEST_F(LineInputTest, LineEndAndQuestionMarkWhenAskedFor) {
    testing::type(console, typed("x\r"));
    // The first flag moves the cursor to a new row after Enter and the second puts "? " after the
    // prompt, giving "Name? x" with the cursor at column 1 of row 2.
    consoleInput("Name", true, true);
    EXPECT_EQ(screen(), screenWith({{1, "Name? x"}}));
    EXPECT_EQ(cursor(), (Cell{1, 2}));

    testing::type(console, typed("y\r"));
    // Without a prompt the typed text starts right at the cursor, here on row 2. The item taken
    // afterwards is y, so the earlier line x, from which nothing was taken, has been replaced.
    consoleInput(std::nullopt, true, false);
    EXPECT_EQ(screen(), screenWith({{1, "Name? x"}, {2, "y"}}));
    std::string item;
    takeInputItem(item);
    EXPECT_EQ(item, "y");
}

TEST_F(LineInputTest, EditingKeysShapeTheLine) {
    struct Case {
        const char* name;
        Keys keys;  // Enter follows
        std::string line;
        Cell cursor;  // after Enter: right after the line's last character
    };
    // The cursor column is 7 plus the line's length, wherever the editing position was when Enter
    // came. In TabAfterFiveInsertsThree the Tab fills from 5 to 8 characters, x makes 9, and the
    // cursor ends at column 16.
    const Case cases[] = {
        {"TypingAppends", typed("abc"), "abc", {10, 1}},
        {"TypingInserts", typed("abc") + kLeft + kLeft + typed("X"), "aXbc", {11, 1}},
        {"InsertAtTheStart", typed("abc") + kHome + typed("xy"), "xyabc", {12, 1}},
        {"BackspaceAndLeftAtTheStartDoNothing", typed("\b") + kLeft + typed("ab"), "ab", {9, 1}},
        {"BackspaceRemovesTheCharacterBefore", typed("abc") + kLeft + typed("\b"), "ac", {9, 1}},
        {"BackspaceAtTheEnd", typed("abc\b\b"), "a", {8, 1}},
        {"DeleteRemovesTheCharacterAt", typed("abc") + kHome + kDelete, "bc", {9, 1}},
        {"RightAtTheEndDoesNothing", typed("abc") + kRight + kRight + typed("d"), "abcd", {11, 1}},
        {"RightThenInsert", typed("abc") + kHome + kRight + typed("X"), "aXbc", {11, 1}},
        {"EndReturnsToTheEnd", typed("abc") + kHome + kEnd + typed("d"), "abcd", {11, 1}},
        {"HomeThenEnterKeepsTheWholeLine", typed("abc") + kHome, "abc", {10, 1}},
        {"EscErasesTheLine", typed("abc\x1b"), "", {7, 1}},
        {"EscFromTheMiddleThenTyping", typed("abc") + kLeft + typed("\x1b" "de"), "de", {9, 1}},
        {"EscOnAnEmptyLine", typed("\x1b"), "", {7, 1}},
        // Tab stops count from the start of the typed line, not the screen.
        {"TabFirstInsertsEight", typed("\t"), "        ", {15, 1}},
        {"TabAfterFiveInsertsThree", typed("abcde\tx"), "abcde   x", {16, 1}},
        {"TabAfterEightInsertsEight", typed("abcdefgh\t"), "abcdefgh        ", {23, 1}},
        {"TabInTheMiddle", typed("ab") + kHome + typed("\t"), "        ab", {17, 1}},
        {"DeleteCharacterIs127", typed("a\x7f"), "a\x7f", {9, 1}},
        {"HighCharactersArrive", typed("\xe9\xff\x80"), "\xe9\xff\x80", {10, 1}},
        {"OtherControlCodesDoNothing", typed("a\x01\x1a\x1f" "b"), "ab", {9, 1}},
        {"FunctionKeysDoNothing", typed("a") + testing::fKey(1) + testing::shiftTab() + typed("b"), "ab", {9, 1}},
        {"UpAndDownOnAShortLineDoNothing", typed("abc") + kUp + kDown + typed("d"), "abcd", {11, 1}},
    };
    for (const Case& c : cases) {
        resetAll();
        // Blanks all 560 cells, since resetAll leaves the text of the case before on the screen.
        console.fillCharacters(FakeConsole::kOutputHandle, ' ', 28 * 20, CellCoord{0, 0});
        startAt({1, 1});
        std::string line = readAfterPrompt(c.keys + kEnter);
        EXPECT_EQ(line, c.line) << c.name;
        std::string shown = kPrompt + c.line;
        // Rows are compared without trailing blanks, so the expected row loses them too: a line of
        // eight spaces from a Tab shows as just "File:". The cursor check below is what proves
        // that the spaces were counted.
        shown.erase(shown.find_last_not_of(' ') + 1);
        EXPECT_EQ(screen(), screenWith({{1, shown}})) << c.name;
        EXPECT_EQ(cursor(), c.cursor) << c.name;
    }
}

TEST_F(LineInputTest, AltKeypadNumbersTypeTheirCharacterAndZeroIsIgnored) {
    testing::type(console, typed("a"));
    typeAltNumber("233");
    typeAltNumber("256");  // wraps to character 0
    // The b and Enter are queued behind the Alt events, so the order is a, character 233 (0xe9),
    // the ignored zero, b. The literal is split because a hex escape swallows all hex digits after
    // it, and b is one.
    EXPECT_EQ(readAfterPrompt(typed("b\r")), "a\xe9" "b");
    EXPECT_EQ(screen(), screenWith({{1, "File: a\xe9" "b"}}));
    EXPECT_EQ(cursor(), (Cell{10, 1}));
}

TEST_F(LineInputTest, LineFeedEndsTheLineLikeEnter) {
    EXPECT_EQ(readAfterPrompt(typed("ab\ncd\r")), "ab");
    // Checked between the two reads, so it also proves that cd is not echoed while it still waits
    // in the queue.
    EXPECT_EQ(screen(), screenWith({{1, "File: ab"}}));
    EXPECT_EQ(readConsoleLine(), "cd") << "keys typed after Enter wait for the next line";
}

TEST_F(LineInputTest, CursorFollowsEveryKey) {
    // One entry is delivered per wait, and the view is taken before the entry acts. View 0 is
    // therefore the bare prompt and view i shows the effect of entry i - 1; the result of the last
    // entry, Enter, has no view and is checked on the console afterwards.
    Typist typist(console, {typed("abcd"), kLeft, kLeft, kHome, kRight, kEnd, typed("\b"), kHome + kDelete, kEnter});
    EXPECT_EQ(readAfterPrompt({}), "bc");
    const std::vector<std::pair<std::string, Cell>> seen = {
        {"File:", {7, 1}},       // the prompt
        {"File: abcd", {11, 1}}, // typed
        {"File: abcd", {10, 1}}, // Left
        {"File: abcd", {9, 1}},  // Left
        {"File: abcd", {7, 1}},  // Home
        {"File: abcd", {8, 1}},  // Right
        {"File: abcd", {11, 1}}, // End
        {"File: abc", {10, 1}},  // Backspace
        {"File: bc", {7, 1}},    // Home, Delete
    };
    // An assertion that stops the test, because the loop indexes the views by the length of the
    // expected list.
    ASSERT_EQ(typist.views().size(), seen.size());
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(typist.views()[i].screen, screenWith({{1, seen[i].first}})) << "wait " << i;
        EXPECT_EQ(typist.views()[i].cursor, seen[i].second) << "wait " << i;
    }
    EXPECT_EQ(cursor(), (Cell{9, 1}));
}

TEST_F(LineInputTest, DeleteAtTheEndOnlyBeeps) {
    Typist typist(console, {typed("abc"), kDelete, kLeft + kDelete, kEnter});
    EXPECT_EQ(readAfterPrompt({}), "ab");
    ASSERT_EQ(typist.views().size(), 4u);
    // View 1 follows "abc" and view 2 follows the Delete at the end of the line, so equal views
    // mean that the key changed neither text nor cursor.
    EXPECT_EQ(typist.views()[2].screen, typist.views()[1].screen);
    EXPECT_EQ(typist.views()[2].cursor, typist.views()[1].cursor);
    ASSERT_EQ(console.beeps().size(), 1u) << "Delete inside the line does not beep";
    EXPECT_EQ(console.beeps()[0].frequency, 1000u);
    EXPECT_EQ(console.beeps()[0].milliseconds, 250u);
    EXPECT_EQ(screen(), screenWith({{1, "File: ab"}}));
}

TEST_F(LineInputTest, TheCloseKeyChangesNothing) {
    // Uses actions in place of plain keys so that the close event arrives between two waits, in
    // the middle of a line, with the cursor on the c. Equal views before and after it show that
    // the edit position survived, and Enter still returns the whole line.
    Typist typist(console, std::vector<testing::Action>{
                               testing::typing(console, typed("abc") + kLeft),
                               [this] { EXPECT_TRUE(console.raiseControlEvent(platform::kCloseEvent)); },
                               testing::typing(console, kEnter),
                           });
    EXPECT_EQ(readAfterPrompt({}), "abc");
    ASSERT_EQ(typist.views().size(), 3u);
    EXPECT_EQ(typist.views()[1].screen, screenWith({{1, "File: abc"}}));
    EXPECT_EQ(typist.views()[1].cursor, (Cell{9, 1}));
    EXPECT_EQ(typist.views()[2].screen, typist.views()[1].screen);
    EXPECT_EQ(typist.views()[2].cursor, typist.views()[1].cursor);
    EXPECT_FALSE(keyAvailable()) << "the close key was taken and dropped";
}

TEST_F(LineInputTest, CursorIsShownWhileTypingAndRestoredAfter) {
    // Starts with a hidden cursor, so that the visible state seen during the read can come from
    // the editor alone and the hidden state afterwards shows that it was put back.
    console.setCursorInfo(FakeConsole::kOutputHandle, 25, false);
    bool visibleWhileTyping = false;
    // The hook runs while the editor waits for a key. It samples the cursor first and then types a
    // line, which lets the read finish.
    console.onSleep([&](uint32_t) {
        visibleWhileTyping = console.cursorVisible();
        testing::type(console, typed("a\r"));
    });
    EXPECT_EQ(readAfterPrompt({}), "a");
    // The hook holds a reference to a local variable, so it is removed before that variable goes
    // out of scope.
    console.onSleep(nullptr);
    EXPECT_TRUE(visibleWhileTyping);
    EXPECT_FALSE(console.cursorVisible());
}

TEST_F(LineInputTest, TheEditorPollsEveryTwentyFiveMilliseconds) {
    Typist typist(console, {typed("a"), kEnter});
    readAfterPrompt({});
    // Two entries need two waits: one sleep before a and one before Enter. No further sleep
    // follows once the line has ended.
    EXPECT_EQ(console.sleeps(), (std::vector<uint32_t>{25, 25}));
}

// Up and Down move by one window width of characters, 28, and do nothing if the line has fewer on
// that side. From position 30, Up gives position 2, which is column 9 of row 1, the cell right
// above; a second Up would need position -26 and is ignored.
TEST_F(LineInputTest, WrappedLineMovesByRowsAndCells) {
    const std::string name = "abcdefghijklmnopqrstuvwxyz0123";  // 30: 22 on the prompt row, 8 below
    Typist typist(console, {typed(name), kUp, kUp, kDown, kDown, kHome, kEnd, repeated(kLeft, 8), kLeft, kRight,
                            kLeft + typed("X"), kEnter});
    std::string line = readAfterPrompt({});
    // After End and nine Lefts and a Right the position is 22; one more Left makes it 21, so X
    // lands between u and v.
    EXPECT_EQ(line, "abcdefghijklmnopqrstuXvwxyz0123");
    const std::vector<Cell> cursors = {
        {7, 1},   // the prompt
        {9, 2},   // 30 typed
        {9, 1},   // Up: 28 characters back
        {9, 1},   // Up again: fewer than 28 before, nothing
        {9, 2},   // Down
        {9, 2},   // Down again: not 28 more, nothing
        {7, 1},   // Home
        {9, 2},   // End
        {1, 2},   // 8 Left
        {28, 1},  // Left over the row start
        {1, 2},   // Right over the row end
        {1, 2},   // Left, then X into the prompt row's last cell
    };
    ASSERT_EQ(typist.views().size(), cursors.size());
    for (size_t i = 0; i < cursors.size(); ++i) EXPECT_EQ(typist.views()[i].cursor, cursors[i]) << "wait " << i;
    EXPECT_EQ(typist.views()[1].screen, screenWith({{1, "File: abcdefghijklmnopqrstuv"}, {2, "wxyz0123"}}));
    // X went into the last cell of the prompt row; the tail moved on below.
    EXPECT_EQ(screen(), screenWith({{1, "File: abcdefghijklmnopqrstu" "X"}, {2, "vwxyz0123"}}));
    // 31 characters after the six of the prompt fill 37 cells: 28 on the first row and 9 on the
    // second, which leaves the cursor at column 10.
    EXPECT_EQ(cursor(), (Cell{10, 2}));
}

TEST_F(LineInputTest, UpAndDownAtExactlyOneRowOfCharacters) {
    // Exactly one window width, the boundary case of the rule for Up and Down: 28 characters
    // before or after the position are enough to move, and the move ends precisely at the start or
    // the end of the line.
    const std::string name28 = "abcdefghijklmnopqrstuvwxyz01";
    // 28 typed: Up reaches the start; Down from there reaches the end again.
    EXPECT_EQ(readAfterPrompt(typed(name28) + kUp + typed("<") + kEnter), "<" + name28);
    EXPECT_EQ(screen(), screenWith({{1, "File: <abcdefghijklmnopqrstu"}, {2, "vwxyz01"}}));
    resetAll();
    console.fillCharacters(FakeConsole::kOutputHandle, ' ', 28 * 20, CellCoord{0, 0});
    startAt({1, 1});
    EXPECT_EQ(readAfterPrompt(typed(name28) + kHome + kDown + typed(">") + kEnter), name28 + ">");
    EXPECT_EQ(cursor(), (Cell{8, 2}));
}

TEST_F(LineInputTest, DeleteInAWrappedLinePullsTheTailBack) {
    const std::string name = "abcdefghijklmnopqrstuvwxyz0123";
    // Up goes from position 30 to 2, between b and c. Delete then removes c and Backspace removes
    // b, so each key takes the character on its own side of the same position.
    std::string line = readAfterPrompt(typed(name) + kUp + kDelete + typed("\b") + kEnter);
    EXPECT_EQ(line, "adefghijklmnopqrstuvwxyz0123");
    EXPECT_EQ(screen(), screenWith({{1, "File: adefghijklmnopqrstuvwx"}, {2, "yz0123"}}));
    EXPECT_EQ(cursor(), (Cell{7, 2}));
}

TEST_F(LineInputTest, EscErasesAWrappedLine) {
    // Esc is pressed on the first row while the tail lies on the second. The erase has to reach
    // past the cursor to the end of the old text, or "wxyz0123" would stay visible on row 2.
    std::string line = readAfterPrompt(typed("abcdefghijklmnopqrstuvwxyz0123") + kUp + typed("\x1b") + kEnter);
    EXPECT_EQ(line, "");
    EXPECT_EQ(screen(), screenWith({{1, "File:"}}));
    EXPECT_EQ(cursor(), (Cell{7, 1}));
}

TEST_F(LineInputTest, TypingIntoTheBottomRightCellScrollsAtOnce) {
    numberRows(19);
    startAt({1, 20});
    // With the prompt these fill 27 of the 28 columns, so the next character is the one that
    // reaches the bottom-right cell.
    const std::string first21 = "abcdefghijklmnopqrstu";
    Typist typist(console, {typed(first21), typed("v"), typed("yz"), kEnter});
    std::string line = readAfterPrompt({});
    EXPECT_EQ(line, first21 + "vyz");

    std::map<int, std::string> before;
    for (int row = 1; row <= 19; ++row) before[row] = "row " + std::to_string(row);
    before[20] = "File: " + first21;
    ASSERT_EQ(typist.views().size(), 4u);
    EXPECT_EQ(typist.views()[1].screen, screenWith(before)) << "column 27 filled: nothing scrolls";
    EXPECT_EQ(typist.views()[1].cursor, (Cell{28, 20}));

    std::map<int, std::string> scrolled;
    // The window moved up by one: "row 1" is gone, each numbered row stands one higher, and the
    // prompt row itself is now row 19. The editor has to follow its own line upwards for later
    // edits to land in the right cells.
    for (int row = 1; row <= 18; ++row) scrolled[row] = "row " + std::to_string(row + 1);
    scrolled[19] = "File: " + first21 + "v";
    EXPECT_EQ(typist.views()[2].screen, screenWith(scrolled)) << "column 28 filled: the prompt moved up";
    EXPECT_EQ(typist.views()[2].cursor, (Cell{1, 20}));

    scrolled[20] = "yz";
    EXPECT_EQ(screen(), screenWith(scrolled));
    EXPECT_EQ(cursor(), (Cell{3, 20}));
}

TEST_F(LineInputTest, InsertingOnTheBottomRowScrollsAndKeepsTheCursorAfterTheInsertion) {
    numberRows(19);
    startAt({1, 20});
    // Prompt and text take 26 cells. Inserting 1 and 2 fills the row to 28 and scrolls it; 3 then
    // pushes t onto the new bottom row without a second scroll.
    const std::string twenty = "abcdefghijklmnopqrst";
    Typist typist(console, {typed(twenty) + kHome + typed("123"), typed("4"), kEnter});
    std::string line = readAfterPrompt({});
    EXPECT_EQ(line, "1234" + twenty);

    std::map<int, std::string> scrolled;
    for (int row = 1; row <= 18; ++row) scrolled[row] = "row " + std::to_string(row + 1);
    scrolled[19] = "File: 123abcdefghijklmnopqrs";
    scrolled[20] = "t";
    ASSERT_EQ(typist.views().size(), 3u);
    EXPECT_EQ(typist.views()[1].screen, screenWith(scrolled));
    // Three characters inserted after the prompt put the cursor at column 10, now on row 19
    // because the line moved up.
    EXPECT_EQ(typist.views()[1].cursor, (Cell{10, 19}));

    // Inserting 4 pushes s down to join t. The numbered rows stay as they were, so an insertion
    // that still fits does not scroll again.
    scrolled[19] = "File: 1234abcdefghijklmnopqr";
    scrolled[20] = "st";
    EXPECT_EQ(screen(), screenWith(scrolled));
    EXPECT_EQ(cursor(), (Cell{3, 20}));
}

// A window so narrow that one Tab makes an insertion run past the bottom
// row and end exactly in the bottom-right cell.
class NarrowWindowTest : public LineInputTest {
protected:
    // Twelve cells in all, so eight spaces from a Tab and four letters fill the window exactly.
    NarrowWindowTest() : LineInputTest(4, 3) {}
};

TEST_F(NarrowWindowTest, InsertionEndingInTheBottomRightCellAfterScrolling) {
    startAt({1, 3});
    Typist typist(console, {typed("abcd"), kHome, typed("\t"), typed("x"), kEnter});
    // Reads without a prompt, so that the text starts at column 1 and its length alone decides
    // where rows end.
    setUpConsoleChannel();
    EXPECT_EQ(readConsoleLine(), "        xabcd");
    ASSERT_EQ(typist.views().size(), 5u);
    // The four letters filled the bottom row, which scrolled at once: the text is on row 2 and the
    // cursor waits at the start of row 3.
    EXPECT_EQ(typist.views()[1].screen, screenWith({{2, "abcd"}}, 3));
    EXPECT_EQ(typist.views()[1].cursor, (Cell{1, 3}));
    EXPECT_EQ(typist.views()[2].cursor, (Cell{1, 2}));
    // Eight spaces in front: the screen moved up a row and the text ends in
    // the bottom-right cell; the cursor stands on the a after the spaces.
    EXPECT_EQ(typist.views()[3].screen, screenWith({{3, "abcd"}}, 3));
    EXPECT_EQ(typist.views()[3].cursor, (Cell{1, 3}));
    // The thirteenth character no longer fits, so the window scrolls once more and the first row
    // of spaces leaves it. x stands at the start of row 2 and d alone on row 3.
    EXPECT_EQ(typist.views()[4].screen, screenWith({{2, "xabc"}, {3, "d"}}, 3));
    EXPECT_EQ(typist.views()[4].cursor, (Cell{2, 2}));
    EXPECT_EQ(cursor(), (Cell{2, 3}));
}

TEST_F(LineInputTest, StepCursorMovesInReadingOrder) {
    numberRows(20);
    struct Case {
        Cell from;
        int32_t cells;
        Cell cell;    // the editor's cell afterwards
        Cell cursor;  // where the console cursor stands
    };
    // The target is found by counting cells in reading order, rounding down for negative counts.
    // From {5, 2} by -90: zero-based column 4 minus 90 is -86, which is four rows back plus 26,
    // giving column 27 of row -2.
    const Case cases[] = {
        {{5, 5}, 1, {6, 5}, {6, 5}},
        {{5, 5}, 0, {5, 5}, {5, 5}},
        {{28, 4}, 1, {1, 5}, {1, 5}},
        {{1, 5}, -1, {28, 4}, {28, 4}},
        {{3, 5}, 56, {3, 7}, {3, 7}},
        {{3, 5}, -57, {2, 3}, {2, 3}},
        {{7, 9}, -6, {1, 9}, {1, 9}},
        // Outside the window: the cursor stays, the cell moves all the same.
        {{1, 1}, -1, {28, 0}, {1, 1}},
        {{5, 2}, -60, {1, 0}, {5, 2}},
        {{5, 2}, -90, {27, -2}, {5, 2}},
        {{5, 20}, 28, {5, 21}, {5, 20}},
        {{20, 20}, 10, {2, 21}, {20, 20}},
    };
    for (const Case& c : cases) {
        startAt(c.from);
        // The editor's cell carries the window size, 28 by 20, and starts where the console cursor
        // stands. stepCursor updates both, and they part when the target lies outside the window.
        EditorCursor cell{c.from.column, c.from.row, 28, 20};
        stepCursor(cell, c.cells);
        EXPECT_EQ((Cell{cell.column, cell.row}), c.cell) << c.from << " by " << c.cells;
        EXPECT_EQ(cursor(), c.cursor) << c.from << " by " << c.cells;
    }
    EXPECT_EQ(screen()[0], "row 1") << "no step scrolled";
}

TEST_F(LineInputTest, StepCursorPastTheBottomRightCellScrolls) {
    struct Case {
        Cell from;
        int32_t cells;
    };
    // All three steps end on column 1 of row 21, the cell right after the window's last one. For
    // {10, 19} by 47, zero-based column 9 plus 47 is 56, exactly two rows on. Landing further
    // along row 21, as in the test before, does not scroll.
    for (const Case& c : {Case{{28, 20}, 1}, Case{{20, 20}, 9}, Case{{10, 19}, 47}}) {
        resetAll();
        console.fillCharacters(FakeConsole::kOutputHandle, ' ', 28 * 20, CellCoord{0, 0});
        numberRows(20);
        startAt(c.from);
        EditorCursor cell{c.from.column, c.from.row, 28, 20};
        stepCursor(cell, c.cells);
        std::map<int, std::string> rows;
        for (int row = 1; row <= 19; ++row) rows[row] = "row " + std::to_string(row + 1);
        EXPECT_EQ(screen(), screenWith(rows)) << c.from << " by " << c.cells;
        EXPECT_EQ(cursor(), (Cell{1, 20})) << c.from << " by " << c.cells;
        // The cell's row is brought back from 21 to 20 along with the scroll, so later steps count
        // from where the cursor really stands.
        EXPECT_EQ((Cell{cell.column, cell.row}), (Cell{1, 20})) << c.from << " by " << c.cells;
    }
}

// The item the system takes from a typed line.
TEST_F(LineInputTest, ItemTakenFromTheTypedLine) {
    struct Case {
        const char* name;
        std::string typedLine;
        std::string item;
    };
    // Leading spaces are skipped, and the item then runs to the first comma or the end of the
    // line, keeping trailing spaces. A quote counts as a delimiter when it is the first character
    // after those spaces; then commas and spaces belong to the item up to the closing quote.
    const Case cases[] = {
        {"Plain", "abc", "abc"},
        {"LeadingSpacesDropped", "   abc", "abc"},
        {"TrailingSpacesKept", "abc   ", "abc   "},
        {"InnerSpaceKept", "a b", "a b"},
        {"CutAtTheComma", "a,b", "a"},
        {"CommaFirst", ",abc", ""},
        {"QuotedCommaKept", "\"a,b\"", "a,b"},
        {"QuotedEndsAtTheClosingQuote", "\"my file\" x", "my file"},
        {"UnclosedQuote", "\"abc", "abc"},
        {"QuoteInsideIsACharacter", "ab\"c", "ab\"c"},
        {"Empty", "", ""},
        {"OnlySpaces", "    ", ""},
        {"QuotedThenComma", "\"x y\",z", "x y"},
        {"SpacesThenWord", "   lead", "lead"},
        {"QuotedKeepsItsSpaces", "\" a \"", " a "},
        {"HighCharacters", "\xe9t\xe9\xff", "\xe9t\xe9\xff"},
    };
    for (const Case& c : cases) {
        // Drops what the case before left in its line, such as the b after "a,". The screen is not
        // blanked, because just the item is compared.
        resetAll();
        EXPECT_EQ(askForItem(typed(c.typedLine + "\r")), c.item) << c.name;
    }
}

TEST_F(LineInputTest, ItemsFollowOneAnotherInTheSameLine) {
    testing::type(console, typed("a, \"b c\" , d \r"));
    consoleInput(kPrompt, false, false);
    std::vector<std::string> items;
    for (int i = 0; i < 5; ++i) {
        std::string item;
        takeInputItem(item);
        items.push_back(item);
    }
    // One prompt serves five takes, each going on where the last one stopped. The blank and comma
    // after the closing quote are passed over before "d " is read, and once the line is used up
    // the items are empty.
    EXPECT_EQ(items, (std::vector<std::string>{"a", "b c", "d ", "", ""}));
    EXPECT_FALSE(redirectedInputExhausted()) << "a typed line is never redirected input";
}

TEST_F(LineInputTest, EveryPromptStartsAFreshLine) {
    testing::type(console, typed("a,b\r"));
    consoleInput(kPrompt, false, false);
    // Typed after the first prompt has returned, with b still untaken in the first line. The
    // second prompt discards that rest, so the next item is c and not b.
    testing::type(console, typed("c\r"));
    consoleInput(kPrompt, false, false);
    std::string item;
    takeInputItem(item);
    EXPECT_EQ(item, "c");
}

TEST_F(LineInputTest, PromptAfterAFullBottomRowStartsOnANewRow) {
    numberRows(19);
    startAt({1, 20});
    const std::string full(28, '#');
    writeConsole(full.data(), 28, 0);
    // Makes sure that the row is full with its line end still owed, the state this test depends
    // on. The prompt has to carry out that line end first, which scrolls the hashes up to row 19.
    ASSERT_TRUE(pendingLineEnd());
    EXPECT_EQ(askForItem(typed("x\r")), "x");
    std::map<int, std::string> rows;
    for (int row = 1; row <= 18; ++row) rows[row] = "row " + std::to_string(row + 1);
    rows[19] = full;
    rows[20] = "File: x";
    EXPECT_EQ(screen(), screenWith(rows));
}

class RedirectedInputTest : public LineInputTest {
protected:
    // Items read by successive prompts from standard input holding `bytes`.
    std::vector<std::string> itemsFrom(const std::string& bytes, size_t count) {
        // The bytes are set once and shared by all the prompts, so each item continues where the
        // one before stopped, across line ends as well. A typed line, by contrast, is replaced at
        // each prompt.
        console.setInputRedirected(true, bytes);
        std::vector<std::string> items;
        for (size_t i = 0; i < count; ++i) {
            consoleInput(kPrompt, false, false);
            std::string item = "not set";
            takeInputItem(item);
            items.push_back(item);
        }
        return items;
    }
};

TEST_F(RedirectedInputTest, ItemsComeFromStandardInputWithoutAPrompt) {
    using Items = std::vector<std::string>;
    struct Case {
        const char* name;
        std::string bytes;
        Items items;
    };
    const std::string x5000(5000, 'x');
    // The number of expected items sets the number of prompts, and the empty ones at the end show
    // that asking past the data gives empty items. In LongQuotedItem the first 4096 characters are
    // cut off; the rest is read as a new unquoted item, so the closing quote stays in "qqqq\"".
    // ZeroByteEndsTheItem passes the length 9 because the string would otherwise stop at its zero
    // byte; cd is skipped up to the line feed.
    const Case cases[] = {
        {"CommaAndLineFeeds", "a,b\nc\n", {"a", "b", "c", "", ""}},
        {"LastLineEndedByCarriageReturn", "abc\r", {"abc", "", ""}},
        {"CarriageReturnLineFeed", "abc\r\ndef\r\n", {"abc", "def", ""}},
        {"CarriageReturnsAlone", "abc\rdef\r", {"abc", "def", ""}},
        {"NoFinalLineEnd", "abc\ndef", {"abc", "def", ""}},
        {"EmptyLines", "\n\r\nx\n", {"", "", "x", ""}},
        {"BlanksSkippedTrailingKept", " \t abc \t\n", {"abc \t", ""}},
        {"QuotedThenComma", "\"x y\" ,z\n", {"x y", "z", ""}},
        {"QuotedThenTextStartsTheNextItem", "\"my file\" x\n", {"my file", "x", ""}},
        {"QuotedEndsAtTheLineEnd", "\"abc\ndef\n", {"abc", "def", ""}},
        {"QuotedEndsAtCarriageReturn", "\"abc\r\ndef\n", {"abc", "def", ""}},
        {"QuoteThenLineEnd", "\"ab\"\r\ncd", {"ab", "cd", ""}},
        {"ZeroByteEndsTheItem", std::string("ab\0cd\nef\n", 9), {"ab", "ef", ""}},
        {"NothingAtAll", "", {"", "", ""}},
        {"LongItemCutAfter4096", x5000 + "\n", {std::string(4096, 'x'), std::string(904, 'x'), ""}},
        {"LongItemThenComma", std::string(4096, 'y') + "  ,z\n", {std::string(4096, 'y'), "z", ""}},
        {"LongQuotedItem", "\"" + std::string(4100, 'q') + "\"\n", {std::string(4096, 'q'), "qqqq\"", ""}},
    };
    for (const Case& c : cases) {
        resetAll();
        EXPECT_EQ(itemsFrom(c.bytes, c.items.size()), c.items) << c.name;
        // Stays blank through all cases, so the loop needs no clearing: neither the prompt nor the
        // bytes read are echoed.
        EXPECT_EQ(screen(), screenWith({})) << c.name << ": nothing shown";
        EXPECT_EQ(cursor(), (Cell{1, 1})) << c.name;
    }
}

TEST_F(RedirectedInputTest, ExhaustedOnceTheEndOfTheDataIsMet) {
    console.setInputRedirected(true, "a,b\nc\n");
    std::vector<bool> exhausted;
    std::vector<std::string> items;
    for (int i = 0; i < 5; ++i) {
        consoleInput(kPrompt, false, false);
        std::string item;
        takeInputItem(item);
        items.push_back(item);
        exhausted.push_back(redirectedInputExhausted());
    }
    EXPECT_EQ(items, (std::vector<std::string>{"a", "b", "c", "", ""}));
    // c is ended by its line feed, so the reader has not yet met the end when the third item is
    // returned. The fourth prompt is the first to run into it, and the flag stays set afterwards.
    EXPECT_EQ(exhausted, (std::vector<bool>{false, false, false, true, true}));
}

TEST_F(RedirectedInputTest, ExhaustedRightAfterALastLineWithoutLineFeed) {
    // After a carriage return the reader looks one byte further for a line feed, and without any
    // line end it looks for more of the item. Both times it meets the end of the data while still
    // delivering abc.
    for (const std::string bytes : {"abc\r", "abc"}) {
        resetAll();
        console.setInputRedirected(true, bytes);
        consoleInput(kPrompt, false, false);
        std::string item;
        takeInputItem(item);
        EXPECT_EQ(item, "abc");
        EXPECT_TRUE(redirectedInputExhausted()) << "the end was met while looking past " << bytes;
    }
}

TEST_F(RedirectedInputTest, AGivenBackByteIsNotTheEnd) {
    // Looking for a line feed after the carriage return finds c, which is given back for the next
    // read. Finding a byte there means that the end has not been met.
    console.setInputRedirected(true, "ab\rc");
    consoleInput(kPrompt, false, false);
    std::string item;
    takeInputItem(item);
    EXPECT_EQ(item, "ab");
    EXPECT_FALSE(redirectedInputExhausted()) << "the c after the CR waits to be read";
}

TEST_F(RedirectedInputTest, ConsoleChannelReadsStandardInput) {
    console.setInputRedirected(true, "xyz");
    // The prompt selects reading from standard input but consumes none of it: no item is taken,
    // and the first byte read from the channel is still x.
    consoleInput(kPrompt, false, false);
    // Filled with ones so that a byte left untouched can be told from one set to zero.
    uint8_t bytes[5] = {1, 1, 1, 1, 1};
    EXPECT_EQ(readBytes(kConsoleChannel, 0, bytes, 2), ChannelResult::Ok);
    EXPECT_EQ(bytes[0], 'x');
    EXPECT_EQ(bytes[1], 'y');
    EXPECT_EQ(bytes[2], 1) << "only the bytes asked for";
    // Asks for five bytes with one left. The read still reports Ok and fills the remainder with
    // zeros, so the channel's caller cannot tell from the result that the data ran short.
    EXPECT_EQ(readBytes(kConsoleChannel, 0, bytes, 5), ChannelResult::Ok);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 5), std::string("z\0\0\0\0", 5))
        << "bytes the input could not supply are zero";
}

TEST_F(RedirectedInputTest, DeviceReadReportsWhatItRead) {
    console.setInputRedirected(true, "hello");
    consoleHandles();
    Channel channel;
    char bytes[8];
    // Goes in as the number of bytes wanted and comes back as the number read, 5 of 8 here, while
    // the rest of the buffer is zeroed.
    uint32_t count = 8;
    EXPECT_EQ(readStandardInput(channel, bytes, count), ChannelResult::Ok);
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(std::string(bytes, 8), std::string("hello\0\0\0", 8));
    count = 3;
    // At the end of the data the result is still Ok; a count of 0 is what reports it.
    EXPECT_EQ(readStandardInput(channel, bytes, count), ChannelResult::Ok);
    EXPECT_EQ(count, 0u);
}

TEST_F(RedirectedInputTest, TheReadIsChosenAtTheFirstPrompt) {
    // Standard input a console at the first prompt: no device read, even
    // when it is redirected later.
    testing::type(console, typed("a\r"));
    consoleInput(kPrompt, false, false);
    console.setInputRedirected(true, "b\n");
    uint8_t byte = 0;
    // Had the choice been made again after the redirection, this would return Ok and the byte b.
    EXPECT_EQ(readBytes(kConsoleChannel, 0, &byte, 1), ChannelResult::BadCall);
}

}  // namespace
}  // namespace s2p
