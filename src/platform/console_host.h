// The console host: every console, window and keyboard service the program
// needs from its platform, in the program's own types. Three hosts implement
// it: the Windows console, a POSIX terminal, and an in-memory fake for tests.
// Coordinates are 0-based cells of the screen buffer unless said otherwise.
#pragma once

#include <cstdint>
#include <string>

namespace s2p::platform {

// Opaque handles; 0 means none.
using HostHandle = intptr_t;
using WindowHandle = intptr_t;

struct CellCoord {
    int16_t x = 0;
    int16_t y = 0;
};

// Inclusive rectangle of cells.
struct CellRect {
    int16_t left = 0;
    int16_t top = 0;
    int16_t right = 0;
    int16_t bottom = 0;
};

// Rectangle of screen pixels (a window's outer frame).
struct PixelRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

struct ScreenBufferInfo {
    CellCoord size;        // buffer width and height
    CellCoord cursor;      // cursor cell
    uint16_t attribute = 7;  // attribute of text written from now on
    CellRect window;       // part of the buffer the window shows
    CellCoord maximumWindowSize;
};

struct CharCell {
    char character = ' ';
    uint16_t attribute = 7;
};

enum class StandardStream { Input, Output };

// Console input mode bits.
inline constexpr uint32_t kProcessedInput = 0x0001;
inline constexpr uint32_t kQuickEditMode = 0x0040;
inline constexpr uint32_t kExtendedFlags = 0x0080;

// Control-key state bits of a key event.
inline constexpr uint32_t kRightAltPressed = 0x0001;
inline constexpr uint32_t kLeftAltPressed = 0x0002;
inline constexpr uint32_t kRightCtrlPressed = 0x0004;
inline constexpr uint32_t kLeftCtrlPressed = 0x0008;
inline constexpr uint32_t kShiftPressed = 0x0010;
inline constexpr uint32_t kNumLockOn = 0x0020;
inline constexpr uint32_t kScrollLockOn = 0x0040;
inline constexpr uint32_t kCapsLockOn = 0x0080;
inline constexpr uint32_t kEnhancedKey = 0x0100;

// Virtual keys the key translation looks at.
inline constexpr uint16_t kVirtualKeyNumpad0 = 0x60;
inline constexpr uint16_t kVirtualKeyNumpad9 = 0x69;

// Kinds of console input events.
enum class InputEventKind : uint16_t {
    Key = 0x0001,
    Mouse = 0x0002,
    WindowBufferSize = 0x0004,
    Menu = 0x0008,
    Focus = 0x0010,
};

struct KeyEvent {
    bool keyDown = false;
    uint16_t repeatCount = 1;
    uint16_t virtualKeyCode = 0;
    uint16_t virtualScanCode = 0;
    char asciiChar = 0;  // the 8-bit character, 0 for none
    uint32_t controlKeyState = 0;
};

struct InputEvent {
    InputEventKind kind = InputEventKind::Key;
    KeyEvent key;  // meaningful for Key events only
};

// Console control events.
inline constexpr uint32_t kCtrlCEvent = 0;
inline constexpr uint32_t kCtrlBreakEvent = 1;
inline constexpr uint32_t kCloseEvent = 2;
inline constexpr uint32_t kLogoffEvent = 5;
inline constexpr uint32_t kShutdownEvent = 6;

// A control handler: true when it handled the event (no later handler
// runs), false to pass it on. Handlers run last-registered first, on a
// thread other than the main thread.
using ControlHandler = bool (*)(uint32_t event);

// Window-menu commands and style bits of the console window.
inline constexpr uint32_t kMenuCommandSize = 0xF000;
inline constexpr uint32_t kMenuCommandMaximize = 0xF030;
inline constexpr int32_t kStyleMaximizeBox = 0x00010000;

class ConsoleHost {
public:
    virtual ~ConsoleHost() = default;

    // Standard handles; 0 when the process has none.
    virtual HostHandle standardHandle(StandardStream stream) = 0;
    // False when the handle is no console (redirected to a file or pipe).
    virtual bool getConsoleMode(HostHandle handle, uint32_t& mode) = 0;
    virtual bool setConsoleMode(HostHandle handle, uint32_t mode) = 0;

    // Screen buffer of an output handle.
    virtual bool getScreenBufferInfo(HostHandle output, ScreenBufferInfo& info) = 0;
    // Puts `count` cells into one row, starting at `at`.
    virtual bool writeCells(HostHandle output, const CharCell* cells, int16_t count, CellCoord at) = 0;
    // Moves the cells of `region` so that its top-left lands on `destination`;
    // uncovered cells of the region get `fill`. Nothing outside the buffer.
    virtual bool scrollRegion(HostHandle output, CellRect region, CellCoord destination, CharCell fill) = 0;
    // Fills `length` cells from `at` on, row after row.
    virtual bool fillCharacters(HostHandle output, char character, uint32_t length, CellCoord at) = 0;
    virtual bool fillAttributes(HostHandle output, uint16_t attribute, uint32_t length, CellCoord at) = 0;
    virtual bool setCursorPosition(HostHandle output, CellCoord at) = 0;
    virtual bool getCursorInfo(HostHandle output, uint32_t& size, bool& visible) = 0;
    virtual bool setCursorInfo(HostHandle output, uint32_t size, bool visible) = 0;
    // Sets the window's part of the buffer, in absolute buffer cells.
    virtual bool setWindowInfo(HostHandle output, CellRect window) = 0;
    virtual bool setScreenBufferSize(HostHandle output, CellCoord size) = 0;
    virtual CellCoord largestWindowSize(HostHandle output) = 0;

    // Input events of an input handle: peek leaves the event waiting.
    // Both answer false when no event waits or the handle is no console.
    virtual bool peekInput(HostHandle input, InputEvent& event) = 0;
    virtual bool readInput(HostHandle input, InputEvent& event) = 0;

    virtual bool addControlHandler(ControlHandler handler) = 0;
    virtual bool removeControlHandler(ControlHandler handler) = 0;

    virtual bool setTitle(const char* title) = 0;

    // The console's window; 0 when there is none.
    virtual WindowHandle consoleWindow() = 0;
    virtual bool windowRect(WindowHandle window, PixelRect& rect) = 0;
    // Moves the window's outer top-left corner, keeping size and Z order, and
    // shows it.
    virtual bool moveWindow(WindowHandle window, int32_t x, int32_t y) = 0;
    virtual bool deleteMenuCommand(WindowHandle window, uint32_t command) = 0;
    virtual int32_t windowStyle(WindowHandle window) = 0;
    virtual bool setWindowStyle(WindowHandle window, int32_t style) = 0;

    virtual void beep(uint32_t frequency, uint32_t milliseconds) = 0;
    virtual void sleep(uint32_t milliseconds) = 0;

    // Byte transfers for a standard handle that is no console.
    virtual bool writeBytes(HostHandle output, const void* bytes, uint32_t count, uint32_t& written) = 0;
    virtual bool readBytes(HostHandle input, void* bytes, uint32_t count, uint32_t& read) = 0;

    // The character a virtual key gives without modifiers (upper-case
    // letters, digits, punctuation); 0 for none.
    virtual uint32_t virtualKeyToChar(uint32_t virtualKey) = 0;

    // Full path of the running executable, in the platform's own form.
    virtual std::string executablePath() = 0;

    // Whether the console is a window whose screen position is worth
    // keeping between runs. A terminal has none to tell, so the POSIX host
    // answers false and no settings file is read or made beside the program.
    virtual bool keepsWindowPosition() { return true; }

    // True when standard input is a terminal that shows plain lines only
    // and cannot move its cursor (a dumb terminal, an editor's shell
    // buffer). Its input and output are then no console: the dialogue runs
    // as ordinary lines, with the prompts shown, and the terminal itself
    // echoes and edits the typed line.
    virtual bool plainLineTerminal() { return false; }
};

// The host in use: the platform's own, unless a test installed another.
ConsoleHost& consoleHost();

// Installs a host (a test's fake); null goes back to the platform's own.
void setConsoleHost(ConsoleHost* host);

// The platform's own host, defined by the backend the build links.
ConsoleHost& platformConsoleHost();

}  // namespace s2p::platform
