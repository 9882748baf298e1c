// Drawing a screen buffer on a VT/ANSI terminal: the window of the buffer
// appears at the terminal's top-left corner and the terminal's cursor stands
// where the buffer's cursor is. A terminal smaller than the window shows the
// part of it around the cursor. Platform-free: it produces the bytes, the
// terminal host writes them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/console_host.h"
#include "platform/screen_buffer_model.h"

namespace s2p::platform {

class VtWriter {
public:
    // A terminal that takes UTF-8 shows the bytes 160 to 255 as the Latin-1
    // characters of those codes; any other terminal gets those bytes as
    // they are.
    explicit VtWriter(bool utf8Terminal);

    // The next draw clears the terminal and draws the whole window again.
    void requestClear();

    // The terminal was given back (leaveSequence) and is taken again: the
    // next draw starts as the first one does, its own settings included.
    void restart();

    // Appends to `out` what brings the terminal, `terminalSize` cells
    // (columns, rows), in line with the window of `model`: the cells that
    // changed since the last draw, then the cursor's place and visibility.
    // Where the window has more columns or rows than the terminal, the
    // terminal shows a part of it that holds the cursor's cell, moved no
    // further than needed since the last draw.
    // The first draw, and the first after the window or the terminal
    // changed size, clears the terminal and turns off its automatic wrap at
    // the right margin. Appends nothing when nothing changed.
    void draw(const ScreenBufferModel& model, CellCoord terminalSize, std::string& out);

    // True once a draw has written anything.
    bool started() const { return started_; }

    // What leaves the terminal ready for the shell: default attributes,
    // wrap at the margin, the cursor shown and on the line below the rows
    // the window occupies. Empty before the first draw.
    std::string leaveSequence() const;

private:
    void clearTerminal(std::string& out);
    void moveTo(int column, int row, std::string& out);
    void setAttribute(uint16_t attribute, std::string& out);
    void putGlyph(char character, std::string& out) const;

    bool utf8_;
    bool started_ = false;
    bool clearRequested_ = true;
    uint64_t drawnChanges_ = 0;
    CellCoord terminal_{0, 0};
    int columns_ = 0;  // terminal cells the window occupies
    int rows_ = 0;
    CellCoord view_{0, 0};  // the shown part's origin in the window
    std::vector<CharCell> shown_;  // what the terminal shows there
    // The terminal's state as far as it is known; -1 for unknown.
    int cursorColumn_ = -1;
    int cursorRow_ = -1;
    int cursorShown_ = -1;
    int attribute_ = -1;
};

// The SGR sequence for a console attribute: foreground in bits 0 to 3 and
// background in bits 4 to 7 (blue 1, green 2, red 4, intensity 8), reverse
// video 0x4000, underscore 0x8000. Attribute 7, grey on black, is the
// terminal's default colours.
std::string sgrForAttribute(uint16_t attribute);

}  // namespace s2p::platform
