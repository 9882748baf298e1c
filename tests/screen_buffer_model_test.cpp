/*
 * Checks a model of a console screen: a grid of character and attribute cells, a window onto part
 * of it, and a cursor. Each test builds its own model from buffer size, starting window size and
 * largest window size, so no state passes between tests. Calls change the model, and the results
 * are read back through windowRows for the visible part, rowText for a full buffer row, cell for
 * one position and info for the geometry. Coordinates count from 0 and rectangles include their
 * right and bottom edges.
 */
#include "platform/screen_buffer_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/rects.h"

namespace s2p::platform {
namespace {

std::vector<CharCell> textCells(const std::string& text, uint16_t attribute = 7) {
    std::vector<CharCell> cells;
    for (char c : text) cells.push_back(CharCell{c, attribute});
    return cells;
}

// ASSERT_TRUE leaves only this helper when it fails; the calling test is marked failed but carries
// on with its next line.
void putRow(ScreenBufferModel& screen, int16_t y, const std::string& text) {
    std::vector<CharCell> cells = textCells(text);
    ASSERT_TRUE(screen.writeCells(cells.data(), static_cast<int16_t>(cells.size()), CellCoord{0, y}));
}

TEST(ScreenBufferModelTest, StartsBlankWithWindowAtTopLeft) {
    ScreenBufferModel screen({6, 4}, {4, 2}, {10, 10});
    ScreenBufferInfo info = screen.info();
    EXPECT_EQ(info.size.x, 6);
    EXPECT_EQ(info.size.y, 4);
    // Inclusive edges: a window of 4 by 2 at the origin ends at column 3, row 1.
    EXPECT_EQ(info.window, (CellRect{0, 0, 3, 1}));
    EXPECT_EQ(info.attribute, 7);
    EXPECT_EQ(screen.windowRows(), (std::vector<std::string>{"    ", "    "}));
    EXPECT_EQ(screen.rowText(3), "      ");
}

TEST(ScreenBufferModelTest, WrittenCellsStopAtTheRightEdge) {
    ScreenBufferModel screen({5, 2}, {5, 2}, {5, 2});
    std::vector<CharCell> cells = textCells("abcdefg", 0x1F);
    // A run that starts inside the row succeeds even when cut: from column 2 of 5 only a, b and c
    // fit, and the rest do not wrap to row 1.
    EXPECT_TRUE(screen.writeCells(cells.data(), 7, CellCoord{2, 0}));
    EXPECT_EQ(screen.windowRows(), (std::vector<std::string>{"  abc", "     "}));
    EXPECT_EQ(screen.cell(4, 0).attribute, 0x1F);
    EXPECT_EQ(screen.cell(1, 0).attribute, 7);
    // A start outside the buffer is refused instead of clipped: column 5 and row 2 are each one
    // past the last.
    EXPECT_FALSE(screen.writeCells(cells.data(), 1, CellCoord{5, 0}));
    EXPECT_FALSE(screen.writeCells(cells.data(), 1, CellCoord{0, 2}));
}

TEST(ScreenBufferModelTest, ScrollMovesContentAndFillsWhatItUncovers) {
    ScreenBufferModel screen({3, 4}, {3, 4}, {3, 4});
    putRow(screen, 0, "aaa");
    putRow(screen, 1, "bbb");
    putRow(screen, 2, "ccc");
    putRow(screen, 3, "ddd");
    // The whole buffer up by one row: the top row is lost, the bottom filled.
    EXPECT_TRUE(screen.scrollRegion(CellRect{0, 0, 2, 3}, CellCoord{0, -1}, CharCell{'.', 0x20}));
    EXPECT_EQ(screen.windowRows(), (std::vector<std::string>{"bbb", "ccc", "ddd", "..."}));
    EXPECT_EQ(screen.cell(0, 3).attribute, 0x20);
    // The row that moved up brings its own attribute; only uncovered cells take the fill's.
    EXPECT_EQ(screen.cell(0, 2).attribute, 7);
    // A region partly outside the buffer is clipped; its cells keep their
    // offset from the corner as given.
    EXPECT_TRUE(screen.scrollRegion(CellRect{1, 0, 5, 1}, CellCoord{0, 2}, CharCell{'-', 7}));
    // The region is cut to columns 1 to 2 of rows 0 to 1. Column 1 lands on column 0 and row 0 on
    // row 2, so "bb" and "cc" overwrite the start of rows 2 and 3, while the cells they left
    // become dashes.
    EXPECT_EQ(screen.windowRows(), (std::vector<std::string>{"b--", "c--", "bbd", "cc."}));
    EXPECT_FALSE(screen.scrollRegion(CellRect{3, 0, 5, 1}, CellCoord{0, 0}, CharCell{}));
}

TEST(ScreenBufferModelTest, FillsRunRowAfterRowToTheBufferEnd) {
    ScreenBufferModel screen({4, 3}, {4, 3}, {4, 3});
    // Two cells finish row 0 and the other four fill row 1.
    EXPECT_TRUE(screen.fillCharacters('x', 6, CellCoord{2, 0}));
    // Only 5 cells remain from column 3 of row 1, so a count of 100 stops at the buffer end and
    // still succeeds.
    EXPECT_TRUE(screen.fillAttributes(0x4E, 100, CellCoord{3, 1}));
    EXPECT_EQ(screen.windowRows(), (std::vector<std::string>{"  xx", "xxxx", "    "}));
    EXPECT_EQ(screen.cell(2, 1).attribute, 7);
    EXPECT_EQ(screen.cell(3, 1).attribute, 0x4E);
    EXPECT_EQ(screen.cell(3, 2).attribute, 0x4E);
    EXPECT_EQ(screen.cell(3, 1).character, 'x');  // attributes leave characters alone
    EXPECT_FALSE(screen.fillCharacters('x', 1, CellCoord{0, 3}));
}

TEST(ScreenBufferModelTest, WindowStaysInsideBufferAndWithinLargestSize) {
    ScreenBufferModel screen({10, 8}, {4, 3}, {6, 5});
    // Columns 4 to 9 and rows 3 to 7 make 6 by 5, exactly the largest size allowed.
    EXPECT_TRUE(screen.setWindow(CellRect{4, 3, 9, 7}));
    EXPECT_FALSE(screen.setWindow(CellRect{5, 3, 10, 7}));  // past the right edge
    EXPECT_FALSE(screen.setWindow(CellRect{0, 0, 6, 2}));   // wider than the largest
    EXPECT_FALSE(screen.setWindow(CellRect{2, 2, 1, 3}));   // inverted
    // Refused calls leave the last accepted window in place.
    EXPECT_EQ(screen.info().window.left, 4);
    // The buffer cannot shrink under the window; when it shrinks around it,
    // the window moves back inside.
    EXPECT_FALSE(screen.setBufferSize(CellCoord{5, 8}));
    EXPECT_TRUE(screen.setBufferSize(CellCoord{7, 6}));
    ScreenBufferInfo info = screen.info();
    // The window keeps its 6 by 5 size and slides just far enough: its right edge goes from 9 to 6
    // and its bottom from 7 to 5.
    EXPECT_EQ(info.window, (CellRect{1, 1, 6, 5}));
    EXPECT_EQ(info.maximumWindowSize.x, 6);
    EXPECT_EQ(info.maximumWindowSize.y, 5);
}

TEST(ScreenBufferModelTest, ResizeKeepsContentAndPullsCursorInside) {
    ScreenBufferModel screen({4, 3}, {2, 2}, {4, 3});
    putRow(screen, 0, "abcd");
    putRow(screen, 2, "wxyz");
    // Must precede the resize, since columns added by growing take the current attribute.
    screen.setAttribute(0x17);
    ASSERT_TRUE(screen.setCursorPosition(CellCoord{3, 2}));
    EXPECT_TRUE(screen.setBufferSize(CellCoord{6, 2}));
    EXPECT_EQ(screen.rowText(0), "abcd  ");
    EXPECT_EQ(screen.cell(5, 1).attribute, 0x17);
    EXPECT_EQ(screen.info().cursor.x, 3);
    // Row 2 is gone after the resize, so the cursor moves up to the last row and keeps its column.
    EXPECT_EQ(screen.info().cursor.y, 1);
}

TEST(ScreenBufferModelTest, CursorStaysInBufferAndWindowFollowsIt) {
    ScreenBufferModel screen({10, 10}, {4, 3}, {10, 10});
    EXPECT_FALSE(screen.setCursorPosition(CellCoord{10, 0}));
    EXPECT_FALSE(screen.setCursorPosition(CellCoord{0, -1}));
    EXPECT_TRUE(screen.setCursorPosition(CellCoord{6, 5}));
    ScreenBufferInfo info = screen.info();
    EXPECT_EQ(info.cursor.x, 6);
    EXPECT_EQ(info.cursor.y, 5);
    // The 4 by 3 window moves only until the cursor is on its edge: right 6 gives left 3, bottom 5
    // gives top 3.
    EXPECT_EQ(info.window, (CellRect{3, 3, 6, 5}));
    EXPECT_TRUE(screen.setCursorPosition(CellCoord{5, 4}));  // already shown
    EXPECT_EQ(screen.info().window.top, 3);
}

TEST(ScreenBufferModelTest, CursorShapeAndChangeCount) {
    ScreenBufferModel screen({4, 4}, {4, 4}, {4, 4});
    uint32_t size = 0;
    bool visible = false;
    screen.cursorInfo(size, visible);
    EXPECT_TRUE(visible);
    EXPECT_FALSE(screen.setCursorInfo(0, false));
    EXPECT_FALSE(screen.setCursorInfo(101, false));
    uint64_t before = screen.changeCount();
    EXPECT_TRUE(screen.setCursorInfo(50, false));
    screen.cursorInfo(size, visible);
    EXPECT_EQ(size, 50u);
    EXPECT_FALSE(visible);
    EXPECT_GT(screen.changeCount(), before);
    // Taken again after the accepted change, so that the comparison below covers the two reads
    // alone.
    before = screen.changeCount();
    screen.info();
    screen.windowRows();
    EXPECT_EQ(screen.changeCount(), before);
}

}  // namespace
}  // namespace s2p::platform
