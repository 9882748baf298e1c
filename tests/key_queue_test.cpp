/*
 * Tests how console key events become key codes, how those codes wait in a bounded queue, and how
 * control events add a close key to it. Tests push events into a fake console or append codes
 * directly, then read keys back through the queue's own calls, which first pull in whatever the
 * console holds. The queue is state that outlives a single test, so the fixture resets it around
 * every test and installs its own console as the host. Expected results are written as integers: a
 * plain character is its byte value, and an extended key has 255 in the low byte and its code in
 * the high byte.
 */
#include "console/key_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "console/console_output.h"
#include "support/process_state.h"
#include "support/fake_console_host.h"

namespace s2p {
namespace {

using platform::FakeConsole;
using platform::InputEvent;
using platform::InputEventKind;
using platform::KeyEvent;

// Control-key states.
constexpr uint32_t kNone = 0;
constexpr uint32_t kShift = platform::kShiftPressed;
constexpr uint32_t kCtrl = platform::kLeftCtrlPressed;
constexpr uint32_t kRightCtrl = platform::kRightCtrlPressed;
constexpr uint32_t kAlt = platform::kLeftAltPressed;
constexpr uint32_t kRightAlt = platform::kRightAltPressed;
constexpr uint32_t kEnhanced = platform::kEnhancedKey;
constexpr uint32_t kNumLock = platform::kNumLockOn;

// Virtual keys of the events below.
constexpr uint16_t kVkBack = 0x08, kVkTab = 0x09, kVkReturn = 0x0D, kVkShift = 0x10, kVkControl = 0x11,
                   kVkMenu = 0x12, kVkEscape = 0x1B, kVkPrior = 0x21, kVkNext = 0x22, kVkEnd = 0x23,
                   kVkHome = 0x24, kVkLeft = 0x25, kVkUp = 0x26, kVkRight = 0x27, kVkDown = 0x28,
                   kVkInsert = 0x2D, kVkDelete = 0x2E, kVkClear = 0x0C, kVkNumpad0 = 0x60, kVkDivide = 0x6F,
                   kVkF1 = 0x70, kVkF10 = 0x79, kVkF11 = 0x7A, kVkF12 = 0x7B, kVkOemPlus = 0xBB,
                   kVkOem4 = 0xDB;

// Builds a complete key-down record. Tests choose virtual key, scan code and character
// independently, so they can describe events that no real keyboard sends, such as virtual key 0
// with no character, to reach a single rule of the translation.
KeyEvent press(uint16_t virtualKey, uint16_t scanCode, char character, uint32_t state, uint16_t repeat = 1) {
    KeyEvent key;
    key.keyDown = true;
    key.repeatCount = repeat;
    key.virtualKeyCode = virtualKey;
    key.virtualScanCode = scanCode;
    key.asciiChar = character;
    key.controlKeyState = state;
    return key;
}

// Takes every field from press, including a repeat count of 1, so keyDown is the only difference
// between the two records.
KeyEvent release(uint16_t virtualKey, uint16_t scanCode, char character, uint32_t state) {
    KeyEvent key = press(virtualKey, scanCode, character, state);
    key.keyDown = false;
    return key;
}

// The code of a key as the single-key read gives it.
int32_t codeOf(const std::string& text) {
    // The length tells the two kinds apart, not the first byte, because character 255 is also a
    // plain key. The bytes 0xFF 0x4B give 75 * 256 + 255 = 0x4BFF. The casts matter where char is
    // signed: without them '\xe9' would become -23 instead of 233. The text must not be empty.
    if (text.size() == 2) return static_cast<unsigned char>(text[1]) * 256 + 255;
    return static_cast<unsigned char>(text[0]);
}

// Gives each test a fresh console and an empty queue. GoogleTest constructs a new fixture for
// every test, so handlers, modes and pending events set on the console do not carry over to the
// next one.
class KeyQueueTest : public ::testing::Test {
protected:
    KeyQueueTest() : console(28, 20) {
        resetConsoleOutput();
        testing::resetKeyQueue();
        platform::setConsoleHost(&console);
    }
    // The host pointer refers to a member of this fixture, so it has to be cleared here, before
    // the console is destroyed. The queue and output are reset while the console is still
    // installed.
    ~KeyQueueTest() override {
        testing::resetKeyQueue();
        resetConsoleOutput();
        platform::setConsoleHost(nullptr);
    }

    // Every key the single-key read gives, until it gives none.
    std::vector<int32_t> readAll() {
        std::vector<int32_t> codes;
        // An empty text means no key. The key with code 0 is a text of length one, so it does not
        // end the loop. Each read can also pull in more console events, so this empties both the
        // queue and the console behind it.
        for (std::string key = readSingleKey(); !key.empty(); key = readSingleKey()) {
            EXPECT_LE(key.size(), 2u);
            // A two-byte key must start with 255. codeOf drops the first byte and puts 255 in its
            // place, so a wrong lead byte would go unnoticed without this check.
            if (key.size() == 2) {
                EXPECT_EQ(static_cast<unsigned char>(key[0]), 255);
            }
            codes.push_back(codeOf(key));
        }
        return codes;
    }

    // The keys one typed event gives (its press and release).
    std::vector<int32_t> keysOf(const KeyEvent& key) {
        // The release is the same record with keyDown cleared. It is pushed as well so that a
        // translation that wrongly reacted to releases would show up as an extra code in the
        // result.
        console.pushKey(key);
        KeyEvent up = key;
        up.keyDown = false;
        console.pushKey(up);
        return readAll();
    }

    FakeConsole console;
};

using Codes = std::vector<int32_t>;

// One event and the codes expected from it. An empty list means that the event is consumed without
// giving a key.
struct KeyCase {
    const char* name;
    KeyEvent event;
    Codes codes;
};

// Covers single events with realistic virtual keys, scan codes and characters. The enhanced flag
// selects a different set of codes for the same scan code: Alt with scan code 28 gives 0x1CFF
// without the flag and 0xA6FF with it. Where no modifier changes the code, it is the scan code
// itself, as for Left: 75 is 0x4B, so the key is 0x4BFF.
TEST_F(KeyQueueTest, KeyEventsTranslateToKeyCodes) {
    const KeyCase cases[] = {
        // The editing block and the arrows, alone and with modifiers.
        {"Left", press(kVkLeft, 75, 0, kEnhanced), {0x4BFF}},
        {"ShiftLeft", press(kVkLeft, 75, 0, kEnhanced | kShift), {0x4BFF}},
        {"CtrlLeft", press(kVkLeft, 75, 0, kEnhanced | kCtrl), {0x73FF}},
        {"RightCtrlLeft", press(kVkLeft, 75, 0, kEnhanced | kRightCtrl), {0x73FF}},
        {"AltLeft", press(kVkLeft, 75, 0, kEnhanced | kAlt), {0x9BFF}},
        {"CtrlAltLeftTakesAlt", press(kVkLeft, 75, 0, kEnhanced | kAlt | kCtrl), {0x9BFF}},
        {"Right", press(kVkRight, 77, 0, kEnhanced), {0x4DFF}},
        {"CtrlRight", press(kVkRight, 77, 0, kEnhanced | kCtrl), {0x74FF}},
        {"Up", press(kVkUp, 72, 0, kEnhanced), {0x48FF}},
        {"CtrlUp", press(kVkUp, 72, 0, kEnhanced | kCtrl), {0x8DFF}},
        {"AltUp", press(kVkUp, 72, 0, kEnhanced | kAlt), {0x98FF}},
        {"Down", press(kVkDown, 80, 0, kEnhanced), {0x50FF}},
        {"ShiftDown", press(kVkDown, 80, 0, kEnhanced | kShift), {0x50FF}},
        {"AltDown", press(kVkDown, 80, 0, kEnhanced | kAlt), {0xA0FF}},
        {"Home", press(kVkHome, 71, 0, kEnhanced), {0x47FF}},
        {"CtrlHome", press(kVkHome, 71, 0, kEnhanced | kCtrl), {0x77FF}},
        {"End", press(kVkEnd, 79, 0, kEnhanced), {0x4FFF}},
        {"AltEnd", press(kVkEnd, 79, 0, kEnhanced | kAlt), {0x9FFF}},
        {"PageUp", press(kVkPrior, 73, 0, kEnhanced), {0x49FF}},
        {"CtrlPageDown", press(kVkNext, 81, 0, kEnhanced | kCtrl), {0x76FF}},
        {"Insert", press(kVkInsert, 82, 0, kEnhanced), {0x52FF}},
        {"Delete", press(kVkDelete, 83, 0, kEnhanced), {0x53FF}},
        {"ShiftDelete", press(kVkDelete, 83, 0, kEnhanced | kShift), {0x53FF}},
        {"AltDelete", press(kVkDelete, 83, 0, kEnhanced | kAlt), {0xA3FF}},
        // The keypad's own Enter and slash.
        {"KeypadEnter", press(kVkReturn, 28, '\r', kEnhanced), {13}},
        {"AltKeypadEnter", press(kVkReturn, 28, 0, kEnhanced | kAlt), {0xA6FF}},
        {"CtrlKeypadEnterWithoutCharacter", press(kVkReturn, 28, 0, kEnhanced | kCtrl), {10}},
        {"KeypadSlash", press(kVkDivide, 53, '/', kEnhanced), {'/'}},
        {"ShiftKeypadSlashWithoutCharacter", press(kVkDivide, 53, 0, kEnhanced | kShift), {'?'}},
        {"CtrlKeypadSlash", press(kVkDivide, 53, 0, kEnhanced | kCtrl), {0x95FF}},
        {"AltKeypadSlash", press(kVkDivide, 53, 0, kEnhanced | kAlt), {0xA4FF}},
        {"EnhancedKeyNotInTable", press(0x5B, 91, 0, kEnhanced), {}},
        // The numeric keypad: navigation with Num Lock off, digits with it on.
        {"Keypad4NumLockOff", press(kVkLeft, 75, 0, kNone), {0x4BFF}},
        {"Keypad4NumLockOn", press(kVkNumpad0 + 4, 75, '4', kNumLock), {'4'}},
        {"Keypad5NumLockOff", press(kVkClear, 76, 0, kNone), {0x4CFF}},
        {"CtrlKeypad5", press(kVkClear, 76, 0, kCtrl), {0x8FFF}},
        {"CtrlKeypad7", press(kVkHome, 71, 0, kCtrl), {0x77FF}},
        {"CtrlKeypad3", press(kVkNext, 81, 0, kCtrl), {0x76FF}},
        {"CtrlKeypad0", press(kVkInsert, 82, 0, kCtrl), {0x92FF}},
        {"CtrlKeypadPoint", press(kVkDelete, 83, 0, kCtrl), {0x93FF}},
        {"KeypadPointNumLockOff", press(kVkDelete, 83, 0, kNone), {0x53FF}},
        {"ShiftKeypad4GivesItsCharacter", press(kVkLeft, 75, '4', kShift | kNumLock), {'4'}},
        // Function keys.
        {"F1", press(kVkF1, 59, 0, kNone), {0x3BFF}},
        {"ShiftF1", press(kVkF1, 59, 0, kShift), {0x54FF}},
        {"CtrlF1", press(kVkF1, 59, 0, kCtrl), {0x5EFF}},
        {"AltF1", press(kVkF1, 59, 0, kAlt), {0x68FF}},
        {"F5", press(kVkF1 + 4, 63, 0, kNone), {0x3FFF}},
        {"ShiftF5", press(kVkF1 + 4, 63, 0, kShift), {0x58FF}},
        {"CtrlF5", press(kVkF1 + 4, 63, 0, kCtrl), {0x62FF}},
        {"AltF5", press(kVkF1 + 4, 63, 0, kAlt), {0x6CFF}},
        {"F10", press(kVkF10, 68, 0, kNone), {0x44FF}},
        {"ShiftF10", press(kVkF10, 68, 0, kShift), {0x5DFF}},
        {"CtrlF10", press(kVkF10, 68, 0, kCtrl), {0x67FF}},
        {"AltF10", press(kVkF10, 68, 0, kAlt), {0x71FF}},
        {"F11", press(kVkF11, 87, 0, kNone), {0x85FF}},
        {"ShiftF11", press(kVkF11, 87, 0, kShift), {0x87FF}},
        {"CtrlF11", press(kVkF11, 87, 0, kCtrl), {0x89FF}},
        {"AltF11", press(kVkF11, 87, 0, kAlt), {0x8BFF}},
        {"F12", press(kVkF12, 88, 0, kNone), {0x86FF}},
        {"ShiftF12", press(kVkF12, 88, 0, kShift), {0x88FF}},
        {"CtrlF12", press(kVkF12, 88, 0, kCtrl), {0x8AFF}},
        {"AltF12", press(kVkF12, 88, 0, kAlt), {0x8CFF}},
        // Alt with letters, digits and the other keys it makes extended.
        {"AltA", press('A', 30, 'a', kAlt), {0x1EFF}},
        {"AltShiftA", press('A', 30, 'A', kAlt | kShift), {0x1EFF}},
        {"RightAltQ", press('Q', 16, 'q', kRightAlt), {0x10FF}},
        {"AltM", press('M', 50, 'm', kAlt), {0x32FF}},
        {"AltP", press('P', 25, 'p', kAlt), {0x19FF}},
        {"Alt1", press('1', 2, '1', kAlt), {0x78FF}},
        {"Alt0", press('0', 11, '0', kAlt), {0x81FF}},
        {"AltEquals", press(kVkOemPlus, 13, '=', kAlt), {0x83FF}},
        {"AltBackspace", press(kVkBack, 14, '\b', kAlt), {0xE0FF}},
        {"AltEnter", press(kVkReturn, 28, '\r', kAlt), {0x1CFF}},
        {"AltEsc", press(kVkEscape, 1, 27, kAlt), {0x01FF}},
        {"AltTab", press(kVkTab, 15, '\t', kAlt), {0x0FFF}},
        {"AltKeypad5NumLockOff", press(kVkClear, 76, 0, kAlt), {0x4CFF}},
        // AltGr (Ctrl and right Alt) with a character other than the key's own.
        {"AltGrQGivesAt", press('Q', 16, '@', kRightAlt | kCtrl), {'@'}},
        {"AltGrEGivesEuroOfCodePage", press('E', 18, '\x80', kRightAlt | kCtrl), {0x80}},
        // Ctrl and Shift combinations.
        {"ShiftTab", press(kVkTab, 15, '\t', kShift), {0x0FFF}},
        {"CtrlTab", press(kVkTab, 15, '\t', kCtrl), {0x94FF}},
        {"CtrlH", press('H', 35, '\b', kCtrl), {8}},
        {"CtrlI", press('I', 23, '\t', kCtrl), {9}},
        {"CtrlM", press('M', 50, '\r', kCtrl), {13}},
        {"CtrlJ", press('J', 36, '\n', kCtrl), {10}},
        {"CtrlEnter", press(kVkReturn, 28, '\n', kCtrl), {10}},
        {"CtrlOpenBracket", press(kVkOem4, 26, 27, kCtrl), {27}},
        {"CtrlBackspace", press(kVkBack, 14, 127, kCtrl), {127}},
        {"Ctrl2WithoutCharacter", press('2', 3, 0, kCtrl), {}},
        // Plain characters.
        {"Letter", press('A', 30, 'a', kNone), {'a'}},
        {"ShiftLetter", press('A', 30, 'A', kShift), {'A'}},
        {"CapsLockLetter", press('A', 30, 'A', platform::kCapsLockOn), {'A'}},
        {"Digit", press('1', 2, '1', kNone), {'1'}},
        {"Backspace", press(kVkBack, 14, '\b', kNone), {8}},
        {"Tab", press(kVkTab, 15, '\t', kNone), {9}},
        {"Enter", press(kVkReturn, 28, '\r', kNone), {13}},
        {"Esc", press(kVkEscape, 1, 27, kNone), {27}},
        {"Space", press(' ', 57, ' ', kNone), {' '}},
        {"HighCharacter", press(0xDE, 40, '\xe9', kNone), {233}},
        {"CharacterBeyondTheTable", press(0, 100, 'x', kNone), {'x'}},
        {"NoCharacterBeyondTheTable", press(0, 100, 0, kNone), {}},
        // Keys without a code of their own.
        {"ShiftAlone", press(kVkShift, 42, 0, kShift), {}},
        {"CtrlAlone", press(kVkControl, 29, 0, kCtrl), {}},
        {"AltAlone", press(kVkMenu, 56, 0, kAlt), {}},
    };
    // The cases share one queue without a reset between them. This works because keysOf reads
    // until nothing is left, so a case does not start with keys of the one before.
    for (const KeyCase& c : cases) {
        EXPECT_EQ(keysOf(c.event), c.codes) << c.name;
    }
}

// The scan-code table of a PC keyboard, written out independently of the
// translation: for each column, the scan codes with extended entries and
// their codes.
struct MainTableRow {
    // The name only labels the row for people reading the table; the failure message prints scan
    // code and state instead.
    const char* name;
    uint32_t state;
    int firstScan;
    int lastScan;
    int firstCode;  // 0: each scan code is its own extended code
};

// A scan code that no row covers in a column is expected to give no key, so leaving out a row is
// itself a claim about the translation. Rows with the same state must not overlap, since the test
// adds one expected code for each matching row. The Ctrl2 row holds for virtual key 0; the same
// event with virtual key '2' gives nothing, as the case Ctrl2WithoutCharacter above expects.
const MainTableRow kMainTableRows[] = {
    {"F1ToF10", kNone, 59, 68, 0},
    {"Keypad7To9", kNone, 71, 73, 0},
    {"Keypad4To6", kNone, 75, 77, 0},
    {"Keypad1To3", kNone, 79, 81, 0},
    {"Keypad0AndPoint", kNone, 82, 83, 0},
    {"F11", kNone, 87, 87, 0x85},
    {"F12", kNone, 88, 88, 0x86},
    {"ShiftTab", kShift, 15, 15, 0},
    {"ShiftF1ToF10", kShift, 59, 68, 0x54},
    {"ShiftF11", kShift, 87, 87, 0x87},
    {"ShiftF12", kShift, 88, 88, 0x88},
    {"Ctrl2", kCtrl, 3, 3, 0},
    {"CtrlTab", kCtrl, 15, 15, 0x94},
    {"CtrlF1ToF10", kCtrl, 59, 68, 0x5E},
    {"CtrlKeypad7", kCtrl, 71, 71, 0x77},
    {"CtrlKeypad8", kCtrl, 72, 72, 0x8D},
    {"CtrlKeypad9", kCtrl, 73, 73, 0x84},
    {"CtrlKeypad4", kCtrl, 75, 75, 0x73},
    {"CtrlKeypad5", kCtrl, 76, 76, 0x8F},
    {"CtrlKeypad6", kCtrl, 77, 77, 0x74},
    {"CtrlKeypad1", kCtrl, 79, 79, 0x75},
    {"CtrlKeypad2", kCtrl, 80, 80, 0x91},
    {"CtrlKeypad3", kCtrl, 81, 81, 0x76},
    {"CtrlKeypad0", kCtrl, 82, 82, 0x92},
    {"CtrlKeypadPoint", kCtrl, 83, 83, 0x93},
    {"CtrlF11", kCtrl, 87, 87, 0x89},
    {"CtrlF12", kCtrl, 88, 88, 0x8A},
    {"AltEsc", kAlt, 1, 1, 0},
    {"AltTab", kAlt, 15, 15, 0},
    {"AltQToClosingBracket", kAlt, 16, 27, 0},
    {"AltEnter", kAlt, 28, 28, 0},
    {"AltAToBackquote", kAlt, 30, 41, 0},
    {"AltZToSlash", kAlt, 44, 53, 0},
    {"AltKeypad5", kAlt, 76, 76, 0},
    {"AltDigitRow", kAlt, 2, 13, 0x78},
    {"AltBackspace", kAlt, 14, 14, 0xE0},
    {"AltF1ToF10", kAlt, 59, 68, 0x68},
    {"AltF11", kAlt, 87, 87, 0x8B},
    {"AltF12", kAlt, 88, 88, 0x8C},
};

TEST_F(KeyQueueTest, EveryMainTableEntry) {
    // An event without a character, of a key that maps to no character:
    // an extended entry gives its extended key, every other entry no key.
    const uint32_t columns[] = {kNone, kShift, kCtrl, kAlt};
    for (uint32_t state : columns) {
        // Runs through scan codes 0 to 88 in each of the four columns, so gaps between the rows
        // are checked as strictly as the rows themselves.
        for (int scan = 0; scan <= 88; ++scan) {
            Codes expected;
            for (const MainTableRow& row : kMainTableRows) {
                if (row.state != state || scan < row.firstScan || scan > row.lastScan) continue;
                // A row with a first code counts up from it along with the scan code. In
                // AltF1ToF10, scan code 63 gives 0x68 + 63 - 59 = 0x6C, which agrees with AltF5
                // above. A row with first code 0 uses the scan code unchanged.
                int code = row.firstCode == 0 ? scan : row.firstCode + scan - row.firstScan;
                expected.push_back(extendedKey(static_cast<uint8_t>(code)));
            }
            EXPECT_EQ(keysOf(press(0, static_cast<uint16_t>(scan), 0, state)), expected)
                << "scan code " << scan << ", state " << state;
        }
    }
    // Beyond scan code 88 there is no table.
    EXPECT_EQ(keysOf(press(0, 89, 0, kNone)), Codes{});
    // Alt is tried too, because it is the column with the most entries and must end at scan code
    // 88 like the others.
    EXPECT_EQ(keysOf(press(0, 89, 0, kAlt)), Codes{});
}

// The named keys above show the table's values; what is left are the rules
// around it.
TEST_F(KeyQueueTest, EnhancedKeysTakeTheFirstHeldModifierAndNothingOutsideTheTable) {
    // Alt before Ctrl before Shift.
    EXPECT_EQ(keysOf(press(0, 75, 0, kEnhanced | kShift | kCtrl)), Codes{0x73FF});
    // The right Alt key counts as Alt here, and it wins over Shift.
    EXPECT_EQ(keysOf(press(0, 75, 0, kEnhanced | kShift | kRightAlt)), Codes{0x9BFF});
    // Shift on this key would give the character '?', so the result also shows that Ctrl is looked
    // at before Shift's character.
    EXPECT_EQ(keysOf(press(0, 53, 0, kEnhanced | kShift | kCtrl)), Codes{0x95FF});
    const uint32_t columns[] = {kNone, kShift, kCtrl, kAlt};
    // Scan code 1 with Alt does have an entry in the main table, 0x01FF. Expecting nothing for it
    // here shows that an enhanced key missing from its own table does not fall back to the main
    // one.
    for (uint16_t scan : std::initializer_list<uint16_t>{1, 29, 56, 69, 70, 74, 78, 84, 91, 93}) {
        for (uint32_t state : columns) {
            EXPECT_EQ(keysOf(press(0, scan, 0, kEnhanced | state)), Codes{}) << scan << " " << state;
        }
    }
}

// A whole series of events and the codes it gives. Unlike keysOf, the test adds no releases, so a
// sequence has to list those it needs.
struct TypingCase {
    const char* name;
    std::vector<KeyEvent> events;
    Codes codes;
};

// Alt held, keypad digits pressed and let go, then Alt let go.
std::vector<KeyEvent> altNumber(const std::string& digits, uint32_t lockState = kNumLock) {
    std::vector<KeyEvent> events{press(kVkMenu, 56, 0, kAlt | lockState)};
    // Indexed by the digit, because the scan codes follow the rows of the keypad and not the
    // numbers: 7, 8 and 9 are 71 to 73, while 0 is 82.
    constexpr uint16_t kScanOfDigit[] = {82, 79, 80, 81, 75, 76, 77, 71, 72, 73};
    for (char digit : digits) {
        auto key = static_cast<uint16_t>(kVkNumpad0 + (digit - '0'));
        uint16_t scan = kScanOfDigit[digit - '0'];
        // The digits carry no character, so the number can only come from the virtual key or the
        // scan code.
        events.push_back(press(key, scan, 0, kAlt | lockState));
        events.push_back(release(key, scan, 0, kAlt | lockState));
    }
    // The Alt bit is already gone from the state of Alt's own release. A translation that looked
    // for that bit to recognise the end of the number would miss it.
    events.push_back(release(kVkMenu, 56, 0, lockState));
    return events;
}

TEST_F(KeyQueueTest, TypedSequencesQueueTheirKeysInOrder) {
    std::vector<KeyEvent> altThenLetter = altNumber("65");
    // Inserted before the last event, so the letter arrives after the digits 6 and 5 but while Alt
    // is still held. Only the letter's own extended key is expected, and nothing for 65 when Alt
    // is let go.
    altThenLetter.insert(altThenLetter.end() - 1, press('A', 30, 'a', kAlt | kNumLock));
    std::vector<KeyEvent> digitsThenShift = altNumber("66");
    // Takes away Alt's release, so that the Shift press added next is the only event that can
    // deliver the number.
    digitsThenShift.pop_back();
    digitsThenShift.push_back(press(kVkShift, 42, 0, kAlt | kShift | kNumLock));
    // The number keeps its low 8 bits: 511 - 256 is 255, a plain character and not the start of an
    // extended key, and 1000000000065 leaves 65. A typed 256 still delivers a key, with code 0,
    // whereas a typed 0 delivers none, so the decision cannot rest on the reduced value alone.
    const TypingCase cases[] = {
        {"Alt233", altNumber("233"), {233}},
        {"Alt256WrapsToZero", altNumber("256"), {0}},
        {"Alt511IsCharacter255", altNumber("511"), {255}},
        {"Alt65", altNumber("065"), {'A'}},
        {"Alt0DeliversNothing", altNumber("0"), {}},
        // Only the low 8 bits count, however many digits are typed
        // (99999999999 is 0x174876E7FF).
        {"AltManyDigitsKeepTheLow8Bits", altNumber("99999999999"), {0xFF}},
        {"AltLongNumberEndingIn65", altNumber("1000000000065"), {(1000000000065 % 256)}},
        {"AltLetterDropsTheNumber", altThenLetter, {0x1EFF}},
        // Shift joins in: the key has no code, so the number is delivered.
        {"ShiftDeliversTheNumber", digitsThenShift, {'B'}},
        {"RepeatCountQueuesEveryRepeat", {press('X', 45, 'x', kNone, 3)}, {'x', 'x', 'x'}},
        {"RepeatCountZeroQueuesNothing", {press('X', 45, 'x', kNone, 0)}, {}},
        {"ReleasesQueueNothing", {release('A', 30, 'a', kNone), release(kVkLeft, 75, 0, kEnhanced)}, {}},
        {"TypingOrderKept",
         {press('A', 30, 'a', kNone), press(kVkLeft, 75, 0, kEnhanced), press('B', 48, 'B', kShift),
          press(kVkReturn, 28, '\r', kNone)},
         {'a', 0x4BFF, 'B', 13}},
    };
    for (const TypingCase& c : cases) {
        // ShiftDeliversTheNumber ends with Alt still down, so every case starts from a reset queue
        // instead of relying on the one before to finish cleanly.
        testing::resetKeyQueue();
        for (const KeyEvent& event : c.events) console.pushKey(event);
        EXPECT_EQ(readAll(), c.codes) << c.name;
    }
}

TEST_F(KeyQueueTest, AltNumberArrivesOnlyWhenAltIsLetGo) {
    std::vector<KeyEvent> events = altNumber("233");
    // Pushes all events but Alt's release. The check that follows already pulls them out of the
    // console, so the unfinished number has to be remembered from one pull to the next for the
    // last event to deliver 233.
    for (size_t i = 0; i + 1 < events.size(); ++i) console.pushKey(events[i]);
    EXPECT_FALSE(keyAvailable());
    console.pushKey(events.back());
    EXPECT_TRUE(keyAvailable());
    EXPECT_EQ(readSingleKey(), "\xe9");
    EXPECT_FALSE(keyAvailable());
}

TEST_F(KeyQueueTest, KeypadDigitsWithoutNumLockMakeNoNumber) {
    // Without Num Lock the keypad sends navigation keys, which Alt leaves as
    // they are: no digits, and nothing when Alt is let go.
    console.pushKey(press(kVkMenu, 56, 0, kAlt));
    // These are the keypad positions of 2 and 1. Had their scan codes been taken as digits,
    // letting Alt go would deliver 21.
    console.pushKey(press(kVkDown, 80, 0, kAlt));
    console.pushKey(press(kVkEnd, 79, 0, kAlt));
    console.pushKey(release(kVkMenu, 56, 0, kNone));
    EXPECT_EQ(readAll(), Codes{});
}

TEST_F(KeyQueueTest, OtherEventsAreDropped) {
    InputEvent mouse;
    mouse.kind = InputEventKind::Mouse;
    mouse.key = press('A', 30, 'a', kNone);  // a stale key record must not count
    InputEvent focus;
    focus.kind = InputEventKind::Focus;
    InputEvent resize;
    resize.kind = InputEventKind::WindowBufferSize;
    InputEvent menu;
    menu.kind = InputEventKind::Menu;
    // Other events stand both before and after the key, so neither side may stop the pull or hide
    // the key.
    console.pushEvent(mouse);
    console.pushEvent(focus);
    console.pushKey(press('Z', 44, 'z', kNone));
    console.pushEvent(resize);
    console.pushEvent(menu);
    EXPECT_EQ(readAll(), (Codes{'z'}));
    // Dropped events must leave the console as well; one left in front would block the keys behind
    // it.
    EXPECT_EQ(console.pendingEvents(), 0u);
}

// Appends codes directly, without console events, to check only how a code turns into text.
TEST_F(KeyQueueTest, SingleKeyReadGivesKeysAsText) {
    EXPECT_EQ(readSingleKey(), "");
    appendKey(kKeyDelete);
    appendKey('q');
    // Plain character 255 and the lead byte of an extended key look alike, so it must come out as
    // one byte, and the key after it must not be joined to it.
    appendKey(255);
    appendKey(0);
    appendKey(kCloseKey);
    EXPECT_EQ(readSingleKey(), "\xff\x53");
    EXPECT_EQ(readSingleKey(), "q");
    EXPECT_EQ(readSingleKey(), "\xff");
    // Built with an explicit length, because the literal "\0" would compare as an empty text,
    // which means no key.
    EXPECT_EQ(readSingleKey(), std::string(1, '\0'));
    // The close key is 'k' * 256 + 255 = 0x6BFF. The main table gives the same code for Alt with
    // scan code 62 (0x68 + 62 - 59 = 0x6B), so a reader cannot tell the two apart by the code.
    EXPECT_EQ(readSingleKey(), "\xffk");
    EXPECT_EQ(readSingleKey(), "");
}

TEST_F(KeyQueueTest, ReadTakesOneKeyAndDrainsTheConsole) {
    console.pushKey(press('A', 30, 'a', kNone));
    console.pushKey(press('B', 48, 'b', kNone));
    console.pushKey(press('C', 46, 'c', kNone));
    // The first read takes all three events from the console but returns one key. The other two
    // stay in the queue, which is why keyAvailable still answers true with no events pending.
    EXPECT_EQ(readSingleKey(), "a");
    EXPECT_EQ(console.pendingEvents(), 0u);
    EXPECT_TRUE(keyAvailable());
    EXPECT_EQ(readSingleKey(), "b");
    EXPECT_EQ(readSingleKey(), "c");
    EXPECT_FALSE(keyAvailable());
}

// Keys typed faster than they are read (a paste) wait in the console once
// the ring is full, and come out whole and in order.
TEST_F(KeyQueueTest, KeysBeyondAFullQueueWaitInTheConsole) {
    // 1200 keys typed before any read, each a different character in turn
    // (1 to 255, then again).
    auto character = [](int i) { return 1 + i % 255; };
    // Scan code 100 lies beyond the table, so each character passes through unchanged.
    // Neighbouring keys differ, so a lost or swapped key shifts the sequence and fails the
    // comparison. The values leave out 0 and include 255.
    for (int i = 0; i < 1200; ++i) console.pushKey(press(0, 100, static_cast<char>(character(i)), kNone));
    EXPECT_TRUE(keyAvailable());
    // 689 events remain. They must be left unread in the console, since taking one out without
    // room for it would lose the key.
    EXPECT_EQ(console.pendingEvents(), 1200u - 511u) << "the ring takes 511 keys";
    Codes expected;
    for (int i = 0; i < 1200; ++i) expected.push_back(character(i));
    EXPECT_EQ(readAll(), expected);
}

// An event that repeats its key more often than the ring has room waits
// whole; an empty ring takes it all the same.
TEST_F(KeyQueueTest, ARepeatedKeyWaitsForRoomForAllItsRepeats) {
    // Leaves room for 11 keys, fewer than the 20 repeats of the next event. That event must stay
    // pending instead of being split, and it fits once 9 of the first keys have been read.
    for (int i = 0; i < 500; ++i) console.pushKey(press(0, 100, 'a', kNone));
    KeyEvent held = press(0, 100, 'b', kNone);
    held.repeatCount = 20;
    console.pushKey(held);
    EXPECT_TRUE(keyAvailable());
    EXPECT_EQ(console.pendingEvents(), 1u);
    Codes expected(500, 'a');
    expected.insert(expected.end(), 20, 'b');
    EXPECT_EQ(readAll(), expected);

    // 600 repeats can never fit, so waiting for room would block the queue for good. The event is
    // accepted once the ring is empty, and the first 89 of its repeats are dropped to leave 511.
    held.repeatCount = 600;
    console.pushKey(held);
    EXPECT_EQ(readAll(), Codes(511, 'b')) << "more than the ring holds: the oldest repeats go";
}

// The close key queued by the control handler is the one append that can
// meet a full ring: it drops the oldest key and is read last.
TEST_F(KeyQueueTest, TheCloseKeyOnAFullQueueDropsTheOldestKey) {
    // Fills the ring exactly, so the next append is the first one without room.
    for (int i = 0; i < 511; ++i) appendKey('a' + i % 26);
    EXPECT_TRUE(keyQueueControlHandler(platform::kCloseEvent));
    Codes expected;
    // Starts at 1 because the key of index 0 is the one dropped. With the close key at the end,
    // the result is again 511 keys long.
    for (int i = 1; i < 511; ++i) expected.push_back('a' + i % 26);
    expected.push_back(kCloseKey);
    EXPECT_EQ(readAll(), expected);
}

TEST_F(KeyQueueTest, RingWrapsAroundWithoutLosingKeys) {
    // Each round stays below the 511 keys the ring holds, so nothing may be dropped, while the
    // three rounds together queue 900 keys.
    for (int round = 0; round < 3; ++round) {
        Codes typed;
        for (int i = 0; i < 300; ++i) {
            // Alternates plain and extended keys, so a mistake in position would also mix up
            // one-byte and two-byte texts. The plain codes include 0, which must not look like an
            // empty queue.
            int32_t code = i % 2 == 0 ? i % 256 : extendedKey(static_cast<uint8_t>(1 + i % 255));
            appendKey(code);
            typed.push_back(code);
        }
        EXPECT_EQ(readAll(), typed) << "round " << round;
    }
}

TEST_F(KeyQueueTest, FirstPumpTakesHandlesAndRegistersTheHandlerOnce) {
    // The mode is expected to come back as 0x0007, so the first pull adds the lowest bit and keeps
    // the bits that were already set.
    console.setInputMode(0x0006);
    EXPECT_TRUE(console.controlHandlers().empty());
    EXPECT_FALSE(keyAvailable());
    EXPECT_EQ(console.inputMode(), 0x0007u);
    // Further calls of either kind must not register the handler again, or a single close event
    // would queue several close keys.
    readSingleKey();
    keyAvailable();
    ASSERT_EQ(console.controlHandlers().size(), 1u);
    EXPECT_EQ(console.controlHandlers()[0], &keyQueueControlHandler);
}

TEST_F(KeyQueueTest, ControlEventsQueueTheCloseKey) {
    // The handler is registered by the first pull, so without this call the events below would
    // find no handler to run.
    keyAvailable();
    struct Case {
        uint32_t event;
        bool handled;
        Codes codes;
    };
    // For the first two events the handler answers false and queues nothing, which leaves them to
    // other handlers. The other three each queue exactly one close key.
    const Case cases[] = {
        {platform::kCtrlCEvent, false, {}},
        {platform::kCtrlBreakEvent, false, {}},
        {platform::kCloseEvent, true, {kCloseKey}},
        {platform::kLogoffEvent, true, {kCloseKey}},
        {platform::kShutdownEvent, true, {kCloseKey}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(console.raiseControlEvent(c.event), c.handled) << "event " << c.event;
        EXPECT_EQ(readAll(), c.codes) << "event " << c.event;
    }
}

// A handler is a plain function and can carry no state of its own, so it reports through these
// variables. They are atomic because it runs on a different thread from the test that reads them.
std::atomic<std::thread::id> handlerThread;
std::atomic<int> laterHandlerCalls{0};

bool recordingHandler(uint32_t) {
    handlerThread = std::this_thread::get_id();
    ++laterHandlerCalls;
    // Answering false passes the event on, so the queue's own handler still gets its turn.
    return false;
}

TEST_F(KeyQueueTest, CloseEventRunsOnItsOwnThreadAfterLaterHandlers) {
    keyAvailable();
    // The counter outlives the test, so it is cleared here to keep the check for exactly one call
    // valid when the test is repeated in the same process.
    laterHandlerCalls = 0;
    console.addControlHandler(recordingHandler);
    EXPECT_TRUE(console.raiseControlEvent(platform::kCloseEvent));
    EXPECT_EQ(laterHandlerCalls, 1);
    EXPECT_NE(handlerThread.load(), std::this_thread::get_id());
    EXPECT_EQ(readAll(), (Codes{kCloseKey}));
    console.removeControlHandler(recordingHandler);
}

TEST_F(KeyQueueTest, CloseKeysFromAnotherThreadJoinTypedKeys) {
    keyAvailable();
    std::vector<std::future<bool>> events;
    for (int i = 0; i < 100; ++i) {
        // Starts the event without waiting for it, so the handler may append its close key while
        // this thread is moving typed keys into the same queue.
        events.push_back(console.startControlEvent(platform::kCloseEvent));
        console.pushKey(press('A', 30, 'a', kNone, 3));
        keyAvailable();
    }
    // Waits for every handler before reading. Otherwise a close key could arrive after readAll had
    // already found the queue empty.
    for (std::future<bool>& event : events) EXPECT_TRUE(event.get());
    Codes read = readAll();
    size_t closeKeys = 0;
    size_t letters = 0;
    for (int32_t code : read) {
        // Only the numbers are compared, because the order in which the two threads append is not
        // fixed. The 100 close keys and 300 letters together stay below the ring's 511, so none
        // may be dropped.
        if (code == kCloseKey) ++closeKeys;
        if (code == 'a') ++letters;
    }
    EXPECT_EQ(closeKeys, 100u);
    EXPECT_EQ(letters, 300u);
    // The total shows that there are no codes other than the two that were counted.
    EXPECT_EQ(read.size(), 400u);
}

TEST_F(KeyQueueTest, RedirectedInputFindsNoEvents) {
    console.setInputRedirected(true, "abc\n");
    console.pushKey(press('A', 30, 'a', kNone));
    EXPECT_FALSE(keyAvailable());
    EXPECT_EQ(readSingleKey(), "");
    // The event stays in the console: with redirected input it is neither translated nor thrown
    // away.
    EXPECT_EQ(console.pendingEvents(), 1u);
    // The close key still arrives.
    EXPECT_TRUE(console.raiseControlEvent(platform::kCloseEvent));
    // The earlier calls found no events but must still have registered the handler, since this
    // console had none at the start of the test.
    EXPECT_TRUE(keyAvailable());
    EXPECT_EQ(readSingleKey(), "\xffk");
}

}  // namespace
}  // namespace s2p
