#include "platform/terminal_keys.h"

#include "platform/file_names.h"

#include <array>

namespace s2p::platform {

namespace {

// Virtual keys of the punctuation keys on a US keyboard.
constexpr uint16_t kVkOem1 = 0xBA;       // ; :
constexpr uint16_t kVkOemPlus = 0xBB;    // = +
constexpr uint16_t kVkOemComma = 0xBC;   // , <
constexpr uint16_t kVkOemMinus = 0xBD;   // - _
constexpr uint16_t kVkOemPeriod = 0xBE;  // . >
constexpr uint16_t kVkOem2 = 0xBF;       // / ?
constexpr uint16_t kVkOem3 = 0xC0;       // ` ~
constexpr uint16_t kVkOem4 = 0xDB;       // [ {
constexpr uint16_t kVkOem5 = 0xDC;       // \ |
constexpr uint16_t kVkOem6 = 0xDD;       // ] }
constexpr uint16_t kVkOem7 = 0xDE;       // ' "

// What one ASCII byte is on a PC keyboard: the key, its scan code, and the
// modifiers the byte implies.
struct AsciiKey {
    uint16_t virtualKey = 0;
    uint16_t scanCode = 0;
    uint32_t modifiers = 0;
    char character = 0;
};

constexpr std::array<AsciiKey, 128> makeAsciiKeys() {
    std::array<AsciiKey, 128> keys{};
    // Set-1 scan codes of the letters A to Z.
    constexpr uint8_t letterScan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                        0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                        0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    for (size_t i = 0; i < 26; ++i) {
        uint16_t vk = static_cast<uint16_t>('A' + i);
        keys['a' + i] = {vk, letterScan[i], 0, static_cast<char>('a' + i)};
        keys['A' + i] = {vk, letterScan[i], kShiftPressed, static_cast<char>('A' + i)};
        // Ctrl with a letter sends the letter's control byte, 1 to 26.
        keys[1 + i] = {vk, letterScan[i], kLeftCtrlPressed, static_cast<char>(1 + i)};
    }
    for (size_t i = 1; i <= 9; ++i) {
        keys['0' + i] = {static_cast<uint16_t>('0' + i), static_cast<uint16_t>(1 + i), 0,
                         static_cast<char>('0' + i)};
    }
    keys['0'] = {'0', 0x0B, 0, '0'};

    struct Punctuation {
        char character;
        uint16_t virtualKey;
        uint16_t scanCode;
        bool shifted;
    };
    constexpr Punctuation punctuation[] = {
        {' ', 0x20, 0x39, false},        {'!', '1', 0x02, true},
        {'"', kVkOem7, 0x28, true},      {'#', '3', 0x04, true},
        {'$', '4', 0x05, true},          {'%', '5', 0x06, true},
        {'&', '7', 0x08, true},          {'\'', kVkOem7, 0x28, false},
        {'(', '9', 0x0A, true},          {')', '0', 0x0B, true},
        {'*', '8', 0x09, true},          {'+', kVkOemPlus, 0x0D, true},
        {',', kVkOemComma, 0x33, false}, {'-', kVkOemMinus, 0x0C, false},
        {'.', kVkOemPeriod, 0x34, false}, {'/', kVkOem2, 0x35, false},
        {':', kVkOem1, 0x27, true},      {';', kVkOem1, 0x27, false},
        {'<', kVkOemComma, 0x33, true},  {'=', kVkOemPlus, 0x0D, false},
        {'>', kVkOemPeriod, 0x34, true}, {'?', kVkOem2, 0x35, true},
        {'@', '2', 0x03, true},          {'[', kVkOem4, 0x1A, false},
        {'\\', kVkOem5, 0x2B, false},    {']', kVkOem6, 0x1B, false},
        {'^', '6', 0x07, true},          {'_', kVkOemMinus, 0x0C, true},
        {'`', kVkOem3, 0x29, false},     {'{', kVkOem4, 0x1A, true},
        {'|', kVkOem5, 0x2B, true},      {'}', kVkOem6, 0x1B, true},
        {'~', kVkOem3, 0x29, true},
    };
    for (const Punctuation& p : punctuation) {
        keys[static_cast<unsigned char>(p.character)] = {p.virtualKey, p.scanCode,
                                                         p.shifted ? kShiftPressed : 0, p.character};
    }

    // The control bytes that are keys of their own, or Ctrl with a
    // punctuation key.
    keys[0x09] = {0x09, 0x0F, 0, 9};                                 // Tab
    keys[0x0D] = {0x0D, 0x1C, 0, 13};                                // Enter
    keys[0x1B] = {0x1B, 0x01, 0, 27};                                // Esc
    keys[0x7F] = {0x08, 0x0E, 0, 8};                                 // Backspace
    keys[0x00] = {'2', 0x03, kLeftCtrlPressed, 0};                   // Ctrl+2 (Ctrl+@)
    keys[0x1C] = {kVkOem5, 0x2B, kLeftCtrlPressed, 0x1C};            // Ctrl+backslash
    keys[0x1D] = {kVkOem6, 0x1B, kLeftCtrlPressed, 0x1D};            // Ctrl+]
    keys[0x1E] = {'6', 0x07, kLeftCtrlPressed | kShiftPressed, 0x1E};         // Ctrl+^
    keys[0x1F] = {kVkOemMinus, 0x0C, kLeftCtrlPressed | kShiftPressed, 0x1F};  // Ctrl+_
    return keys;
}

constexpr std::array<AsciiKey, 128> kAsciiKeys = makeAsciiKeys();

// The keys that only escape sequences send.
enum class SequenceKey {
    Up, Down, Right, Left, Home, End, Insert, Delete, PageUp, PageDown, Clear,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    BackTab,      // Tab, sent with Shift held
    KeypadEnter,
};

struct SequenceKeyCodes {
    uint16_t virtualKey;
    uint16_t scanCode;
    bool enhanced;  // a key of the editing block, beside the keypad
    char character;
};

constexpr SequenceKeyCodes sequenceKeyCodes(SequenceKey key) {
    switch (key) {
        case SequenceKey::Up: return {0x26, 0x48, true, 0};
        case SequenceKey::Down: return {0x28, 0x50, true, 0};
        case SequenceKey::Right: return {0x27, 0x4D, true, 0};
        case SequenceKey::Left: return {0x25, 0x4B, true, 0};
        case SequenceKey::Home: return {0x24, 0x47, true, 0};
        case SequenceKey::End: return {0x23, 0x4F, true, 0};
        case SequenceKey::Insert: return {0x2D, 0x52, true, 0};
        case SequenceKey::Delete: return {0x2E, 0x53, true, 0};
        case SequenceKey::PageUp: return {0x21, 0x49, true, 0};
        case SequenceKey::PageDown: return {0x22, 0x51, true, 0};
        case SequenceKey::Clear: return {0x0C, 0x4C, false, 0};  // keypad 5 without Num Lock
        case SequenceKey::F11: return {0x7A, 0x57, false, 0};
        case SequenceKey::F12: return {0x7B, 0x58, false, 0};
        case SequenceKey::BackTab: return {0x09, 0x0F, false, 9};
        case SequenceKey::KeypadEnter: return {0x0D, 0x1C, true, 13};
        default: break;
    }
    // F1 to F10 have consecutive virtual keys and scan codes.
    int index = static_cast<int>(key) - static_cast<int>(SequenceKey::F1);
    return {static_cast<uint16_t>(0x70 + index), static_cast<uint16_t>(0x3B + index), false, 0};
}

void appendKey(KeyEvent press, std::vector<KeyEvent>& events) {
    press.keyDown = true;
    press.repeatCount = 1;
    events.push_back(press);
    press.keyDown = false;
    events.push_back(press);
}

void appendByteKey(unsigned char byte, uint32_t extraModifiers, std::vector<KeyEvent>& events) {
    KeyEvent key;
    if (byte >= 0x80) {
        // A character beyond ASCII has no key of its own here: virtual key
        // and scan code 0 make the translation take it as typed.
        key.asciiChar = static_cast<char>(byte);
    } else {
        const AsciiKey& ascii = kAsciiKeys[byte];
        key.virtualKeyCode = ascii.virtualKey;
        key.virtualScanCode = ascii.scanCode;
        key.controlKeyState = ascii.modifiers;
        key.asciiChar = ascii.character;
    }
    key.controlKeyState |= extraModifiers;
    appendKey(key, events);
}

void appendSequenceKey(SequenceKey sequenceKey, uint32_t modifiers, std::vector<KeyEvent>& events) {
    SequenceKeyCodes codes = sequenceKeyCodes(sequenceKey);
    KeyEvent key;
    key.virtualKeyCode = codes.virtualKey;
    key.virtualScanCode = codes.scanCode;
    key.asciiChar = codes.character;
    key.controlKeyState = modifiers | (codes.enhanced ? kEnhancedKey : 0);
    if (sequenceKey == SequenceKey::BackTab) key.controlKeyState |= kShiftPressed;
    appendKey(key, events);
}

// The xterm modifier parameter is 1 plus a bit set: 1 Shift, 2 Alt,
// 4 Ctrl, 8 Meta (taken as Alt). ESC [ 1 ; 5 D is Ctrl+Left.
uint32_t modifiersOfParameter(int parameter) {
    if (parameter < 2) return 0;
    int bits = parameter - 1;
    uint32_t state = 0;
    if (bits & 1) state |= kShiftPressed;
    if (bits & (2 | 8)) state |= kLeftAltPressed;
    if (bits & 4) state |= kLeftCtrlPressed;
    return state;
}

// The keys of ESC [ n ~, by n.
bool numberedKey(int number, SequenceKey& key) {
    switch (number) {
        case 1: case 7: key = SequenceKey::Home; return true;
        case 2: key = SequenceKey::Insert; return true;
        case 3: key = SequenceKey::Delete; return true;
        case 4: case 8: key = SequenceKey::End; return true;
        case 5: key = SequenceKey::PageUp; return true;
        case 6: key = SequenceKey::PageDown; return true;
        case 11: key = SequenceKey::F1; return true;
        case 12: key = SequenceKey::F2; return true;
        case 13: key = SequenceKey::F3; return true;
        case 14: key = SequenceKey::F4; return true;
        case 15: key = SequenceKey::F5; return true;
        case 17: key = SequenceKey::F6; return true;
        case 18: key = SequenceKey::F7; return true;
        case 19: key = SequenceKey::F8; return true;
        case 20: key = SequenceKey::F9; return true;
        case 21: key = SequenceKey::F10; return true;
        case 23: key = SequenceKey::F11; return true;
        case 24: key = SequenceKey::F12; return true;
        default: return false;
    }
}

// The keys whose sequence ends in a letter (CSI or SS3), by that letter.
bool letterKey(unsigned char final, SequenceKey& key) {
    switch (final) {
        case 'A': key = SequenceKey::Up; return true;
        case 'B': key = SequenceKey::Down; return true;
        case 'C': key = SequenceKey::Right; return true;
        case 'D': key = SequenceKey::Left; return true;
        case 'H': key = SequenceKey::Home; return true;
        case 'F': key = SequenceKey::End; return true;
        case 'E': case 'G': key = SequenceKey::Clear; return true;
        case 'P': key = SequenceKey::F1; return true;
        case 'Q': key = SequenceKey::F2; return true;
        case 'R': key = SequenceKey::F3; return true;
        case 'S': key = SequenceKey::F4; return true;
        default: return false;
    }
}

// rxvt sends Shift+arrow as ESC [ a to d and Ctrl+arrow as ESC O a to d.
bool lowerCaseArrow(unsigned char final, SequenceKey& key) {
    if (final < 'a' || final > 'd') return false;
    constexpr SequenceKey arrows[] = {SequenceKey::Up, SequenceKey::Down, SequenceKey::Right,
                                     SequenceKey::Left};
    key = arrows[final - 'a'];
    return true;
}

// Numeric parameters separated by ';'; false for anything else (private
// markers, sub-parameters, intermediates), which no key sends.
struct Parameters {
    int values[4] = {0, 0, 0, 0};
    int count = 0;
};

bool parseParameters(const unsigned char* bytes, int length, Parameters& parameters) {
    if (length == 0) return true;
    parameters.count = 1;
    for (int i = 0; i < length; ++i) {
        unsigned char byte = bytes[i];
        if (byte >= '0' && byte <= '9') {
            int& value = parameters.values[parameters.count - 1];
            if (value < 10000) value = value * 10 + (byte - '0');
        } else if (byte == ';') {
            if (parameters.count == 4) return false;
            ++parameters.count;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

uint32_t usLayoutCharacter(uint32_t virtualKey) {
    if ((virtualKey >= 'A' && virtualKey <= 'Z') || (virtualKey >= '0' && virtualKey <= '9')) {
        return virtualKey;
    }
    if (virtualKey >= 0x60 && virtualKey <= 0x69) return '0' + (virtualKey - 0x60);  // keypad digits
    switch (virtualKey) {
        case 0x08: return 8;     // Backspace
        case 0x09: return 9;     // Tab
        case 0x0D: return 13;    // Enter
        case 0x1B: return 27;    // Esc
        case 0x20: return ' ';
        case 0x6A: return '*';   // keypad operators and decimal point
        case 0x6B: return '+';
        case 0x6D: return '-';
        case 0x6E: return '.';
        case 0x6F: return '/';
        case kVkOem1: return ';';
        case kVkOemPlus: return '=';
        case kVkOemComma: return ',';
        case kVkOemMinus: return '-';
        case kVkOemPeriod: return '.';
        case kVkOem2: return '/';
        case kVkOem3: return '`';
        case kVkOem4: return '[';
        case kVkOem5: return '\\';
        case kVkOem6: return ']';
        case kVkOem7: return '\'';
        default: return 0;
    }
}

void TerminalKeyDecoder::startSequence(State state, bool alt) {
    state_ = state;
    alt_ = alt;
    sequenceLength_ = 0;
    sequenceTooLong_ = false;
}

void TerminalKeyDecoder::flushUtf8(std::vector<KeyEvent>& events) {
    for (int i = 0; i < utf8Length_; ++i) appendByteKey(utf8Bytes_[i], i == 0 ? utf8Modifiers_ : 0, events);
    utf8Length_ = 0;
}

void TerminalKeyDecoder::feedHighByte(unsigned char byte, uint32_t modifiers, std::vector<KeyEvent>& events) {
    if (!utf8_) {
        appendByteKey(byte, modifiers, events);
        return;
    }
    // Lead bytes C2 to F4 begin a character of two to four bytes; C0 and C1
    // would only begin over-long forms of ASCII.
    int needed = byte >= 0xC2 && byte <= 0xDF ? 2 : byte >= 0xE0 && byte <= 0xEF ? 3
                 : byte >= 0xF0 && byte <= 0xF4 ? 4 : 0;
    if (needed == 0) {
        appendByteKey(byte, modifiers, events);
        return;
    }
    utf8Bytes_[0] = byte;
    utf8Length_ = 1;
    utf8Needed_ = needed;
    utf8Modifiers_ = modifiers;
}

void TerminalKeyDecoder::feed(unsigned char byte, std::vector<KeyEvent>& events) {
    if (utf8Length_ > 0) {
        if ((byte & 0xC0) != 0x80) {
            // Cut off: what came so far was no UTF-8, and the byte counts on
            // its own.
            flushUtf8(events);
        } else {
            utf8Bytes_[utf8Length_++] = byte;
            if (utf8Length_ < utf8Needed_) return;
            utf8Length_ = 0;
            // Two bytes hold U+0080 to U+07FF; the lead byte C2 or C3 gives
            // the program's 8-bit range, anything longer is beyond it and
            // types the code of an unknown character.
            unsigned char character = kUnknownCharacter;
            if (utf8Needed_ == 2 && utf8Bytes_[0] <= 0xC3) {
                character = static_cast<unsigned char>(((utf8Bytes_[0] & 0x1F) << 6) | (byte & 0x3F));
            }
            appendByteKey(character, utf8Modifiers_, events);
            return;
        }
    }
    switch (state_) {
        case State::Ground:
            if (byte == 0x1B) {
                state_ = State::Escape;
            } else if (byte >= 0x80) {
                feedHighByte(byte, 0, events);
            } else {
                appendByteKey(byte, 0, events);
            }
            return;
        case State::Escape:
            if (byte == '[') {
                startSequence(State::Csi, false);
            } else if (byte == 'O') {
                startSequence(State::Ss3, false);
            } else if (byte == 0x1B) {
                state_ = State::EscapeEscape;
            } else if (byte >= 0x80) {
                state_ = State::Ground;
                feedHighByte(byte, kLeftAltPressed, events);
            } else {
                state_ = State::Ground;
                appendByteKey(byte, kLeftAltPressed, events);
            }
            return;
        case State::EscapeEscape:
            // ESC ESC [ and ESC ESC O are Alt with a key of the sequence.
            if (byte == '[') {
                startSequence(State::Csi, true);
            } else if (byte == 'O') {
                startSequence(State::Ss3, true);
            } else {
                appendByteKey(0x1B, kLeftAltPressed, events);
                state_ = State::Ground;
                feed(byte, events);
            }
            return;
        case State::CsiBracket:
            // The Linux console sends F1 to F5 as ESC [ [ A to E.
            state_ = State::Ground;
            if (byte >= 'A' && byte <= 'E') {
                SequenceKey key = static_cast<SequenceKey>(static_cast<int>(SequenceKey::F1) + (byte - 'A'));
                appendSequenceKey(key, alt_ ? kLeftAltPressed : 0, events);
            } else {
                feed(byte, events);
            }
            return;
        case State::MouseReport:
            if (--mouseBytesLeft_ == 0) state_ = State::Ground;
            return;
        case State::Csi:
        case State::Ss3:
            if (state_ == State::Csi && sequenceLength_ == 0 && byte == '[') {
                state_ = State::CsiBracket;
            } else if (state_ == State::Csi && byte == '$' && sequenceLength_ > 0 &&
                       sequence_[sequenceLength_ - 1] >= '0' && sequence_[sequenceLength_ - 1] <= '9') {
                // rxvt ends Shift with an editing key in '$', which would
                // otherwise be an intermediate byte.
                state_ = State::Ground;
                finishCsi(byte, events);
            } else if (byte >= 0x20 && byte <= 0x3F) {
                if (sequenceLength_ < kMaxSequenceBytes) {
                    sequence_[sequenceLength_++] = byte;
                } else {
                    sequenceTooLong_ = true;
                }
            } else if (state_ == State::Csi && byte == 'M' && sequenceLength_ == 0) {
                // An X10 mouse report: button, column and row follow as
                // bytes of any value, which are no keys either.
                state_ = State::MouseReport;
                mouseBytesLeft_ = 3;
            } else if (byte >= 0x40 && byte <= 0x7E) {
                State finished = state_;
                state_ = State::Ground;
                if (finished == State::Csi) {
                    finishCsi(byte, events);
                } else {
                    finishSs3(byte, events);
                }
            } else {
                // A control byte cuts the sequence off: it meant no key, and
                // the byte counts on its own.
                state_ = State::Ground;
                feed(byte, events);
            }
            return;
    }
}

void TerminalKeyDecoder::finishCsi(unsigned char final, std::vector<KeyEvent>& events) {
    Parameters parameters;
    if (sequenceTooLong_ || !parseParameters(sequence_, sequenceLength_, parameters)) return;
    uint32_t modifiers = (alt_ ? kLeftAltPressed : 0) | modifiersOfParameter(parameters.values[1]);
    SequenceKey key;
    if (final == '~' || final == '$' || final == '^' || final == '@') {
        if (parameters.count == 0 || !numberedKey(parameters.values[0], key)) return;
        if (final == '$') modifiers |= kShiftPressed;
        if (final == '^') modifiers |= kLeftCtrlPressed;
        if (final == '@') modifiers |= kLeftCtrlPressed | kShiftPressed;
        appendSequenceKey(key, modifiers, events);
    } else if (final == 'Z') {
        appendSequenceKey(SequenceKey::BackTab, modifiers, events);
    } else if (lowerCaseArrow(final, key)) {
        appendSequenceKey(key, modifiers | kShiftPressed, events);
    } else if (letterKey(final, key)) {
        appendSequenceKey(key, modifiers, events);
    }
}

void TerminalKeyDecoder::finishSs3(unsigned char final, std::vector<KeyEvent>& events) {
    Parameters parameters;
    if (sequenceTooLong_ || !parseParameters(sequence_, sequenceLength_, parameters)) return;
    // Some terminals put the modifier alone into SS3: ESC O 5 P.
    int modifierParameter = parameters.count > 0 ? parameters.values[parameters.count - 1] : 0;
    uint32_t modifiers = (alt_ ? kLeftAltPressed : 0) | modifiersOfParameter(modifierParameter);
    SequenceKey key;
    if (final == 'M') {
        appendSequenceKey(SequenceKey::KeypadEnter, modifiers, events);
    } else if (lowerCaseArrow(final, key)) {
        appendSequenceKey(key, modifiers | kLeftCtrlPressed, events);
    } else if (letterKey(final, key)) {
        appendSequenceKey(key, modifiers, events);
    }
}

void TerminalKeyDecoder::flush(std::vector<KeyEvent>& events) {
    flushUtf8(events);
    State state = state_;
    state_ = State::Ground;
    switch (state) {
        case State::Ground:
        case State::MouseReport:
            return;
        case State::Escape:
            appendByteKey(0x1B, 0, events);
            return;
        case State::EscapeEscape:
            appendByteKey(0x1B, kLeftAltPressed, events);
            return;
        case State::Csi:
        case State::CsiBracket:
        case State::Ss3: {
            unsigned char introducer = state == State::Ss3 ? 'O' : '[';
            if (alt_) {
                appendByteKey(0x1B, kLeftAltPressed, events);
                appendByteKey(introducer, 0, events);
            } else {
                appendByteKey(introducer, kLeftAltPressed, events);
            }
            if (state == State::CsiBracket) appendByteKey('[', 0, events);
            for (int i = 0; i < sequenceLength_; ++i) appendByteKey(sequence_[i], 0, events);
            return;
        }
    }
}

}  // namespace s2p::platform
