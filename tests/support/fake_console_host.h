// An in-memory console for tests, on every platform. It keeps a screen
// buffer with a window and a cursor (ScreenBufferModel), an input-event
// queue that the test fills, the registered control handlers, and a record
// of everything else the program asks of its console and window: beeps,
// titles, window moves, deleted menu commands and style changes.
//
// Standard input and standard output are consoles until the test says they
// are redirected; then the handle answers as a file or pipe does (no console
// mode, no screen buffer, no input events) and carries plain bytes.
//
// All methods may be called from any thread; control events run their
// handlers on a thread of their own, as the platform does.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/console_host.h"
#include "platform/screen_buffer_model.h"

namespace s2p::platform {

class FakeConsole : public ConsoleHost {
public:
    static constexpr HostHandle kInputHandle = 0x10;
    static constexpr HostHandle kOutputHandle = 0x20;
    static constexpr WindowHandle kWindow = 0x4000;

    struct BeepRecord {
        uint32_t frequency = 0;
        uint32_t milliseconds = 0;
    };
    struct WindowMove {
        int32_t x = 0;
        int32_t y = 0;
    };

    // A console whose buffer and window are both `columns` by `rows`.
    FakeConsole(int16_t columns, int16_t rows);
    // A buffer of `bufferSize` cells with a window of `windowSize` at its
    // top-left; the screen allows windows up to `largestWindow`.
    FakeConsole(CellCoord bufferSize, CellCoord windowSize, CellCoord largestWindow);
    // Waits for the threads of control events still running.
    ~FakeConsole() override;
    FakeConsole(const FakeConsole&) = delete;
    FakeConsole& operator=(const FakeConsole&) = delete;

    // --- What the user sees --------------------------------------------------
    // The rows the window shows, top to bottom, each as wide as the window.
    std::vector<std::string> windowRows() const;
    // One buffer row as text (0-based buffer row).
    std::string bufferRow(int16_t y) const;
    CharCell cell(int16_t x, int16_t y) const;
    ScreenBufferInfo screenInfo() const;
    // The cursor cell in buffer coordinates.
    CellCoord cursor() const;
    bool cursorVisible() const;
    uint32_t cursorSize() const;
    // Grows with every visible change of the screen.
    uint64_t screenChanges() const;

    // --- Setting the scene ---------------------------------------------------
    // Puts text into one buffer row from `at` on, in the current attribute.
    void putText(CellCoord at, const std::string& text);
    void setCursor(CellCoord at);
    void setAttribute(uint16_t attribute);
    // The mode standard input reports while it is a console.
    void setInputMode(uint32_t mode);
    uint32_t inputMode() const;
    uint32_t outputMode() const;
    // Every screen buffer query fails while set (the handle stays a console).
    void failScreenBufferQueries(bool fail);
    // Standard handles: false makes standardHandle() answer 0 for both.
    void setHasStandardHandles(bool present);

    // --- Input -----------------------------------------------------------------
    void pushEvent(const InputEvent& event);
    void pushKey(const KeyEvent& key);
    size_t pendingEvents() const;
    // Standard input becomes a file holding `bytes`, or a console again.
    void setInputRedirected(bool redirected, std::string bytes = {});

    // --- Output to a file --------------------------------------------------------
    // Standard output becomes a file (capturing plain bytes) or a console again.
    void setOutputRedirected(bool redirected);
    // Every byte written with writeBytes, in order.
    std::string outputBytes() const;
    // A byte write takes at most this many bytes per call (0: no limit).
    void setByteWriteChunk(uint32_t bytesPerCall);
    // Byte writes fail once this many bytes have been taken in all.
    void setByteWriteCapacity(size_t bytes);

    // --- Control events --------------------------------------------------------
    // Runs the registered handlers, last registered first, on a new thread,
    // until one handles the event, and waits for them; true when one did
    // (false: the platform's default handling would end the process).
    bool raiseControlEvent(uint32_t event);
    // The same, without waiting: the result arrives through the future. The
    // console waits for the event's thread at the latest when it is destroyed.
    std::future<bool> startControlEvent(uint32_t event);
    std::vector<ControlHandler> controlHandlers() const;

    // --- Window and records ------------------------------------------------------
    void setWindowRect(PixelRect rect);
    // Without a window, consoleWindow() answers 0 and window calls fail.
    void setHasWindow(bool present);
    void setExecutablePath(std::string path);
    std::vector<BeepRecord> beeps() const;
    std::vector<std::string> titles() const;
    std::vector<WindowMove> windowMoves() const;
    std::vector<uint32_t> deletedMenuCommands() const;
    // Commands the window menu still has.
    std::vector<uint32_t> menuCommands() const;
    int32_t currentStyle() const;
    void setCurrentStyle(int32_t style);
    // Every style written with setWindowStyle, in order.
    std::vector<int32_t> styleChanges() const;
    // Every sleep asked for, in milliseconds. Sleeping returns at once.
    std::vector<uint32_t> sleeps() const;
    // Called (outside the console's lock) at every sleep, so that a test can
    // type keys while the program waits for them.
    void onSleep(std::function<void(uint32_t milliseconds)> hook);

    // --- ConsoleHost -------------------------------------------------------------
    HostHandle standardHandle(StandardStream stream) override;
    bool getConsoleMode(HostHandle handle, uint32_t& mode) override;
    bool setConsoleMode(HostHandle handle, uint32_t mode) override;
    bool getScreenBufferInfo(HostHandle output, ScreenBufferInfo& info) override;
    bool writeCells(HostHandle output, const CharCell* cells, int16_t count, CellCoord at) override;
    bool scrollRegion(HostHandle output, CellRect region, CellCoord destination, CharCell fill) override;
    bool fillCharacters(HostHandle output, char character, uint32_t length, CellCoord at) override;
    bool fillAttributes(HostHandle output, uint16_t attribute, uint32_t length, CellCoord at) override;
    bool setCursorPosition(HostHandle output, CellCoord at) override;
    bool getCursorInfo(HostHandle output, uint32_t& size, bool& visible) override;
    bool setCursorInfo(HostHandle output, uint32_t size, bool visible) override;
    bool setWindowInfo(HostHandle output, CellRect window) override;
    bool setScreenBufferSize(HostHandle output, CellCoord size) override;
    CellCoord largestWindowSize(HostHandle output) override;
    bool peekInput(HostHandle input, InputEvent& event) override;
    bool readInput(HostHandle input, InputEvent& event) override;
    bool addControlHandler(ControlHandler handler) override;
    bool removeControlHandler(ControlHandler handler) override;
    bool setTitle(const char* title) override;
    WindowHandle consoleWindow() override;
    bool windowRect(WindowHandle window, PixelRect& rect) override;
    bool moveWindow(WindowHandle window, int32_t x, int32_t y) override;
    bool deleteMenuCommand(WindowHandle window, uint32_t command) override;
    int32_t windowStyle(WindowHandle window) override;
    bool setWindowStyle(WindowHandle window, int32_t style) override;
    void beep(uint32_t frequency, uint32_t milliseconds) override;
    void sleep(uint32_t milliseconds) override;
    bool writeBytes(HostHandle output, const void* bytes, uint32_t count, uint32_t& written) override;
    bool readBytes(HostHandle input, void* bytes, uint32_t count, uint32_t& read) override;
    // As a US keyboard layout maps keys: letters upper case, the digit row
    // and the numeric keypad to digits, punctuation unshifted.
    uint32_t virtualKeyToChar(uint32_t virtualKey) override;
    std::string executablePath() override;

private:
    // The output handle while it is a console screen buffer.
    bool isScreen(HostHandle output) const;
    bool isConsoleInput(HostHandle input) const;
    bool isWindow(WindowHandle window) const;

    mutable std::mutex mutex_;
    ScreenBufferModel screen_;
    bool failQueries_ = false;
    bool standardHandles_ = true;
    uint32_t inputMode_ = 0x01F7;
    uint32_t outputMode_ = 0x0003;

    std::deque<InputEvent> events_;
    bool inputRedirected_ = false;
    std::string inputBytes_;
    size_t inputOffset_ = 0;

    bool outputRedirected_ = false;
    std::string outputBytes_;
    uint32_t writeChunk_ = 0;
    size_t writeCapacity_ = SIZE_MAX;

    std::vector<ControlHandler> handlers_;
    std::vector<std::thread> eventThreads_;

    bool hasWindow_ = true;
    PixelRect windowRect_{100, 100, 340, 420};
    std::string executablePath_;
    std::vector<BeepRecord> beeps_;
    std::vector<std::string> titles_;
    std::vector<WindowMove> moves_;
    std::vector<uint32_t> menu_;
    std::vector<uint32_t> deletedMenu_;
    int32_t style_ = 0;
    std::vector<int32_t> styleChanges_;
    std::vector<uint32_t> sleeps_;
    std::function<void(uint32_t)> sleepHook_;
};

}  // namespace s2p::platform
