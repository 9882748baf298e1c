#include "console/key_queue.h"

#include <array>
#include <cstdlib>
#include <mutex>
#include <optional>

#include "console/console_output.h"

namespace s2p {

namespace {

using platform::consoleHost;
using platform::KeyEvent;

// Columns of both translation tables.
enum Column { NoModifier = 0, WithShift = 1, WithCtrl = 2, WithAlt = 3 };

// A table entry of 256 or more is the extended code in its high byte; in
// the enhanced-key table an entry below 256 is a key code itself and 0 is no
// key.
constexpr uint16_t ext(int extendedCode) { return static_cast<uint16_t>(extendedCode << 8); }

constexpr int kLastMainScanCode = 88;
using MainTable = std::array<std::array<uint16_t, 4>, kLastMainScanCode + 1>;

// The main table, by scan code. Only its extended entries matter: every
// other entry lets the event's own character through.
constexpr MainTable makeMainTable() {
    MainTable table{};
    auto set = [&table](int scan, Column column, int extendedCode) {
        table[static_cast<size_t>(scan)][column] = ext(extendedCode);
    };
    auto sameAsScan = [&set](int first, int last, Column column) {
        for (int scan = first; scan <= last; ++scan) set(scan, column, scan);
    };
    auto counting = [&set](int first, int last, Column column, int firstCode) {
        for (int scan = first; scan <= last; ++scan) set(scan, column, firstCode + scan - first);
    };

    // F1 to F10, the numeric keypad (7 8 9 4 5 6 1 2 3 0 and the point), F11, F12.
    sameAsScan(59, 68, NoModifier);
    for (int scan : {71, 72, 73, 75, 76, 77, 79, 80, 81, 82, 83}) set(scan, NoModifier, scan);
    set(87, NoModifier, 0x85);
    set(88, NoModifier, 0x86);

    set(15, WithShift, 15);  // Tab
    counting(59, 68, WithShift, 0x54);
    set(87, WithShift, 0x87);
    set(88, WithShift, 0x88);

    set(3, WithCtrl, 3);  // the digit 2
    set(15, WithCtrl, 0x94);
    counting(59, 68, WithCtrl, 0x5E);
    set(71, WithCtrl, 0x77);
    set(72, WithCtrl, 0x8D);
    set(73, WithCtrl, 0x84);
    set(75, WithCtrl, 0x73);
    set(76, WithCtrl, 0x8F);
    set(77, WithCtrl, 0x74);
    set(79, WithCtrl, 0x75);
    set(80, WithCtrl, 0x91);
    set(81, WithCtrl, 0x76);
    set(82, WithCtrl, 0x92);
    set(83, WithCtrl, 0x93);
    set(87, WithCtrl, 0x89);
    set(88, WithCtrl, 0x8A);

    // Esc, Tab, the letter rows with their punctuation, Enter, keypad 5.
    set(1, WithAlt, 1);
    set(15, WithAlt, 15);
    sameAsScan(16, 27, WithAlt);
    set(28, WithAlt, 28);
    sameAsScan(30, 41, WithAlt);
    sameAsScan(44, 53, WithAlt);
    set(76, WithAlt, 76);
    counting(2, 13, WithAlt, 0x78);  // the digit row from 1 to =
    set(14, WithAlt, 0xE0);          // Backspace
    counting(59, 68, WithAlt, 0x68);
    set(87, WithAlt, 0x8B);
    set(88, WithAlt, 0x8C);
    return table;
}

constexpr MainTable kMainTable = makeMainTable();

// Keys the console marks as enhanced: the editing block, the arrows, and
// the numeric keypad's Enter and slash.
struct EnhancedKey {
    uint16_t scanCode;
    std::array<uint16_t, 4> codes;  // no modifier, Shift, Ctrl, Alt
};

constexpr EnhancedKey kEnhancedKeys[] = {
    {28, {13, 13, 10, ext(0xA6)}},                          // keypad Enter
    {53, {47, 63, ext(0x95), ext(0xA4)}},                   // keypad /
    {71, {ext(0x47), ext(0x47), ext(0x77), ext(0x97)}},     // Home
    {72, {ext(0x48), ext(0x48), ext(0x8D), ext(0x98)}},     // Up
    {73, {ext(0x49), ext(0x49), ext(0x84), ext(0x99)}},     // Page Up
    {75, {ext(0x4B), ext(0x4B), ext(0x73), ext(0x9B)}},     // Left
    {77, {ext(0x4D), ext(0x4D), ext(0x74), ext(0x9D)}},     // Right
    {79, {ext(0x4F), ext(0x4F), ext(0x75), ext(0x9F)}},     // End
    {80, {ext(0x50), ext(0x50), ext(0x91), ext(0xA0)}},     // Down
    {81, {ext(0x51), ext(0x51), ext(0x76), ext(0xA1)}},     // Page Down
    {82, {ext(0x52), ext(0x52), ext(0x92), ext(0xA2)}},     // Insert
    {83, {ext(0x53), ext(0x53), ext(0x93), ext(0xA3)}},     // Delete
};

// The ring is appended to from the control-event thread as well.
std::mutex queueMutex;
KeyQueueState processKeyQueue;
bool removalRegistered = false;

void removeKeyQueueControlHandler() {
    if (keyQueueState().handlerInstalled) consoleHost().removeControlHandler(keyQueueControlHandler);
}

std::optional<int32_t> takeKey() {
    std::lock_guard lock(queueMutex);
    KeyQueueState& queue = keyQueueState();
    if (queue.read == queue.write) return std::nullopt;
    int32_t code = queue.slots[static_cast<size_t>(queue.read)];
    queue.read = (queue.read + 1) % kKeyQueueSlots;
    return code;
}

bool queueEmpty() {
    std::lock_guard lock(queueMutex);
    return keyQueueState().read == keyQueueState().write;
}

// True when the ring holds `count` more keys without dropping one; an empty
// ring takes any event whole.
bool roomFor(uint32_t count) {
    std::lock_guard lock(queueMutex);
    const KeyQueueState& queue = keyQueueState();
    int32_t held = (queue.write - queue.read + kKeyQueueSlots) % kKeyQueueSlots;
    return held == 0 || count <= static_cast<uint32_t>(kKeyQueueSlots - 1 - held);
}

void deliverAltNumber() {
    uint32_t& number = keyQueueState().pendingAltNumber;
    if (number != 0) appendKey(static_cast<int32_t>(number & 255u));
    number = 0;
}

uint32_t swapCase(uint32_t c) {
    if (c >= 'A' && c <= 'Z') return c + ('a' - 'A');
    if (c >= 'a' && c <= 'z') return c - ('a' - 'A');
    return c;
}

int32_t entryCode(uint16_t entry) { return entry >= 256 ? extendedKey(static_cast<uint8_t>(entry >> 8)) : entry; }

// The key code of an event, if it has one.
std::optional<int32_t> keyCodeOf(const KeyEvent& event, bool alt, bool ctrl, bool shift) {
    auto c = static_cast<unsigned char>(event.asciiChar);
    uint16_t scan = event.virtualScanCode;

    if ((event.controlKeyState & platform::kEnhancedKey) != 0 && c == 0) {
        for (const EnhancedKey& key : kEnhancedKeys) {
            if (key.scanCode != scan) continue;
            Column column = alt ? WithAlt : ctrl ? WithCtrl : shift ? WithShift : NoModifier;
            uint16_t entry = key.codes[column];
            if (entry == 0) return std::nullopt;
            return entryCode(entry);
        }
        return std::nullopt;
    }

    if (scan <= kLastMainScanCode) {
        // A character and no modifier is never an extended key.
        std::optional<Column> column;
        if (alt) {
            column = WithAlt;
        } else if (ctrl) {
            column = WithCtrl;
        } else if (shift) {
            column = WithShift;
        } else if (c == 0) {
            column = NoModifier;
        }
        if (column) {
            uint16_t entry = kMainTable[scan][*column];
            // The extended key counts when the event's character is the key's
            // own (in either case); another character (typed with AltGr, say)
            // is taken as it is.
            uint32_t own = consoleHost().virtualKeyToChar(event.virtualKeyCode);
            if (entry >= 256 && (c == own || c == swapCase(own))) return entryCode(entry);
        }
    }
    if (c == 0) return std::nullopt;
    return c;
}

}  // namespace

void appendKey(int32_t code) {
    std::lock_guard lock(queueMutex);
    KeyQueueState& queue = keyQueueState();
    queue.slots[static_cast<size_t>(queue.write)] = code;
    queue.write = (queue.write + 1) % kKeyQueueSlots;
    if (queue.write == queue.read) queue.read = (queue.read + 1) % kKeyQueueSlots;
}

void translateKeyEvent(const KeyEvent& event) {
    uint32_t state = event.controlKeyState;
    bool alt = (state & (platform::kLeftAltPressed | platform::kRightAltPressed)) != 0;
    bool ctrl = (state & (platform::kLeftCtrlPressed | platform::kRightCtrlPressed)) != 0;
    bool shift = (state & platform::kShiftPressed) != 0;
    bool altAlone = alt && !ctrl && !shift;

    if (!event.keyDown) {
        // Letting go of Alt ends a number typed on the numeric keypad.
        if (!altAlone) deliverAltNumber();
        return;
    }

    std::optional<int32_t> code = keyCodeOf(event, alt, ctrl, shift);
    if (altAlone) {
        uint16_t key = event.virtualKeyCode;
        if (key >= platform::kVirtualKeyNumpad0 && key <= platform::kVirtualKeyNumpad9) {
            uint32_t& number = keyQueueState().pendingAltNumber;
            number = number * 10u + static_cast<uint32_t>(key - platform::kVirtualKeyNumpad0);
            if (code) appendKey(*code);
        } else if (code) {
            keyQueueState().pendingAltNumber = 0;
            appendKey(*code);
        }
        return;
    }
    if (!code) {
        deliverAltNumber();
        return;
    }
    keyQueueState().pendingAltNumber = 0;
    appendKey(*code);
}

void pumpInputEvents() {
    platform::ConsoleHost& host = consoleHost();
    bool& installed = keyQueueState().handlerInstalled;
    if (!installed) {
        installed = true;
        if (!removalRegistered) {
            removalRegistered = true;
            std::atexit(removeKeyQueueControlHandler);
        }
        host.addControlHandler(keyQueueControlHandler);
    }
    platform::HostHandle input = consoleHandles().input;
    platform::InputEvent event;
    while (host.peekInput(input, event)) {
        // An event whose keys find no room stays in the console until keys
        // are read, so a long paste loses nothing. A release can deliver
        // the Alt number.
        if (event.kind == platform::InputEventKind::Key &&
            !roomFor(event.key.keyDown ? event.key.repeatCount : 1u)) {
            return;
        }
        if (!host.readInput(input, event)) return;
        if (event.kind != platform::InputEventKind::Key) continue;
        if (event.key.keyDown) {
            for (uint16_t i = 0; i < event.key.repeatCount; ++i) translateKeyEvent(event.key);
        } else {
            translateKeyEvent(event.key);
        }
    }
}

bool keyAvailable() {
    pumpInputEvents();
    return !queueEmpty();
}

std::string readSingleKey() {
    pumpInputEvents();
    std::optional<int32_t> code = takeKey();
    if (!code) return {};
    pumpInputEvents();
    if ((*code & 255) == 255 && *code >= 256) {
        return std::string{static_cast<char>(255), static_cast<char>((*code >> 8) & 255)};
    }
    return std::string(1, static_cast<char>(*code & 255));
}

bool keyQueueControlHandler(uint32_t event) {
    if (event == platform::kCloseEvent || event == platform::kLogoffEvent || event == platform::kShutdownEvent) {
        appendKey(kCloseKey);
        return true;
    }
    return false;
}

KeyQueueState& keyQueueState() { return processKeyQueue; }

}  // namespace s2p
