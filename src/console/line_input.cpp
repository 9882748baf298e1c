#include "console/line_input.h"

#include <algorithm>
#include <cstring>

#include "console/console_output.h"
#include "console/key_queue.h"
#include "platform/console_host.h"

namespace s2p {

namespace {

using platform::consoleHost;

constexpr int32_t kKeyBackspace = 8;
constexpr int32_t kKeyTab = 9;
constexpr int32_t kKeyLineFeed = 10;
constexpr int32_t kKeyEnter = 13;
constexpr int32_t kKeyEscape = 27;
constexpr int32_t kTabWidth = 8;
constexpr uint32_t kPollMilliseconds = 25;
constexpr uint32_t kDeleteBeepFrequency = 1000;
constexpr uint32_t kDeleteBeepMilliseconds = 250;
// Standard input is read in pieces of at most this many bytes.
constexpr uint32_t kReadPiece = 1u << 20;

LineInputState processLineInput;

int64_t floorDivide(int64_t value, int64_t divisor) {
    int64_t quotient = value / divisor;
    if (value % divisor != 0 && (value < 0) != (divisor < 0)) --quotient;
    return quotient;
}

void writeBytesToConsole(std::string_view bytes) {
    writeConsole(bytes.data(), static_cast<int32_t>(bytes.size()), 0);
}

// One call of the line editor.
class LineEditor {
public:
    LineEditor() {
        ConsoleSize size = consoleSize();
        cursor_.columns = size.columns;
        cursor_.rows = size.rows;
    }

    std::string run() {
        bool wasVisible = (placeCursor(0, 0, -1) & kCursorWasVisible) != 0;
        placeCursor(0, 0, 0);
        placeCursor(0, 0, 1);
        for (;;) {
            takeCursorCell();
            while (!keyAvailable()) consoleHost().sleep(kPollMilliseconds);
            std::string key = readSingleKey();
            if (key.empty()) continue;
            int32_t code = key.size() >= 2 ? static_cast<uint8_t>(key[1]) * 256 + 255 : static_cast<uint8_t>(key[0]);
            act(code);
            placeCursor(0, 0, 1);
            if (code == kKeyEnter || code == kKeyLineFeed) break;
        }
        takeCursorCell();
        step(length() - pos_);
        placeCursor(0, 0, wasVisible ? 1 : 0);
        return std::move(line_);
    }

private:
    int64_t length() const { return static_cast<int64_t>(line_.size()); }

    void takeCursorCell() {
        CursorCell cell = cursorPosition();
        cursor_.column = cell.column;
        cursor_.row = cell.row;
    }

    void step(int64_t cells) { stepCursor(cursor_, static_cast<int32_t>(cells)); }

    void act(int32_t code) {
        switch (code) {
        case kKeyLeft:
            if (pos_ > 0) {
                --pos_;
                step(-1);
            }
            break;
        case kKeyRight:
            if (pos_ < length()) {
                ++pos_;
                step(1);
            }
            break;
        case kKeyHome:
            step(-pos_);
            pos_ = 0;
            break;
        case kKeyEnd:
            step(length() - pos_);
            pos_ = length();
            break;
        case kKeyUp:
            if (pos_ >= cursor_.columns) {
                step(-cursor_.columns);
                pos_ -= cursor_.columns;
            }
            break;
        case kKeyDown:
            if (pos_ + cursor_.columns <= length()) {
                step(cursor_.columns);
                pos_ += cursor_.columns;
            }
            break;
        case kKeyDelete:
            if (pos_ == length()) {
                consoleHost().beep(kDeleteBeepFrequency, kDeleteBeepMilliseconds);
            } else {
                deleteAtPosition();
            }
            break;
        case kKeyBackspace:
            if (pos_ > 0) {
                --pos_;
                step(-1);
                deleteAtPosition();
            }
            break;
        case kKeyEscape:
            step(-pos_);
            if (!line_.empty()) eraseLine();
            pos_ = 0;
            break;
        case kKeyTab:
            insert(std::string(static_cast<size_t>(kTabWidth - pos_ % kTabWidth), ' '));
            break;
        default:
            // Characters insert themselves (127 and 128 to 255 included);
            // other control codes and extended keys do nothing.
            if (code >= 32 && code <= 255) insert(std::string(1, static_cast<char>(code)));
            break;
        }
    }

    // Inserts `text` at the edit position, the cursor standing on its cell,
    // and redraws the line from there to its end.
    void insert(const std::string& text) {
        placeCursor(0, 0, 0);
        const EditorCursor start = cursor_;
        const int64_t oldLength = length();
        const int64_t count = static_cast<int64_t>(text.size());
        line_.insert(static_cast<size_t>(pos_), text);
        writeBytesToConsole(std::string_view(line_).substr(static_cast<size_t>(pos_)));
        CursorCell afterText = cursorPosition();

        bool scrolled = false;
        if (pos_ != oldLength) {
            // Where the line's end would be if the screen had no bottom.
            int64_t p = start.column - 1 + (oldLength + count - pos_);
            int64_t endRow = start.row + floorDivide(p, start.columns);
            int64_t endColumn = p - floorDivide(p, start.columns) * start.columns + 1;
            scrolled = endRow > start.rows + 1 || (endRow == start.rows + 1 && endColumn > 1);
        }
        if (scrolled) {
            // The start cell has moved up with the screen: step back over the
            // old tail from the cell after the text. When the text filled the
            // bottom-right cell, the console cursor waits on that cell, one
            // before the end.
            cursor_.column = afterText.column + (pendingLineEnd() ? 1 : 0);
            cursor_.row = afterText.row;
            step(pos_ - oldLength);
        } else {
            cursor_ = start;
            step(count);
        }
        pos_ += count;
    }

    // Removes the character at the edit position, the cursor standing on
    // its cell; the cell of the former last character is blanked.
    void deleteAtPosition() {
        placeCursor(0, 0, 0);
        line_.erase(static_cast<size_t>(pos_), 1);
        std::string redraw = line_.substr(static_cast<size_t>(pos_));
        redraw.push_back(' ');
        writeBytesToConsole(redraw);
        placeCursor(cursor_.row, cursor_.column, -1);
    }

    // Blanks the whole line, the cursor standing on its first cell.
    void eraseLine() {
        placeCursor(0, 0, 0);
        std::string blanks(line_.size(), ' ');
        line_.clear();
        writeBytesToConsole(blanks);
        placeCursor(cursor_.row, cursor_.column, -1);
    }

    std::string line_;
    int64_t pos_ = 0;
    EditorCursor cursor_;
};

// The characters takeInputItem reads: the typed line, or channel 0 over
// redirected standard input.
class ItemReader {
public:
    static constexpr int kEnd = -1;

    explicit ItemReader(InputContext& context) : context_(context) {}

    int next() {
        if (!context_.fromStandardInput) {
            if (context_.position >= context_.line.size()) return kEnd;
            return static_cast<uint8_t>(context_.line[context_.position++]);
        }
        uint8_t byte = 0;
        lineInputState().lastReadShort = false;
        lineEnded_ = true;
        if (readBytes(kConsoleChannel, 0, &byte, 1) != ChannelResult::Ok || lineInputState().lastReadShort) return kEnd;
        lineEnded_ = byte == '\n';
        return byte;
    }

    // Reads on to the end of the line that the last character was taken
    // from (the end of the input ends it too).
    void skipRestOfLine() {
        while (!lineEnded_) next();
    }

    void giveBack(int character) {
        lineEnded_ = false;
        if (!context_.fromStandardInput) {
            if (context_.position > 0) --context_.position;
            return;
        }
        uint8_t byte = static_cast<uint8_t>(character);
        unreadBytes(kConsoleChannel, &byte, 1);
    }

    // After a CR: a following LF belongs to it; anything else is given back.
    void finishCarriageReturn() {
        int following = next();
        if (following != '\n' && following != kEnd) giveBack(following);
    }

private:
    InputContext& context_;
    bool lineEnded_ = false;  // the last character read ended a line, or the input
};

bool isBlank(int character) { return character == ' ' || character == '\t'; }

}  // namespace

void stepCursor(EditorCursor& cursor, int32_t cells) {
    int64_t p = static_cast<int64_t>(cursor.column) - 1 + cells;
    int64_t rowsMoved = floorDivide(p, cursor.columns);
    cursor.row = static_cast<int32_t>(cursor.row + rowsMoved);
    cursor.column = static_cast<int32_t>(p - rowsMoved * cursor.columns + 1);
    if (cursor.column == 1 && cursor.row == cursor.rows + 1) {
        // Just after the bottom-right cell: the screen moves up a row.
        placeCursor(cursor.rows, cursor.columns, -1);
        writeBytesToConsole("\r\n");
        cursor.row = cursor.rows;
        return;
    }
    if (cursor.row < 1) {
        // Row 0 would mean "this row" to placeCursor; a cell above the
        // window is refused like one below it.
        placeCursor(0, 0, -1);
        return;
    }
    placeCursor(cursor.row, cursor.column, -1);
}

std::string readConsoleLine() {
    LineEditor editor;
    return editor.run();
}

void consoleInput(std::optional<std::string_view> prompt, bool addQuestionMark, bool addLineEnd) {
    setUpConsoleChannel();
    uint32_t mode = 0;
    bool inputIsConsole = consoleHost().getConsoleMode(consoleHandles().input, mode);
    if (!lineInputState().readChosen) {
        lineInputState().readChosen = true;
        // A console's keys are read by the line editor; the device read
        // serves only redirected input.
        if (!inputIsConsole) setConsoleRead(readStandardInput);
    }
    lineInputState().context = InputContext{};
    if (!inputIsConsole) {
        lineInputState().context.fromStandardInput = true;
        // On a terminal of plain lines the prompt is the one thing that
        // tells the user a name is wanted; a pipe or a file gets none.
        if (consoleHost().plainLineTerminal()) {
            lineInputState().context.plainLines = true;
            if (prompt) writeText(kConsoleChannel, *prompt, 0);
            if (prompt && addQuestionMark) writeText(kConsoleChannel, "? ", 0);
        }
        return;
    }
    // A line end still pending from output that filled the bottom row
    // starts the prompt's row now.
    writeConsole(nullptr, 0, kWriteEvenIfEmpty);
    if (prompt) {
        writeText(kConsoleChannel, *prompt, 0);
        if (addQuestionMark) writeText(kConsoleChannel, "? ", 0);
    }
    std::string line = readConsoleLine();
    if (addLineEnd) writeLineEnd(kConsoleChannel, kLineEndFlag);
    lineInputState().context.line = std::move(line);
}

void takeInputItem(std::string& destination) {
    ItemReader in(lineInputState().context);
    std::string item;
    bool readPastItem = false;

    int c = in.next();
    while (isBlank(c)) c = in.next();
    if (c == '"') {
        for (;;) {
            c = in.next();
            if (c == ItemReader::kEnd || c == '\n') break;
            if (c == '\r') {
                in.finishCarriageReturn();
                break;
            }
            if (c == '"') {
                readPastItem = true;
                break;
            }
            item.push_back(static_cast<char>(c));
            if (item.size() == kMaxInputItem) {
                readPastItem = true;
                break;
            }
        }
    } else {
        while (c != ItemReader::kEnd && c != ',' && c != '\n') {
            if (c == '\r') {
                in.finishCarriageReturn();
                break;
            }
            item.push_back(static_cast<char>(c));
            if (item.size() == kMaxInputItem) {
                readPastItem = true;
                break;
            }
            c = in.next();
        }
    }
    if (readPastItem) {
        // Blanks up to the separator belong to nobody; anything else starts
        // the next item.
        c = in.next();
        while (isBlank(c)) c = in.next();
        if (c == '\r') {
            in.finishCarriageReturn();
        } else if (c != '\n' && c != ',' && c != ItemReader::kEnd) {
            in.giveBack(c);
        }
    }
    // A line typed on a terminal of plain lines is one answer, as in the
    // window: what follows its first item is dropped.
    if (lineInputState().context.plainLines) in.skipRestOfLine();
    destination.assign(item, 0, item.find('\0'));
}

bool lineDialogue() { return lineInputState().context.plainLines; }

bool redirectedInputExhausted() {
    return lineInputState().context.fromStandardInput && lineInputState().standardInputEnded &&
           channelRecord(kConsoleChannel)->lookAheadCount == 0;
}

bool itemsWereTyped() { return !lineInputState().context.fromStandardInput; }

ChannelResult readStandardInput(Channel&, void* destination, uint32_t& count) {
    auto* out = static_cast<uint8_t*>(destination);
    platform::ConsoleHost& host = consoleHost();
    platform::HostHandle input = consoleHandles().input;
    uint32_t got = 0;
    while (got < count) {
        uint32_t piece = std::min(count - got, kReadPiece);
        uint32_t read = 0;
        // A pipe may deliver less than asked while more follows; only a read
        // that gives nothing (or fails) is the end of the data.
        if (!host.readBytes(input, out + got, piece, read) || read == 0) break;
        got += std::min(read, piece);
    }
    if (got < count) {
        std::memset(out + got, 0, count - got);
        lineInputState().standardInputEnded = true;
        lineInputState().lastReadShort = true;
    }
    count = got;
    return ChannelResult::Ok;
}

LineInputState& lineInputState() { return processLineInput; }

}  // namespace s2p
