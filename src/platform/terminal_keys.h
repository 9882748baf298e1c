// Keyboard input of a POSIX terminal: the bytes a terminal sends for its
// keys, turned into the key events a PC keyboard with a US layout gives, so
// that the program's key translation gives the same key codes as on a
// console. Platform-free: the terminal host feeds it the bytes it reads.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/console_host.h"

namespace s2p::platform {

// How long a lone ESC waits for the rest of an escape sequence before it
// counts as the Esc key, in milliseconds.
inline constexpr uint32_t kLoneEscapeTimeoutMs = 50;

// The character a virtual key of a US keyboard gives without modifiers:
// upper-case letters, digits, punctuation, the keypad's digits and
// operators, and the control characters of Backspace, Tab, Enter, Esc and
// Space; 0 for every other key.
uint32_t usLayoutCharacter(uint32_t virtualKey);

// Decodes terminal bytes one at a time. Each complete key gives two events,
// its press and then its release.
//
// Understood: printable ASCII; bytes 128 to 255 as typed characters of no
// key (virtual key and scan code 0); CR as Enter, TAB as Tab, DEL as
// Backspace; the other control bytes as Ctrl with a letter or punctuation
// key; ESC followed by a key as Alt with that key; the CSI (ESC [) and SS3
// (ESC O) forms of the cursor, editing and function keys, with the xterm
// modifier parameter (ESC [ 1 ; 5 D is Ctrl+Left) and the rxvt modifier
// finals $ ^ @. Escape sequences that stand for no key are dropped, X10
// mouse reports (ESC [ M and three bytes) with their bytes.
//
// A UTF-8 terminal sends the characters beyond ASCII as several bytes: the
// decoder of such a terminal gives U+0080 to U+00FF as the byte of that
// code (the program's 8-bit characters) and any other character as the code
// kUnknownCharacter (file_names.h), which shows as '?' and opens no file;
// bytes that form no UTF-8 character still count as 8-bit characters.
class TerminalKeyDecoder {
public:
    explicit TerminalKeyDecoder(bool utf8Terminal = false) : utf8_(utf8Terminal) {}

    // Takes the next byte; the events of any key it completes are appended
    // to `events`.
    void feed(unsigned char byte, std::vector<KeyEvent>& events);

    // True while the bytes taken so far may still begin a longer sequence
    // (after an ESC, inside an unfinished CSI or SS3 sequence or inside a
    // UTF-8 character).
    bool pending() const { return state_ != State::Ground || utf8Length_ > 0; }

    // No further byte came in time: the waiting bytes are taken as typed.
    // A lone ESC is the Esc key, ESC ESC is Alt+Esc, ESC [ is Alt+[, ESC O
    // is Alt+Shift+O, and the parameter bytes of a cut-off sequence follow
    // as ordinary keys, as do the bytes of a cut-off UTF-8 character.
    void flush(std::vector<KeyEvent>& events);

private:
    enum class State { Ground, Escape, EscapeEscape, Csi, CsiBracket, Ss3, MouseReport };

    void startSequence(State state, bool alt);
    void finishCsi(unsigned char final, std::vector<KeyEvent>& events);
    void finishSs3(unsigned char final, std::vector<KeyEvent>& events);
    // A byte of 128 or more, typed with `modifiers`.
    void feedHighByte(unsigned char byte, uint32_t modifiers, std::vector<KeyEvent>& events);
    // Gives the bytes of an unfinished UTF-8 character as 8-bit characters.
    void flushUtf8(std::vector<KeyEvent>& events);

    const bool utf8_;
    // The UTF-8 character so far: its bytes, how many it has in all, and
    // the modifiers of an ESC before it.
    unsigned char utf8Bytes_[4] = {};
    int utf8Length_ = 0;
    int utf8Needed_ = 0;
    uint32_t utf8Modifiers_ = 0;

    State state_ = State::Ground;
    bool alt_ = false;  // the sequence came after an extra ESC
    // Parameter and intermediate bytes of the CSI or SS3 sequence so far.
    static constexpr int kMaxSequenceBytes = 16;
    unsigned char sequence_[kMaxSequenceBytes] = {};
    int sequenceLength_ = 0;
    bool sequenceTooLong_ = false;
    int mouseBytesLeft_ = 0;  // of an X10 mouse report
};

}  // namespace s2p::platform
