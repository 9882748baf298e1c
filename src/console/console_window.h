// The console window of interactive mode: its set-up before anything is
// written to it (blank title, quick-edit selection off, the remembered
// position, no maximizing or sizing, the control handlers, 28 by 20 cells
// without scroll-back), and the memory of its position between runs.
//
// The position lives in the settings file "qyp.ini" in the directory of the
// executable: bytes 0 to 3 hold a WindowPosition, lowest byte first; any
// further bytes are never read nor written. The file is opened on channel 4
// at the start, read, and stays open; a second handle of its own, opened for
// writing at the start, is what saveWindowPosition writes through, at a
// console control event. Batch mode uses none of this, and neither does a
// host without a window position (a POSIX terminal): there the file is
// neither read nor created.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/console_host.h"
#include "platform/file_io.h"

namespace s2p {

// The screen position of the window's outer top-left corner, in pixels:
// x (the left edge) in the low 16 bits, y (the top edge) in the high 16
// bits, each signed. Negative exactly when y is; 0 exactly when both are.
using WindowPosition = int32_t;

struct ScreenPoint {
    int32_t x = 0;
    int32_t y = 0;
};

// x 768, y 384: where the window opens without a usable stored position.
inline constexpr WindowPosition kDefaultWindowPosition = 0x01800300;

inline constexpr int32_t kSettingsChannel = 4;
inline constexpr std::string_view kSettingsFileName = "qyp.ini";
inline constexpr int32_t kWindowColumns = 28;
inline constexpr int32_t kWindowRows = 20;

// Coordinates outside -32768..32767 lose their upper bits.
WindowPosition packWindowPosition(int32_t x, int32_t y);
// Both halves sign-extended.
ScreenPoint unpackWindowPosition(WindowPosition position);

// The directory part of an executable's path, cut at its last `separator`:
// empty without one. With "\" as separator a bare drive ("D:") keeps its
// backslash ("D:\"); with "/" the root stays "/".
std::string directoryOfPath(std::string_view path, char separator);

// The directory of the running executable (by directoryOfPath with the
// platform's separator), the separator and "qyp.ini" (so "D:\\qyp.ini" at a
// drive root, "//qyp.ini" in the root of a POSIX system). Empty when the
// executable's path is unknown or the console host keeps no window position
// (a terminal): then there is no settings file.
std::string settingsFilePath();

// The start of interactive mode: starts the handling of control signals
// where the platform delivers events as signals, opens the settings file on
// channel 4 (created empty when missing; read only when it cannot be
// written) and reads the stored position from it (missing bytes count as
// 0), sets the window up at that position, or at kDefaultWindowPosition
// when it is 0 or negative, with the title " ", and sizes the console to 28
// by 20. Failures are silent; channel 4 stays open.
void prepareInteractiveConsole();

// In this order, every step whatever the earlier ones returned: sets the
// title; switches quick-edit selection off (extended flags on, every other
// input mode bit kept); takes the console window (kept for
// saveWindowPosition) and moves it to `position`; deletes
// the Maximize and then the Size command of its menu; clears the maximize
// box of its style; reads one key and discards it (the key queue's first
// pump, which registers keyQueueControlHandler); registers
// consoleControlHandler, which thus runs before the key queue's handler.
void setupConsoleWindow(WindowPosition position, std::string_view title);

// Sizes the screen buffer to exactly columns by rows cells and the window to
// show all of it (as far as the screen allows), then freezes the screen
// metrics. A value of 0 or less keeps that dimension. A console whose
// metrics cannot be read, or that is one column wide or one row high, is
// not resized. Either way a positive `columns` becomes the console
// channel's line width, and with a positive value the text area becomes the
// whole screen and the cursor goes to row 1, column 1.
void resizeConsole(int32_t columns, int32_t rows);

// For the thread of a console control event: writes the window's current
// position as bytes 0 to 3 of the settings file through the handle of its
// own and closes that handle; touches no channel. Writes nothing when the
// window's rectangle cannot be read (a terminal does not tell where its
// window is), when the settings file could not be opened for writing, and
// on every call after the first.
void saveWindowPosition();

// What the window set-up keeps for the control event's thread, in one
// record for the process (consoleWindowState, which the functions above
// use). Test support empties it between tests, closing the handle
// (tests/support/process_state.h).
struct ConsoleWindowState {
    // Written once by setupConsoleWindow before consoleControlHandler is
    // registered, read by the handler on the control event's thread.
    std::atomic<platform::WindowHandle> keptWindow{0};
    // The settings file once more, opened for writing at the start, for the
    // handler's save: a handle of its own, so that the handler needs no
    // channel (the channels are the main thread's). None when the file
    // cannot be written.
    std::atomic<platform::FileHandle> settingsWriter{platform::kNoFile};
};
ConsoleWindowState& consoleWindowState();

}  // namespace s2p
