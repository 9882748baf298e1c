// Drawing a screen buffer on a VT terminal: the bytes the writer produces are
// replayed into a small terminal model, which must then show the window of
// the buffer at its top-left corner, with the cursor in its place.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "platform/screen_buffer_model.h"
#include "platform/vt_writer.h"

namespace s2p::platform {
namespace {

// The colours and renditions a terminal cell is drawn with.
struct Rendition {
    int foreground = 39;  // 39 and 49: the terminal's default colours
    int background = 49;
    bool underline = false;
    bool reverse = false;
    // Compares all four members, which lets the colour test check a cell's whole look with one
    // EXPECT_EQ.
    bool operator==(const Rendition&) const = default;
};

// Just enough of a VT terminal for what the writer sends: cursor position
// (CSI row;col H), erase display (CSI 2 J), SGR 0/4/7/30-37/40-47/90-97/
// 100-107, cursor visibility (CSI ?25 h/l), automatic wrap (CSI ?7 h/l), CR,
// LF, and printable characters (UTF-8 when asked). Anything else is
// recorded as unknown, and a test fails on it.
class VtScreen {
public:
    struct Cell {
        // A string rather than a char, because in UTF-8 mode one cell can hold a character of
        // several bytes.
        std::string glyph = " ";
        Rendition rendition;
    };

    VtScreen(int columns, int rows, bool utf8)
        : columns_(columns), rows_(rows), utf8_(utf8),
          cells_(static_cast<size_t>(columns) * static_cast<size_t>(rows)) {}

    // Cursor, colours and modes carry over from one call to the next, so successive draws can be
    // replayed one after another as a terminal would receive them. An escape sequence or UTF-8
    // character has to be complete within one call.
    void replay(const std::string& bytes) {
        for (size_t i = 0; i < bytes.size(); ++i) {
            auto byte = static_cast<unsigned char>(bytes[i]);
            if (byte == 0x1B) {
                // escape returns the index of the last byte it consumed, and the loop's own
                // increment then steps to the byte after it.
                i = escape(bytes, i);
            } else if (byte == '\r') {
                column_ = 0;
                wrapPending_ = false;
            } else if (byte == '\n') {
                lineFeed();
            } else if (byte < 0x20 || byte == 0x7F) {
                unknown += "control " + std::to_string(byte) + "; ";
            } else if (utf8_ && byte >= 0x80) {
                // The lead byte tells how long the character is: 0xC3 is below 0xE0, so it and the
                // next byte, 0xA9 for instance, go into one cell as a single glyph.
                size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
                put(bytes.substr(i, length));
                i += length - 1;
            } else {
                put(std::string(1, static_cast<char>(byte)));
            }
        }
    }

    const Cell& cell(int column, int row) const {
        return cells_[static_cast<size_t>(row) * static_cast<size_t>(columns_) + static_cast<size_t>(column)];
    }
    // Joins the glyphs of all columns, blanks included, so expected texts must be padded to the
    // full width. Positions in the result match columns as long as each glyph is one byte.
    std::string rowText(int row) const {
        std::string text;
        for (int column = 0; column < columns_; ++column) text += cell(column, row).glyph;
        return text;
    }

    int column() const { return column_; }
    int row() const { return row_; }
    bool cursorVisible() const { return cursorVisible_; }
    bool autowrap() const { return autowrap_; }
    int clears() const { return clears_; }
    std::string unknown;

private:
    // Handles the sequence whose ESC byte is at the given index and returns the index of its last
    // byte. When no '[' follows, just the ESC is consumed, and the bytes after it are replayed as
    // ordinary ones.
    size_t escape(const std::string& bytes, size_t at) {
        if (at + 1 >= bytes.size() || bytes[at + 1] != '[') {
            unknown += "escape; ";
            return at;
        }
        size_t end = at + 2;
        // Parameter bytes run from 0x30 to 0x3F, which takes in the digits, ';' and '?'. The first
        // byte outside that range ends the sequence and names its function: "\x1b[6;4H" yields the
        // parameters "6;4" and the final 'H'.
        while (end < bytes.size() && static_cast<unsigned char>(bytes[end]) >= 0x30 &&
               static_cast<unsigned char>(bytes[end]) <= 0x3F) {
            ++end;
        }
        if (end >= bytes.size()) {
            unknown += "cut-off sequence; ";
            return end;
        }
        std::string parameters = bytes.substr(at + 2, end - at - 2);
        control(parameters, bytes[end]);
        return end;
    }

    static std::vector<int> numbers(const std::string& parameters) {
        // Starting with one zero means that an empty parameter string gives {0}, so a bare "CSI m"
        // is a reset. An omitted number also reads as 0: ";5" becomes {0, 5}, and "6;4" becomes
        // {6, 4}.
        std::vector<int> values{0};
        for (char c : parameters) {
            if (c == ';') {
                values.push_back(0);
            } else {
                values.back() = values.back() * 10 + (c - '0');
            }
        }
        return values;
    }

    void control(const std::string& parameters, char final) {
        // The private modes are matched as whole strings before anything goes to numbers, whose
        // digit arithmetic has no meaning for '?'.
        if (parameters == "?25" && (final == 'h' || final == 'l')) {
            cursorVisible_ = final == 'h';
        } else if (parameters == "?7" && (final == 'h' || final == 'l')) {
            autowrap_ = final == 'h';
        } else if (final == 'H') {
            std::vector<int> at = numbers(parameters);
            // Positions on the wire count from 1, and a 0 or missing number means 1. "6;4" becomes
            // row 5, column 3; values past the edge are clamped to the last row or column.
            row_ = std::clamp(std::max(at[0], 1), 1, rows_) - 1;
            column_ = std::clamp(at.size() > 1 ? std::max(at[1], 1) : 1, 1, columns_) - 1;
            wrapPending_ = false;
        } else if (final == 'J' && parameters == "2") {
            // The blanks take the rendition in force at that moment, so clearing while a colour is
            // set leaves coloured cells behind. The cursor stays where it is.
            for (Cell& c : cells_) c = Cell{" ", rendition_};
            ++clears_;
        } else if (final == 'm') {
            // Parameters act from left to right, which matters for "0;97;44": the 0 first drops
            // the old rendition, then the two colours are set. With the 0 last, nothing of them
            // would remain.
            for (int value : numbers(parameters)) sgr(value);
        } else {
            unknown += "CSI " + parameters + final + "; ";
        }
    }

    void sgr(int value) {
        if (value == 0) {
            rendition_ = Rendition{};
        } else if (value == 4) {
            rendition_.underline = true;
        } else if (value == 7) {
            rendition_.reverse = true;
        } else if ((value >= 30 && value <= 37) || (value >= 90 && value <= 97)) {
            rendition_.foreground = value;
        } else if ((value >= 40 && value <= 47) || (value >= 100 && value <= 107)) {
            rendition_.background = value;
        } else {
            unknown += "SGR " + std::to_string(value) + "; ";
        }
    }

    // Moves down without touching the column, as a bare LF does; going back to column 0 takes a
    // CR. On the last row the screen scrolls instead, and the cursor's row number stays the same.
    void lineFeed() {
        wrapPending_ = false;
        if (row_ + 1 < rows_) {
            ++row_;
            return;
        }
        // Erasing the first row's cells shifts the rest up by one row, and resize then adds
        // default blank cells at the bottom, so the number of cells is unchanged.
        cells_.erase(cells_.begin(), cells_.begin() + columns_);
        cells_.resize(static_cast<size_t>(columns_) * static_cast<size_t>(rows_));
    }

    // Wrapping is deferred, as on real VT terminals: a glyph in the last column leaves the cursor
    // there, and the next glyph moves to the following line before it is stored. With autowrap off
    // no wrap is noted, and the next glyph overwrites the last column.
    void put(const std::string& glyph) {
        if (wrapPending_) {
            column_ = 0;
            lineFeed();
        }
        cells_[static_cast<size_t>(row_) * static_cast<size_t>(columns_) + static_cast<size_t>(column_)] =
            Cell{glyph, rendition_};
        if (column_ + 1 < columns_) {
            ++column_;
        } else if (autowrap_) {
            wrapPending_ = true;
        }
    }

    int columns_;
    int rows_;
    bool utf8_;
    std::vector<Cell> cells_;
    int column_ = 0;
    int row_ = 0;
    // Set after a glyph has filled the last column with autowrap on. CR, LF and cursor positioning
    // cancel it, so a write to the corner followed by one of these causes no extra line.
    bool wrapPending_ = false;
    bool cursorVisible_ = true;
    bool autowrap_ = true;
    int clears_ = 0;
    Rendition rendition_;
};

// Puts the text into the model, one cell per char, all with the same attribute. It returns void
// because ASSERT_TRUE needs that; a failure ends this helper, while the calling test goes on
// unless it checks for it.
void writeText(ScreenBufferModel& model, CellCoord at, const std::string& text, uint16_t attribute = 7) {
    std::vector<CharCell> cells;
    for (char c : text) cells.push_back(CharCell{c, attribute});
    ASSERT_TRUE(model.writeCells(cells.data(), static_cast<int16_t>(cells.size()), at));
}

// The window set-up of the interactive program: 28 by 20 cells.
ScreenBufferModel windowModel(CellCoord terminal) {
    // Takes the larger value in each direction, so that both the terminal and the 28 by 20 window
    // fit: a 40 by 24 terminal gives 40 by 24, a 40 by 12 one gives 40 by 20.
    CellCoord largest{std::max<int16_t>(terminal.x, 28), std::max<int16_t>(terminal.y, 20)};
    ScreenBufferModel model(largest, terminal, largest);
    // The window shrinks before the buffer does, since a console buffer may not be smaller than
    // its window. The corners are inclusive, so 27 and 19 stand for 28 columns and 20 rows. EXPECT
    // is used because ASSERT cannot return from a function with a result.
    EXPECT_TRUE(model.setWindow(CellRect{0, 0, 27, 19}));
    EXPECT_TRUE(model.setBufferSize(CellCoord{28, 20}));
    return model;
}

// The terminal must show what the model's window shows from `origin` on,
// cut to the terminal, and its cursor where the model's is.
void expectShows(const VtScreen& screen, const ScreenBufferModel& model, CellCoord terminal,
                 CellCoord origin = CellCoord{0, 0}) {
    // Stops here on unknown output, because after a sequence the model did not understand, the
    // cells and the cursor no longer say anything reliable.
    ASSERT_EQ(screen.unknown, "");
    ScreenBufferInfo info = model.info();
    int columns = std::min(info.window.right - info.window.left + 1, static_cast<int>(terminal.x));
    int rows = std::min(info.window.bottom - info.window.top + 1, static_cast<int>(terminal.y));
    for (int row = 0; row < rows; ++row) {
        // The origin counts from the window's top-left corner, not the buffer's, so both offsets
        // are added to reach the model's row and column.
        std::string expected = model.rowText(static_cast<int16_t>(info.window.top + origin.y + row))
                                   .substr(static_cast<size_t>(info.window.left + origin.x), static_cast<size_t>(columns));
        EXPECT_EQ(screen.rowText(row).substr(0, static_cast<size_t>(columns)), expected) << "row " << row;
    }
    uint32_t size = 0;
    bool visible = false;
    model.cursorInfo(size, visible);
    // Turns the buffer position into a terminal position. With the window at 0,0 and an origin of
    // 8,10, a cursor at 27,19 is expected at column 19, row 9.
    int cursorColumn = info.cursor.x - info.window.left - origin.x;
    int cursorRow = info.cursor.y - info.window.top - origin.y;
    bool inside = cursorColumn >= 0 && cursorColumn < columns && cursorRow >= 0 && cursorRow < rows;
    // A cursor outside the part shown must be hidden even if the model has it visible; its
    // position is then not compared, as there is no right place for it.
    EXPECT_EQ(screen.cursorVisible(), visible && inside);
    if (inside) {
        EXPECT_EQ(screen.column(), cursorColumn);
        EXPECT_EQ(screen.row(), cursorRow);
    }
}

// The window cell in the terminal's top-left cell, from where the terminal
// shows the window's cursor (it is inside whenever the writer follows it).
CellCoord originShown(const VtScreen& screen, const ScreenBufferModel& model) {
    ScreenBufferInfo info = model.info();
    return CellCoord{static_cast<int16_t>(info.cursor.x - info.window.left - screen.column()),
                     static_cast<int16_t>(info.cursor.y - info.window.top - screen.row())};
}

// What the writer leaves the terminal with: the cursor goes to the last row
// the window occupies (`rows`), then a line further.
std::string leavingBelowRow(int rows) {
    return "\x1b[0m\x1b[?7h\x1b[?25h\x1b[" + std::to_string(rows) + ";1H\r\n";
}

TEST(VtWriter, FirstDrawClearsTheTerminalAndShowsTheWindowAtTheTopLeft) {
    CellCoord terminal{40, 24};
    ScreenBufferModel model = windowModel(terminal);
    writeText(model, CellCoord{0, 0}, "Enter filename without .s2p");
    writeText(model, CellCoord{0, 2}, "File: ");
    ASSERT_TRUE(model.setCursorPosition(CellCoord{6, 2}));

    VtScreen screen(terminal.x, terminal.y, false);
    screen.replay(std::string(30, 'x') + "\r\n" + std::string(30, 'y'));  // what the shell left
    VtWriter writer(false);
    std::string out;
    writer.draw(model, terminal, out);
    screen.replay(out);

    EXPECT_EQ(screen.clears(), 1);
    EXPECT_FALSE(screen.autowrap());
    expectShows(screen, model, terminal);
    // Outside the window the terminal is blank.
    EXPECT_EQ(screen.rowText(1), std::string(40, ' '));
    EXPECT_EQ(screen.rowText(20), std::string(40, ' '));
    EXPECT_EQ(screen.rowText(0).substr(28), std::string(12, ' '));
    EXPECT_EQ(writer.leaveSequence(), leavingBelowRow(20));
}

TEST(VtWriter, LaterDrawsSendOnlyWhatChanged) {
    CellCoord terminal{40, 24};
    ScreenBufferModel model = windowModel(terminal);
    writeText(model, CellCoord{0, 0}, "File: ");
    ASSERT_TRUE(model.setCursorPosition(CellCoord{6, 0}));
    VtWriter writer(false);
    std::string out;
    // This output is not compared. It brings the writer to a known state, against which the
    // following draws send their differences.
    writer.draw(model, terminal, out);

    // The line editor echoes one key: one cell and the cursor.
    writeText(model, CellCoord{6, 0}, "a");
    ASSERT_TRUE(model.setCursorPosition(CellCoord{7, 0}));
    out.clear();
    writer.draw(model, terminal, out);
    // The cursor already stood at column 6, and printing the letter moves it to column 7, where
    // the model wants it. Neither a position nor a colour sequence is therefore needed.
    EXPECT_EQ(out, "a");

    // A cell elsewhere: the cursor goes there and comes back.
    writeText(model, CellCoord{3, 5}, "Z");
    out.clear();
    writer.draw(model, terminal, out);
    // The model counts from 0 and the terminal from 1: column 3, row 5 is sent as 6;4, and the
    // cursor's place at column 7, row 0 as 1;8.
    EXPECT_EQ(out, "\x1b[6;4HZ\x1b[1;8H");

    out.clear();
    writer.draw(model, terminal, out);
    EXPECT_EQ(out, "");
}

// On a terminal that holds the window, and on one smaller than the window,
// which shows the part around the cursor.
TEST(VtWriter, ReplaysToTheModelAfterEveryStepOfARandomSession) {
    for (CellCoord terminal : {CellCoord{40, 24}, CellCoord{20, 10}}) {
        ScreenBufferModel model(CellCoord{28, 20}, CellCoord{28, 20}, CellCoord{28, 20});
        VtScreen screen(terminal.x, terminal.y, false);
        VtWriter writer(false);
        std::mt19937 random(20240611);
        auto pick = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
        CellCoord origin{0, 0};
        for (int step = 0; step < 400; ++step) {
            switch (pick(0, 5)) {
                case 0: {
                    std::string text;
                    for (int n = pick(1, 30); n > 0; --n) text.push_back(static_cast<char>(pick(0x20, 0x7E)));
                    writeText(model,
                              CellCoord{static_cast<int16_t>(pick(0, 27)), static_cast<int16_t>(pick(0, 19))}, text);
                    break;
                }
                case 1:
                    // The console's scroll: everything up by some rows, spaces below.
                    ASSERT_TRUE(model.scrollRegion(CellRect{0, 0, 27, 19},
                                                   CellCoord{0, static_cast<int16_t>(-pick(1, 3))},
                                                   CharCell{' ', 7}));
                    break;
                case 2:
                    ASSERT_TRUE(model.fillCharacters(' ', static_cast<uint32_t>(pick(1, 60)),
                                                     CellCoord{0, static_cast<int16_t>(pick(0, 19))}));
                    break;
                case 3:
                    ASSERT_TRUE(model.setCursorPosition(
                        CellCoord{static_cast<int16_t>(pick(0, 27)), static_cast<int16_t>(pick(0, 19))}));
                    break;
                case 4:
                    ASSERT_TRUE(model.setCursorInfo(25, pick(0, 3) != 0));
                    break;
                case 5: {
                    std::string out;
                    writer.draw(model, terminal, out);
                    screen.replay(out);
                    CellCoord cursor = model.info().cursor;
                    CellCoord shown = originShown(screen, model);
                    // The cursor's cell is shown, and the part moved only as
                    // far as that needs.
                    int columns = std::min<int>(28, terminal.x);
                    int rows = std::min<int>(20, terminal.y);
                    EXPECT_TRUE(cursor.x >= shown.x && cursor.x < shown.x + columns) << "step " << step;
                    EXPECT_TRUE(cursor.y >= shown.y && cursor.y < shown.y + rows) << "step " << step;
                    if (shown.x != origin.x) {
                        EXPECT_TRUE(cursor.x == shown.x || cursor.x == shown.x + columns - 1);
                    }
                    if (shown.y != origin.y) {
                        EXPECT_TRUE(cursor.y == shown.y || cursor.y == shown.y + rows - 1);
                    }
                    origin = shown;
                    ASSERT_NO_FATAL_FAILURE(expectShows(screen, model, terminal, origin))
                        << "step " << step << " on " << terminal.x << "x" << terminal.y;
                    break;
                }
            }
        }
        std::string out;
        writer.draw(model, terminal, out);
        screen.replay(out);
        expectShows(screen, model, terminal, originShown(screen, model));
        EXPECT_EQ(screen.clears(), 1);
    }
}

TEST(VtWriter, ATerminalSmallerThanTheWindowShowsThePartAroundTheCursor) {
    CellCoord terminal{20, 10};
    ScreenBufferModel model(CellCoord{28, 20}, CellCoord{28, 20}, CellCoord{28, 20});
    writeText(model, CellCoord{0, 0}, "0123456789ABCDEFGHIJKLMNOPQR");
    writeText(model, CellCoord{0, 9}, "row nine");
    writeText(model, CellCoord{0, 10}, "row ten");
    writeText(model, CellCoord{0, 19}, "bottom row");
    ASSERT_TRUE(model.setCursorPosition(CellCoord{4, 9}));

    VtScreen screen(terminal.x, terminal.y, false);
    VtWriter writer(false);
    std::string out;
    writer.draw(model, terminal, out);
    screen.replay(out);
    EXPECT_EQ(screen.unknown, "");
    EXPECT_EQ(screen.rowText(0), "0123456789ABCDEFGHIJ");
    EXPECT_EQ(screen.rowText(9), "row nine            ");
    EXPECT_TRUE(screen.cursorVisible());
    EXPECT_EQ(screen.column(), 4);
    EXPECT_EQ(screen.row(), 9);
    EXPECT_EQ(writer.leaveSequence(), leavingBelowRow(10));

    // One row further down: the part moves down by one row.
    ASSERT_TRUE(model.setCursorPosition(CellCoord{2, 10}));
    out.clear();
    writer.draw(model, terminal, out);
    screen.replay(out);
    EXPECT_EQ(screen.rowText(8), "row nine            ");
    EXPECT_EQ(screen.rowText(9), "row ten             ");
    EXPECT_EQ(screen.row(), 9);
    EXPECT_EQ(screen.column(), 2);

    // To the bottom-right corner: the last rows and columns.
    ASSERT_TRUE(model.setCursorPosition(CellCoord{27, 19}));
    out.clear();
    writer.draw(model, terminal, out);
    screen.replay(out);
    expectShows(screen, model, terminal, CellCoord{8, 10});
    EXPECT_EQ(screen.rowText(9), "ow                  ");
    EXPECT_EQ(screen.row(), 9);
    EXPECT_EQ(screen.column(), 19);

    // Back up to row 0: the part follows, the columns stay.
    ASSERT_TRUE(model.setCursorPosition(CellCoord{10, 0}));
    out.clear();
    writer.draw(model, terminal, out);
    screen.replay(out);
    expectShows(screen, model, terminal, CellCoord{8, 0});
    EXPECT_EQ(screen.rowText(0), "89ABCDEFGHIJKLMNOPQR");
    EXPECT_EQ(screen.column(), 2);
    EXPECT_EQ(screen.row(), 0);
    EXPECT_EQ(screen.clears(), 1);
}

TEST(VtWriter, ALastColumnCellOnTheLastRowDoesNotScroll) {
    CellCoord terminal{28, 20};
    ScreenBufferModel model = windowModel(terminal);
    writeText(model, CellCoord{0, 0}, "top");
    writeText(model, CellCoord{0, 19}, std::string(28, '#'));
    VtScreen screen(terminal.x, terminal.y, false);
    VtWriter writer(false);
    std::string out;
    // Here the terminal is exactly as large as the window, so the draw has to fill the
    // bottom-right cell. If a wrap followed from that, the screen would scroll and "top" would be
    // lost from row 0.
    writer.draw(model, terminal, out);
    out += "\x1b[20;28H#";  // even once more into the corner
    screen.replay(out);
    EXPECT_EQ(screen.rowText(0).substr(0, 3), "top");
    EXPECT_EQ(screen.rowText(19), std::string(28, '#'));
}

TEST(VtWriter, SetUpAndTerminalResizeRedrawEverything) {
    CellCoord terminal{40, 24};
    ScreenBufferModel model = windowModel(terminal);
    writeText(model, CellCoord{0, 0}, "kept");
    VtWriter writer(false);
    std::string out;
    writer.draw(model, terminal, out);

    // What somebody else wrote onto the terminal goes at the next clear.
    VtScreen screen(terminal.x, terminal.y, false);
    screen.replay(out + "\x1b[5;1Hnoise");
    // The writer sends differences from what it last drew and cannot know about the foreign text.
    // Without this request the unchanged model would give no output, and the noise would stay.
    writer.requestClear();
    out.clear();
    writer.draw(model, terminal, out);
    screen.replay(out);
    EXPECT_EQ(screen.clears(), 2);
    expectShows(screen, model, terminal);
    EXPECT_EQ(screen.rowText(4), std::string(40, ' '));

    // A resized terminal has lost what it showed: all is drawn again.
    CellCoord larger{50, 30};
    VtScreen resized(larger.x, larger.y, false);
    // The new screen stands for the same terminal after resizing. Autowrap was switched off there
    // by the first draw, whereas a fresh VtScreen starts with it on, so that state is set by hand.
    resized.replay("\x1b[?7l");
    out.clear();
    writer.draw(model, larger, out);
    resized.replay(out);
    // No requestClear came before this draw; the changed size alone has to make the writer clear
    // and redraw.
    EXPECT_EQ(resized.clears(), 1);
    expectShows(resized, model, larger);
}

TEST(VtWriter, HiddenCursorIsHiddenOnTheTerminal) {
    CellCoord terminal{40, 24};
    ScreenBufferModel model = windowModel(terminal);
    VtScreen screen(terminal.x, terminal.y, false);
    VtWriter writer(false);
    std::string out;
    writer.draw(model, terminal, out);
    screen.replay(out);
    EXPECT_TRUE(screen.cursorVisible());

    // No cell changes between these draws, so the visibility by itself must be enough to produce
    // output.
    ASSERT_TRUE(model.setCursorInfo(25, false));
    out.clear();
    writer.draw(model, terminal, out);
    screen.replay(out);
    EXPECT_FALSE(screen.cursorVisible());

    ASSERT_TRUE(model.setCursorInfo(25, true));
    out.clear();
    writer.draw(model, terminal, out);
    screen.replay(out);
    EXPECT_TRUE(screen.cursorVisible());
}

TEST(VtWriter, AttributesBecomeColours) {
    struct ColourCase {
        uint16_t attribute;
        Rendition rendition;
    };
    // The low four bits give the foreground, the next four the background. The console counts blue
    // as 1 and red as 4, SGR the other way round, so background 1 becomes 44 and foreground 0x0C
    // becomes 91. Intensity adds 60: 0x9E gives 93 on 104.
    const ColourCase cases[] = {
        {0x07, {39, 49, false, false}},   // grey on black: the terminal's defaults
        {0x1F, {97, 44, false, false}},   // bright white on blue
        {0x70, {30, 47, false, false}},   // black on grey
        {0x0C, {91, 40, false, false}},   // bright red on black
        {0x02, {32, 40, false, false}},   // green
        {0x9E, {93, 104, false, false}},  // bright yellow on bright blue
        {0x8007, {39, 49, true, false}},  // underscore
        {0x4007, {39, 49, false, true}},  // reverse video
    };
    CellCoord terminal{40, 24};
    ScreenBufferModel model = windowModel(terminal);
    for (size_t i = 0; i < std::size(cases); ++i) {
        // The case's index is its column, so the cells are direct neighbours and a rendition left
        // over from one would show up in the next.
        writeText(model, CellCoord{static_cast<int16_t>(i), 1}, "A", cases[i].attribute);
    }
    VtScreen screen(terminal.x, terminal.y, false);
    VtWriter writer(false);
    std::string out;
    writer.draw(model, terminal, out);
    screen.replay(out);
    ASSERT_EQ(screen.unknown, "");
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(screen.cell(static_cast<int>(i), 1).rendition, cases[i].rendition)
            << "attribute " << std::hex << cases[i].attribute;
    }
    // Cells after the coloured ones are back in the default colours.
    EXPECT_EQ(screen.cell(10, 1).rendition, Rendition{});
}

TEST(VtWriter, EightBitCharactersAndControlCodes) {
    struct GlyphCase {
        char character;
        bool utf8;
        std::string glyph;
    };
    // Latin-1 codes from 0xA0 on become two bytes in UTF-8: for 0xE9 the top two bits give 0xC3
    // and the lower six give 0xA9. Replaced codes show as "?", except the null character, which
    // shows as a space.
    const GlyphCase cases[] = {
        {'\xE9', true, "\xC3\xA9"},   // Latin-1 e acute, as UTF-8
        {'\xA0', true, "\xC2\xA0"},
        {'\xFF', true, "\xC3\xBF"},
        {'\xE9', false, "\xE9"},       // an 8-bit terminal takes the byte
        {'\x85', true, "?"},           // C1 codes have no glyph
        {'\x85', false, "?"},
        {'\x07', false, "?"},          // a control code must not act
        {'\x1B', true, "?"},
        {'\0', false, " "},
    };
    for (const GlyphCase& c : cases) {
        CellCoord terminal{10, 3};
        ScreenBufferModel model(terminal, terminal, terminal);
        // The "x" behind it proves that the character took exactly one cell. Building the string
        // with a count keeps '\0' as a character instead of ending the text there.
        writeText(model, CellCoord{2, 1}, std::string(1, c.character) + "x");
        VtScreen screen(terminal.x, terminal.y, c.utf8);
        // Writer and screen must be given the same encoding, or the screen would split one
        // character over two cells.
        VtWriter writer(c.utf8);
        std::string out;
        writer.draw(model, terminal, out);
        screen.replay(out);
        EXPECT_EQ(screen.unknown, "");
        EXPECT_EQ(screen.cell(2, 1).glyph, c.glyph) << static_cast<int>(static_cast<unsigned char>(c.character));
        EXPECT_EQ(screen.cell(3, 1).glyph, "x");
    }
}

TEST(VtWriter, LeavingPutsTheCursorBelowTheWindow) {
    struct LeaveCase {
        CellCoord terminal;
        int cursorRow;      // where the shell goes on
        // -1 means that this row has scrolled off the top.
        int firstRowAfter;  // the terminal row that then shows the window's top row
    };
    // The shell goes on in row 20, just below the window, or in the last terminal row if there are
    // fewer: 24 rows give 20, but 12 rows give 11.
    const LeaveCase cases[] = {
        {{40, 24}, 20, 0},  // room below the window
        {{40, 21}, 20, 0},  // exactly one row to spare
        {{40, 20}, 19, -1}, // as high as the window: the terminal scrolls once
        {{40, 12}, 11, -1}, // smaller than the window
    };
    for (const LeaveCase& c : cases) {
        ScreenBufferModel model = windowModel(c.terminal);
        writeText(model, CellCoord{0, 0}, "first row");
        writeText(model, CellCoord{0, 1}, "second row");
        // Hiding the cursor and placing it in mid-row first shows that leaving restores its
        // visibility and moves it to column 0 by itself.
        ASSERT_TRUE(model.setCursorInfo(25, false));
        ASSERT_TRUE(model.setCursorPosition(CellCoord{5, 1}));
        VtScreen screen(c.terminal.x, c.terminal.y, false);
        VtWriter writer(false);
        std::string out;
        writer.draw(model, c.terminal, out);
        screen.replay(out + writer.leaveSequence());

        EXPECT_EQ(screen.unknown, "");
        EXPECT_EQ(screen.row(), c.cursorRow) << c.terminal.y;
        EXPECT_EQ(screen.column(), 0);
        EXPECT_TRUE(screen.cursorVisible());
        EXPECT_TRUE(screen.autowrap());
        // The second row is on the terminal in all four cases: at row 1 without scrolling, and at
        // row 0 after the terminal has scrolled once.
        int second = c.firstRowAfter + 1;
        EXPECT_EQ(screen.rowText(second).substr(0, 10), "second row") << c.terminal.y;
        if (c.firstRowAfter >= 0) {
            EXPECT_EQ(screen.rowText(c.firstRowAfter).substr(0, 9), "first row");
        }
        // Text the shell writes now lands below the window.
        screen.replay("$ ");
        EXPECT_EQ(screen.rowText(c.cursorRow).substr(0, 2), "$ ");
    }
}

TEST(VtWriter, NothingToLeaveBeforeTheFirstDraw) {
    VtWriter writer(false);
    EXPECT_FALSE(writer.started());
    // With nothing drawn there is nothing to undo, and an empty sequence leaves the terminal's
    // cursor and modes untouched.
    EXPECT_EQ(writer.leaveSequence(), "");
}

TEST(SgrForAttribute, GivesTheSequenceOfEachAttribute) {
    struct SgrCase {
        uint16_t attribute;
        const char* sequence;
    };
    // Each sequence starts with 0, so it does not depend on the colours set before. 0x07 in the
    // low byte adds no colour numbers; 0xC00A adds bright green on black, then 4 and 7 for its two
    // top bits.
    const SgrCase cases[] = {
        {0x07, "\x1b[0m"},          {0x0F, "\x1b[0;97;40m"},    {0x1F, "\x1b[0;97;44m"},
        {0x00, "\x1b[0;30;40m"},    {0x4F, "\x1b[0;97;41m"},    {0x8007, "\x1b[0;4m"},
        {0xC00A, "\x1b[0;92;40;4;7m"},
    };
    for (const SgrCase& c : cases) EXPECT_EQ(sgrForAttribute(c.attribute), c.sequence) << c.attribute;
}

}  // namespace
}  // namespace s2p::platform
