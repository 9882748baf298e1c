// An in-memory console screen buffer: cells with attributes, a window onto
// them and a cursor, with the rules a console applies to the calls the
// program makes (a window never larger than the buffer, scrolling with a
// fill, a cursor kept inside the buffer). The fake console and the POSIX
// terminal host both keep their screen in one. Not synchronised: a host
// that touches it from more than one thread brings its own lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/console_host.h"

namespace s2p::platform {

class ScreenBufferModel {
public:
    // A buffer of `size` cells, all spaces with attribute 7, whose window
    // shows its top-left `windowSize` cells; the largest window the screen
    // allows is `largestWindow`.
    ScreenBufferModel(CellCoord size, CellCoord windowSize, CellCoord largestWindow);

    ScreenBufferInfo info() const;

    // The attribute that info() reports for text written from now on.
    void setAttribute(uint16_t attribute);

    // Cells beyond the right edge are dropped; a start outside the buffer
    // fails.
    bool writeCells(const CharCell* cells, int16_t count, CellCoord at);
    // The region is clipped to the buffer (an empty remainder fails); cells
    // moved past the buffer's edges are lost.
    bool scrollRegion(CellRect region, CellCoord destination, CharCell fill);
    // Row after row, stopping at the end of the buffer; a start outside the
    // buffer fails.
    bool fillCharacters(char character, uint32_t length, CellCoord at);
    bool fillAttributes(uint16_t attribute, uint32_t length, CellCoord at);
    // A cell outside the buffer fails. A cursor outside the window moves the
    // window just far enough to show it.
    bool setCursorPosition(CellCoord at);
    void cursorInfo(uint32_t& size, bool& visible) const;
    // The size is a percentage of the cell, 1 to 100.
    bool setCursorInfo(uint32_t size, bool visible);
    // The window must lie inside the buffer and not exceed the largest size.
    bool setWindow(CellRect window);
    // The buffer must stay at least as large as the window. Content keeps its
    // place, new cells are spaces in the current attribute, and window and
    // cursor move back inside when the buffer shrinks under them.
    bool setBufferSize(CellCoord size);
    CellCoord largestWindow() const;
    // For a host whose screen can change size (a terminal): the largest
    // window from now on. The current window is not changed.
    void setLargestWindow(CellCoord largest);

    const CharCell& cell(int16_t x, int16_t y) const;
    // A buffer row as text, trailing spaces kept.
    std::string rowText(int16_t y) const;
    // The rows the window shows, each cut to the window's columns.
    std::vector<std::string> windowRows() const;

    // Grows with every change of cells, cursor, window or size, so that a
    // drawing host can tell whether to draw again.
    uint64_t changeCount() const;

private:
    bool inside(CellCoord at) const;
    CharCell& cellAt(int16_t x, int16_t y);
    void bringCursorIntoWindow();

    CellCoord size_;
    std::vector<CharCell> cells_;
    CellRect window_;
    CellCoord largest_;
    CellCoord cursor_;
    uint16_t attribute_ = 7;
    uint32_t cursorSize_ = 25;
    bool cursorVisible_ = true;
    uint64_t changes_ = 0;
};

}  // namespace s2p::platform
