#include "convert/refused_inputs.h"

#include "convert/number_text.h"

namespace s2p {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The next word of `text` from `at` on, with `at` moved past it.
std::string_view nextWord(std::string_view text, size_t& at) {
    while (at < text.size() && isBlank(text[at])) ++at;
    size_t start = at;
    while (at < text.size() && !isBlank(text[at])) ++at;
    return text.substr(start, at - start);
}

// Letter case folded by ASCII alone: keyword names are ASCII, and a user's
// locale (a Turkish dotless i) must not change which keyword a line is.
char asciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// True when the words of `text` are those of `upperWords`, letter case and
// the number of blanks between words aside.
bool sameWords(std::string_view text, std::string_view upperWords) {
    size_t at = 0;
    size_t expectedAt = 0;
    for (;;) {
        std::string_view word = nextWord(text, at);
        std::string_view expected = nextWord(upperWords, expectedAt);
        if (word.size() != expected.size()) return false;
        if (word.empty()) return true;
        for (size_t i = 0; i < word.size(); ++i) {
            if (asciiUpper(word[i]) != expected[i]) return false;
        }
    }
}

unsigned char byteAt(std::string_view text, size_t at) { return static_cast<unsigned char>(text[at]); }

// Where the option line's words part: the blanks, the "#" itself, a comma
// (a dot once cleaned) and a no-break space, as Latin-1 (A0) or UTF-8
// (C2 A0) spells it. An A0 after another byte above 127 is the tail of a
// UTF-8 letter (C3 A0 is an a with grave accent), no space.
bool partsOptionWords(std::string_view text, size_t at) {
    const unsigned char code = byteAt(text, at);
    if (code == ' ' || code == '\t' || code == '#' || code == '.' || code == ',') return true;
    if (code == 0xC2) return at + 1 < text.size() && byteAt(text, at + 1) == 0xA0;
    if (code != 0xA0) return false;
    return at == 0 || byteAt(text, at - 1) < 0x80 || byteAt(text, at - 1) == 0xC2;
}

std::string_view nextOptionWord(std::string_view text, size_t& at) {
    while (at < text.size() && partsOptionWords(text, at)) ++at;
    size_t start = at;
    while (at < text.size() && !partsOptionWords(text, at)) ++at;
    return text.substr(start, at - start);
}

}  // namespace

bool optionLineRefused(std::string_view optionLine) {
    size_t at = 0;
    for (std::string_view word = nextOptionWord(optionLine, at); !word.empty();
         word = nextOptionWord(optionLine, at)) {
        if (word == "Y" || word == "Z" || word == "H" || word == "G") return true;
    }
    return false;
}

bool keywordLineRefused(std::string_view line) {
    if (line.empty() || line[0] != '[') return false;
    size_t close = line.find(']');
    if (close == std::string_view::npos) return false;
    std::string_view keyword = line.substr(1, close - 1);
    std::string_view value = line.substr(close + 1);
    if (sameWords(keyword, "NUMBER OF PORTS")) {
        // A count that does not read as 2 (3, 1, 2.5, nothing) cannot be
        // trusted to describe a two-port.
        size_t spaceFree = 0;
        return textToNumber(value, spaceFree) != 2.0;
    }
    if (sameWords(keyword, "MATRIX FORMAT")) {
        size_t at = 0;
        std::string_view format = nextWord(value, at);
        return sameWords(format, "LOWER") || sameWords(format, "UPPER");
    }
    return false;
}

}  // namespace s2p
