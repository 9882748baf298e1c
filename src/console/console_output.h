// Console text output and cursor: the output half of the console device
// behind channel 0. Text goes into the console's screen buffer cell by cell
// at the cursor, wraps at the right edge, scrolls when it runs below the text
// area, and interprets BEL, BS, TAB, LF and CR. A text that fills the last
// cell of the bottom row exactly does not scroll at once: the line end is
// kept pending and carried out by the next output, or dropped by the next
// cursor placement. When standard output is no console, the bytes go to it
// unchanged.
//
// Rows and columns count from 1, relative to the window: row 1 is the
// window's top row, column 1 the buffer's leftmost column.
#pragma once

#include <cstdint>

#include "channels/channels.h"
#include "platform/console_host.h"

namespace s2p {

// The standard handles, taken on the first console operation of any kind
// and kept for the run. Taking them switches processed input on (Ctrl+C
// then arrives as a control event, never as a key).
struct ConsoleHandles {
    platform::HostHandle input = 0;
    platform::HostHandle output = 0;
};
ConsoleHandles consoleHandles();

// The screen buffer as output sees it, in buffer cells: left is always 0,
// right the buffer width - 1, top and bottom the rows the window shows.
// All 0 when the buffer cannot be queried.
struct ScreenMetrics {
    int16_t left = 0;
    int16_t top = 0;
    int16_t right = 0;
    int16_t bottom = 0;
};

// Read on first need and again after every console write, until
// fixScreenMetrics() freezes them.
ScreenMetrics screenMetrics();
// Reads the metrics once more and keeps them for the rest of the run; later
// changes of the window no longer reach console output.
void fixScreenMetrics();
// False when the output has no window (left = right or top = bottom), as
// for output redirected to a file or a pipe.
bool hasConsoleWindow();

// The rows in which output runs and scrolls, window-relative. Until it is
// set it becomes rows 1 to the screen height at its first use.
struct TextArea {
    int32_t first = 0;
    int32_t last = 0;
};
TextArea textArea();
void setTextArea(int32_t first, int32_t last);

// True while a write that filled the bottom row's last cell waits for the
// next output to start the new row.
bool pendingLineEnd();

// Sets up the console channel (channel 0) if that has not happened yet: its
// device writes through writeConsole, its width is the screen width and its
// column the cursor column - 1. Every console operation here does this
// first; so must whoever writes text to channel 0 before any of them.
void setUpConsoleChannel();
// The console channel's line width (its column is kept modulo the width).
void setConsoleLineWidth(int32_t width);
// Installs the read operation of the console device.
void setConsoleRead(ChannelResult (*read)(Channel&, void* destination, uint32_t& count));

// writeConsole flag: run even when count is 0, which carries out a pending
// line end without writing anything. Other flag bits are ignored.
inline constexpr uint32_t kWriteEvenIfEmpty = 8;

// Puts count bytes at the cursor (see the top of this file). Bytes 0 to 255
// other than the control bytes are characters of the console's code page.
void writeConsole(const void* bytes, int32_t count, uint32_t flags);

// placeCursor result bit: the cursor was visible before the call.
inline constexpr uint32_t kCursorWasVisible = 65536;

// Moves the cursor to (row, column); 0 keeps the current row or column. A
// row outside the text area or a column outside 1 to the screen width is
// refused: the cursor stays and only the visibility takes effect.
// visibility < 0 keeps the cursor's visibility, 0 hides it, > 0 shows it.
// Drops a pending line end. A column other than 0 becomes the console
// channel's column. Returns (row & 255) * 256 + (column & 255) of the
// resolved cell, plus kCursorWasVisible.
uint32_t placeCursor(int32_t row, int32_t column, int32_t visibility);

struct CursorCell {
    int32_t column = 0;
    int32_t row = 0;
};
// The cursor cell; (0, 0) when the console cannot be queried.
CursorCell cursorPosition();

struct ConsoleSize {
    int32_t columns = 0;
    int32_t rows = 0;
};
// The screen width and height; 80 by 25 when the output has no window.
ConsoleSize consoleSize();

// Forgets handles, metrics, text area, pending line end and the console
// channel, as at process start. For tests that install a new console host.
void resetConsoleOutput();

}  // namespace s2p
