// Number reading on arbitrary text: decimal numbers bit for bit as strtod
// reads them after every D and d has become E and e; "&" integers against a
// plain reading of the radix rules; an unsigned "0x" reads 0.
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "convert/number_text.h"
#include "support/line_text.h"

namespace {

// "&" and at least one more character: the radix rules read plainly.
double plainRadixReading(std::string_view text) {
    unsigned radix = 8;
    size_t at = 1;
    char selector = text[1];
    if (selector == 'B' || selector == 'b') radix = 2, at = 2;
    if (selector == 'H' || selector == 'h') radix = 16, at = 2;
    if (selector == 'O' || selector == 'o') radix = 8, at = 2;
    uint64_t value = 0;
    for (; at < text.size(); ++at) {
        std::string digits = "0123456789ABCDEF";
        size_t digit = digits.find(static_cast<char>(std::toupper(static_cast<unsigned char>(text[at]))));
        if (digit == std::string::npos || digit >= radix) break;
        value = value * radix + digit;
    }
    return static_cast<double>(static_cast<int64_t>(value));
}

bool sameReading(double read, double expected) {
    if (std::isnan(read) || std::isnan(expected)) {
        // strtod keeps a parenthesised payload; number text reads a plain NaN.
        return std::isnan(read) && std::isnan(expected) && std::signbit(read) == std::signbit(expected);
    }
    return std::bit_cast<uint64_t>(read) == std::bit_cast<uint64_t>(expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    double read = s2p::textToNumber(text);
    // strtod stops at a NUL byte; so does every number, as NUL continues none.
    std::string_view rest(text.c_str());
    size_t start = rest.find_first_not_of(' ');
    if (start == std::string_view::npos) {
        if (read != 0.0 || std::signbit(read)) std::abort();
        return 0;
    }
    rest.remove_prefix(start);
    double expected;
    if (rest.size() >= 2 && rest[0] == '&') {
        expected = plainRadixReading(std::string_view(text).substr(start));
    } else if (rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) {
        expected = 0.0;
    } else {
        std::string mapped(rest);
        for (char& c : mapped) {
            if (c == 'D') c = 'E';
            if (c == 'd') c = 'e';
        }
        // glibc misrounds some hexadecimal forms in the subnormal range;
        // those are checked against an exact reading in the unit tests.
        size_t body = mapped.find_first_not_of(" \t\n\v\f\r+-");
        if (body != std::string::npos && mapped.compare(body, 1, "0") == 0 && body + 1 < mapped.size() &&
            (mapped[body + 1] == 'x' || mapped[body + 1] == 'X')) {
            return 0;
        }
        expected = std::strtod(mapped.c_str(), nullptr);
    }
    if (!sameReading(read, expected)) std::abort();
    return 0;
}
