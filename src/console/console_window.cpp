#include "console/console_window.h"

#include <algorithm>
#include <atomic>

#include "channels/channels.h"
#include "console/console_output.h"
#include "console/control_events.h"
#include "console/key_queue.h"
#include "platform/console_host.h"
#include "platform/control_signals.h"
#include "platform/file_io.h"

namespace s2p {

namespace {

using platform::CellCoord;
using platform::CellRect;
using platform::consoleHost;
using platform::ConsoleHost;

ConsoleWindowState processWindow;

int32_t signExtend16(uint32_t half) { return static_cast<int16_t>(static_cast<uint16_t>(half)); }

bool isDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Bytes 0 to 3 of the settings file, lowest byte first.
WindowPosition fromLittleEndian(const uint8_t bytes[4]) {
    uint32_t value = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                     static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    return static_cast<WindowPosition>(value);
}

void toLittleEndian(WindowPosition position, uint8_t bytes[4]) {
    auto value = static_cast<uint32_t>(position);
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

WindowPosition readStoredPosition() {
    std::string path = settingsFilePath();
    if (path.empty()) return 0;
    if (openChannel(path, OpenMode::Binary, AccessMode::Default, LockMode::None, kSettingsChannel,
                    RecordLength{}) != ChannelResult::Ok) {
        return 0;
    }
    // A short file leaves the missing bytes 0.
    uint8_t bytes[4] = {};
    readBytes(kSettingsChannel, 0, bytes, 4);
    if (channelRecord(kSettingsChannel)->access != AccessMode::Read) {
        platform::FileHandle writer =
            platform::openFile(platformFileName(path).c_str(), platform::FileOpen::ReadWriteExisting);
        consoleWindowState().settingsWriter.store(writer);
    }
    return fromLittleEndian(bytes);
}

}  // namespace

WindowPosition packWindowPosition(int32_t x, int32_t y) {
    uint32_t packed = static_cast<uint32_t>(y) << 16 | (static_cast<uint32_t>(x) & 0xFFFFu);
    return static_cast<WindowPosition>(packed);
}

ScreenPoint unpackWindowPosition(WindowPosition position) {
    auto packed = static_cast<uint32_t>(position);
    return ScreenPoint{signExtend16(packed & 0xFFFFu), signExtend16(packed >> 16)};
}

std::string directoryOfPath(std::string_view path, char separator) {
    size_t last = path.rfind(separator);
    if (last == std::string_view::npos) return {};
    // The root of a POSIX file system keeps its slash.
    if (last == 0 && separator == '/') return std::string(1, '/');
    std::string directory(path.substr(0, last));
    if (separator == '\\' && directory.size() == 2 && isDriveLetter(directory[0]) && directory[1] == ':') {
        directory += '\\';
    }
    return directory;
}

std::string settingsFilePath() {
    if (!consoleHost().keepsWindowPosition()) return {};
    std::string executable = consoleHost().executablePath();
    if (executable.empty()) return {};
    std::string path = directoryOfPath(executable, platform::pathSeparator());
    path += platform::pathSeparator();
    path += kSettingsFileName;
    return path;
}

void prepareInteractiveConsole() {
    platform::startControlSignalThread();
    WindowPosition position = readStoredPosition();
    // The whole word decides: a negative y (a window above the primary
    // screen, or one saved while minimized) or x and y both 0.
    if (position <= 0) position = kDefaultWindowPosition;
    setupConsoleWindow(position, " ");
    resizeConsole(kWindowColumns, kWindowRows);
}

void setupConsoleWindow(WindowPosition position, std::string_view title) {
    ConsoleHost& host = consoleHost();
    host.setTitle(std::string(title).c_str());

    platform::HostHandle input = host.standardHandle(platform::StandardStream::Input);
    uint32_t mode = 0;
    host.getConsoleMode(input, mode);
    host.setConsoleMode(input, (mode & ~platform::kQuickEditMode) | platform::kExtendedFlags);

    platform::WindowHandle window = host.consoleWindow();
    consoleWindowState().keptWindow.store(window);
    ScreenPoint corner = unpackWindowPosition(position);
    host.moveWindow(window, corner.x, corner.y);
    host.deleteMenuCommand(window, platform::kMenuCommandMaximize);
    host.deleteMenuCommand(window, platform::kMenuCommandSize);
    host.setWindowStyle(window, host.windowStyle(window) & ~platform::kStyleMaximizeBox);

    // The key queue's first pump registers its handler; ours must come after
    // it, so that it runs first and saves the position on every event. A key
    // typed before this point may be lost here.
    readSingleKey();
    host.addControlHandler(consoleControlHandler);
}

void resizeConsole(int32_t columns, int32_t rows) {
    setUpConsoleChannel();
    ConsoleHost& host = consoleHost();
    platform::HostHandle output = consoleHandles().output;

    platform::ScreenBufferInfo info;
    int32_t width = 0;
    int32_t height = 0;
    bool resizable = host.getScreenBufferInfo(output, info);
    if (resizable) {
        width = info.size.x;
        height = info.window.bottom - info.window.top + 1;
        resizable = width != 1 && height != 1;
    }
    CellCoord largest;
    if (resizable) {
        largest = host.largestWindowSize(output);
        resizable = columns > 0 || rows > 0;
    }
    if (resizable) {
        int32_t wantedColumns = columns > 0 ? columns : width;
        int32_t wantedRows = rows > 0 ? rows : height;
        CellRect target{0, 0, static_cast<int16_t>(std::min<int32_t>(wantedColumns, largest.x) - 1),
                        static_cast<int16_t>(std::min<int32_t>(wantedRows, largest.y) - 1)};
        // The window first shrinks where the buffer is to shrink under it.
        if (target.bottom < height - 1) {
            host.setWindowInfo(output, CellRect{0, 0, static_cast<int16_t>(std::min<int32_t>(target.right, width - 1)),
                                                target.bottom});
        } else if (target.right < width - 1) {
            host.setWindowInfo(output, CellRect{0, 0, target.right,
                                                static_cast<int16_t>(std::min<int32_t>(target.bottom, height - 1))});
        }
        // No rows beyond the window: there is no scroll-back.
        host.setScreenBufferSize(output, CellCoord{static_cast<int16_t>(wantedColumns), static_cast<int16_t>(wantedRows)});
        host.setWindowInfo(output, target);
        // From here on console output keeps this size, whatever happens to
        // the window later.
        fixScreenMetrics();
    }

    if (columns > 0) setConsoleLineWidth(columns);
    if (columns > 0 || rows > 0) {
        setTextArea(1, consoleSize().rows);
        placeCursor(1, 1, -1);
    }
}

void saveWindowPosition() {
    // Taken, so that a later event writes nothing more.
    platform::FileHandle settings = consoleWindowState().settingsWriter.exchange(platform::kNoFile);
    if (settings == platform::kNoFile) return;
    platform::PixelRect rect;
    if (consoleHost().windowRect(consoleWindowState().keptWindow.load(), rect)) {
        uint8_t bytes[4];
        toLittleEndian(packWindowPosition(rect.left, rect.top), bytes);
        if (platform::seekFile(settings, 0, 0) == 0) platform::writeFile(settings, bytes, 4);
    }
    platform::closeFile(settings);
}

ConsoleWindowState& consoleWindowState() { return processWindow; }

}  // namespace s2p
