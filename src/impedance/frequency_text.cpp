/*
 * Shifts a decimal number by a power of ten as text, so no digit passes through binary rounding.
 * hertzText reads the spelling into significant digits and an exponent, adds the unit's exponent,
 * and writes the digits out again with the point moved. For example, "0.0010054520051" becomes
 * digits 10054520051 with exponent -13; GHz makes that -4, and the result is 1005452.0051. A
 * spelling that cannot be read falls back to the double.
 */
#include "impedance/frequency_text.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "impedance/value_text.h"

namespace s2p {

namespace {

constexpr size_t kMostDigits = 30;
constexpr int kMostExponentDigits = 4;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A decimal read into its significant digits and the power of ten of the
// last one: value = sign digits x 10^exponent.
struct Decimal {
    // The digits carry no terminator and no leading zeros; a count of 0 means the value zero.
    bool negative = false;
    char digits[kMostDigits];
    size_t count = 0;
    int exponent = 0;
};

// False for any text that is not a plain decimal of kMostDigits or fewer.
bool readDecimal(std::string_view text, Decimal& decimal) {
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) decimal.negative = text[i++] == '-';
    bool anyDigit = false, afterPoint = false;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c == '.' && !afterPoint) {
            afterPoint = true;
            continue;
        }
        if (!isDigit(c)) break;
        anyDigit = true;
        // This must precede the skip of leading zeros: the zeros in 0.001 are not stored, yet each
        // lowers the exponent.
        if (afterPoint) --decimal.exponent;
        if (c == '0' && decimal.count == 0) continue;
        // Trailing zeros are not yet trimmed here, so they count towards the limit too.
        if (decimal.count == kMostDigits) return false;
        decimal.digits[decimal.count++] = c;
    }
    if (!anyDigit) return false;
    if (i < text.size()) {
        char mark = text[i++];
        if (mark != 'E' && mark != 'e' && mark != 'D' && mark != 'd') return false;
        bool negativeExponent = i < text.size() && text[i] == '-';
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        size_t first = i;
        int power = 0;
        for (; i < text.size() && isDigit(text[i]); ++i) {
            // Four digits keep the power at 9999 or less; a fifth is refused even when the first
            // ones are zeros.
            if (i - first == kMostExponentDigits) return false;
            power = power * 10 + (text[i] - '0');
        }
        // The mark needs at least one digit after it, and nothing may follow: "1e" and "1e3x" both
        // fail.
        if (i == first || i != text.size()) return false;
        decimal.exponent += negativeExponent ? -power : power;
    }
    // Trailing zeros of the digits only raise the exponent.
    while (decimal.count > 0 && decimal.digits[decimal.count - 1] == '0') {
        // written() relies on this to end a fraction without zeros: 2.500 becomes digits 25 with
        // exponent -1.
        --decimal.count;
        ++decimal.exponent;
    }
    return true;
}

char* written(const Decimal& decimal, char* at) {
    // Zero has no first digit to write, and its sign is dropped: "-0.0" gives "0".
    if (decimal.count == 0) {
        *at++ = '0';
        return at;
    }
    if (decimal.negative) *at++ = '-';
    const char* digits = decimal.digits;
    int count = static_cast<int>(decimal.count);
    int pointAt = count + decimal.exponent;  // digits before the point
    // 1e-6 has pointAt -5 and is still written 0.000001; 1e-7 has -6 and becomes 1e-7.
    if (pointAt > 21 || pointAt < -5) {
        *at++ = digits[0];
        if (count > 1) {
            *at++ = '.';
            at = std::copy(digits + 1, digits + count, at);
        }
        *at++ = 'e';
        // to_chars writes a minus but never a plus.
        if (pointAt - 1 > 0) *at++ = '+';
        return std::to_chars(at, at + 8, pointAt - 1).ptr;
    }
    // The longest plain text arises here: a sign, "0.", five zeros and 30 digits, 38 characters in
    // all.
    if (pointAt <= 0) {
        *at++ = '0';
        *at++ = '.';
        at = std::fill_n(at, -pointAt, '0');
        return std::copy(digits, digits + count, at);
    }
    // Digits 15 with exponent 8 give pointAt 10, so eight zeros follow them.
    if (pointAt >= count) {
        at = std::copy(digits, digits + count, at);
        return std::fill_n(at, pointAt - count, '0');
    }
    at = std::copy(digits, digits + pointAt, at);
    *at++ = '.';
    return std::copy(digits + pointAt, digits + count, at);
}

}  // namespace

int unitExponentOf(double hertzPerUnit) {
    // Powers of ten this small are exact in double, so equality is reliable; any other unit counts
    // as 1 Hz.
    if (hertzPerUnit == 1e9) return 9;
    if (hertzPerUnit == 1e6) return 6;
    if (hertzPerUnit == 1e3) return 3;
    return 0;
}

char* hertzText(std::string_view spelled, int unitExponent, double hertz, char* destination) {
    Decimal decimal;
    // A failed read may leave `decimal` half filled, so the fallback uses `hertz` alone, which is
    // already in Hz and needs no unit exponent.
    if (!readDecimal(spelled, decimal)) return shortestText(hertz, destination);
    decimal.exponent += unitExponent;
    return written(decimal, destination);
}

}  // namespace s2p
