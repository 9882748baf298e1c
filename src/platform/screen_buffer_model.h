// An in-memory console screen buffer: cells with attributes, a window onto
// them and a cursor, with the rules a console applies to the calls the
// program makes (a window never larger than the buffer, scrolling with a
// fill, a cursor kept inside the buffer). The fake console and the POSIX
// terminal host both keep their screen in one.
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

    bool writeCells(const CharCell* cells, int16_t count, CellCoord at);
    bool scrollRegion(CellRect region, CellCoord destination, CharCell fill);
    bool fillCharacters(char character, uint32_t length, CellCoord at);
    bool fillAttributes(uint16_t attribute, uint32_t length, CellCoord at);
    bool setCursorPosition(CellCoord at);
    void cursorInfo(uint32_t& size, bool& visible) const;
    bool setCursorInfo(uint32_t size, bool visible);
    // The window must lie inside the buffer and not exceed the largest size.
    bool setWindow(CellRect window);
    // The buffer must stay at least as large as the window.
    bool setBufferSize(CellCoord size);
    CellCoord largestWindow() const;

    const CharCell& cell(int16_t x, int16_t y) const;
    // A buffer row as text, trailing spaces kept.
    std::string rowText(int16_t y) const;
    // The rows the window shows, each cut to the window's columns.
    std::vector<std::string> windowRows() const;

    // Grows with every change of cells, cursor, window or size, so that a
    // drawing host can tell whether to draw again.
    uint64_t changeCount() const;

private:
    // Members are the implementation's choice.
};

}  // namespace s2p::platform
