// The terminal key decoder: byte sequences a terminal sends, and the PC
// keyboard events they stand for.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "console/console_output.h"
#include "console/key_queue.h"
#include "support/process_state.h"
#include "support/fake_console_host.h"
#include "platform/terminal_keys.h"

namespace s2p::platform {
namespace {

// Feeds byte strings to TerminalKeyDecoder and compares the key events that come out with tables
// of expected keys. Both sides are rendered to text by describe(), so whole event lists are
// compared as strings and a failure reads as fields. One group of tests checks the events
// themselves, another checks pending(), which tells whether the decoder still holds bytes that
// need more input or a flush(). The last group pushes the decoded events into a fake console and
// checks the codes that readSingleKey() then returns. That fixture shares process-wide console
// state, so it resets the key queue and the output and installs its host around each test.
constexpr uint32_t kNone = 0;
constexpr uint32_t kShift = kShiftPressed;
// Ctrl and Alt are expected as their left-hand flags. A terminal's bytes do not say which side was
// held, so the tables settle on one.
constexpr uint32_t kCtrl = kLeftCtrlPressed;
constexpr uint32_t kAlt = kLeftAltPressed;
// Tells apart keys that share a virtual key and a scan code: Enter and keypad Enter are both 0x0D
// with 0x1C, and the keypad one differs by this flag. The cursor and editing keys in the tables
// carry it too, the function keys do not.
constexpr uint32_t kExt = kEnhancedKey;

// One key press as the decoder should report it.
struct Press {
    uint16_t virtualKey;
    // Part of the comparison, so a right virtual key with a wrong scan code still fails. It is 0,
    // like virtualKey, for 8-bit characters, which belong to no key.
    uint16_t scanCode;
    // Flags joined with |, compared as a whole: a missing flag and an extra one both fail the
    // case.
    uint32_t state;
    // Unsigned so that values such as 0xE9 can stand in the braces of the tables without a
    // narrowing error. 0 means that the key has no character, as for Left, but is also the real
    // character of Ctrl+2.
    unsigned char character;
};

// Turns an event into one line of text that holds all the fields the tests compare; a field left
// out here would go unchecked. For example, the press of Q gives "down vk=51 scan=10 state="
// followed by the Shift flag, then "char=51" and the repeat count.
std::string describe(const KeyEvent& key) {
    char text[96];
    // asciiChar goes through unsigned char first. Where char is signed, 0xE9 would otherwise be
    // widened as a negative number and print as FFFFFFE9.
    std::snprintf(text, sizeof text, "%s vk=%02X scan=%02X state=%04X char=%02X repeat=%u",
                  key.keyDown ? "down" : "up", key.virtualKeyCode, key.virtualScanCode,
                  static_cast<unsigned>(key.controlKeyState),
                  static_cast<unsigned>(static_cast<unsigned char>(key.asciiChar)), key.repeatCount);
    return text;
}

// Builds a real KeyEvent and hands it to the other overload, so expected and decoded keys share
// one text format. repeatCount is not set here: the decoder's events must carry the same count
// that a fresh KeyEvent has.
std::string describe(const Press& press, bool down) {
    KeyEvent key;
    key.keyDown = down;
    key.virtualKeyCode = press.virtualKey;
    key.virtualScanCode = press.scanCode;
    key.controlKeyState = press.state;
    key.asciiChar = static_cast<char>(press.character);
    return describe(key);
}

// Feeds `bytes`; with `timeOut`, the decoder is then told that no further
// byte came in time. `utf8` makes it the decoder of a UTF-8 terminal.
std::vector<std::string> decode(const std::string& bytes, bool timeOut, bool utf8 = false) {
    // A new decoder for each call, so bytes held back at the end of one case cannot run into the
    // next.
    TerminalKeyDecoder decoder(utf8);
    std::vector<KeyEvent> events;
    // The cast keeps bytes from 0x80 up positive: 0xE9 arrives as 233, not as -23 where char is
    // signed. Events of all the bytes collect in the one vector, in the order they were decoded.
    for (char byte : bytes) decoder.feed(static_cast<unsigned char>(byte), events);
    // Without this step a lone ESC stays inside the decoder and no event comes out, which is what
    // the case "ESC without the timeout yet" expects.
    if (timeOut) decoder.flush(events);
    std::vector<std::string> described;
    for (const KeyEvent& key : events) described.push_back(describe(key));
    return described;
}

// Every press is followed by its release.
std::vector<std::string> expected(const std::vector<Press>& presses) {
    std::vector<std::string> described;
    for (const Press& press : presses) {
        // The release repeats the flags and the character of the press; just the down/up word
        // differs. Two presses therefore become four lines: down, up, down, up.
        described.push_back(describe(press, true));
        described.push_back(describe(press, false));
    }
    return described;
}

struct DecodeCase {
    const char* name;
    // A std::string, not a C string, because a byte may be 0: Ctrl+2 is written std::string(1,
    // '\0'), since a plain literal would end at that byte and give an empty input.
    std::string bytes;
    // True where the outcome depends on silence after the last byte. The same "\x1B" yields Esc
    // with it and nothing without it.
    bool timeOut;
    // Empty when no event may come out, either because the bytes are still held ("\x1B" with no
    // timeout) or because the sequence is dropped ("\x1B[99~"). This list cannot tell the two
    // apart; the tests of pending() cover the waiting side.
    std::vector<Press> presses;
};

const Press kLeft{0x25, 0x4B, kExt, 0};
const Press kEsc{0x1B, 0x01, kNone, 27};

// Literals such as "\x1B" "a" are split because a hex escape takes in every hex digit that
// follows: "\x1Ba" would be read as the single escape 1BA. "\x1BO" and "\x1B[D" need no split, as
// O and [ are not hex digits. In the modifier parameter, the value less one is a bit set of Shift
// 1, Alt 2, Ctrl 4 and Meta 8: "1;6C" gives 5, which is Ctrl and Shift, and "1;9A" gives 8, which
// is Meta.
const std::vector<DecodeCase> kDecodeCases = {
    // Printable ASCII: letter keys with their set-1 scan codes, Shift for
    // capitals and shifted punctuation.
    {"lower-case letter", "a", false, {{0x41, 0x1E, kNone, 'a'}}},
    {"capital letter", "Q", false, {{0x51, 0x10, kShift, 'Q'}}},
    {"last letter", "z", false, {{0x5A, 0x2C, kNone, 'z'}}},
    {"digit", "1", false, {{0x31, 0x02, kNone, '1'}}},
    {"digit zero", "0", false, {{0x30, 0x0B, kNone, '0'}}},
    {"shifted digit", "@", false, {{0x32, 0x03, kShift, '@'}}},
    {"space", " ", false, {{0x20, 0x39, kNone, ' '}}},
    {"semicolon", ";", false, {{0xBA, 0x27, kNone, ';'}}},
    {"colon", ":", false, {{0xBA, 0x27, kShift, ':'}}},
    {"full stop", ".", false, {{0xBE, 0x34, kNone, '.'}}},
    {"backslash", "\\", false, {{0xDC, 0x2B, kNone, '\\'}}},
    {"tilde", "~", false, {{0xC0, 0x29, kShift, '~'}}},
    {"two keys", "ab", false, {{0x41, 0x1E, kNone, 'a'}, {0x42, 0x30, kNone, 'b'}}},
    // 8-bit characters pass through as typed, without a key.
    {"8-bit character", "\xE9", false, {{0, 0, kNone, 0xE9}}},
    {"byte 128", "\x80", false, {{0, 0, kNone, 0x80}}},
    {"byte 255", "\xFF", false, {{0, 0, kNone, 0xFF}}},
    // Control bytes.
    {"Enter", "\r", false, {{0x0D, 0x1C, kNone, 13}}},
    {"Tab", "\t", false, {{0x09, 0x0F, kNone, 9}}},
    {"Backspace as DEL", "\x7F", false, {{0x08, 0x0E, kNone, 8}}},
    {"Ctrl+H", "\x08", false, {{0x48, 0x23, kCtrl, 8}}},
    {"Ctrl+A", "\x01", false, {{0x41, 0x1E, kCtrl, 1}}},
    {"Ctrl+J (line feed)", "\n", false, {{0x4A, 0x24, kCtrl, 10}}},
    {"Ctrl+Z", "\x1A", false, {{0x5A, 0x2C, kCtrl, 26}}},
    {"Ctrl+]", "\x1D", false, {{0xDD, 0x1B, kCtrl, 0x1D}}},
    {"Ctrl+2", std::string(1, '\0'), false, {{0x32, 0x03, kCtrl, 0}}},
    // ESC: alone after the timeout, else Alt with the next key.
    {"lone ESC after the timeout", "\x1B", true, {kEsc}},
    {"ESC without the timeout yet", "\x1B", false, {}},
    {"Alt+a", "\x1B" "a", false, {{0x41, 0x1E, kAlt, 'a'}}},
    {"Alt+Shift+A", "\x1B" "A", false, {{0x41, 0x1E, kAlt | kShift, 'A'}}},
    {"Alt+1", "\x1B" "1", false, {{0x31, 0x02, kAlt, '1'}}},
    {"Alt+Enter", "\x1B\r", false, {{0x0D, 0x1C, kAlt, 13}}},
    {"Alt+Backspace", "\x1B\x7F", false, {{0x08, 0x0E, kAlt, 8}}},
    {"Alt+8-bit character", "\x1B\xE9", false, {{0, 0, kAlt, 0xE9}}},
    {"Alt+Esc", "\x1B\x1B", true, {{0x1B, 0x01, kAlt, 27}}},
    {"Alt+Esc, then a key", "\x1B\x1B" "x", false, {{0x1B, 0x01, kAlt, 27}, {0x58, 0x2D, kNone, 'x'}}},
    {"ESC [ cut off is Alt+[", "\x1B[", true, {{0xDB, 0x1A, kAlt, '['}}},
    {"ESC O cut off is Alt+Shift+O", "\x1BO", true, {{0x4F, 0x18, kAlt | kShift, 'O'}}},
    {"cut-off parameters follow as keys", "\x1B[1", true, {{0xDB, 0x1A, kAlt, '['}, {0x31, 0x02, kNone, '1'}}},
    // Cursor keys: CSI and SS3 forms, with the xterm modifier parameter.
    {"Left", "\x1B[D", false, {kLeft}},
    {"Left (SS3)", "\x1BOD", false, {kLeft}},
    {"Up", "\x1B[A", false, {{0x26, 0x48, kExt, 0}}},
    {"Down (SS3)", "\x1BOB", false, {{0x28, 0x50, kExt, 0}}},
    {"Right", "\x1B[C", false, {{0x27, 0x4D, kExt, 0}}},
    {"Shift+Left", "\x1B[1;2D", false, {{0x25, 0x4B, kExt | kShift, 0}}},
    {"Alt+Left", "\x1B[1;3D", false, {{0x25, 0x4B, kExt | kAlt, 0}}},
    {"Ctrl+Left", "\x1B[1;5D", false, {{0x25, 0x4B, kExt | kCtrl, 0}}},
    {"Ctrl+Shift+Right", "\x1B[1;6C", false, {{0x27, 0x4D, kExt | kCtrl | kShift, 0}}},
    {"Meta+Up counts as Alt", "\x1B[1;9A", false, {{0x26, 0x48, kExt | kAlt, 0}}},
    {"Alt+Up as ESC ESC [ A", "\x1B\x1B[A", false, {{0x26, 0x48, kExt | kAlt, 0}}},
    {"rxvt Shift+Up", "\x1B[a", false, {{0x26, 0x48, kExt | kShift, 0}}},
    {"rxvt Ctrl+Left", "\x1BOd", false, {{0x25, 0x4B, kExt | kCtrl, 0}}},
    // Editing keys.
    {"Home", "\x1B[H", false, {{0x24, 0x47, kExt, 0}}},
    {"Home (SS3)", "\x1BOH", false, {{0x24, 0x47, kExt, 0}}},
    {"Home as ESC [ 1 ~", "\x1B[1~", false, {{0x24, 0x47, kExt, 0}}},
    {"Home as ESC [ 7 ~", "\x1B[7~", false, {{0x24, 0x47, kExt, 0}}},
    {"End", "\x1B[F", false, {{0x23, 0x4F, kExt, 0}}},
    {"End as ESC [ 4 ~", "\x1B[4~", false, {{0x23, 0x4F, kExt, 0}}},
    {"Ctrl+End", "\x1B[1;5F", false, {{0x23, 0x4F, kExt | kCtrl, 0}}},
    {"Insert", "\x1B[2~", false, {{0x2D, 0x52, kExt, 0}}},
    {"Delete", "\x1B[3~", false, {{0x2E, 0x53, kExt, 0}}},
    {"Ctrl+Delete", "\x1B[3;5~", false, {{0x2E, 0x53, kExt | kCtrl, 0}}},
    {"rxvt Shift+Delete", "\x1B[3$", false, {{0x2E, 0x53, kExt | kShift, 0}}},
    {"rxvt Ctrl+Delete", "\x1B[3^", false, {{0x2E, 0x53, kExt | kCtrl, 0}}},
    {"Page Up", "\x1B[5~", false, {{0x21, 0x49, kExt, 0}}},
    {"Page Down", "\x1B[6~", false, {{0x22, 0x51, kExt, 0}}},
    {"keypad 5 without Num Lock", "\x1B[E", false, {{0x0C, 0x4C, kNone, 0}}},
    {"keypad Enter", "\x1BOM", false, {{0x0D, 0x1C, kExt, 13}}},
    {"Shift+Tab", "\x1B[Z", false, {{0x09, 0x0F, kShift, 9}}},
    // Function keys.
    {"F1 (SS3)", "\x1BOP", false, {{0x70, 0x3B, kNone, 0}}},
    {"F4 (SS3)", "\x1BOS", false, {{0x73, 0x3E, kNone, 0}}},
    {"F1 as ESC [ 11 ~", "\x1B[11~", false, {{0x70, 0x3B, kNone, 0}}},
    {"F1 on the Linux console", "\x1B[[A", false, {{0x70, 0x3B, kNone, 0}}},
    {"F5 on the Linux console", "\x1B[[E", false, {{0x74, 0x3F, kNone, 0}}},
    {"Shift+F1", "\x1B[1;2P", false, {{0x70, 0x3B, kShift, 0}}},
    {"Ctrl+F1", "\x1B[1;5P", false, {{0x70, 0x3B, kCtrl, 0}}},
    {"Alt+F1 (SS3 with modifier)", "\x1BO3P", false, {{0x70, 0x3B, kAlt, 0}}},
    {"F5", "\x1B[15~", false, {{0x74, 0x3F, kNone, 0}}},
    {"F6", "\x1B[17~", false, {{0x75, 0x40, kNone, 0}}},
    {"F10", "\x1B[21~", false, {{0x79, 0x44, kNone, 0}}},
    {"F11", "\x1B[23~", false, {{0x7A, 0x57, kNone, 0}}},
    {"F12", "\x1B[24~", false, {{0x7B, 0x58, kNone, 0}}},
    {"Ctrl+F12", "\x1B[24;5~", false, {{0x7B, 0x58, kCtrl, 0}}},
    // Sequences that are no key are dropped whole, also with keys around them.
    {"unknown number", "\x1B[99~", false, {}},
    {"mouse report", "\x1B[<0;3;4M", false, {}},
    {"X10 mouse report", "\x1B[M !!", false, {}},
    {"keys after an X10 mouse report", "\x1B[M#*!a", false, {{0x41, 0x1E, kNone, 'a'}}},
    {"X10 mouse report cut off", "\x1B[M ", true, {}},
    {"bracketed paste markers", "\x1B[200~ab\x1B[201~", false, {{0x41, 0x1E, kNone, 'a'}, {0x42, 0x30, kNone, 'b'}}},
    {"private reply", "\x1B[?1;2c", false, {}},
    {"over-long sequence", "\x1B[1;2;3;4;5;6;7;8;9;10;11~", false, {}},
    {"keys around a dropped sequence", "a\x1B[99~b", false, {{0x41, 0x1E, kNone, 'a'}, {0x42, 0x30, kNone, 'b'}}},
    {"control byte cuts a sequence off", "\x1B[1\r", false, {{0x0D, 0x1C, kNone, 13}}},
    {"sequence after a key", "x\x1B[D", false, {{0x58, 0x2D, kNone, 'x'}, kLeft}},
    {"two sequences", "\x1B[D\x1B[D", false, {kLeft, kLeft}},
};

// The decoder is in its 8-bit mode here, as decode() is called without its third argument.
// "\x1B[1", timed out, shows that held bytes are not lost: ESC [ turns into Alt+[ and the 1
// follows as a key of its own. A cut-off X10 mouse report, in contrast, gives nothing.
TEST(TerminalKeyDecoder, DecodesEachSequenceIntoPressAndRelease) {
    for (const DecodeCase& c : kDecodeCases) {
        // EXPECT_EQ lets the loop go on after a mismatch, so one run reports all failing cases,
        // each by its name.
        EXPECT_EQ(decode(c.bytes, c.timeOut), expected(c.presses)) << c.name;
    }
}

// A UTF-8 terminal sends the characters beyond ASCII as several bytes. The
// program works on 8-bit characters: U+0080 to U+00FF are the byte of that
// code, other characters the code of an unknown character (0x81), and bytes
// that are no UTF-8 come through as 8-bit characters, as on any other
// terminal.
const std::vector<DecodeCase> kUtf8DecodeCases = {
    {"e acute", "\xC3\xA9", false, {{0, 0, kNone, 0xE9}}},
    {"U+0080", "\xC2\x80", false, {{0, 0, kNone, 0x80}}},
    {"no-break space", "\xC2\xA0", false, {{0, 0, kNone, 0xA0}}},
    {"y diaeresis, U+00FF", "\xC3\xBF", false, {{0, 0, kNone, 0xFF}}},
    {"two characters", "\xC3\xA4\xC3\xB6", false, {{0, 0, kNone, 0xE4}, {0, 0, kNone, 0xF6}}},
    {"ASCII is unchanged", "a\x7F", false, {{0x41, 0x1E, kNone, 'a'}, {0x08, 0x0E, kNone, 8}}},
    {"Alt+e acute", "\x1B\xC3\xA9", false, {{0, 0, kAlt, 0xE9}}},
    {"character beyond U+00FF", "\xE2\x82\xAC", false, {{0, 0, kNone, 0x81}}},
    {"U+0100", "\xC4\x80", false, {{0, 0, kNone, 0x81}}},
    {"four-byte character, then a key", "\xF0\x9F\x98\x80" "a", false,
     {{0, 0, kNone, 0x81}, {0x41, 0x1E, kNone, 'a'}}},
    {"Alt with a character beyond U+00FF", "\x1B\xE2\x82\xAC" "a", false,
     {{0, 0, kAlt, 0x81}, {0x41, 0x1E, kNone, 'a'}}},
    {"first byte without the timeout yet", "\xC3", false, {}},
    {"first byte cut off by the timeout", "\xC3", true, {{0, 0, kNone, 0xC3}}},
    {"first byte cut off by a key", "\xE9" "a", false, {{0, 0, kNone, 0xE9}, {0x41, 0x1E, kNone, 'a'}}},
    {"two of three bytes cut off by a sequence", "\xE2\x82\x1B[D", false,
     {{0, 0, kNone, 0xE2}, {0, 0, kNone, 0x82}, kLeft}},
    {"lone continuation byte", "\xA9", false, {{0, 0, kNone, 0xA9}}},
    {"over-long form of A", "\xC1\x81", false, {{0, 0, kNone, 0xC1}, {0, 0, kNone, 0x81}}},
    {"byte 255", "\xFF", false, {{0, 0, kNone, 0xFF}}},
    {"character inside a sequence cuts it off", "\x1B[1\xC3\xA9", false, {{0, 0, kNone, 0xE9}}},
};

// C3 A9 carries the bits 00011 and 101001, which join to 0xE9 and so fit in one byte. E2 82 AC
// joins to 0x20AC, beyond 0xFF, and becomes one 0x81 rather than three characters. C1 81 would
// join to 0x41, but that form is not valid UTF-8, so its two bytes come through separately.
TEST(TerminalKeyDecoder, DecodesUtf8CharactersOfTheEightBitRange) {
    for (const DecodeCase& c : kUtf8DecodeCases) {
        EXPECT_EQ(decode(c.bytes, c.timeOut, true), expected(c.presses)) << c.name;
    }
}

// A caller needs pending() to know whether a timeout matters at all. ESC ESC still waits, as it
// may be Alt+Esc or the start of ESC ESC [ A, which is Alt+Up. An X10 mouse report waits until
// three bytes have followed ESC [ M: "\x1B[M !" has two, "\x1B[M !!" is complete.
TEST(TerminalKeyDecoder, WaitsAfterEscapeAndInsideSequences) {
    struct PendingCase {
        std::string bytes;
        // State expected after the last byte, with no flush() called.
        bool pending;
    };
    const PendingCase cases[] = {
        {"", false},          {"a", false},       {"\x1B", true},   {"\x1B\x1B", true},
        {"\x1B[", true},      {"\x1B[1;5", true}, {"\x1BO", true},  {"\x1B[[", true},
        {"\x1B[1;5D", false}, {"\x1B" "a", false}, {"\x1BOP", false},
        {"\x1B[M", true},     {"\x1B[M !", true}, {"\x1B[M !!", false},
    };
    for (const PendingCase& c : cases) {
        TerminalKeyDecoder decoder;
        std::vector<KeyEvent> events;
        for (char byte : c.bytes) decoder.feed(static_cast<unsigned char>(byte), events);
        // The cases have no names, so the bytes label a failure. PrintToString escapes the control
        // bytes, which would otherwise act on the terminal that shows the message.
        EXPECT_EQ(decoder.pending(), c.pending) << ::testing::PrintToString(c.bytes);
    }
}

// C3 announces one more byte and E2 two more, so C3 alone and E2 82 are held. A9 and FF cannot
// begin a character, so there is nothing to wait for and they are passed on at once.
TEST(TerminalKeyDecoder, OnAUtf8TerminalWaitsInsideACharacter) {
    struct PendingCase {
        std::string bytes;
        bool pending;
    };
    const PendingCase cases[] = {
        {"\xC3", true},          {"\xC3\xA9", false}, {"\xE2\x82", true}, {"\xE2\x82\xAC", false},
        {"\x1B\xC3", true},      {"\xA9", false},     {"\xFF", false},
    };
    for (const PendingCase& c : cases) {
        TerminalKeyDecoder decoder(true);
        std::vector<KeyEvent> events;
        for (char byte : c.bytes) decoder.feed(static_cast<unsigned char>(byte), events);
        EXPECT_EQ(decoder.pending(), c.pending) << ::testing::PrintToString(c.bytes);
        // The same bytes from an 8-bit terminal are whole characters.
        TerminalKeyDecoder eightBit(false);
        // Just keeps the output of the two decoders apart; the check below looks at pending()
        // alone.
        events.clear();
        for (char byte : c.bytes) eightBit.feed(static_cast<unsigned char>(byte), events);
        // Holds for "\x1B\xC3" as well: in 8-bit mode C3 completes the Alt combination that ESC
        // began.
        EXPECT_FALSE(eightBit.pending()) << ::testing::PrintToString(c.bytes);
    }
}

TEST(TerminalKeyDecoder, TimeoutWithNothingWaitingGivesNoKey) {
    TerminalKeyDecoder decoder;
    std::vector<KeyEvent> events;
    decoder.feed('a', events);
    decoder.flush(events);
    // The press and the release of a. A flush() that repeated the last key, or made up an Esc,
    // would raise the count.
    EXPECT_EQ(events.size(), 2u);
}

// The first ESC has to be gone once flush() has reported it. If it were still held, the next bytes
// would read as ESC ESC [ D and come out as one key with Alt instead of Esc followed by a plain
// Left.
TEST(TerminalKeyDecoder, KeepsDecodingAfterATimeout) {
    TerminalKeyDecoder decoder;
    std::vector<KeyEvent> events;
    decoder.feed(0x1B, events);
    decoder.flush(events);
    for (char byte : std::string("\x1B[D")) decoder.feed(static_cast<unsigned char>(byte), events);
    std::vector<std::string> described;
    for (const KeyEvent& key : events) described.push_back(describe(key));
    EXPECT_EQ(described, expected({kEsc, kLeft}));
}

// Letters come back as capitals although no Shift is involved: 0x41 gives 'A'. 0 stands for a key
// without a character and for codes that are no key.
TEST(UsLayoutCharacter, GivesTheUnshiftedCharacterOfAKey) {
    struct LayoutCase {
        uint32_t virtualKey;
        uint32_t character;
    };
    // The table includes codes that look like ASCII but must not be taken for it: 0x25 is Left and
    // not '%', 0x2E is Delete and not '.', 0x70 is F1 and not 'p'. The keypad codes 0x60 and 0x69
    // give the same digits as 0x30 and 0x39.
    const LayoutCase cases[] = {
        {0x41, 'A'}, {0x5A, 'Z'}, {0x30, '0'},  {0x39, '9'},  {0xBA, ';'},  {0xBB, '='},
        {0xBC, ','}, {0xBD, '-'}, {0xBE, '.'},  {0xBF, '/'},  {0xC0, '`'},  {0xDB, '['},
        {0xDC, '\\'}, {0xDD, ']'}, {0xDE, '\''}, {0x60, '0'},  {0x69, '9'},  {0x6A, '*'},
        {0x6F, '/'}, {0x08, 8},   {0x09, 9},    {0x0D, 13},   {0x1B, 27},   {0x20, ' '},
        {0x25, 0},   {0x70, 0},   {0x2E, 0},    {0x10, 0},    {0x00, 0},    {0xFF, 0},
    };
    for (const LayoutCase& c : cases) {
        EXPECT_EQ(usLayoutCharacter(c.virtualKey), c.character) << std::hex << c.virtualKey;
    }
}

// A console whose keyboard is the terminal's: its virtual keys give the
// characters of the US layout, as on the terminal host.
class TerminalKeyboardConsole : public FakeConsole {
public:
    TerminalKeyboardConsole() : FakeConsole(28, 20) {}
    // Answers from the same function that the UsLayoutCharacter test checks, so a wrong entry
    // there can also show up as a wrong key code here.
    uint32_t virtualKeyToChar(uint32_t virtualKey) override { return usLayoutCharacter(virtualKey); }
};

// The bytes decoded, their events through the program's key translation,
// and the key codes the single-key read then gives.
class TerminalKeyCodes : public ::testing::Test {
protected:
    // Old state is cleared before the new host goes in, so keys left by an earlier test are not
    // read as this one's. The member console is already constructed when this body runs, so its
    // address can be handed out.
    TerminalKeyCodes() {
        resetConsoleOutput();
        testing::resetKeyQueue();
        setConsoleHost(&console);
    }
    // The body runs before the members are destroyed, so the global host pointer is cleared while
    // console still exists. Leaving it set would keep a dangling pointer for whatever runs next.
    ~TerminalKeyCodes() override {
        testing::resetKeyQueue();
        resetConsoleOutput();
        setConsoleHost(nullptr);
    }

    // Decodes the bytes, queues the events on the fake console and reads keys until none is left.
    // The result holds one number per key read, not per event: "a" queues a press and a release
    // but gives the single code 'a'.
    std::vector<int32_t> codesOf(const std::string& bytes, bool timeOut) {
        TerminalKeyDecoder decoder;
        std::vector<KeyEvent> events;
        for (char byte : bytes) decoder.feed(static_cast<unsigned char>(byte), events);
        if (timeOut) decoder.flush(events);
        // Releases are pushed too, as a real console reports them, so the cases also prove that a
        // release adds no code.
        for (const KeyEvent& key : events) console.pushKey(key);
        std::vector<int32_t> codes;
        // An empty string means that no key is waiting and ends the loop. Ctrl+2 reaches this on
        // the first read, so its list of codes is empty.
        for (std::string key = readSingleKey(); !key.empty(); key = readSingleKey()) {
            // A two-character key is an extended one, with its code in the second character; it is
            // packed as that code times 256 plus 255. Left has 0x4B, so 75 * 256 + 255 = 19455,
            // which is 0x4BFF. A one-character key is its byte value. The unsigned casts matter
            // for codes from 0x80 up, such as 0x9B for Alt+Left, which could otherwise turn
            // negative.
            codes.push_back(key.size() == 2 ? static_cast<unsigned char>(key[1]) * 256 + 255
                                            : static_cast<unsigned char>(key[0]));
        }
        return codes;
    }

    // Owned by the fixture, so each test gets a fresh console with an empty history, and it lives
    // as long as the host pointer refers to it.
    TerminalKeyboardConsole console;
};

struct KeyCodeCase {
    const char* name;
    std::string bytes;
    bool timeOut;
    // In the order the keys were typed. Plain characters are below 256; extended keys have 0xFF as
    // their low byte and the key's code above it.
    std::vector<int32_t> codes;
};

// What a console gives for the same keys.
const std::vector<KeyCodeCase> kKeyCodeCases = {
    {"a", "a", false, {'a'}},
    {"A", "A", false, {'A'}},
    {"exclamation mark", "!", false, {'!'}},
    {"space", " ", false, {' '}},
    {"8-bit character", "\xE9", false, {0xE9}},
    {"Enter", "\r", false, {13}},
    {"Backspace", "\x7F", false, {8}},
    {"Ctrl+H", "\x08", false, {8}},
    {"Tab", "\t", false, {9}},
    {"Esc", "\x1B", true, {27}},
    {"Ctrl+A", "\x01", false, {1}},
    {"Ctrl+J", "\n", false, {10}},
    {"Ctrl+Z", "\x1A", false, {26}},
    {"Ctrl+2 gives no key", std::string(1, '\0'), false, {}},
    {"Left", "\x1B[D", false, {0x4BFF}},
    {"Left (SS3)", "\x1BOD", false, {0x4BFF}},
    {"Shift+Left", "\x1B[1;2D", false, {0x4BFF}},
    {"Ctrl+Left", "\x1B[1;5D", false, {0x73FF}},
    {"Alt+Left", "\x1B[1;3D", false, {0x9BFF}},
    {"Right", "\x1B[C", false, {0x4DFF}},
    {"Up", "\x1B[A", false, {0x48FF}},
    {"Down", "\x1B[B", false, {0x50FF}},
    {"Home", "\x1B[H", false, {0x47FF}},
    {"Home as ESC [ 1 ~", "\x1B[1~", false, {0x47FF}},
    {"Ctrl+Home", "\x1B[1;5H", false, {0x77FF}},
    {"End", "\x1B[F", false, {0x4FFF}},
    {"Insert", "\x1B[2~", false, {0x52FF}},
    {"Delete", "\x1B[3~", false, {0x53FF}},
    {"Alt+Delete", "\x1B[3;3~", false, {0xA3FF}},
    {"Page Up", "\x1B[5~", false, {0x49FF}},
    {"Page Down", "\x1B[6~", false, {0x51FF}},
    {"keypad 5 without Num Lock", "\x1B[E", false, {0x4CFF}},
    {"keypad Enter", "\x1BOM", false, {13}},
    {"F1", "\x1BOP", false, {0x3BFF}},
    {"Shift+F1", "\x1B[1;2P", false, {0x54FF}},
    {"Ctrl+F1", "\x1B[1;5P", false, {0x5EFF}},
    {"Alt+F1", "\x1B[1;3P", false, {0x68FF}},
    {"F10", "\x1B[21~", false, {0x44FF}},
    {"F11", "\x1B[23~", false, {0x85FF}},
    {"F12", "\x1B[24~", false, {0x86FF}},
    {"Shift+F11", "\x1B[23;2~", false, {0x87FF}},
    {"Ctrl+F12", "\x1B[24;5~", false, {0x8AFF}},
    {"Alt+F12", "\x1B[24;3~", false, {0x8CFF}},
    {"Shift+Tab", "\x1B[Z", false, {0x0FFF}},
    {"Alt+A", "\x1B" "a", false, {0x1EFF}},
    {"Alt+Shift+A", "\x1B" "A", false, {0x1EFF}},
    {"Alt+1", "\x1B" "1", false, {0x78FF}},
    {"Alt+=", "\x1B=", false, {0x83FF}},
    {"Alt+Shift+1 is the exclamation mark", "\x1B!", false, {'!'}},
    {"Alt+;", "\x1B;", false, {0x27FF}},
    {"Alt+Backspace", "\x1B\x7F", false, {0xE0FF}},
    {"Alt+Enter", "\x1B\r", false, {0x1CFF}},
    {"Alt+Tab", "\x1B\t", false, {0x0FFF}},
    {"Alt+Esc", "\x1B\x1B", true, {0x01FF}},
    {"Alt+8-bit character", "\x1B\xE9", false, {0xE9}},
    {"Alt+space", "\x1B ", false, {' '}},
    {"typed line", "ab\x1B[D\x7F\r", false, {'a', 'b', 0x4BFF, 8, 13}},
};

// "ab\x1B[D\x7F\r" is five presses and ten events, and gives five codes: 'a', 'b', 0x4BFF, 8, 13.
// Some differences that the decoder keeps vanish at this level: Shift+Left reads as Left, Ctrl+H
// as Backspace, and Alt with an 8-bit character as the character alone.
TEST_F(TerminalKeyCodes, KeysGiveTheKeyCodesOfAConsole) {
    for (const KeyCodeCase& c : kKeyCodeCases) {
        EXPECT_EQ(codesOf(c.bytes, c.timeOut), c.codes) << c.name;
    }
}

}  // namespace
}  // namespace s2p::platform
