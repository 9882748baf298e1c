// A user at the fake console: keys to type, and what the window shows.
// The typist hands keys to the program one batch at a time: each time the
// line editor finds no key and sleeps, the typist notes what the window
// shows and types the next batch. So a test sees the screen after every
// batch, exactly as the user would, without threads or timing.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <initializer_list>
#include <map>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/fake_console_host.h"

namespace s2p::testing {

// A cell the user sees: 1-based column and row of the window.
struct Cell {
    int column = 0;
    int row = 0;
    bool operator==(const Cell&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Cell& cell) {
    return out << "(column " << cell.column << ", row " << cell.row << ")";
}

// The window, one text per row, trailing blanks cut.
using Screen = std::vector<std::string>;

// A blank window of `rowCount` rows with the given rows (1-based) filled in.
inline Screen screenWith(const std::map<int, std::string>& rows, int rowCount = 20) {
    Screen screen(static_cast<size_t>(rowCount));
    for (const auto& [row, text] : rows) screen.at(static_cast<size_t>(row - 1)) = text;
    return screen;
}

inline Screen screenOf(const platform::FakeConsole& console) {
    Screen rows = console.windowRows();
    for (std::string& row : rows) row.erase(row.find_last_not_of(' ') + 1);
    return rows;
}

inline Cell cursorOf(const platform::FakeConsole& console) {
    platform::CellCoord at = console.cursor();
    return Cell{at.x + 1, at.y - console.screenInfo().window.top + 1};
}

// What the user sees at one moment.
struct View {
    Screen screen;
    Cell cursor;
};

inline View viewOf(const platform::FakeConsole& console) { return View{screenOf(console), cursorOf(console)}; }

// Key presses as the console reports them; + joins them.
struct Keys : std::vector<platform::KeyEvent> {
    using std::vector<platform::KeyEvent>::vector;
};

inline Keys operator+(Keys first, const Keys& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// Characters as typed on the main keyboard (also Enter "\r", Tab "\t",
// Backspace "\b", Esc "\x1b" and other control characters).
inline Keys typed(std::string_view text) {
    Keys keys;
    for (char c : text) {
        platform::KeyEvent key;
        key.keyDown = true;
        auto u = static_cast<unsigned char>(c);
        key.virtualKeyCode = static_cast<uint16_t>(std::isalnum(u) != 0 ? std::toupper(u) : 0);
        key.asciiChar = c;
        keys.push_back(key);
    }
    return keys;
}

// A key of the editing block or the arrows (no character, marked enhanced).
inline Keys editingKey(uint16_t virtualKey, uint16_t scanCode) {
    platform::KeyEvent key;
    key.keyDown = true;
    key.virtualKeyCode = virtualKey;
    key.virtualScanCode = scanCode;
    key.controlKeyState = platform::kEnhancedKey;
    return {key};
}

inline const Keys kLeft = editingKey(0x25, 75);
inline const Keys kRight = editingKey(0x27, 77);
inline const Keys kUp = editingKey(0x26, 72);
inline const Keys kDown = editingKey(0x28, 80);
inline const Keys kHome = editingKey(0x24, 71);
inline const Keys kEnd = editingKey(0x23, 79);
inline const Keys kDelete = editingKey(0x2E, 83);
inline const Keys kEnter = typed("\r");

inline Keys repeated(const Keys& keys, int times) {
    Keys all;
    for (int i = 0; i < times; ++i) all = all + keys;
    return all;
}

inline Keys fKey(int number) {
    platform::KeyEvent key;
    key.keyDown = true;
    key.virtualKeyCode = static_cast<uint16_t>(0x6F + number);
    key.virtualScanCode = static_cast<uint16_t>(58 + number);
    return {key};
}

inline Keys shiftTab() {
    platform::KeyEvent key;
    key.keyDown = true;
    key.virtualKeyCode = 0x09;
    key.virtualScanCode = 15;
    key.asciiChar = '\t';
    key.controlKeyState = platform::kShiftPressed;
    return {key};
}

// Presses and lets go of every key.
inline void type(platform::FakeConsole& console, const Keys& keys) {
    for (platform::KeyEvent key : keys) {
        console.pushKey(key);
        key.keyDown = false;
        console.pushKey(key);
    }
}

// Something the user does while the editor waits: typing, mostly.
using Action = std::function<void()>;

// Typing as an action.
inline Action typing(platform::FakeConsole& console, Keys keys) {
    return [&console, keys = std::move(keys)] { type(console, keys); };
}

// Hands batches to the program each time it waits for a key, noting the
// view before each batch. Batches left over when the test ends, or waits
// with nothing left to type, are test failures; a program that keeps
// waiting after that is stopped with an exception.
class Typist {
public:
    Typist(platform::FakeConsole& console, std::vector<Action> batches)
        : console_(console), batches_(std::move(batches)) {
        console_.onSleep([this](uint32_t) { onWait(); });
    }
    Typist(platform::FakeConsole& console, std::initializer_list<Keys> batches)
        : Typist(console, actionsFor(console, batches)) {}
    ~Typist() {
        console_.onSleep(nullptr);
        EXPECT_EQ(next_, batches_.size()) << "the program stopped asking for keys early";
    }
    Typist(const Typist&) = delete;
    Typist& operator=(const Typist&) = delete;

    // The view at each wait: before the first batch, then after each batch
    // but the last.
    const std::vector<View>& views() const { return views_; }

private:
    static std::vector<Action> actionsFor(platform::FakeConsole& console, std::initializer_list<Keys> batches) {
        std::vector<Action> actions;
        for (const Keys& keys : batches) actions.push_back(typing(console, keys));
        return actions;
    }

    void onWait() {
        if (next_ < batches_.size()) {
            views_.push_back(viewOf(console_));
            batches_[next_++]();
            return;
        }
        // Nothing left to type: end the line so that the test can end.
        if (overruns_ == 0) ADD_FAILURE() << "the program waits for more keys than the test types";
        if (++overruns_ > 3) throw std::runtime_error("the program keeps waiting for keys");
        type(console_, kEnter);
    }

    platform::FakeConsole& console_;
    std::vector<Action> batches_;
    size_t next_ = 0;
    std::vector<View> views_;
    int overruns_ = 0;
};

}  // namespace s2p::testing
