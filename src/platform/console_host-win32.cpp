// The console of the Windows builds: every ConsoleHost call is the Windows
// console, window or keyboard function of the same meaning, with the
// program's types converted at the border. Nothing is cached or emulated
// here; what the console answers is what the caller gets.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/console_host.h"

namespace s2p::platform {

namespace {

HANDLE toHandle(HostHandle handle) { return reinterpret_cast<HANDLE>(handle); }
HWND toWindow(WindowHandle window) { return reinterpret_cast<HWND>(window); }

COORD toCoord(CellCoord at) {
    COORD coord;
    coord.X = at.x;
    coord.Y = at.y;
    return coord;
}

CellCoord fromCoord(COORD coord) { return CellCoord{coord.X, coord.Y}; }

SMALL_RECT toSmallRect(CellRect rect) {
    SMALL_RECT small;
    small.Left = rect.left;
    small.Top = rect.top;
    small.Right = rect.right;
    small.Bottom = rect.bottom;
    return small;
}

CellRect fromSmallRect(const SMALL_RECT& small) { return CellRect{small.Left, small.Top, small.Right, small.Bottom}; }

CHAR_INFO toCharInfo(CharCell cell) {
    CHAR_INFO info;
    info.Char.UnicodeChar = 0;  // clears both bytes of the character
    info.Char.AsciiChar = cell.character;
    info.Attributes = cell.attribute;
    return info;
}

InputEventKind eventKindOf(WORD eventType) {
    switch (eventType) {
    case KEY_EVENT:
        return InputEventKind::Key;
    case MOUSE_EVENT:
        return InputEventKind::Mouse;
    case WINDOW_BUFFER_SIZE_EVENT:
        return InputEventKind::WindowBufferSize;
    case MENU_EVENT:
        return InputEventKind::Menu;
    case FOCUS_EVENT:
        return InputEventKind::Focus;
    default:
        // A kind this program does not know keeps its own number; nobody
        // takes it for a key.
        return static_cast<InputEventKind>(eventType);
    }
}

InputEvent fromInputRecord(const INPUT_RECORD& record) {
    InputEvent event;
    event.kind = eventKindOf(record.EventType);
    if (record.EventType == KEY_EVENT) {
        const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
        event.key.keyDown = key.bKeyDown != FALSE;
        event.key.repeatCount = key.wRepeatCount;
        event.key.virtualKeyCode = key.wVirtualKeyCode;
        event.key.virtualScanCode = key.wVirtualScanCode;
        event.key.asciiChar = key.uChar.AsciiChar;
        event.key.controlKeyState = key.dwControlKeyState;
    }
    return event;
}

// --- Control handlers -------------------------------------------------------
//
// The console calls handlers of its own signature. Every registered
// ControlHandler gets a slot with a trampoline of its own, and that
// trampoline is what the console registers. So the console keeps the order
// itself: last registered first, and a handler that answers false passes the
// event on to the next one and finally to the default handling, which ends
// the process.

constexpr size_t kControlSlots = 32;

struct ControlSlot {
    std::atomic<ControlHandler> handler{nullptr};
    bool used = false;      // under controlSlotsMutex
    uint64_t sequence = 0;  // when it was registered, under controlSlotsMutex
};

std::array<ControlSlot, kControlSlots> controlSlots;
std::mutex controlSlotsMutex;
uint64_t controlSequence = 0;

template <size_t Slot>
BOOL WINAPI controlTrampoline(DWORD event) {
    ControlHandler handler = controlSlots[Slot].handler.load();
    return handler != nullptr && handler(static_cast<uint32_t>(event)) ? TRUE : FALSE;
}

using Trampoline = BOOL(WINAPI*)(DWORD);

template <size_t... Slots>
constexpr std::array<Trampoline, sizeof...(Slots)> makeTrampolines(std::index_sequence<Slots...>) {
    return {&controlTrampoline<Slots>...};
}

constexpr std::array<Trampoline, kControlSlots> kTrampolines = makeTrampolines(std::make_index_sequence<kControlSlots>{});

class WindowsConsoleHost final : public ConsoleHost {
public:
    // --- Handles and modes ------------------------------------------------

    HostHandle standardHandle(StandardStream stream) override {
        HANDLE handle = ::GetStdHandle(stream == StandardStream::Input ? STD_INPUT_HANDLE : STD_OUTPUT_HANDLE);
        if (handle == INVALID_HANDLE_VALUE) return 0;
        return reinterpret_cast<HostHandle>(handle);
    }

    bool getConsoleMode(HostHandle handle, uint32_t& mode) override {
        DWORD current = 0;
        if (!::GetConsoleMode(toHandle(handle), &current)) return false;
        mode = current;
        return true;
    }

    bool setConsoleMode(HostHandle handle, uint32_t mode) override {
        return ::SetConsoleMode(toHandle(handle), mode) != FALSE;
    }

    // --- Screen buffer ----------------------------------------------------

    bool getScreenBufferInfo(HostHandle output, ScreenBufferInfo& info) override {
        CONSOLE_SCREEN_BUFFER_INFO current;
        if (!::GetConsoleScreenBufferInfo(toHandle(output), &current)) return false;
        info.size = fromCoord(current.dwSize);
        info.cursor = fromCoord(current.dwCursorPosition);
        info.attribute = current.wAttributes;
        info.window = fromSmallRect(current.srWindow);
        info.maximumWindowSize = fromCoord(current.dwMaximumWindowSize);
        return true;
    }

    bool writeCells(HostHandle output, const CharCell* cells, int16_t count, CellCoord at) override {
        if (count < 0) return false;
        // Console writes are at most a row long; longer ones borrow the heap.
        constexpr int16_t kStackCells = 512;
        std::array<CHAR_INFO, kStackCells> onStack;
        std::vector<CHAR_INFO> onHeap;
        CHAR_INFO* row = onStack.data();
        if (count > kStackCells) {
            onHeap.resize(static_cast<size_t>(count));
            row = onHeap.data();
        }
        for (int16_t i = 0; i < count; ++i) row[i] = toCharInfo(cells[i]);

        COORD rowSize;
        rowSize.X = count;
        rowSize.Y = 1;
        COORD origin;
        origin.X = 0;
        origin.Y = 0;
        SMALL_RECT target;
        target.Left = at.x;
        target.Top = at.y;
        target.Right = static_cast<SHORT>(at.x + count - 1);
        target.Bottom = at.y;
        return ::WriteConsoleOutputA(toHandle(output), row, rowSize, origin, &target) != FALSE;
    }

    bool scrollRegion(HostHandle output, CellRect region, CellCoord destination, CharCell fill) override {
        SMALL_RECT scrolled = toSmallRect(region);
        CHAR_INFO blank = toCharInfo(fill);
        return ::ScrollConsoleScreenBufferA(toHandle(output), &scrolled, nullptr, toCoord(destination), &blank) !=
               FALSE;
    }

    bool fillCharacters(HostHandle output, char character, uint32_t length, CellCoord at) override {
        DWORD written = 0;
        return ::FillConsoleOutputCharacterA(toHandle(output), character, length, toCoord(at), &written) != FALSE;
    }

    bool fillAttributes(HostHandle output, uint16_t attribute, uint32_t length, CellCoord at) override {
        DWORD written = 0;
        return ::FillConsoleOutputAttribute(toHandle(output), attribute, length, toCoord(at), &written) != FALSE;
    }

    bool setCursorPosition(HostHandle output, CellCoord at) override {
        return ::SetConsoleCursorPosition(toHandle(output), toCoord(at)) != FALSE;
    }

    bool getCursorInfo(HostHandle output, uint32_t& size, bool& visible) override {
        CONSOLE_CURSOR_INFO cursor;
        if (!::GetConsoleCursorInfo(toHandle(output), &cursor)) return false;
        size = cursor.dwSize;
        visible = cursor.bVisible != FALSE;
        return true;
    }

    bool setCursorInfo(HostHandle output, uint32_t size, bool visible) override {
        CONSOLE_CURSOR_INFO cursor;
        cursor.dwSize = size;
        cursor.bVisible = visible ? TRUE : FALSE;
        return ::SetConsoleCursorInfo(toHandle(output), &cursor) != FALSE;
    }

    bool setWindowInfo(HostHandle output, CellRect window) override {
        SMALL_RECT shown = toSmallRect(window);
        return ::SetConsoleWindowInfo(toHandle(output), TRUE, &shown) != FALSE;
    }

    bool setScreenBufferSize(HostHandle output, CellCoord size) override {
        return ::SetConsoleScreenBufferSize(toHandle(output), toCoord(size)) != FALSE;
    }

    CellCoord largestWindowSize(HostHandle output) override {
        return fromCoord(::GetLargestConsoleWindowSize(toHandle(output)));
    }

    // --- Input ------------------------------------------------------------

    bool peekInput(HostHandle input, InputEvent& event) override {
        INPUT_RECORD record;
        DWORD count = 0;
        if (!::PeekConsoleInputA(toHandle(input), &record, 1, &count) || count != 1) return false;
        event = fromInputRecord(record);
        return true;
    }

    // Reading waits when the console has no event; the peek first makes
    // sure one is there.
    bool readInput(HostHandle input, InputEvent& event) override {
        INPUT_RECORD record;
        DWORD count = 0;
        if (!::PeekConsoleInputA(toHandle(input), &record, 1, &count) || count != 1) return false;
        if (!::ReadConsoleInputA(toHandle(input), &record, 1, &count) || count != 1) return false;
        event = fromInputRecord(record);
        return true;
    }

    // --- Control handlers -------------------------------------------------

    bool addControlHandler(ControlHandler handler) override {
        if (handler == nullptr) return false;
        std::lock_guard lock(controlSlotsMutex);
        for (size_t slot = 0; slot < kControlSlots; ++slot) {
            ControlSlot& free = controlSlots[slot];
            if (free.used) continue;
            free.handler.store(handler);
            if (!::SetConsoleCtrlHandler(kTrampolines[slot], TRUE)) {
                free.handler.store(nullptr);
                return false;
            }
            free.used = true;
            free.sequence = ++controlSequence;
            return true;
        }
        return false;
    }

    // Removes the latest registration of the handler, as the console does
    // with a handler registered twice.
    bool removeControlHandler(ControlHandler handler) override {
        std::lock_guard lock(controlSlotsMutex);
        ControlSlot* latest = nullptr;
        size_t latestSlot = 0;
        for (size_t slot = 0; slot < kControlSlots; ++slot) {
            ControlSlot& candidate = controlSlots[slot];
            if (!candidate.used || candidate.handler.load() != handler) continue;
            if (latest == nullptr || candidate.sequence > latest->sequence) {
                latest = &candidate;
                latestSlot = slot;
            }
        }
        if (latest == nullptr) return false;
        if (!::SetConsoleCtrlHandler(kTrampolines[latestSlot], FALSE)) return false;
        latest->used = false;
        latest->handler.store(nullptr);
        return true;
    }

    // --- Window -------------------------------------------------------------

    bool setTitle(const char* title) override { return ::SetConsoleTitleA(title != nullptr ? title : "") != FALSE; }

    WindowHandle consoleWindow() override { return reinterpret_cast<WindowHandle>(::GetConsoleWindow()); }

    bool windowRect(WindowHandle window, PixelRect& rect) override {
        RECT frame;
        if (!::GetWindowRect(toWindow(window), &frame)) return false;
        rect = PixelRect{frame.left, frame.top, frame.right, frame.bottom};
        return true;
    }

    bool moveWindow(WindowHandle window, int32_t x, int32_t y) override {
        return ::SetWindowPos(toWindow(window), nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW) !=
               FALSE;
    }

    bool deleteMenuCommand(WindowHandle window, uint32_t command) override {
        HMENU menu = ::GetSystemMenu(toWindow(window), FALSE);
        return menu != nullptr && ::DeleteMenu(menu, command, MF_BYCOMMAND) != FALSE;
    }

    int32_t windowStyle(WindowHandle window) override { return ::GetWindowLongA(toWindow(window), GWL_STYLE); }

    // The call answers the previous style, which may well be 0; only the
    // error code tells a failure.
    bool setWindowStyle(WindowHandle window, int32_t style) override {
        ::SetLastError(ERROR_SUCCESS);
        LONG previous = ::SetWindowLongA(toWindow(window), GWL_STYLE, style);
        return previous != 0 || ::GetLastError() == ERROR_SUCCESS;
    }

    // --- Sound and time -----------------------------------------------------

    void beep(uint32_t frequency, uint32_t milliseconds) override { ::Beep(frequency, milliseconds); }

    void sleep(uint32_t milliseconds) override { ::Sleep(milliseconds); }

    // --- Plain bytes ----------------------------------------------------------

    bool writeBytes(HostHandle output, const void* bytes, uint32_t count, uint32_t& written) override {
        DWORD done = 0;
        bool ok = ::WriteFile(toHandle(output), bytes, count, &done, nullptr) != FALSE;
        written = done;
        return ok;
    }

    bool readBytes(HostHandle input, void* bytes, uint32_t count, uint32_t& read) override {
        DWORD done = 0;
        bool ok = ::ReadFile(toHandle(input), bytes, count, &done, nullptr) != FALSE;
        read = done;
        return ok;
    }

    // As the keyboard layout answers, dead keys with their top bit set.
    uint32_t virtualKeyToChar(uint32_t virtualKey) override { return ::MapVirtualKeyA(virtualKey, MAPVK_VK_TO_CHAR); }

    // The classic path limit. A longer path comes back cut off, and its
    // directory could be another one: then the path counts as unknown.
    std::string executablePath() override {
        char path[MAX_PATH];
        DWORD length = ::GetModuleFileNameA(::GetModuleHandleA(nullptr), path, MAX_PATH);
        if (length == 0 || length >= MAX_PATH) return {};
        return std::string(path, length);
    }
};

}  // namespace

ConsoleHost& platformConsoleHost() {
    // Never destroyed: control handlers run on a thread of their own and
    // may still be called while the process ends.
    static WindowsConsoleHost* host = new WindowsConsoleHost();
    return *host;
}

}  // namespace s2p::platform
