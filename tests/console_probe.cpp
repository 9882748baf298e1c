// A small program that drives the platform's own console host, mostly
// through the console layer, for tests that run it in a real console and
// look at the screen from outside (tests/console_probe_wine.sh).
//
//   console_probe           draws its screen, then echoes every key it reads
//                           as a numbered key code, until the key q; the key
//                           r removes the control handler that takes events
//   console_probe --events  one row per input event as the host delivers it,
//                           until q goes down
//   console_probe --window  sets up the 28 by 20 window of the interactive
//                           mode and reports it, until q
//   console_probe --bytes   for redirected standard handles: reports what the
//                           host says about them, then copies standard input
//                           to standard output through the console layer
//
// The screen of the plain start (rows and columns from 1, window-relative):
//   1   PROBE READY
//   2   SCREEN <buffer w>x<h> WINDOW <left> <top> <right> <bottom>
//   3   INPUT MODE <mode> CLEARED <mode, processed input off> SET <mode, on again>
//   4   COLUMN 30 (written at column 30)
//   5   TITLE <1: title set> VK <A> <1> <F1> (virtual keys as characters, hex)
//   6-8 a three-row text area fed four lines S1 to S4: it shows S2 S3 S4
//   9   ##### (a fill of five cells) over a row of dots
//   10  CTRL <events taken> EVENT <last event> <handlers it ran, in order>
//   11  EXE <path of this program>
//   12  WINDOW <1: the console has a window> <its frame and style>
//   13  KEYS
//   14- K<number> <code>, one key per row, scrolling in rows 14 to the bottom
// The cursor is hidden.
//
// Key codes as hex: a character as two digits (a = 61), an extended key as
// E * 256 + 255 in four digits (Left = 4BFF).
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "console/console_output.h"
#include "console/key_queue.h"
#include "platform/console_host.h"

namespace {

using s2p::platform::ConsoleHost;
using s2p::platform::consoleHost;

constexpr int32_t kFirstKeyRow = 14;

void writeText(const std::string& text) { s2p::writeConsole(text.data(), static_cast<int32_t>(text.size()), 0); }

// Puts text at (row, column), clearing the rest of the row first.
void writeAt(int32_t row, int32_t column, const std::string& text) {
    ConsoleHost& host = consoleHost();
    s2p::ScreenMetrics metrics = s2p::screenMetrics();
    s2p::platform::CellCoord start{0, static_cast<int16_t>(metrics.top + row - 1)};
    host.fillCharacters(s2p::consoleHandles().output, ' ', static_cast<uint32_t>(metrics.right + 1), start);
    s2p::placeCursor(row, column, -1);
    writeText(text);
}

std::string hex(uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

// --- Control handlers ----------------------------------------------------------
// Registered first to last: H (takes the event), P, Q, P again and R (all
// pass it on); then R and the later P are removed. An event should run Q,
// then the remaining P, then H: "QPH". Removing the earlier P instead would
// give "PQH", and R must never run.

std::atomic<int> controlEvents{0};
std::atomic<uint32_t> lastEvent{0};
// The letters of the handlers that ran for the latest event, in order.
constexpr int kMaxCalls = 8;
std::atomic<char> calls[kMaxCalls];
std::atomic<int> callCount{0};
// Set when H has ended an event: the next call starts a new one.
std::atomic<bool> eventEnded{true};

void noteCall(char letter, uint32_t event) {
    if (eventEnded.exchange(false)) {
        callCount.store(0);
        lastEvent.store(event);
    }
    int at = callCount.load();
    if (at < kMaxCalls) {
        calls[at].store(letter);
        callCount.store(at + 1);
    }
}

bool handledHandler(uint32_t event) {
    noteCall('H', event);
    eventEnded.store(true);
    controlEvents.fetch_add(1);
    return true;
}

bool passingHandler(uint32_t event) {
    noteCall('P', event);
    return false;
}

bool otherPassingHandler(uint32_t event) {
    noteCall('Q', event);
    return false;
}

bool removedHandler(uint32_t event) {
    noteCall('R', event);
    return false;
}

std::string controlLine() {
    std::string line = "CTRL " + std::to_string(controlEvents.load());
    if (controlEvents.load() > 0) {
        line += " EVENT " + std::to_string(lastEvent.load()) + " ";
        int count = callCount.load();
        for (int i = 0; i < count; ++i) line += calls[i].load();
    }
    return line;
}

// --- Screen probe -----------------------------------------------------------------

int runScreenProbe() {
    ConsoleHost& host = consoleHost();
    s2p::ConsoleHandles handles = s2p::consoleHandles();

    // Input mode round trip: processed input off and on again.
    uint32_t before = 0;
    uint32_t cleared = 0;
    uint32_t set = 0;
    host.getConsoleMode(handles.input, before);
    host.setConsoleMode(handles.input, before & ~s2p::platform::kProcessedInput);
    host.getConsoleMode(handles.input, cleared);
    host.setConsoleMode(handles.input, before | s2p::platform::kProcessedInput);
    host.getConsoleMode(handles.input, set);

    s2p::platform::ScreenBufferInfo info;
    host.getScreenBufferInfo(handles.output, info);

    bool titled = host.setTitle("console probe title");

    bool added = true;
    for (s2p::platform::ControlHandler handler :
         {handledHandler, passingHandler, otherPassingHandler, passingHandler, removedHandler}) {
        added = host.addControlHandler(handler) && added;
    }
    bool removed = host.removeControlHandler(removedHandler) && host.removeControlHandler(passingHandler);

    s2p::ConsoleSize size = s2p::consoleSize();
    s2p::placeCursor(1, 1, 0);
    writeText("PROBE READY");
    writeAt(2, 1,
            "SCREEN " + std::to_string(info.size.x) + "x" + std::to_string(info.size.y) + " WINDOW " +
                std::to_string(info.window.left) + " " + std::to_string(info.window.top) + " " +
                std::to_string(info.window.right) + " " + std::to_string(info.window.bottom));
    writeAt(3, 1, "INPUT MODE " + hex(before, 4) + " CLEARED " + hex(cleared, 4) + " SET " + hex(set, 4));
    writeAt(4, 30, "COLUMN 30");
    writeAt(5, 1,
            std::string("TITLE ") + (titled ? "1" : "0") + " VK " + hex(host.virtualKeyToChar('A'), 2) + " " +
                hex(host.virtualKeyToChar('1'), 2) + " " + hex(host.virtualKeyToChar(0x70), 2));

    // Four lines into three rows: the console scrolls the area by one row.
    s2p::setTextArea(6, 8);
    s2p::placeCursor(6, 1, -1);
    writeText("S1\nS2\nS3\nS4");
    s2p::setTextArea(1, size.rows);

    writeAt(9, 1, "....................");
    host.fillCharacters(handles.output, '#', 5,
                        s2p::platform::CellCoord{0, static_cast<int16_t>(s2p::screenMetrics().top + 8)});

    writeAt(10, 1, controlLine() + (added ? "" : " ADD FAILED") + (removed ? "" : " REMOVE FAILED"));
    writeAt(11, 1, "EXE " + host.executablePath());
    {
        s2p::platform::WindowHandle window = host.consoleWindow();
        s2p::platform::PixelRect rect;
        std::string line = "WINDOW " + std::string(window != 0 ? "1" : "0");
        if (window != 0 && host.windowRect(window, rect)) {
            line += " " + std::to_string(rect.left) + " " + std::to_string(rect.top) + " " + std::to_string(rect.right) + " " + std::to_string(rect.bottom);
            line += " STYLE " + hex(static_cast<uint32_t>(host.windowStyle(window)), 8);
        }
        writeAt(12, 1, line);
    }
    writeAt(13, 1, "KEYS");

    s2p::setTextArea(kFirstKeyRow, size.rows);
    s2p::placeCursor(kFirstKeyRow, 1, 0);

    int shownEvents = 0;
    int keys = 0;
    for (;;) {
        if (controlEvents.load() != shownEvents) {
            shownEvents = controlEvents.load();
            s2p::CursorCell at = s2p::cursorPosition();
            s2p::setTextArea(1, size.rows);
            writeAt(10, 1, controlLine());
            s2p::setTextArea(kFirstKeyRow, size.rows);
            s2p::placeCursor(at.row, at.column, -1);
        }
        std::string key = s2p::readSingleKey();
        if (key.empty()) {
            host.sleep(10);
            continue;
        }
        uint32_t code = static_cast<unsigned char>(key[0]);
        std::string shown = hex(code, 2);
        if (key.size() == 2) {
            code = static_cast<unsigned char>(key[1]) * 256u + 255u;
            shown = hex(code, 4);
        }
        ++keys;
        writeText((keys > 1 ? "\n" : "") + std::string("K") + (keys < 10 ? "0" : "") + std::to_string(keys) + " " +
                  shown);
        if (code == 'q') return 0;
        if (code == 'r') {
            // From now on no probe handler handles an event: the console's
            // default handling has to end the process.
            writeText(host.removeControlHandler(handledHandler) ? " REMOVED" : " NOT REMOVED");
        }
    }
}

// --- Raw events -------------------------------------------------------------------

// One row per input event as the host delivers it, until the key q goes down.
int runEventProbe() {
    ConsoleHost& host = consoleHost();
    s2p::ConsoleHandles handles = s2p::consoleHandles();
    s2p::placeCursor(1, 1, 0);
    writeText("EVENTS READY");
    int events = 0;
    for (;;) {
        s2p::platform::InputEvent event;
        if (!host.readInput(handles.input, event)) {
            host.sleep(10);
            continue;
        }
        ++events;
        std::string line = "\nE" + std::string(events < 10 ? "0" : "") + std::to_string(events) + " ";
        if (event.kind == s2p::platform::InputEventKind::Key) {
            const s2p::platform::KeyEvent& key = event.key;
            line += std::string("KEY ") + (key.keyDown ? "DOWN" : "UP") + " R" + std::to_string(key.repeatCount) +
                    " VK" + hex(key.virtualKeyCode, 2) + " SC" + hex(key.virtualScanCode, 2) + " CH" +
                    hex(static_cast<unsigned char>(key.asciiChar), 2) + " ST" + hex(key.controlKeyState, 4);
        } else {
            line += "KIND " + hex(static_cast<uint32_t>(event.kind), 4);
        }
        writeText(line);
        if (event.kind == s2p::platform::InputEventKind::Key && event.key.keyDown && event.key.asciiChar == 'q') {
            return 0;
        }
    }
}

// --- Window size ------------------------------------------------------------------

int runWindowProbe() {
    ConsoleHost& host = consoleHost();
    s2p::ConsoleHandles handles = s2p::consoleHandles();
    s2p::platform::CellCoord largest = host.largestWindowSize(handles.output);
    s2p::platform::CellRect window{0, 0, 27, 19};
    bool shrunk = host.setWindowInfo(handles.output, window);
    bool sized = host.setScreenBufferSize(handles.output, s2p::platform::CellCoord{28, 20});
    bool shown = host.setWindowInfo(handles.output, window);
    s2p::fixScreenMetrics();
    s2p::platform::ScreenBufferInfo info;
    host.getScreenBufferInfo(handles.output, info);
    s2p::placeCursor(1, 1, 0);
    writeText("WINDOW READY");
    writeAt(2, 1, "LARGEST " + std::to_string(largest.x) + "x" + std::to_string(largest.y));
    writeAt(3, 1, std::string("CALLS ") + (shrunk ? "1" : "0") + (sized ? "1" : "0") + (shown ? "1" : "0"));
    writeAt(4, 1, "SIZE " + std::to_string(info.size.x) + "x" + std::to_string(info.size.y));
    writeAt(5, 1, "WINDOW " + std::to_string(info.window.left) + " " + std::to_string(info.window.top) + " " +
                std::to_string(info.window.right) + " " + std::to_string(info.window.bottom));
    // Thirty characters in a row of 28 cells: the last two wrap.
    s2p::placeCursor(6, 1, -1);
    writeText("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123");
    writeAt(20, 1, "LAST ROW");
    for (;;) {
        std::string key = s2p::readSingleKey();
        if (key == "q") return 0;
        host.sleep(10);
    }
}

// --- Redirected handles -------------------------------------------------------

int runByteProbe() {
    ConsoleHost& host = consoleHost();
    s2p::ConsoleHandles handles = s2p::consoleHandles();
    uint32_t mode = 0;
    s2p::platform::ScreenBufferInfo info;
    std::string report;
    report += std::string("INPUT ") + (host.getConsoleMode(handles.input, mode) ? "console" : "file") + "\r\n";
    report += std::string("OUTPUT ") + (host.getScreenBufferInfo(handles.output, info) ? "console" : "file") + "\r\n";
    report += std::string("WINDOW ") + (s2p::hasConsoleWindow() ? "yes" : "no") + "\r\n";
    report += std::string("KEYS ") + (s2p::keyAvailable() ? "some" : "none") + "\r\n";
    report += "EXE " + host.executablePath() + "\r\n";
    writeText(report);

    std::string input;
    char buffer[7];  // small, so that the copy takes several reads
    uint32_t got = 0;
    while (host.readBytes(handles.input, buffer, sizeof buffer, got) && got > 0) input.append(buffer, got);
    writeText("READ " + std::to_string(input.size()) + " [" + input + "]\r\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--bytes") == 0) return runByteProbe();
    if (argc > 1 && std::strcmp(argv[1], "--events") == 0) return runEventProbe();
    if (argc > 1 && std::strcmp(argv[1], "--window") == 0) return runWindowProbe();
    return runScreenProbe();
}
