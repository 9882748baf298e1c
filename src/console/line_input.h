// Line input at the console: the line editor, prompted input, and taking
// one item out of what was typed.
//
// The line editor (readConsoleLine) takes key codes from the key queue,
// echoes typed characters at the cursor, and supports Left, Right, Home,
// End, Up and Down, Delete, Backspace, Tab, Esc and Enter on a line that may
// wrap over several rows. Typing always inserts; the line has no length
// limit. Enter finishes without writing a line end, so the cursor stays
// right after the typed text on its row.
//
// consoleInput shows a prompt, runs the editor and keeps the typed line in
// the input context; takeInputItem then takes the first comma-separated
// item out of it. When standard input is no console, no prompt is shown and
// items are read straight from standard input through channel 0.
//
// Rows and columns are 1-based and window-relative, as in console_output.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "channels/channels.h"

namespace s2p {

// The longest item takeInputItem delivers; the rest of a longer one is cut.
inline constexpr size_t kMaxInputItem = 4096;

// Shows the prompt (if any, then "? " if addQuestionMark), reads a line with
// the editor and keeps it for takeInputItem; with addLineEnd a line end
// follows the typed text. With standard input redirected nothing is shown
// or read here: the next items come from standard input. The first call
// installs the console device's read.
void consoleInput(std::optional<std::string_view> prompt, bool addQuestionMark, bool addLineEnd);

// Replaces destination with the next item of the last consoleInput:
// leading spaces and tabs skipped; an item in double quotes runs to the
// closing quote, any other item to a comma, CR, LF or the end (its inner and
// trailing spaces kept); at most kMaxInputItem characters, and nothing from
// a zero byte on. Empty when nothing is left.
void takeInputItem(std::string& destination);

// Runs the line editor until Enter (CR or LF) and returns the typed line.
std::string readConsoleLine();

// The line editor's cursor cell and the screen size it moves on.
struct EditorCursor {
    int32_t column = 1;
    int32_t row = 1;
    int32_t columns = 80;
    int32_t rows = 25;
};

// Moves the editor's cursor by `cells` positions in reading order (negative
// moves back, over row starts to the end of the row above) and places the
// console cursor there. The cell after the bottom-right one scrolls the
// screen up one row and puts the cursor at column 1 of the bottom row. A
// cell outside the text area is refused by the console, so the cursor
// stays, but `cursor` takes the new cell all the same.
void stepCursor(EditorCursor& cursor, int32_t cells);

// True once a read of redirected standard input has met the end of its
// data and nothing given back is left: from then on every item is empty.
// Always false while the items come from a typed line.
bool redirectedInputExhausted();

// True when the items of the last consoleInput come from a line typed at
// the console (console text), false when they come from redirected standard
// input (the bytes as they came).
bool itemsWereTyped();

// True when the last consoleInput asked on a terminal of plain lines
// (ConsoleHost::plainLineTerminal): the terminal echoed the typed line with
// its line end, and the next output starts a line of its own.
bool lineDialogue();

// The console device's read for redirected standard input: fills
// `destination` with up to `count` bytes, sets count to the number read,
// zeroes the bytes the input could not supply, and returns Ok.
ChannelResult readStandardInput(Channel& channel, void* destination, uint32_t& count);

// What the last consoleInput left for takeInputItem.
struct InputContext {
    bool fromStandardInput = false;  // items come from channel 0, not from `line`
    // Channel 0 is a terminal of plain lines: an item is the first of the
    // typed line, whose rest goes with it.
    bool plainLines = false;
    std::string line;
    size_t position = 0;
};

// What the line input keeps between calls, in one record for the process
// (lineInputState, which every function above uses). A fresh record is the
// state at process start: test support puts one in place between tests
// that install a new console host, after resetConsoleOutput, which drops
// the read (tests/support/process_state.h).
struct LineInputState {
    InputContext context;
    bool readChosen = false;
    // A read of standard input has come back with fewer bytes than asked.
    bool standardInputEnded = false;
    // The same, for the one read that takeInputItem is waiting for.
    bool lastReadShort = false;
};
LineInputState& lineInputState();

}  // namespace s2p
