/*
 * Plays a console in memory: tests arrange its state and read its records, while the program under
 * test drives the same state through the ConsoleHost overrides. Screen work goes to screen_, input
 * events pass through a queue, and window calls change fields and append to record lists. An
 * override that is given a handle checks it before acting, so redirecting a stream or taking the
 * window away makes the matching calls fail. mutex_ guards the shared state and is not recursive:
 * code holding it may use the unlocked is... helpers and screen_, but no method that locks again.
 * Control handlers and the sleep hook run without it.
 */
#include "support/fake_console_host.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <thread>

namespace s2p::platform {

namespace {

// Window-menu commands of an ordinary console window: size, move,
// minimize, maximize, close, restore.
constexpr uint32_t kInitialMenu[] = {0xF000, 0xF010, 0xF020, 0xF030, 0xF060, 0xF120};

// An overlapped window with caption, system menu, sizing frame and
// minimize and maximize boxes.
constexpr int32_t kInitialStyle = 0x00CF0000;

}  // namespace

// The largest window is fixed at 200 by 80 cells here; a test that needs another limit uses the
// three-argument constructor.
FakeConsole::FakeConsole(int16_t columns, int16_t rows)
    : FakeConsole(CellCoord{columns, rows}, CellCoord{columns, rows}, CellCoord{200, 80}) {}

// The menu is copied from the constant table, so deleting a command changes this console alone.
FakeConsole::FakeConsole(CellCoord bufferSize, CellCoord windowSize, CellCoord largestWindow)
    : screen_(bufferSize, windowSize, largestWindow),
      executablePath_("C:\\tools\\s2p2s1p.exe"),
      menu_(std::begin(kInitialMenu), std::end(kInitialMenu)),
      style_(kInitialStyle) {}

// The threads are moved out under the lock but joined without it, because a handler still running
// may call back into this console and need mutex_; joining under the lock would deadlock. Members
// are destroyed only after this body, so such a handler still finds them alive.
FakeConsole::~FakeConsole() {
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(mutex_);
        threads.swap(eventThreads_);
    }
    for (std::thread& thread : threads) thread.join();
}

// --- What the user sees -------------------------------------------------------

std::vector<std::string> FakeConsole::windowRows() const {
    // The lock is held until the returned value is built, so the caller gets a snapshot that later
    // writes from other threads can't change.
    std::lock_guard lock(mutex_);
    return screen_.windowRows();
}

std::string FakeConsole::bufferRow(int16_t y) const {
    std::lock_guard lock(mutex_);
    return screen_.rowText(y);
}

CharCell FakeConsole::cell(int16_t x, int16_t y) const {
    std::lock_guard lock(mutex_);
    return screen_.cell(x, y);
}

// Reads the model directly, so a test can still inspect the screen while output is redirected or
// queries are set to fail.
ScreenBufferInfo FakeConsole::screenInfo() const {
    std::lock_guard lock(mutex_);
    return screen_.info();
}

CellCoord FakeConsole::cursor() const {
    std::lock_guard lock(mutex_);
    return screen_.info().cursor;
}

// cursorInfo hands out size and visibility together; the size is dropped here, as cursorSize drops
// the visibility.
bool FakeConsole::cursorVisible() const {
    std::lock_guard lock(mutex_);
    uint32_t size = 0;
    bool visible = false;
    screen_.cursorInfo(size, visible);
    return visible;
}

uint32_t FakeConsole::cursorSize() const {
    std::lock_guard lock(mutex_);
    uint32_t size = 0;
    bool visible = false;
    screen_.cursorInfo(size, visible);
    return size;
}

uint64_t FakeConsole::screenChanges() const {
    std::lock_guard lock(mutex_);
    return screen_.changeCount();
}

// --- Setting the scene ----------------------------------------------------------

void FakeConsole::putText(CellCoord at, const std::string& text) {
    // The cell count is passed as an int16_t, so the text must be no longer than 32767 characters.
    std::lock_guard lock(mutex_);
    uint16_t attribute = screen_.info().attribute;
    std::vector<CharCell> cells;
    for (char c : text) cells.push_back(CharCell{c, attribute});
    screen_.writeCells(cells.data(), static_cast<int16_t>(cells.size()), at);
}

void FakeConsole::setCursor(CellCoord at) {
    std::lock_guard lock(mutex_);
    screen_.setCursorPosition(at);
}

void FakeConsole::setAttribute(uint16_t attribute) {
    std::lock_guard lock(mutex_);
    screen_.setAttribute(attribute);
}

void FakeConsole::setInputMode(uint32_t mode) {
    std::lock_guard lock(mutex_);
    // setConsoleMode writes the same field, so inputMode() shows either the mode set here or the
    // one the program set since.
    inputMode_ = mode;
}

uint32_t FakeConsole::inputMode() const {
    std::lock_guard lock(mutex_);
    return inputMode_;
}

uint32_t FakeConsole::outputMode() const {
    std::lock_guard lock(mutex_);
    return outputMode_;
}

// getScreenBufferInfo and getCursorInfo look at this flag; console mode calls, writes and
// largestWindowSize go on working.
void FakeConsole::failScreenBufferQueries(bool fail) {
    std::lock_guard lock(mutex_);
    failQueries_ = fail;
}

void FakeConsole::setHasStandardHandles(bool present) {
    std::lock_guard lock(mutex_);
    standardHandles_ = present;
}

// --- Input ------------------------------------------------------------------------

void FakeConsole::pushEvent(const InputEvent& event) {
    std::lock_guard lock(mutex_);
    events_.push_back(event);
}

// Takes no lock itself, because pushEvent does and a second lock on the same thread would
// deadlock.
void FakeConsole::pushKey(const KeyEvent& key) {
    InputEvent event;
    event.kind = InputEventKind::Key;
    event.key = key;
    pushEvent(event);
}

size_t FakeConsole::pendingEvents() const {
    std::lock_guard lock(mutex_);
    return events_.size();
}

// Each call starts reading again at the first of the new bytes. Queued events are kept during
// redirection and can be read once input is a console again.
void FakeConsole::setInputRedirected(bool redirected, std::string bytes) {
    std::lock_guard lock(mutex_);
    inputRedirected_ = redirected;
    inputBytes_ = std::move(bytes);
    inputOffset_ = 0;
}

// --- Output to a file ---------------------------------------------------------------

void FakeConsole::setOutputRedirected(bool redirected) {
    std::lock_guard lock(mutex_);
    // Bytes captured earlier stay in outputBytes_, whichever way the switch goes.
    outputRedirected_ = redirected;
}

std::string FakeConsole::outputBytes() const {
    std::lock_guard lock(mutex_);
    return outputBytes_;
}

// Makes partial writes happen: with a chunk of 4, a 10-byte text needs three calls, taking 4, 4
// and 2 bytes.
void FakeConsole::setByteWriteChunk(uint32_t bytesPerCall) {
    std::lock_guard lock(mutex_);
    writeChunk_ = bytesPerCall;
}

// The limit counts bytes already captured, not just those written after this call.
void FakeConsole::setByteWriteCapacity(size_t bytes) {
    std::lock_guard lock(mutex_);
    writeCapacity_ = bytes;
}

// --- Control events -------------------------------------------------------------

std::future<bool> FakeConsole::startControlEvent(uint32_t event) {
    // The handlers are copied before the thread starts, so one that adds or removes handlers
    // doesn't disturb the walk through this event's chain.
    std::vector<ControlHandler> chain = controlHandlers();
    std::promise<bool> handled;
    std::future<bool> result = handled.get_future();
    // The promise can't be copied, so it is moved into the thread's function, which must be
    // mutable because set_value changes the promise.
    std::thread eventThread([chain, event, handled = std::move(handled)]() mutable {
        // With A, B and C registered in that order, C runs first; if it returns true, B and A are
        // not called.
        for (auto handler = chain.rbegin(); handler != chain.rend(); ++handler) {
            if ((*handler)(event)) {
                handled.set_value(true);
                return;
            }
        }
        // An empty chain also ends here, so the future gets a value even when no handler is
        // registered.
        handled.set_value(false);
    });
    // Locked only now, since controlHandlers() above takes the same mutex. The thread object is
    // kept for the destructor to join; destroying it unjoined would terminate the process.
    std::lock_guard lock(mutex_);
    eventThreads_.push_back(std::move(eventThread));
    return result;
}

// Blocks until the handlers are done, so a handler that waits for the calling thread would hang
// both.
bool FakeConsole::raiseControlEvent(uint32_t event) { return startControlEvent(event).get(); }

std::vector<ControlHandler> FakeConsole::controlHandlers() const {
    std::lock_guard lock(mutex_);
    return handlers_;
}

// --- Window and records -----------------------------------------------------------

void FakeConsole::setWindowRect(PixelRect rect) {
    std::lock_guard lock(mutex_);
    windowRect_ = rect;
}

void FakeConsole::setHasWindow(bool present) {
    std::lock_guard lock(mutex_);
    hasWindow_ = present;
}

void FakeConsole::setExecutablePath(std::string path) {
    std::lock_guard lock(mutex_);
    executablePath_ = std::move(path);
}

std::vector<FakeConsole::BeepRecord> FakeConsole::beeps() const {
    std::lock_guard lock(mutex_);
    return beeps_;
}

std::vector<std::string> FakeConsole::titles() const {
    std::lock_guard lock(mutex_);
    return titles_;
}

std::vector<FakeConsole::WindowMove> FakeConsole::windowMoves() const {
    std::lock_guard lock(mutex_);
    return moves_;
}

std::vector<uint32_t> FakeConsole::deletedMenuCommands() const {
    std::lock_guard lock(mutex_);
    return deletedMenu_;
}

std::vector<uint32_t> FakeConsole::menuCommands() const {
    std::lock_guard lock(mutex_);
    return menu_;
}

int32_t FakeConsole::currentStyle() const {
    std::lock_guard lock(mutex_);
    return style_;
}

// Sets the scene without a trace in styleChanges_, which records setWindowStyle calls alone.
void FakeConsole::setCurrentStyle(int32_t style) {
    std::lock_guard lock(mutex_);
    style_ = style;
}

std::vector<int32_t> FakeConsole::styleChanges() const {
    std::lock_guard lock(mutex_);
    return styleChanges_;
}

std::vector<uint32_t> FakeConsole::sleeps() const {
    std::lock_guard lock(mutex_);
    return sleeps_;
}

// An empty function switches the hook off again.
void FakeConsole::onSleep(std::function<void(uint32_t)> hook) {
    std::lock_guard lock(mutex_);
    sleepHook_ = std::move(hook);
}

// --- ConsoleHost ------------------------------------------------------------------

bool FakeConsole::isScreen(HostHandle output) const {
    // Reads shared state without locking, as the two helpers below do, so the caller must already
    // hold mutex_.
    return output == kOutputHandle && !outputRedirected_;
}

bool FakeConsole::isConsoleInput(HostHandle input) const {
    return input == kInputHandle && !inputRedirected_;
}

bool FakeConsole::isWindow(WindowHandle window) const { return hasWindow_ && window == kWindow; }

HostHandle FakeConsole::standardHandle(StandardStream stream) {
    std::lock_guard lock(mutex_);
    // The handle values stay the same when a stream is redirected; a caller learns of it from
    // calls such as getConsoleMode failing.
    if (!standardHandles_) return 0;
    return stream == StandardStream::Input ? kInputHandle : kOutputHandle;
}

bool FakeConsole::getConsoleMode(HostHandle handle, uint32_t& mode) {
    std::lock_guard lock(mutex_);
    if (isConsoleInput(handle)) {
        mode = inputMode_;
        return true;
    }
    if (isScreen(handle)) {
        mode = outputMode_;
        return true;
    }
    // A redirected stream and an unknown handle both end here, with mode left as the caller had
    // it.
    return false;
}

bool FakeConsole::setConsoleMode(HostHandle handle, uint32_t mode) {
    std::lock_guard lock(mutex_);
    if (isConsoleInput(handle)) {
        inputMode_ = mode;
        return true;
    }
    if (isScreen(handle)) {
        outputMode_ = mode;
        return true;
    }
    return false;
}

bool FakeConsole::getScreenBufferInfo(HostHandle output, ScreenBufferInfo& info) {
    std::lock_guard lock(mutex_);
    if (!isScreen(output) || failQueries_) return false;
    info = screen_.info();
    return true;
}

bool FakeConsole::writeCells(HostHandle output, const CharCell* cells, int16_t count, CellCoord at) {
    std::lock_guard lock(mutex_);
    // The handle test comes first and cuts the expression short, so a redirected output leaves the
    // screen model untouched. The other screen writers below follow the same pattern.
    return isScreen(output) && screen_.writeCells(cells, count, at);
}

bool FakeConsole::scrollRegion(HostHandle output, CellRect region, CellCoord destination, CharCell fill) {
    std::lock_guard lock(mutex_);
    return isScreen(output) && screen_.scrollRegion(region, destination, fill);
}

bool FakeConsole::fillCharacters(HostHandle output, char character, uint32_t length, CellCoord at) {
    std::lock_guard lock(mutex_);
    return isScreen(output) && screen_.fillCharacters(character, length, at);
}

bool FakeConsole::fillAttributes(HostHandle output, uint16_t attribute, uint32_t length, CellCoord at) {
    std::lock_guard lock(mutex_);
    return isScreen(output) && screen_.fillAttributes(attribute, length, at);
}

bool FakeConsole::setCursorPosition(HostHandle output, CellCoord at) {
    std::lock_guard lock(mutex_);
    return isScreen(output) && screen_.setCursorPosition(at);
}

bool FakeConsole::getCursorInfo(HostHandle output, uint32_t& size, bool& visible) {
    std::lock_guard lock(mutex_);
    if (!isScreen(output) || failQueries_) return false;
    screen_.cursorInfo(size, visible);
    return true;
}

bool FakeConsole::setCursorInfo(HostHandle output, uint32_t size, bool visible) {
    std::lock_guard lock(mutex_);
    return isScreen(output) && screen_.setCursorInfo(size, visible);
}

bool FakeConsole::setWindowInfo(HostHandle output, CellRect window) {
    std::lock_guard lock(mutex_);
    return isScreen(output) && screen_.setWindow(window);
}

bool FakeConsole::setScreenBufferSize(HostHandle output, CellCoord size) {
    std::lock_guard lock(mutex_);
    return isScreen(output) && screen_.setBufferSize(size);
}

CellCoord FakeConsole::largestWindowSize(HostHandle output) {
    std::lock_guard lock(mutex_);
    // There is no success flag, so a size of 0 by 0 reports a handle that is not a screen.
    return isScreen(output) ? screen_.largestWindow() : CellCoord{0, 0};
}

bool FakeConsole::peekInput(HostHandle input, InputEvent& event) {
    std::lock_guard lock(mutex_);
    // An empty queue answers false at once rather than waiting for input. A successful peek leaves
    // the event in place for readInput.
    if (!isConsoleInput(input) || events_.empty()) return false;
    event = events_.front();
    return true;
}

bool FakeConsole::readInput(HostHandle input, InputEvent& event) {
    std::lock_guard lock(mutex_);
    if (!isConsoleInput(input) || events_.empty()) return false;
    event = events_.front();
    events_.pop_front();
    return true;
}

bool FakeConsole::addControlHandler(ControlHandler handler) {
    std::lock_guard lock(mutex_);
    if (handler == nullptr) return false;
    // The same handler may be added more than once; each entry runs separately and needs its own
    // removal.
    handlers_.push_back(handler);
    return true;
}

bool FakeConsole::removeControlHandler(ControlHandler handler) {
    std::lock_guard lock(mutex_);
    // Searches from the back, so the latest registration of a repeated handler goes first.
    auto found = std::find(handlers_.rbegin(), handlers_.rend(), handler);
    if (found == handlers_.rend()) return false;
    // erase needs a forward iterator, and base() of a reverse iterator points one past its
    // element, hence the extra step. For {A, B, A}, found is at index 2, next(found) at index 1,
    // and its base() is index 2 again, which leaves {A, B}.
    handlers_.erase(std::next(found).base());
    return true;
}

bool FakeConsole::setTitle(const char* title) {
    std::lock_guard lock(mutex_);
    // A null title is recorded as an empty one, since a std::string must not be built from a null
    // pointer.
    titles_.emplace_back(title != nullptr ? title : "");
    return true;
}

WindowHandle FakeConsole::consoleWindow() {
    std::lock_guard lock(mutex_);
    return hasWindow_ ? kWindow : 0;
}

bool FakeConsole::windowRect(WindowHandle window, PixelRect& rect) {
    std::lock_guard lock(mutex_);
    if (!isWindow(window)) return false;
    rect = windowRect_;
    return true;
}

bool FakeConsole::moveWindow(WindowHandle window, int32_t x, int32_t y) {
    std::lock_guard lock(mutex_);
    if (!isWindow(window)) return false;
    moves_.push_back(WindowMove{x, y});
    // The size is kept while the corner moves: {100, 100, 340, 420} is 240 by 320, so a move to
    // (10, 20) gives {10, 20, 250, 340}.
    int32_t width = windowRect_.right - windowRect_.left;
    int32_t height = windowRect_.bottom - windowRect_.top;
    windowRect_ = PixelRect{x, y, x + width, y + height};
    return true;
}

bool FakeConsole::deleteMenuCommand(WindowHandle window, uint32_t command) {
    std::lock_guard lock(mutex_);
    if (!isWindow(window)) return false;
    auto found = std::find(menu_.begin(), menu_.end(), command);
    // A command already gone fails and is not recorded, so deletedMenu_ lists successful deletions
    // only.
    if (found == menu_.end()) return false;
    menu_.erase(found);
    deletedMenu_.push_back(command);
    return true;
}

int32_t FakeConsole::windowStyle(WindowHandle window) {
    std::lock_guard lock(mutex_);
    // 0 answers for a wrong or absent window, but it is also what a window with style 0 reports.
    return isWindow(window) ? style_ : 0;
}

bool FakeConsole::setWindowStyle(WindowHandle window, int32_t style) {
    std::lock_guard lock(mutex_);
    if (!isWindow(window)) return false;
    style_ = style;
    styleChanges_.push_back(style);
    return true;
}

void FakeConsole::beep(uint32_t frequency, uint32_t milliseconds) {
    std::lock_guard lock(mutex_);
    beeps_.push_back(BeepRecord{frequency, milliseconds});
}

void FakeConsole::sleep(uint32_t milliseconds) {
    // The hook is copied under the lock and called after its release, because it may call locking
    // methods such as pushKey. The copy also stays valid if the hook is replaced during the call.
    std::function<void(uint32_t)> hook;
    {
        std::lock_guard lock(mutex_);
        sleeps_.push_back(milliseconds);
        hook = sleepHook_;
    }
    if (hook) hook(milliseconds);
}

bool FakeConsole::writeBytes(HostHandle output, const void* bytes, uint32_t count, uint32_t& written) {
    std::lock_guard lock(mutex_);
    written = 0;
    // Only the handle is compared, so bytes are captured while output is a console too.
    if (output != kOutputHandle) return false;
    // A write of no bytes succeeds even at full capacity. For other writes this check also keeps
    // the subtraction below from wrapping around.
    if (count > 0 && outputBytes_.size() >= writeCapacity_) return false;
    // What still fits is taken and reported as a success: with a capacity of 10 and 8 bytes
    // stored, a 5-byte write takes 2, and the next one fails.
    size_t take = std::min<size_t>(count, writeCapacity_ - outputBytes_.size());
    if (writeChunk_ != 0) take = std::min<size_t>(take, writeChunk_);
    outputBytes_.append(static_cast<const char*>(bytes), take);
    written = static_cast<uint32_t>(take);
    return true;
}

bool FakeConsole::readBytes(HostHandle input, void* bytes, uint32_t count, uint32_t& read) {
    std::lock_guard lock(mutex_);
    read = 0;
    if (input != kInputHandle || !inputRedirected_) return false;
    // inputOffset_ never passes the end, because each read takes at most what is left. At the end
    // the call still succeeds with read at 0, which marks the end of the file.
    size_t take = std::min<size_t>(count, inputBytes_.size() - inputOffset_);
    std::memcpy(bytes, inputBytes_.data() + inputOffset_, take);
    inputOffset_ += take;
    read = static_cast<uint32_t>(take);
    return true;
}

// Depends on no console state and therefore takes no lock.
uint32_t FakeConsole::virtualKeyToChar(uint32_t virtualKey) {
    // Letters and the digit row map to themselves.
    if ((virtualKey >= 'A' && virtualKey <= 'Z') || (virtualKey >= '0' && virtualKey <= '9')) {
        return virtualKey;
    }
    if (virtualKey >= kVirtualKeyNumpad0 && virtualKey <= kVirtualKeyNumpad9) {
        // The keypad digits are consecutive, so the distance from the first gives the digit:
        // kVirtualKeyNumpad0 + 7 becomes '7'.
        return '0' + (virtualKey - kVirtualKeyNumpad0);
    }
    struct Mapping {
        uint32_t key;
        uint32_t character;
    };
    static constexpr Mapping kKeys[] = {
        {0x03, 0x03},  // Break
        {0x08, 0x08},  // Backspace
        {0x09, 0x09},  // Tab
        {0x0D, 0x0D},  // Enter
        {0x1B, 0x1B},  // Esc
        {0x20, ' '},   // Space
        {0x6A, '*'},   // keypad *
        {0x6B, '+'},   // keypad +
        {0x6D, '-'},   // keypad -
        {0x6E, '.'},   // keypad decimal point
        {0x6F, '/'},   // keypad /
        {0xBA, ';'},  {0xBB, '='}, {0xBC, ','},  {0xBD, '-'}, {0xBE, '.'},
        {0xBF, '/'},  {0xC0, '`'}, {0xDB, '['},  {0xDC, '\\'}, {0xDD, ']'},
        {0xDE, '\''},
    };
    for (const Mapping& mapping : kKeys) {
        if (mapping.key == virtualKey) return mapping.character;
    }
    // Keys that produce no character, such as the arrow and function keys, give 0.
    return 0;
}

std::string FakeConsole::executablePath() {
    std::lock_guard lock(mutex_);
    return executablePath_;
}

}  // namespace s2p::platform
