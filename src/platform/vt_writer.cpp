/*
 * Turns a console screen buffer into VT escape text, sending cells only where they differ from
 * what the terminal already shows. draw picks the part of the window that fits the terminal,
 * compares it with the shown_ copy, and appends cursor moves, colours and glyphs to the caller's
 * string. The remembered cursor, attribute and shown_ have to match the terminal, so the text must
 * reach it whole and in order; once something else has written there, restart makes the next draw
 * begin afresh. leaveSequence gives the closing text and changes no state.
 */
#include "platform/vt_writer.h"

#include <algorithm>

namespace s2p::platform {

namespace {

void appendNumber(int value, std::string& out) {
    char digits[12];
    int length = 0;
    // Digits come lowest first and are pushed in reverse; testing at the end makes 0 give one
    // digit. The value must not be negative.
    do {
        digits[length++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    while (length > 0) out.push_back(digits[--length]);
}

// Console colours count blue 1, green 2, red 4; ANSI colours red 1, green 2,
// blue 4.
int ansiColour(int consoleColour) {
    // Red and blue swap places and green keeps its bit: 4 becomes 1, 3 becomes 6.
    return ((consoleColour & 4) ? 1 : 0) | (consoleColour & 2) | ((consoleColour & 1) ? 4 : 0);
}

// The first of `shown` window cells to show out of `total`, so that the
// cell `cursor` lies among them, starting from the earlier `first`.
int followCursor(int first, int cursor, int shown, int total) {
    if (shown >= total) return 0;
    if (cursor >= 0 && cursor < total) {
        if (cursor < first) first = cursor;
        // With first 0, shown 25 and cursor 30, first becomes 6, so cells 6 to 30 show and the
        // cursor is on the last one.
        if (cursor >= first + shown) first = cursor - shown + 1;
    }
    return std::clamp(first, 0, total - shown);
}

}  // namespace

std::string sgrForAttribute(uint16_t attribute) {
    std::string sgr = "\x1b[0";
    // Colour byte 7 adds no colour codes, so the leading reset leaves the terminal's own default
    // colours. 0x1E gives 93 (bright, red plus green) on 44 (blue).
    if ((attribute & 0xFF) != 7) {
        int foreground = attribute & 0x0F;
        int background = (attribute >> 4) & 0x0F;
        sgr += ';';
        appendNumber(((foreground & 8) ? 90 : 30) + ansiColour(foreground & 7), sgr);
        sgr += ';';
        appendNumber(((background & 8) ? 100 : 40) + ansiColour(background & 7), sgr);
    }
    if (attribute & 0x8000) sgr += ";4";
    if (attribute & 0x4000) sgr += ";7";
    sgr += 'm';
    return sgr;
}

VtWriter::VtWriter(bool utf8Terminal) : utf8_(utf8Terminal) {}

void VtWriter::requestClear() { clearRequested_ = true; }

void VtWriter::restart() {
    started_ = false;
    clearRequested_ = true;
    // Equal to neither 0 nor 1, so the next draw sends the cursor's visibility again.
    cursorShown_ = -1;
}

void VtWriter::clearTerminal(std::string& out) {
    // Without automatic wrap, a glyph in the last column of the last row
    // does not scroll the terminal.
    if (!started_) out += "\x1b[?7l";
    // Colours are reset before the erase because many terminals fill erased cells with the current
    // background; shown_ is then filled with matching blanks.
    out += "\x1b[0m\x1b[2J";
    attribute_ = 7;
    // No real position is -1, so the next moveTo sends its sequence.
    cursorColumn_ = -1;
    cursorRow_ = -1;
    std::fill(shown_.begin(), shown_.end(), CharCell{' ', 7});
    started_ = true;
    clearRequested_ = false;
}

void VtWriter::moveTo(int column, int row, std::string& out) {
    // Neighbouring changed cells need no move, as draw advances the remembered column after each
    // glyph.
    if (column == cursorColumn_ && row == cursorRow_) return;
    out += "\x1b[";
    appendNumber(row + 1, out);
    out += ';';
    appendNumber(column + 1, out);
    out += 'H';
    cursorColumn_ = column;
    cursorRow_ = row;
}

void VtWriter::setAttribute(uint16_t attribute, std::string& out) {
    if (attribute == attribute_) return;
    out += sgrForAttribute(attribute);
    attribute_ = attribute;
}

void VtWriter::putGlyph(char character, std::string& out) const {
    auto byte = static_cast<unsigned char>(character);
    if (byte >= 0x20 && byte < 0x7F) {
        out.push_back(character);
    } else if (byte == 0) {
        out.push_back(' ');
    } else if (byte >= 0xA0) {
        if (utf8_) {
            // Codes A0 to FF take two UTF-8 bytes: E9 becomes C3 A9.
            out.push_back(static_cast<char>(0xC0 | (byte >> 6)));
            out.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
        } else {
            out.push_back(character);
        }
    } else {
        // Control codes would act on the terminal instead of showing.
        out.push_back('?');
    }
}

void VtWriter::draw(const ScreenBufferModel& model, CellCoord terminalSize, std::string& out) {
    ScreenBufferInfo info = model.info();
    int windowColumns = std::max(info.window.right - info.window.left + 1, 0);
    int windowRows = std::max(info.window.bottom - info.window.top + 1, 0);
    int columns = std::max(std::min<int>(windowColumns, terminalSize.x), 0);
    int rows = std::max(std::min<int>(windowRows, terminalSize.y), 0);
    int cursorColumn = info.cursor.x - info.window.left;
    int cursorRow = info.cursor.y - info.window.top;
    // Starting from the previous view keeps the picture still until the cursor leaves it.
    CellCoord view{static_cast<int16_t>(followCursor(view_.x, cursorColumn, columns, windowColumns)),
                   static_cast<int16_t>(followCursor(view_.y, cursorRow, rows, windowRows))};
    // A terminal that changed size may have moved or lost what it showed.
    bool resized = columns != columns_ || rows != rows_ || terminalSize.x != terminal_.x ||
                   terminalSize.y != terminal_.y;
    bool moved = view.x != view_.x || view.y != view_.y;
    // This return also skips the cursor part at the end, so a cursor change within the view is
    // drawn only if it raises changeCount.
    if (!resized && !moved && !clearRequested_ && started_ && model.changeCount() == drawnChanges_) return;
    if (resized) {
        terminal_ = terminalSize;
        columns_ = columns;
        rows_ = rows;
        // The row stride of shown_ is columns_, so both change together, before clearTerminal
        // blanks the copy.
        shown_.assign(static_cast<size_t>(columns) * static_cast<size_t>(rows), CharCell{' ', 7});
    }
    view_ = view;
    if (resized || clearRequested_ || !started_) clearTerminal(out);
    drawnChanges_ = model.changeCount();

    for (int row = 0; row < rows_; ++row) {
        for (int column = 0; column < columns_; ++column) {
            const CharCell& wanted = model.cell(static_cast<int16_t>(info.window.left + view_.x + column),
                                                static_cast<int16_t>(info.window.top + view_.y + row));
            CharCell& shown = shown_[static_cast<size_t>(row) * static_cast<size_t>(columns_) +
                                     static_cast<size_t>(column)];
            // After a clear, spaces with attribute 7 already match and cost no output.
            if (wanted.character == shown.character && wanted.attribute == shown.attribute) continue;
            moveTo(column, row, out);
            setAttribute(wanted.attribute, out);
            putGlyph(wanted.character, out);
            shown = wanted;
            // At the right margin the cursor stays put; elsewhere it moves on.
            cursorColumn_ = column + 1 < terminalSize.x ? column + 1 : -1;
        }
    }

    uint32_t cursorSize = 0;
    bool cursorVisible = false;
    model.cursorInfo(cursorSize, cursorVisible);
    cursorColumn -= view_.x;
    cursorRow -= view_.y;
    bool inside = cursorColumn >= 0 && cursorColumn < columns_ && cursorRow >= 0 && cursorRow < rows_;
    if (inside) moveTo(cursorColumn, cursorRow, out);
    int show = cursorVisible && inside ? 1 : 0;
    // The cursor is hidden while it lies outside the drawn part, and the code is sent only on a
    // change.
    if (show != cursorShown_) {
        out += show ? "\x1b[?25h" : "\x1b[?25l";
        cursorShown_ = show;
    }
}

std::string VtWriter::leaveSequence() const {
    // Nothing was drawn since construction or restart, so there is nothing to undo.
    if (!started_) return {};
    std::string out = "\x1b[0m\x1b[?7h\x1b[?25h\x1b[";
    // The last row the window occupies, then one line further: below a
    // window as high as the terminal, the line end scrolls.
    appendNumber(std::max(rows_, 1), out);
    out += ";1H\r\n";
    return out;
}

}  // namespace s2p::platform
