/*
 * Checks what console output leaves on the screen, cell by cell, by running it against a fake
 * console. The fixture installs the fake as the console host, the tests write through the output
 * functions, and the screen and cursor are then read back from the fake and not from the code
 * under test. The output code keeps state between calls, such as a pending line end and the screen
 * metrics, so it is reset around each test and between the cases of most tables. Expected
 * positions are 1-based and relative to the window, while the fake itself counts cells from 0. The
 * last tests redirect the output and compare plain bytes instead.
 */
#include "console/console_output.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "channels/channels.h"
#include "support/fake_console_host.h"

namespace s2p {
namespace {

using platform::CellCoord;
using platform::FakeConsole;

// The expected wraps, tab stops and scroll counts below are worked out for 28 columns and 20 rows,
// so changing either size means recomputing them.
constexpr int16_t kColumns = 28;
constexpr int16_t kRows = 20;

// A cell the user sees: 1-based column and row of the window.
struct Cell {
    int column;
    int row;
    bool operator==(const Cell&) const = default;
};

// Lets a failed EXPECT_EQ print the two cells in readable form; it stands in the namespace of Cell
// so that GoogleTest finds it by argument-dependent lookup.
std::ostream& operator<<(std::ostream& out, const Cell& cell) {
    return out << "(column " << cell.column << ", row " << cell.row << ")";
}

// The window as the user sees it, one row per line, trailing blanks cut.
using Screen = std::vector<std::string>;

// A blank window with the given rows (1-based) filled in.
Screen screenWith(const std::map<int, std::string>& rows, int rowCount = kRows) {
    // Rows that are not named stay empty strings, which is also what screen() makes of a blank
    // row.
    Screen screen(static_cast<size_t>(rowCount));
    // The row numbers must lie between 1 and rowCount, as the index is not checked.
    for (const auto& [row, text] : rows) screen[static_cast<size_t>(row - 1)] = text;
    return screen;
}

class ConsoleOutputTest : public ::testing::Test {
protected:
    ConsoleOutputTest() : ConsoleOutputTest(CellCoord{kColumns, kRows}, CellCoord{kColumns, kRows}) {}
    // The reset comes before the new host is set, so that a pending line end or metrics from an
    // earlier test do not reach this one.
    ConsoleOutputTest(CellCoord buffer, CellCoord window) : console(buffer, window, CellCoord{80, 50}) {
        resetConsoleOutput();
        platform::setConsoleHost(&console);
    }
    ~ConsoleOutputTest() override {
        resetConsoleOutput();
        // This runs before the member console is destroyed, so the output code is not left with a
        // pointer to a dead object.
        platform::setConsoleHost(nullptr);
    }

    void write(std::string_view text) { writeConsole(text.data(), static_cast<int32_t>(text.size()), 0); }

    Screen screen() const {
        Screen rows = console.windowRows();
        // For a row of blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
        // row is erased.
        for (std::string& row : rows) row.erase(row.find_last_not_of(' ') + 1);
        return rows;
    }

    Cell cursor() const {
        CellCoord at = console.cursor();
        // The fake reports a buffer position. Taking off the window's top row keeps the result
        // right after the window has moved down, as in the tall buffer test.
        return Cell{at.x + 1, at.y - console.screenInfo().window.top + 1};
    }

    // Puts the cursor somewhere before the first console operation.
    void startAt(Cell cell) {
        // Converts to the fake's 0-based cells: {7, 3} becomes x 6, y 2. The window's top is not
        // added, so this holds only while the window stands at the top of the buffer.
        console.setCursor(CellCoord{static_cast<int16_t>(cell.column - 1), static_cast<int16_t>(cell.row - 1)});
    }

    // Fills every window row with a recognisable text: "row 1", "row 2", ...
    void numberRows() {
        // The text goes straight into the fake, bypassing the output code under test. In a taller
        // buffer the rows below the first 20 stay blank.
        for (int16_t y = 0; y < kRows; ++y) console.putText(CellCoord{0, y}, "row " + std::to_string(y + 1));
    }

    FakeConsole console;
};

// Exactly one full row: 26 letters and 2 digits. Its differing characters show which cell was
// overwritten.
const std::string k28 = "abcdefghijklmnopqrstuvwxyz01";
// 27 characters, one less than a row, so that a line end after it comes just before the wrap.
const std::string kGreeting = "Enter filename without .s2p";

TEST_F(ConsoleOutputTest, TextWrapsAtTheRightEdge) {
    write(k28 + "ABC");
    EXPECT_EQ(screen(), screenWith({{1, k28}, {2, "ABC"}}));
    EXPECT_EQ(cursor(), (Cell{4, 2}));
    EXPECT_FALSE(pendingLineEnd());
}

// The 27 characters stop short of the "#" in column 28. It must survive, so the line end may only
// move the cursor and not blank the rest of the row.
TEST_F(ConsoleOutputTest, GreetingWithLineEndLeavesLastColumnAlone) {
    console.putText(CellCoord{27, 0}, "#");
    setUpConsoleChannel();
    writeText(kConsoleChannel, kGreeting, kLineEndFlag);
    EXPECT_EQ(screen(), screenWith({{1, kGreeting + "#"}}));
    EXPECT_EQ(cursor(), (Cell{1, 2}));
    EXPECT_EQ(channelRecord(kConsoleChannel)->column, 0);
}

// Away from the bottom row the wrap happens at once: the 28th character takes the cursor to row 6,
// and the line end then takes it on to row 7.
TEST_F(ConsoleOutputTest, FullRowThenLineEndLeavesNextRowEmpty) {
    startAt({1, 5});
    write(k28 + "\r\n");
    EXPECT_EQ(screen(), screenWith({{5, k28}}));
    EXPECT_EQ(cursor(), (Cell{1, 7}));
}

// On the bottom row a wrap would scroll the top row away, so it is held back: the cursor stays on
// the last cell and pendingLineEnd() tells that a line end is owed.
TEST_F(ConsoleOutputTest, FullBottomRowWaitsForTheNextWrite) {
    numberRows();
    startAt({1, 20});
    write(k28);
    std::map<int, std::string> unscrolled;
    for (int row = 1; row < 20; ++row) unscrolled[row] = "row " + std::to_string(row);
    unscrolled[20] = k28;
    EXPECT_EQ(screen(), screenWith(unscrolled));
    EXPECT_EQ(cursor(), (Cell{28, 20}));
    EXPECT_TRUE(pendingLineEnd());

    // The owed line end is carried out before the new text, so everything moves up one row and
    // "next" starts in column 1.
    write("next");
    std::map<int, std::string> scrolled;
    for (int row = 1; row < 19; ++row) scrolled[row] = "row " + std::to_string(row + 1);
    scrolled[19] = k28;
    scrolled[20] = "next";
    EXPECT_EQ(screen(), screenWith(scrolled));
    EXPECT_EQ(cursor(), (Cell{5, 20}));
    EXPECT_FALSE(pendingLineEnd());
}

TEST_F(ConsoleOutputTest, CursorPlacementDropsThePendingLineEnd) {
    startAt({1, 20});
    write(k28);
    ASSERT_TRUE(pendingLineEnd());
    // Row 0 keeps the current row, column 1 is the first cell, and visibility -1 leaves the cursor
    // shown or hidden as it was.
    placeCursor(0, 1, -1);
    EXPECT_FALSE(pendingLineEnd());
    EXPECT_EQ(cursor(), (Cell{1, 20}));
    write("X");
    // Nothing has scrolled: the X lands on the "a" of the full row, because the owed line end was
    // dropped and not carried out.
    EXPECT_EQ(screen(), screenWith({{20, "X" + k28.substr(1)}}));
    EXPECT_EQ(cursor(), (Cell{2, 20}));
}

TEST_F(ConsoleOutputTest, EmptyWriteCarriesOutPendingLineEndOnlyWhenAsked) {
    startAt({1, 20});
    write(k28);
    // With length 0 and no flag the call does nothing at all, so the null pointer is allowed and
    // the line end stays owed.
    writeConsole(nullptr, 0, 0);
    EXPECT_TRUE(pendingLineEnd());
    EXPECT_EQ(screen(), screenWith({{20, k28}}));

    writeConsole(nullptr, 0, kWriteEvenIfEmpty);
    EXPECT_FALSE(pendingLineEnd());
    EXPECT_EQ(screen(), screenWith({{19, k28}}));
    EXPECT_EQ(cursor(), (Cell{1, 20}));
}

// An explicit line end is not held back the way a wrap from a full row is: the rows move up during
// this very write and nothing stays pending.
TEST_F(ConsoleOutputTest, LineEndOnBottomRowScrollsAtOnce) {
    numberRows();
    startAt({7, 20});
    write("\r\n");
    std::map<int, std::string> rows;
    for (int row = 1; row < 20; ++row) rows[row] = "row " + std::to_string(row + 1);
    EXPECT_EQ(screen(), screenWith(rows));
    EXPECT_EQ(cursor(), (Cell{1, 20}));
    EXPECT_FALSE(pendingLineEnd());
}

// 60 characters are 28 + 28 + 4. The first part fills row 20, and each of the other two needs one
// scroll, so old row 3 ends up on row 1 and the cursor behind the 4 last characters in column 5.
TEST_F(ConsoleOutputTest, SixtyCharactersFromBottomRowScrollTwice) {
    numberRows();
    std::string text;
    for (int i = 0; i < 60; ++i) text.push_back(static_cast<char>('A' + i % 26));
    startAt({1, 20});
    write(text);
    std::map<int, std::string> rows;
    for (int row = 1; row <= 17; ++row) rows[row] = "row " + std::to_string(row + 2);
    rows[18] = text.substr(0, 28);
    rows[19] = text.substr(28, 28);
    rows[20] = text.substr(56);
    EXPECT_EQ(screen(), screenWith(rows));
    EXPECT_EQ(cursor(), (Cell{5, 20}));
}

TEST_F(ConsoleOutputTest, LongTextShowsItsTailAcrossManyRuns) {
    // Longer than one run of output: the text is put out piece by piece and
    // the screen keeps scrolling.
    std::string text;
    for (int i = 0; i < 3000; ++i) text.push_back(static_cast<char>('0' + i % 10));
    write(text);
    // 3000 = 107 full rows and 4 characters; the last 20 rows show them.
    std::map<int, std::string> rows;
    for (int row = 1; row <= 19; ++row) {
        // Counts back from the 4 characters on row 20: row 19 starts at 2996 - 28 = 2968 and row 1
        // at 2996 - 532 = 2464.
        size_t start = static_cast<size_t>(3000 - 4 - (20 - row) * 28);
        rows[row] = text.substr(start, 28);
    }
    rows[20] = text.substr(2996);
    EXPECT_EQ(screen(), screenWith(rows));
    EXPECT_EQ(cursor(), (Cell{5, 20}));
}

TEST_F(ConsoleOutputTest, ControlBytesMoveTheCursor) {
    struct Case {
        const char* name;
        std::string text;
        Screen screen;
        Cell cursor;
    };
    // All cases start at column 1 of row 3. The text with a zero byte is built with an explicit
    // length of 4, as it would otherwise end at that byte, and its literal is split so that the
    // "b" is not read as part of the hex escape.
    const Case cases[] = {
        {"BackspaceMovesLeftWithoutErasing", "abc\b", screenWith({{3, "abc"}}), {3, 3}},
        {"BackspaceThenTextOverwrites", "abc\bX", screenWith({{3, "abX"}}), {4, 3}},
        {"BackspaceInColumnOneStays", "\b\b", screenWith({}), {1, 3}},
        {"BackspaceOverTheRowStartStops", "ab\b\b\bX", screenWith({{3, "Xb"}}), {2, 3}},
        {"CarriageReturnStaysOnTheRow", "abc\rX", screenWith({{3, "Xbc"}}), {2, 3}},
        {"LineFeedStartsTheNextRow", "abc\nX", screenWith({{3, "abc"}, {4, "X"}}), {2, 4}},
        {"BellWritesNothing", "ab\acd", screenWith({{3, "abcd"}}), {5, 3}},
        {"OtherControlBytesAreCharacters", std::string("a\0\x1b" "b", 4),
         screenWith({{3, std::string("a\0\x1b" "b", 4)}}), {5, 3}},
        {"HighBytesAreCharacters", "\xe9\xff", screenWith({{3, "\xe9\xff"}}), {3, 3}},
    };
    for (const Case& c : cases) {
        resetConsoleOutput();
        // The cases share one console, so the text of the case before has to be blanked out first.
        console.fillCharacters(FakeConsole::kOutputHandle, ' ', kColumns * kRows, CellCoord{0, 0});
        startAt({1, 3});
        write(c.text);
        EXPECT_EQ(screen(), c.screen) << c.name;
        EXPECT_EQ(cursor(), c.cursor) << c.name;
    }
}

TEST_F(ConsoleOutputTest, BellBeepsOncePerByte) {
    startAt({4, 2});
    write("\a");
    write("x\a\a");
    ASSERT_EQ(console.beeps().size(), 3u);
    for (const FakeConsole::BeepRecord& beep : console.beeps()) {
        EXPECT_EQ(beep.frequency, 1000u);
        EXPECT_EQ(beep.milliseconds, 250u);
    }
    // Of the four bytes written only the "x" takes a cell, so the cursor goes from column 4 to 5.
    EXPECT_EQ(cursor(), (Cell{5, 2}));
}

// A console that notes, at every beep, what its bottom row shows.
class BeepWatchingConsole : public FakeConsole {
public:
    BeepWatchingConsole() : FakeConsole(kColumns, kRows) {}
    // The row is noted before the call is passed on, so it shows exactly what had reached the
    // screen when the bell was due.
    void beep(uint32_t frequency, uint32_t milliseconds) override {
        bottomRowsAtBeeps.push_back(bottomRow());
        FakeConsole::beep(frequency, milliseconds);
    }
    std::string bottomRow() const {
        std::string row = windowRows().back();
        row.erase(row.find_last_not_of(' ') + 1);
        return row;
    }
    std::vector<std::string> bottomRowsAtBeeps;
};

TEST(ConsoleOutputBell, BeepsWhenTheBellIsReachedAfterAFullRun) {
    // A run is written as soon as it holds 1024 bytes, so the text before
    // a BEL that follows them is on the screen when it sounds; a shorter
    // run is not written first.
    BeepWatchingConsole console;
    // This test does not use the fixture, as it needs its own console type, so it does the
    // fixture's set-up and clean-up itself.
    resetConsoleOutput();
    platform::setConsoleHost(&console);
    // 1024 bytes from the top-left fill 36 rows and 16 cells of the 37th.
    std::string text = "ab" + std::string(1022, 'x') + "\a" + "cd\a";
    writeConsole(text.data(), static_cast<int32_t>(text.size()), 0);
    // 36 rows take 1008 of the 1024 bytes, which leaves 16 on the bottom row. The second beep sees
    // the same row, because "cd" is still waiting in a run that is not full.
    EXPECT_EQ(console.bottomRowsAtBeeps, (std::vector<std::string>{std::string(16, 'x'), std::string(16, 'x')}));
    EXPECT_EQ(console.bottomRow(), std::string(16, 'x') + "cd");
    // The checks above are EXPECTs, which do not leave the function, so the host is taken away
    // before the local console goes out of scope.
    resetConsoleOutput();
    platform::setConsoleHost(nullptr);
}

TEST_F(ConsoleOutputTest, FullRunAfterABackspaceEndingOnTheBottomRowKeepsTheLineEndPending) {
    // The cursor was last moved by writing the (full) run, not by the BS:
    // the text ends in the last cell of the bottom row and does not scroll.
    startAt({14, 20});
    std::string text = "\b" + std::string(1024, 'x');  // 12 + 1024 = 37 rows of 28
    write(text);
    EXPECT_TRUE(pendingLineEnd());
    // The backspace goes from column 14 to 13, so 12 cells lie before the text and it ends exactly
    // in column 28.
    EXPECT_EQ(cursor(), (Cell{28, 20}));
    EXPECT_EQ(screen().back(), std::string(28, 'x'));
}

TEST_F(ConsoleOutputTest, TabSpacesReachTheNextStopAndWrap) {
    struct Case {
        int column;
        Screen screen;  // on a row of x's
        Cell cursor;
    };
    const std::string xs(kColumns, 'x');
    // Stops lie every 8 columns, at 1, 9, 17 and 25. The rows of x's show that a tab writes blanks
    // over the cells it passes and does not merely move the cursor.
    const Case cases[] = {
        {1, screenWith({{5, "        " + xs.substr(8)}, {6, xs}}), {9, 5}},
        {8, screenWith({{5, "xxxxxxx " + xs.substr(8)}, {6, xs}}), {9, 5}},
        {9, screenWith({{5, "xxxxxxxx        " + xs.substr(16)}, {6, xs}}), {17, 5}},
        // Column 27: 2 spaces there and 4 at the start of the next row.
        {27, screenWith({{5, xs.substr(0, 26)}, {6, "    " + xs.substr(4)}}), {5, 6}},
    };
    for (const Case& c : cases) {
        resetConsoleOutput();
        // Both rows are refilled, because the case before has blanked some of their cells.
        console.putText(CellCoord{0, 4}, xs);
        console.putText(CellCoord{0, 5}, xs);
        startAt({c.column, 5});
        write("\t");
        EXPECT_EQ(screen(), c.screen) << "column " << c.column;
        EXPECT_EQ(cursor(), c.cursor) << "column " << c.column;
    }
}

TEST_F(ConsoleOutputTest, TabStopsCountTheTextBeforeThem) {
    write("ab\tc\t\td");
    // The first tab fills up to column 9, where the "c" goes; the next two lead from column 10 to
    // 17 and on to 25, where the "d" goes.
    EXPECT_EQ(screen(), screenWith({{1, "ab      c               d"}}));
    EXPECT_EQ(cursor(), (Cell{26, 1}));
}

TEST_F(ConsoleOutputTest, TabStopsCountFromTheRowTheTabIsOn) {
    // After text has wrapped, the stops are those of the row the TAB lands
    // on, whether the text before it came in the same write or not.
    struct Case {
        const char* name;
        std::vector<std::string> writes;
    };
    const std::string a30(30, 'a');
    // Two more than a row, so the tab starts in column 3 of row 2 and leads to column 9. Counted
    // from the start of the text it would stop after 32 characters, in column 5.
    const Case cases[] = {
        {"OneWrite", {a30 + "\tX"}},
        {"TwoWrites", {a30, "\tX"}},
        {"AfterAWrappedTab", {std::string(26, 'a') + "\t\tX"}},
    };
    // Matched to the cases by index, so both arrays must keep the same order and length.
    const Screen expected[] = {
        screenWith({{1, std::string(28, 'a')}, {2, "aa      X"}}),
        screenWith({{1, std::string(28, 'a')}, {2, "aa      X"}}),
        screenWith({{1, std::string(26, 'a')}, {2, "        X"}}),
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        resetConsoleOutput();
        console.fillCharacters(FakeConsole::kOutputHandle, ' ', kColumns * kRows, CellCoord{0, 0});
        startAt({1, 1});
        for (const std::string& text : cases[i].writes) write(text);
        EXPECT_EQ(screen(), expected[i]) << cases[i].name;
        // The X stands in column 9 in all three cases. In the last one the first tab wraps and
        // ends in column 5 of row 2, and the second goes on from there.
        EXPECT_EQ(cursor(), (Cell{10, 2})) << cases[i].name;
    }
}

TEST_F(ConsoleOutputTest, OtherFlagBitsAreIgnored) {
    startAt({1, 20});
    write(k28);
    // Sets each bit except the one that counts, so an implementation that tests for a nonzero
    // flags value would fail here.
    writeConsole(nullptr, 0, ~kWriteEvenIfEmpty);
    EXPECT_TRUE(pendingLineEnd());
    writeConsole(nullptr, 0, kWriteEvenIfEmpty | 0x10 | 1);
    EXPECT_FALSE(pendingLineEnd());
    EXPECT_EQ(screen(), screenWith({{19, k28}}));
    EXPECT_EQ(cursor(), (Cell{1, 20}));
}

// The row is one below the window, so the cursor stays on the last cell. As the owed line end is
// gone, the X overwrites that cell, and since it fills the row again a new line end is owed.
TEST_F(ConsoleOutputTest, RefusedPlacementAlsoDropsThePendingLineEnd) {
    startAt({1, 20});
    write(k28);
    ASSERT_TRUE(pendingLineEnd());
    placeCursor(21, 1, -1);
    EXPECT_FALSE(pendingLineEnd());
    EXPECT_EQ(cursor(), (Cell{28, 20}));
    write("X");
    EXPECT_EQ(screen(), screenWith({{20, k28.substr(0, 27) + "X"}}));
    EXPECT_TRUE(pendingLineEnd());
}

TEST_F(ConsoleOutputTest, CursorBeyondTheFixedWidthStartsTheNextRow) {
    // The buffer has grown wider after the metrics were fixed and the
    // cursor stands right of the last column output knows about: the text
    // starts the next row instead of running on past the edge.
    fixScreenMetrics();
    // The metrics are fixed before the buffer grows, so output goes on working with 28 columns
    // while the cursor can stand further right.
    ASSERT_TRUE(console.setScreenBufferSize(FakeConsole::kOutputHandle, CellCoord{40, kRows}));
    // Cells count from 0 here, so 28 is the first one past the known width and 30 lies well beyond
    // it.
    for (int16_t x : {int16_t{30}, int16_t{28}}) {
        console.fillCharacters(FakeConsole::kOutputHandle, ' ', 40 * kRows, CellCoord{0, 0});
        console.setCursor(CellCoord{x, 2});
        write("ab");
        EXPECT_EQ(console.bufferRow(2), std::string(40, ' ')) << x;
        EXPECT_EQ(console.bufferRow(3).substr(0, 3), "ab ") << x;
        EXPECT_EQ(cursor(), (Cell{3, 4})) << x;
    }
}

TEST_F(ConsoleOutputTest, TextTakesTheConsoleAttributeAndScrollFillsWithIt) {
    console.setAttribute(0x1E);
    startAt({1, 20});
    write("hi\r\n");
    EXPECT_EQ(screen(), screenWith({{19, "hi"}}));
    // The written "h" moved up from row 20 with its attribute. The cell after the text keeps
    // attribute 7, so writing colours just the cells it fills, while the row that scrolled in is
    // coloured over its full width.
    EXPECT_EQ(console.cell(0, 18).attribute, 0x1E);
    EXPECT_EQ(console.cell(2, 18).attribute, 7);  // never written
    for (int16_t x = 0; x < kColumns; ++x) {
        EXPECT_EQ(console.cell(x, 19).attribute, 0x1E) << x;
    }
}

// Both the start position and the attribute come from a query at each write. When it fails, the
// text goes to the top-left cell in attribute 7, and neither (5, 5) nor 0x4F is used.
TEST_F(ConsoleOutputTest, FailedQueryStartsAtTopLeftInPlainAttribute) {
    console.setAttribute(0x4F);
    startAt({5, 5});
    // Without this call the metrics would first be asked for while the queries fail.
    consoleSize();  // metrics read while the console answers
    console.failScreenBufferQueries(true);
    write("hi");
    console.failScreenBufferQueries(false);
    EXPECT_EQ(screen(), screenWith({{1, "hi"}}));
    EXPECT_EQ(console.cell(0, 0).attribute, 7);
    EXPECT_EQ(cursor(), (Cell{3, 1}));
}

TEST_F(ConsoleOutputTest, CursorPlacementRefusalsKeepTheCursor) {
    struct Case {
        const char* name;
        int32_t row;
        int32_t column;
        int32_t visibility;
        Cell cursor;
        bool visible;
    };
    // A 0 keeps the row or the column. If either value is out of range, neither is applied: row 2
    // with column -4 leaves the cursor in row 3. The visibility is applied even when the placement
    // is refused.
    const Case cases[] = {
        {"RowBelowTextArea", 21, 1, -1, {7, 3}, true},
        {"RowAboveTextArea", -1, 1, -1, {7, 3}, true},
        {"ColumnBeyondWidth", 0, 29, -1, {7, 3}, true},
        {"NegativeColumn", 2, -4, -1, {7, 3}, true},
        {"RefusedButHides", 21, 29, 0, {7, 3}, false},
        {"OnlyHides", 0, 0, 0, {7, 3}, false},
        {"KeepsRowTakesColumn", 0, 28, -1, {28, 3}, true},
        {"KeepsColumnTakesRow", 20, 0, -1, {7, 20}, true},
        {"BothGiven", 1, 1, -1, {1, 1}, true},
    };
    for (const Case& c : cases) {
        resetConsoleOutput();
        // Earlier cases may have hidden the cursor, so each one starts with it visible.
        console.setCursorInfo(FakeConsole::kOutputHandle, 25, true);
        startAt({7, 3});
        placeCursor(c.row, c.column, c.visibility);
        EXPECT_EQ(cursor(), c.cursor) << c.name;
        EXPECT_EQ(console.cursorVisible(), c.visible) << c.name;
    }
}

// The result packs row * 256 + column and a flag. The position is the one after the call, the
// visibility the one before it: hiding still returns the flag, and the call that shows the cursor
// again returns plain 3 * 256 + 7 = 775.
TEST_F(ConsoleOutputTest, CursorPlacementResultTellsCellAndVisibility) {
    startAt({7, 3});
    EXPECT_EQ(placeCursor(0, 0, -1), 3u * 256 + 7 + kCursorWasVisible);
    EXPECT_EQ(placeCursor(0, 0, 0), 3u * 256 + 7 + kCursorWasVisible);  // visible before the call
    EXPECT_EQ(placeCursor(0, 0, 1), 3u * 256 + 7);
    EXPECT_TRUE(console.cursorVisible());
    EXPECT_EQ(placeCursor(12, 20, -1), 12u * 256 + 20 + kCursorWasVisible);
    EXPECT_EQ(placeCursor(30, 20, -1), 12u * 256 + 20 + kCursorWasVisible);  // refused: where it is
    EXPECT_EQ(console.cursorSize(), 25u);
}

TEST_F(ConsoleOutputTest, CursorPlacementKeepsTheCursorSize) {
    console.setCursorInfo(FakeConsole::kOutputHandle, 60, true);
    startAt({7, 3});
    placeCursor(0, 0, 0);
    EXPECT_FALSE(console.cursorVisible());
    EXPECT_EQ(console.cursorSize(), 60u);
    placeCursor(4, 2, 1);
    EXPECT_TRUE(console.cursorVisible());
    EXPECT_EQ(console.cursorSize(), 60u);
    // When the console does not report the cursor, there is no size to
    // keep: the cursor is left as it is rather than given a size of our own.
    console.failScreenBufferQueries(true);
    // With no report from the console the flag stays clear, and the request to hide is not carried
    // out.
    EXPECT_EQ(placeCursor(0, 0, 0) & kCursorWasVisible, 0u);
    console.failScreenBufferQueries(false);
    EXPECT_EQ(console.cursorSize(), 60u);
    EXPECT_TRUE(console.cursorVisible());
}

TEST_F(ConsoleOutputTest, CursorPositionAndSizeAreWindowRelative) {
    startAt({7, 3});
    EXPECT_EQ(cursorPosition().column, 7);
    EXPECT_EQ(cursorPosition().row, 3);
    EXPECT_EQ(consoleSize().columns, 28);
    EXPECT_EQ(consoleSize().rows, 20);
}

TEST_F(ConsoleOutputTest, ConsoleChannelFollowsTheCursorColumn) {
    startAt({5, 2});
    setUpConsoleChannel();
    Channel* record = channelRecord(kConsoleChannel);
    EXPECT_EQ(record->width, 28);
    // The channel counts the characters before the cursor, so column 5 of the window is 4 here.
    EXPECT_EQ(record->column, 4);
    writeText(kConsoleChannel, "abc", 0);
    EXPECT_EQ(record->column, 7);
    EXPECT_EQ(screen(), screenWith({{2, "    abc"}}));
    placeCursor(0, 1, -1);
    EXPECT_EQ(record->column, 0);
    placeCursor(3, 0, -1);  // the row alone leaves the column as it is
    EXPECT_EQ(record->column, 0);
    setConsoleLineWidth(10);
    writeText(kConsoleChannel, std::string(23, 'z'), 0);
    // With lines of 10, the 23 characters make 10 + 10 + 3. The count follows the channel's line
    // width and not the 28 columns of the window.
    EXPECT_EQ(record->column, 3);
}

TEST_F(ConsoleOutputTest, FirstOperationSwitchesProcessedInputOn) {
    console.setInputMode(0x0006);
    cursorPosition();
    // Only the lowest bit is added; the other two mode bits stay set. cursorPosition() writes
    // nothing, so even a plain query counts as the first operation.
    EXPECT_EQ(console.inputMode(), 0x0007u);
}

TEST_F(ConsoleOutputTest, SmallerTextAreaScrollsOnlyItsOwnRows) {
    numberRows();
    setTextArea(5, 12);
    startAt({1, 12});
    write("\n");
    std::map<int, std::string> rows;
    for (int row = 1; row <= 20; ++row) rows[row] = "row " + std::to_string(row);
    // Overwrites the entries for the area's own rows: each shows its successor's text, while rows
    // 1 to 4 and 13 to 20 keep theirs.
    for (int row = 5; row <= 11; ++row) rows[row] = "row " + std::to_string(row + 1);
    rows[12] = "";
    EXPECT_EQ(screen(), screenWith(rows));
    EXPECT_EQ(cursor(), (Cell{1, 12}));
    // Rows outside the area are refused.
    EXPECT_EQ(placeCursor(13, 1, -1) & 0xFFFF, 12u * 256 + 1);
    // The mask cuts off the visibility flag and leaves row and column. A refused call reports the
    // unchanged cell, here still row 12, while row 5 below is accepted, since the area includes
    // its first and last row.
    EXPECT_EQ(placeCursor(4, 1, -1) & 0xFFFF, 12u * 256 + 1);
    EXPECT_EQ(placeCursor(5, 1, -1) & 0xFFFF, 5u * 256 + 1);
}

TEST_F(ConsoleOutputTest, ManyLineEndsAtOnceClearTheArea) {
    numberRows();
    startAt({1, 20});
    // More line ends than the area has rows, so the scroll distance exceeds its height; the result
    // is a blank area with the cursor still on its bottom row.
    write(std::string(25, '\n'));
    EXPECT_EQ(screen(), screenWith({}));
    EXPECT_EQ(cursor(), (Cell{1, 20}));
}

TEST_F(ConsoleOutputTest, MetricsFollowTheWindowUntilFixed) {
    EXPECT_EQ(consoleSize().rows, 20);
    // The rectangle includes its last row, so 0 to 9 makes 10 rows.
    ASSERT_TRUE(console.setWindowInfo(FakeConsole::kOutputHandle, platform::CellRect{0, 0, 27, 9}));
    EXPECT_EQ(consoleSize().rows, 20);  // not read again before a write
    write("a");
    EXPECT_EQ(consoleSize().rows, 10);
    fixScreenMetrics();
    ASSERT_TRUE(console.setWindowInfo(FakeConsole::kOutputHandle, platform::CellRect{0, 0, 27, 14}));
    // The window now has 15 rows, but after fixScreenMetrics() a write no longer refreshes the
    // metrics, so 10 stays.
    write("b");
    EXPECT_EQ(consoleSize().rows, 10);
}

class TallBufferTest : public ConsoleOutputTest {
protected:
    // The buffer has two rows more than the window, which leaves room to scroll by moving the
    // window.
    TallBufferTest() : ConsoleOutputTest(CellCoord{kColumns, 22}, CellCoord{kColumns, kRows}) {}
};

TEST_F(TallBufferTest, ScrollingShowsRowsBelowTheWindowFirst) {
    numberRows();
    startAt({1, 20});
    write("\n\n\n");
    // Two rows below the window: the window moves down over them, then the
    // buffer itself scrolls by the third row.
    EXPECT_EQ(console.screenInfo().window.top, 2);
    // Only the third line end moved the buffer's contents, so just "row 1" is lost. The window
    // starts two rows further down, at "row 4".
    EXPECT_EQ(console.bufferRow(0).substr(0, 5), "row 2");
    std::map<int, std::string> rows;
    for (int row = 1; row <= 17; ++row) rows[row] = "row " + std::to_string(row + 3);
    EXPECT_EQ(screen(), screenWith(rows));
    EXPECT_EQ(cursor(), (Cell{1, 20}));
}

class RedirectedOutputTest : public ConsoleOutputTest {
protected:
    // The base constructor has already installed the console, and no output call has been made
    // yet, so the first one finds the output redirected.
    RedirectedOutputTest() { console.setOutputRedirected(true); }
};

TEST_F(RedirectedOutputTest, DialogueArrivesAsPlainBytes) {
    setUpConsoleChannel();
    writeText(kConsoleChannel, kGreeting, kLineEndFlag);
    writeLineEnd(kConsoleChannel, kLineEndFlag);
    writeConsole(nullptr, 0, kWriteEvenIfEmpty);
    writeText(kConsoleChannel, "File: ", 0);
    write("ab\bc\t\a");
    placeCursor(0, 1, -1);
    writeText(kConsoleChannel, std::string(27, ' '), 0);
    placeCursor(0, 1, -1);
    writeText(kConsoleChannel, "abc.s1p created", kLineEndFlag);
    // Control bytes go out unchanged, the cursor calls and the empty write add nothing, and the 27
    // blanks stay in the stream even though a cursor placement follows them.
    EXPECT_EQ(console.outputBytes(), kGreeting + "\r\n\r\nFile: ab\bc\t\a" + std::string(27, ' ') +
                                         "abc.s1p created\r\n");
    EXPECT_TRUE(console.beeps().empty());
    EXPECT_EQ(screen(), screenWith({}));
}

TEST_F(RedirectedOutputTest, CursorCallsHaveNoEffectAndSizeIsDefault) {
    EXPECT_FALSE(hasConsoleWindow());
    EXPECT_EQ(consoleSize().columns, 80);
    EXPECT_EQ(consoleSize().rows, 25);
    // Positions in a window start at 1, so 0 cannot be mistaken for a real cell.
    EXPECT_EQ(cursorPosition().column, 0);
    EXPECT_EQ(cursorPosition().row, 0);
    placeCursor(2, 1, 0);
    EXPECT_EQ(cursor(), (Cell{1, 1}));
    EXPECT_TRUE(console.cursorVisible());
}

TEST_F(RedirectedOutputTest, ShortWritesAreRepeatedUntilAllBytesAreOut) {
    // The fake takes at most 3 bytes per call, so 16 bytes need six calls, the last one for a
    // single byte.
    console.setByteWriteChunk(3);
    write("0123456789ABCDEF");
    EXPECT_EQ(console.outputBytes(), "0123456789ABCDEF");
}

TEST_F(RedirectedOutputTest, FailingWriteEndsTheWrite) {
    console.setByteWriteChunk(4);
    console.setByteWriteCapacity(6);
    write("0123456789");
    // Four bytes go out, then the two that still fit; the next attempt fails and the other four
    // bytes are dropped. They are not kept for later, so the next write adds only its own "xy".
    EXPECT_EQ(console.outputBytes(), "012345");
    console.setByteWriteCapacity(SIZE_MAX);
    write("xy");
    EXPECT_EQ(console.outputBytes(), "012345xy");
}

}  // namespace
}  // namespace s2p
