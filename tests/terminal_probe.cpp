// A small program on the POSIX console host, for the terminal tests: it sets
// up a 28 by 20 window the way the interactive program does, shows the
// terminal's size, and then one line per key pressed with the fields of the
// key event, until q is pressed. The second row gives the largest window
// the host allows and the window's size.
//
// Started with the argument "abort", it aborts at the first key instead, as
// a program that fails would; with "unprocessed" it turns processed input
// off, so that Ctrl+C comes as a key.
//
// Without a console it works on plain bytes instead: "no console" on
// standard output, then whatever standard input holds, after "read: ".
//
// When standard error is no terminal, each control event the host delivers
// is reported there as "event N".
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/console_host.h"

using namespace s2p::platform;

namespace {

constexpr int16_t kColumns = 28;
constexpr int16_t kRows = 20;
constexpr int16_t kFirstKeyRow = 2;
constexpr int16_t kKeyRows = 16;

void writeRow(ConsoleHost& host, HostHandle output, int16_t row, const std::string& text) {
    std::vector<CharCell> cells(static_cast<size_t>(kColumns), CharCell{' ', 7});
    for (size_t i = 0; i < text.size() && i < cells.size(); ++i) cells[i].character = text[i];
    host.writeCells(output, cells.data(), kColumns, CellCoord{0, row});
}

// The interactive program's resize to 28 by 20: shrink the window first so
// that the buffer can follow, then the buffer, then the window.
void setUpWindow(ConsoleHost& host, HostHandle output) {
    ScreenBufferInfo info;
    if (!host.getScreenBufferInfo(output, info)) return;
    CellCoord largest = host.largestWindowSize(output);
    CellRect target{0, 0, static_cast<int16_t>(std::min(kColumns, largest.x) - 1),
                    static_cast<int16_t>(std::min(kRows, largest.y) - 1)};
    host.setWindowInfo(output, target);
    host.setScreenBufferSize(output, CellCoord{kColumns, kRows});
    host.setWindowInfo(output, target);
    host.setCursorPosition(output, CellCoord{0, 0});
}

std::string describeKey(const KeyEvent& key) {
    char text[40];
    std::snprintf(text, sizeof text, "vk%02X sc%02X st%04X ch%02X", key.virtualKeyCode, key.virtualScanCode,
                  static_cast<unsigned>(key.controlKeyState),
                  static_cast<unsigned>(static_cast<unsigned char>(key.asciiChar)));
    return text;
}

bool reportEvent(uint32_t event) {
    char line[32];
    int length = std::snprintf(line, sizeof line, "event %u\n", static_cast<unsigned>(event));
    if (length > 0 && ::write(2, line, static_cast<size_t>(length)) < 0) return false;
    return false;
}

int runWithoutConsole(ConsoleHost& host, HostHandle input, HostHandle output) {
    uint32_t written = 0;
    std::string text = "no console\r\nread: ";
    host.writeBytes(output, text.data(), static_cast<uint32_t>(text.size()), written);
    char bytes[256];
    uint32_t got = 0;
    while (host.readBytes(input, bytes, sizeof bytes, got) && got > 0) {
        host.writeBytes(output, bytes, got, written);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    bool abortAtFirstKey = argc > 1 && std::strcmp(argv[1], "abort") == 0;
    bool processedInput = !(argc > 1 && std::strcmp(argv[1], "unprocessed") == 0);
    ConsoleHost& host = platformConsoleHost();
    HostHandle input = host.standardHandle(StandardStream::Input);
    HostHandle output = host.standardHandle(StandardStream::Output);
    uint32_t mode = 0;
    if (!host.getConsoleMode(output, mode)) return runWithoutConsole(host, input, output);
    if (::isatty(2) == 0) host.addControlHandler(reportEvent);

    if (host.getConsoleMode(input, mode)) {
        host.setConsoleMode(input, processedInput ? mode | kProcessedInput : mode & ~kProcessedInput);
    }
    setUpWindow(host, output);
    writeRow(host, output, 0, "PROBE READY");
    ScreenBufferInfo info;
    host.getScreenBufferInfo(output, info);
    CellCoord largest = host.largestWindowSize(output);
    char size[40];
    std::snprintf(size, sizeof size, "max %dx%d win %dx%d", largest.x, largest.y,
                  info.window.right - info.window.left + 1, info.window.bottom - info.window.top + 1);
    writeRow(host, output, 1, size);
    host.setCursorPosition(output, CellCoord{0, kFirstKeyRow});

    int presses = 0;
    for (;;) {
        InputEvent event;
        while (host.readInput(input, event)) {
            if (event.kind != InputEventKind::Key || !event.key.keyDown) continue;
            if (abortAtFirstKey) std::abort();
            int16_t row = static_cast<int16_t>(kFirstKeyRow + presses % kKeyRows);
            writeRow(host, output, row, describeKey(event.key));
            ++presses;
            host.setCursorPosition(output, CellCoord{0, static_cast<int16_t>(kFirstKeyRow + presses % kKeyRows)});
            if (event.key.asciiChar == 'q') {
                writeRow(host, output, kRows - 1, "BYE");
                return 0;
            }
        }
        host.sleep(10);
    }
}
