// Keyboard events and the key queue. An input-event pump drains the
// console's pending input events, translates every key press into a key
// code with the PC keyboard tables (a character code, or an extended key
// for navigation and function keys and most Alt combinations), lets the
// user enter a character by its decimal code with Alt and the numeric
// keypad, and keeps the codes in a ring until somebody reads them.
//
// A key code is 0 to 255 for a character, or E * 256 + 255 for the
// extended key E (1 to 255). As text a character is one byte, an extended
// key the two bytes 255 and E.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/console_host.h"

namespace s2p {

constexpr int32_t extendedKey(uint8_t extendedCode) { return extendedCode * 256 + 255; }

inline constexpr int32_t kKeyHome = extendedKey(0x47);
inline constexpr int32_t kKeyUp = extendedKey(0x48);
inline constexpr int32_t kKeyLeft = extendedKey(0x4B);
inline constexpr int32_t kKeyRight = extendedKey(0x4D);
inline constexpr int32_t kKeyEnd = extendedKey(0x4F);
inline constexpr int32_t kKeyDown = extendedKey(0x50);
inline constexpr int32_t kKeyDelete = extendedKey(0x53);
// Queued when the console window is closed (or the session ends).
inline constexpr int32_t kCloseKey = extendedKey(0x6B);

// The ring has this many slots and holds one key fewer: appending to a full
// queue (only the close key can meet one) drops its oldest key.
inline constexpr int32_t kKeyQueueSlots = 512;

// Appends a key code; safe from any thread.
void appendKey(int32_t code);

// Moves the pending console input events into the queue, in order, while
// it has room for their keys: the rest wait in the console, nothing typed
// is dropped. Its first run registers keyQueueControlHandler with the
// console (and its removal at process exit). With standard input no
// console it finds no events.
void pumpInputEvents();

// Appends the key code of one console key event, if it has one, and keeps
// the number typed with Alt and the numeric keypad until Alt is let go.
void translateKeyEvent(const platform::KeyEvent& event);

// Runs the pump; true when a key is queued.
bool keyAvailable();

// Runs the pump and takes the oldest key as text: one byte for a
// character, 255 and E for an extended key, empty when none is queued.
std::string readSingleKey();

// The key queue's console control handler: close, log-off and shut-down
// queue kCloseKey and count as handled; other events are passed on.
bool keyQueueControlHandler(uint32_t event);

// What the queue keeps between calls, in one record for the process
// (keyQueueState, which every function above uses). A fresh record is the
// state at process start: test support puts one in place between tests
// that install a new console host, while no other thread uses the queue
// (tests/support/process_state.h). The exit-time removal of the handler
// stays registered once per process.
struct KeyQueueState {
    std::array<int32_t, kKeyQueueSlots> slots{};  // a ring: read == write when empty
    int32_t read = 0;
    int32_t write = 0;
    // Main thread only. Unsigned, so that a long number wraps instead of
    // overflowing; wrapping modulo 2^32 keeps the low 8 bits that count.
    uint32_t pendingAltNumber = 0;
    bool handlerInstalled = false;  // with the console host in use
};
KeyQueueState& keyQueueState();

}  // namespace s2p
