/*
 * Puts text on the console screen cell by cell, doing its own wrapping, tab stops and scrolling,
 * or passes the bytes through unchanged when the output has no console window. Writes to channel 0
 * arrive through the device table at writeConsole, which builds a ScreenWriter for that single
 * call from the current metrics, text area and cursor. Handles, metrics, text area and channel
 * setup are filled in on first use and kept in one file-wide `state` without a lock. A line end
 * owed after text that filled the bottom row also lives there, linking one write to the next.
 */
#include "console/console_output.h"

#include <algorithm>
#include <array>

namespace s2p {

namespace {

using platform::CellCoord;
using platform::CellRect;
using platform::CharCell;
using platform::ConsoleHost;
using platform::consoleHost;
using platform::ScreenBufferInfo;

constexpr size_t kRunSize = 1024;
constexpr uint16_t kPlainAttribute = 7;

// The console device's own block behind channel 0; nothing reads it.
struct ConsoleDeviceState {
    uint8_t reserved[16] = {};
};

struct ConsoleOutputState {
    bool handlesTaken = false;
    ConsoleHandles handles;
    bool metricsRead = false;
    // While false, writeConsole reads the metrics again after each screen write; fixScreenMetrics
    // ends that.
    bool metricsFixed = false;
    ScreenMetrics metrics;
    bool textAreaSet = false;
    // Rows counted from 1 at the window's top, both ends included.
    TextArea area;
    // Set when text ended in the last cell of the area's bottom row: the scroll is put off until
    // more output comes, and placeCursor cancels it.
    bool pendingLineEnd = false;
    bool channelReady = false;
};

ConsoleOutputState state;
ConsoleDeviceState deviceState;

ChannelResult consoleWrite(Channel&, const void* bytes, size_t count);

// Starts with just the write slot filled. Channel 0 keeps a pointer to this object, so
// setConsoleRead can add reading later without installing the device again.
DeviceOps consoleOps = [] {
    DeviceOps ops;
    ops.write = consoleWrite;
    return ops;
}();

ChannelResult consoleWrite(Channel&, const void* bytes, size_t count) {
    // Channel writes are short texts and line ends; a longer one is passed on
    // in pieces of what one call takes.
    const auto* data = static_cast<const char*>(bytes);
    do {
        // The channel layer counts in size_t but writeConsole takes an int32_t, so a larger count
        // has to be split.
        size_t piece = std::min<size_t>(count, INT32_MAX);
        writeConsole(data, static_cast<int32_t>(piece), 0);
        data += piece;
        count -= piece;
    } while (count > 0);
    return ChannelResult::Ok;
}

// Columns span the whole buffer, rows just the visible window. A buffer 120 wide and 300 high with
// window rows 50 to 79 gives left 0, right 119, top 50, bottom 79. If the query fails, the metrics
// keep their default values.
ScreenMetrics queryMetrics() {
    ScreenMetrics metrics;
    ScreenBufferInfo info;
    if (consoleHost().getScreenBufferInfo(consoleHandles().output, info)) {
        metrics.left = 0;
        metrics.top = info.window.top;
        metrics.right = static_cast<int16_t>(info.size.x - 1);
        metrics.bottom = info.window.bottom;
    }
    return metrics;
}

int32_t screenWidth(const ScreenMetrics& m) { return m.right - m.left + 1; }
int32_t screenHeight(const ScreenMetrics& m) { return m.bottom - m.top + 1; }

// Defaults to the full window on first use and is then kept, even if the window height changes
// later.
TextArea currentTextArea() {
    if (!state.textAreaSet) {
        state.area = TextArea{1, screenHeight(screenMetrics())};
        state.textAreaSet = true;
    }
    return state.area;
}

// The cursor cell as the console reports it; (0, 0) when it cannot be
// queried.
CursorCell queryCursor() {
    ScreenBufferInfo info;
    if (!consoleHost().getScreenBufferInfo(consoleHandles().output, info)) return CursorCell{};
    ScreenMetrics m = screenMetrics();
    // Turns buffer cells into window cells counted from 1: with the window's top at 50, a cursor
    // in buffer row 52 is in row 3.
    return CursorCell{info.cursor.x + 1 - m.left, info.cursor.y + 1 - m.top};
}

// Sends bytes unchanged to an output that is no console.
void writeToFile(const char* bytes, int32_t count) {
    ConsoleHost& host = consoleHost();
    platform::HostHandle output = consoleHandles().output;
    uint32_t remaining = static_cast<uint32_t>(count);
    while (remaining > 0) {
        uint32_t written = 0;
        // Giving up on a write that takes nothing keeps the loop from running forever; the loss is
        // not reported.
        if (!host.writeBytes(output, bytes, remaining, written) || written == 0) return;
        // Keeps `remaining` from wrapping below zero should the host report more than it was asked
        // to write.
        written = std::min(written, remaining);
        bytes += written;
        remaining -= written;
    }
}

// One write's view of the screen, in buffer cells.
class ScreenWriter {
public:
    ScreenWriter() : host_(consoleHost()), output_(consoleHandles().output) {
        ScreenMetrics m = screenMetrics();
        TextArea area = currentTextArea();
        left_ = m.left;
        right_ = m.right;
        // Area rows become buffer rows: with the window's top at 50, area rows 1 to 30 are buffer
        // rows 50 to 79.
        areaTop_ = m.top + area.first - 1;
        areaBottom_ = m.top + area.last - 1;
        // Decides how scroll works: an area covering the whole window may move the window down the
        // buffer, a smaller one shifts just its own rows.
        wholeWindow_ = areaTop_ == m.top && areaBottom_ == m.bottom;
        ScreenBufferInfo info;
        if (host_.getScreenBufferInfo(output_, info)) {
            x_ = info.cursor.x;
            y_ = info.cursor.y;
            bufferWidth_ = info.size.x;
            bufferHeight_ = info.size.y;
            attribute_ = info.attribute;
        } else {
            // Without a cursor report, output starts at the area's top left corner with the
            // default buffer size and attribute.
            x_ = left_;
            y_ = areaTop_;
        }
    }

    void write(const unsigned char* bytes, int32_t count) {
        // The line end owed by the previous write is carried out before the new bytes. This also
        // happens for an empty write forced by `kWriteEvenIfEmpty`.
        if (state.pendingLineEnd) {
            state.pendingLineEnd = false;
            x_ = left_;
            ++y_;
            scrollIntoArea();
        }
        bool movedByControl = false;
        for (int32_t i = 0; i < count; ++i) {
            unsigned char byte = bytes[i];
            switch (byte) {
            case 7:
                host_.beep(1000, 250);
                break;
            case 8:
                // The collected run belongs at the position before the control byte takes effect,
                // so it is written out first.
                flushRun();
                // Stops at the left edge; a backspace does not climb to the row above.
                if (x_ > left_) --x_;
                movedByControl = true;
                break;
            // At column 10 this adds 8 - 10 % 8 = 6 spaces and reaches column 16. The spaces are
            // ordinary text, so they overwrite cells and can wrap.
            case 9: {
                // The stops count from the left edge of the row on which the
                // TAB lands, after the run so far has wrapped.
                for (int32_t spaces = 8 - runColumn() % 8; spaces > 0; --spaces) addToRun(' ');
                break;
            }
            case 10:
                flushRun();
                x_ = left_;
                // The row may now lie below the area; scrolling waits until text is written or the
                // call ends, so several line feeds in a row scroll together.
                ++y_;
                movedByControl = true;
                break;
            case 13:
                flushRun();
                x_ = left_;
                movedByControl = true;
                break;
            default:
                addToRun(static_cast<char>(byte));
                break;
            }
            if (runLength_ > 0) movedByControl = false;
        }
        if (runLength_ > 0) {
            flushRun();
        } else if (movedByControl) {
            // Scrolling here separates two cases that leave the cursor at the same place, the left
            // edge one row below the area. After a line feed the new row must appear at once,
            // while text that just filled the bottom row skips this branch and has its line end
            // deferred below.
            scrollIntoArea();
        }
        if (x_ == left_ && y_ == areaBottom_ + 1) {
            // The text ended in the bottom row's last cell: the cursor waits
            // there, and the next output starts the new row.
            x_ = right_;
            y_ = areaBottom_;
            state.pendingLineEnd = true;
        } else {
            scrollIntoArea();
        }
        host_.setCursorPosition(output_, CellCoord{static_cast<int16_t>(x_), static_cast<int16_t>(y_)});
        // The window can only have moved when the area covered all of it, so the area's rows are
        // also the new window's rows.
        if (windowMoved_) {
            host_.setWindowInfo(output_, CellRect{static_cast<int16_t>(left_), static_cast<int16_t>(areaTop_),
                                                  static_cast<int16_t>(right_),
                                                  static_cast<int16_t>(areaBottom_)});
        }
    }

private:
    // The 0-based column, counted from the left edge, at which the next
    // byte of the run will land.
    int32_t runColumn() const {
        // With the cursor in column 75 of 80 and 10 bytes collected, the next byte lands in column
        // 85 % 80 = 5 of the following row.
        int32_t width = right_ - left_ + 1;
        if (width <= 0) return 0;
        int32_t start = x_ > right_ ? 0 : x_ - left_;
        return static_cast<int32_t>((start + static_cast<int64_t>(runLength_)) % width);
    }

    // A full run is written at once, before the next byte is looked at.
    void addToRun(char byte) {
        run_[runLength_++] = byte;
        if (runLength_ == kRunSize) flushRun();
    }

    // Writes the collected bytes row by row. From column 70 of 80, a run of 25 goes out as 10
    // cells and then 15 in the next row.
    void flushRun() {
        size_t done = 0;
        if (right_ < left_) done = runLength_;  // a buffer without columns takes no text
        while (done < runLength_) {
            if (x_ > right_) {
                // The cursor stands beyond the right edge output knows of (the
                // buffer grew wider after the metrics were read): the text
                // starts the next row, as it would after the last column.
                x_ = left_;
                ++y_;
            }
            // Runs before each piece because the row must exist before cells are written to it.
            scrollIntoArea();
            size_t piece = std::min<size_t>(runLength_ - done, static_cast<size_t>(right_ - x_ + 1));
            std::array<CharCell, kRunSize> cells;
            for (size_t i = 0; i < piece; ++i) cells[i] = CharCell{run_[done + i], attribute_};
            // After a refused write the rest of the run is dropped and the cursor stays where the
            // last successful piece ended.
            if (!host_.writeCells(output_, cells.data(), static_cast<int16_t>(piece),
                                  CellCoord{static_cast<int16_t>(x_), static_cast<int16_t>(y_)})) {
                break;
            }
            done += piece;
            x_ += static_cast<int32_t>(piece);
            // Wraps without scrolling, so write() can still recognize text that ended exactly in
            // the last cell.
            if (x_ > right_) {
                x_ = left_;
                ++y_;
            }
        }
        runLength_ = 0;
    }

    void scrollIntoArea() {
        if (y_ > areaBottom_) scroll(y_ - areaBottom_);
    }

    void scroll(int32_t rows) {
        if (wholeWindow_ && bufferHeight_ - 1 > areaBottom_) {
            // The buffer has rows below the window: show them instead.
            int32_t down = std::min(rows, bufferHeight_ - 1 - areaBottom_);
            areaTop_ += down;
            areaBottom_ += down;
            windowMoved_ = true;
            rows -= down;
            // `y_` needs no change here: it was `rows` below the old bottom, which is exactly the
            // new bottom.
            if (rows == 0) return;
        }
        // For a whole-window area the full buffer shifts, and its oldest rows are lost at the top;
        // otherwise the rows outside the area stay untouched.
        int32_t regionTop = wholeWindow_ ? 0 : areaTop_;
        int32_t regionBottom = wholeWindow_ ? bufferHeight_ - 1 : areaBottom_;
        CharCell blank{' ', attribute_};
        // Nothing would be left to move, so the area's rows are blanked instead.
        if (rows >= regionBottom - regionTop + 1) {
            for (int32_t y = areaTop_; y <= areaBottom_; ++y) {
                CellCoord start{0, static_cast<int16_t>(y)};
                host_.fillAttributes(output_, attribute_, static_cast<uint32_t>(bufferWidth_), start);
                host_.fillCharacters(output_, ' ', static_cast<uint32_t>(bufferWidth_), start);
            }
        } else {
            // The rows below the first `rows` move to the region's top; the
            // rows they leave at its bottom get blanks.
            CellRect moving{0, static_cast<int16_t>(regionTop + rows), static_cast<int16_t>(bufferWidth_ - 1),
                            static_cast<int16_t>(regionBottom)};
            host_.scrollRegion(output_, moving, CellCoord{0, static_cast<int16_t>(regionTop)}, blank);
        }
        y_ = areaBottom_;
    }

    ConsoleHost& host_;
    platform::HostHandle output_;
    int32_t left_ = 0;
    int32_t right_ = 0;
    int32_t areaTop_ = 0;
    int32_t areaBottom_ = 0;
    bool wholeWindow_ = false;
    bool windowMoved_ = false;
    // Tracked here in buffer cells while a write runs; the console's own cursor is set once, at
    // the end of write().
    int32_t x_ = 0;
    int32_t y_ = 0;
    int32_t bufferWidth_ = 80;
    int32_t bufferHeight_ = 25;
    uint16_t attribute_ = kPlainAttribute;
    std::array<char, kRunSize> run_{};
    size_t runLength_ = 0;
};

}  // namespace

ConsoleHandles consoleHandles() {
    // The handles are asked for once and then reused. An input without a console mode, such as a
    // redirected one, is left as it is; otherwise one bit is added and the other mode bits are
    // kept.
    if (!state.handlesTaken) {
        state.handlesTaken = true;
        ConsoleHost& host = consoleHost();
        state.handles.input = host.standardHandle(platform::StandardStream::Input);
        state.handles.output = host.standardHandle(platform::StandardStream::Output);
        uint32_t mode = 0;
        if (state.handles.input != 0 && host.getConsoleMode(state.handles.input, mode)) {
            host.setConsoleMode(state.handles.input, mode | platform::kProcessedInput);
        }
    }
    return state.handles;
}

ScreenMetrics screenMetrics() {
    consoleHandles();
    if (!state.metricsRead) {
        state.metrics = queryMetrics();
        state.metricsRead = true;
    }
    return state.metrics;
}

void fixScreenMetrics() {
    state.metrics = queryMetrics();
    state.metricsRead = true;
    state.metricsFixed = true;
}

// An output with a single column or a single row counts as no window and gets its bytes
// unprocessed.
bool hasConsoleWindow() {
    ScreenMetrics m = screenMetrics();
    return m.left != m.right && m.top != m.bottom;
}

TextArea textArea() { return currentTextArea(); }

// Both rows are stored as given, so the caller supplies an ordered range inside the window.
void setTextArea(int32_t first, int32_t last) {
    state.area = TextArea{first, last};
    state.textAreaSet = true;
}

bool pendingLineEnd() { return state.pendingLineEnd; }

void setUpConsoleChannel() {
    if (state.channelReady) return;
    state.channelReady = true;
    installConsoleDevice(&consoleOps, &deviceState);
    // The device must be installed first, as channel 0 stays free until then.
    Channel* console = channelRecord(kConsoleChannel);
    console->width = screenWidth(screenMetrics());
    // The channel counts columns from 0 and the cursor cell from 1. An unknown cursor reports
    // column 0, which the maximum keeps from becoming -1.
    console->column = std::max(queryCursor().column - 1, 0);
}

void setConsoleLineWidth(int32_t width) {
    // Setup runs first because it stores the measured width and would otherwise replace the
    // requested one later.
    setUpConsoleChannel();
    channelRecord(kConsoleChannel)->width = width;
}

void setConsoleRead(ChannelResult (*read)(Channel&, void* destination, uint32_t& count)) {
    consoleOps.read = read;
}

void writeConsole(const void* bytes, int32_t count, uint32_t flags) {
    count = std::max(count, 0);
    // An empty write normally has no effect; the flag lets it through so that a pending line end
    // can be carried out.
    if (count == 0 && (flags & kWriteEvenIfEmpty) == 0) return;
    setUpConsoleChannel();
    if (!hasConsoleWindow()) {
        writeToFile(static_cast<const char*>(bytes), count);
        return;
    }
    ScreenWriter writer;
    writer.write(static_cast<const unsigned char*>(bytes), count);
    // The write may have moved the window, so the next one needs fresh metrics unless they were
    // fixed.
    if (!state.metricsFixed) state.metrics = queryMetrics();
}

// A row or column of 0 keeps the current one, and a negative `visibility` leaves the cursor's
// visibility alone. The result packs the position the cursor was sent to together with its
// visibility before the call.
uint32_t placeCursor(int32_t row, int32_t column, int32_t visibility) {
    setUpConsoleChannel();
    TextArea area = currentTextArea();
    ScreenMetrics m = screenMetrics();
    bool rowRefused = row != 0 && (row < area.first || row > area.last);
    bool columnRefused = column != 0 && (column < 1 || column > screenWidth(m));
    // If either value is out of range, neither is used. The repeated call passes zeros, which
    // cannot be refused, so it recurses at most once.
    if (rowRefused || columnRefused) return placeCursor(0, 0, visibility);

    ConsoleHost& host = consoleHost();
    platform::HostHandle output = consoleHandles().output;
    CursorCell now = queryCursor();
    int32_t resolvedRow = row != 0 ? row : now.row;
    int32_t resolvedColumn = column != 0 ? column : now.column;

    // The visibility is set with the size the console reports; when it
    // reports none there is no size to keep, and the cursor is left alone.
    uint32_t size = 0;
    bool wasVisible = false;
    bool reported = host.getCursorInfo(output, size, wasVisible);
    if (!reported) wasVisible = false;
    if (visibility >= 0 && reported) host.setCursorInfo(output, size, visibility != 0);

    // An explicit placement replaces the parked cursor, so the next output must not begin with the
    // owed line end.
    state.pendingLineEnd = false;
    host.setCursorPosition(output, CellCoord{static_cast<int16_t>(resolvedColumn - 1 + m.left),
                                             static_cast<int16_t>(resolvedRow - 1 + m.top)});
    if (column != 0) channelRecord(kConsoleChannel)->column = column - 1;

    // Row 3, column 10 gives 3 * 256 + 10 = 778. Each part keeps just its low 8 bits, so row 256
    // would appear as 0.
    uint32_t result = (static_cast<uint32_t>(resolvedRow) & 255u) * 256u + (static_cast<uint32_t>(resolvedColumn) & 255u);
    return wasVisible ? result + kCursorWasVisible : result;
}

CursorCell cursorPosition() {
    setUpConsoleChannel();
    return queryCursor();
}

ConsoleSize consoleSize() {
    setUpConsoleChannel();
    ScreenMetrics m = screenMetrics();
    // Without a window there is nothing to measure, and callers get a conventional 80 by 25.
    if (!hasConsoleWindow()) return ConsoleSize{80, 25};
    return ConsoleSize{screenWidth(m), screenHeight(m)};
}

void resetConsoleOutput() {
    state = ConsoleOutputState{};
    // Clearing the table also removes a read function added by setConsoleRead. With `state` reset
    // too, the next use takes the handles and sets up the channel afresh.
    consoleOps = DeviceOps{};
    consoleOps.write = consoleWrite;
    installConsoleDevice(nullptr, nullptr);
}

}  // namespace s2p
