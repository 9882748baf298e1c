/*
 * Turns doubles into text through std::to_chars, which ignores the locale. engineeringText rounds
 * to scientific form first, then moves the decimal point and picks a prefix; shortestText writes
 * into the caller's buffer.
 */
#include "impedance/value_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace s2p {

namespace {

// Prefixes of 10^-24 to 10^24 in steps of three; "" for 10^0.
constexpr const char* kPrefixes[] = {"y", "z", "a", "f", "p", "n", "u", "m", "",
                                     "k", "M", "G", "T", "P", "E", "Z", "Y"};
constexpr int kSmallestPrefixPower = -24;
constexpr int kLargestPrefixPower = 24;

}  // namespace

std::string engineeringText(double value, std::string_view unit) {
    std::string text;
    if (std::isnan(value)) {
        text = "nan";
    } else if (std::isinf(value)) {
        text = value < 0 ? "-inf" : "inf";
    } else {
        // d.ddde+XX, rounded once; the prefix follows the rounded exponent,
        // so 999.96 becomes "1.000 k" and not "1000.0".
        char digits[32];
        std::to_chars_result scientific =
            std::to_chars(digits, digits + sizeof digits, value, std::chars_format::scientific, 3);
        std::string_view form(digits, static_cast<size_t>(scientific.ptr - digits));
        size_t mark = form.find('e');
        int exponent = std::atoi(std::string(form.substr(mark + 1)).c_str());
        std::string_view mantissa = form.substr(0, mark);
        bool negative = mantissa[0] == '-';
        if (negative) mantissa.remove_prefix(1);
        if (value == 0.0) exponent = 0;
        // Rounds the exponent down to a multiple of three. Integer division truncates toward zero,
        // so negative exponents need the + 2: -7 gives -(9 / 3 * 3) = -9, and 1e-7 reads "100.0
        // n".
        int group = exponent >= 0 ? exponent / 3 * 3 : -((-exponent + 2) / 3 * 3);
        if (group < kSmallestPrefixPower || group > kLargestPrefixPower) {
            text.assign(form);
        } else {
            // Move the point of d.ddd right by exponent - group places.
            std::string plain{mantissa[0]};
            std::string fraction(mantissa.substr(2));
            int shift = exponent - group;
            // The shift is 0, 1 or 2, within the three fraction digits. 1.592e+04 has group 3 and
            // shift 1, which gives "15.92 k".
            plain += fraction.substr(0, static_cast<size_t>(shift));
            plain += '.';
            plain += fraction.substr(static_cast<size_t>(shift));
            if (negative) text = "-";
            text += plain;
            text += ' ';
            // The table starts at the smallest power: group -9 gives index 15 / 3 = 5, "n".
            text += kPrefixes[(group - kSmallestPrefixPower) / 3];
            text += unit;
            return text;
        }
    }
    text += ' ';
    text += unit;
    return text;
}

char* shortestText(double value, char* destination) {
    // Handled apart because to_chars may add a sign or a suffix to a not-a-number, differently
    // between libraries.
    if (std::isnan(value)) {
        constexpr std::string_view kNan = "nan";
        return std::copy(kNan.begin(), kNan.end(), destination);
    }
    return std::to_chars(destination, destination + 32, value).ptr;
}

}  // namespace s2p
