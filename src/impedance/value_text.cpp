/*
 * Converts doubles to text and typed frequencies back to doubles. The conversions rest on
 * std::to_chars and std::from_chars, which ignore the C locale, so the decimal point is "."
 * whatever locale is loaded. Engineering text is made by rounding once in scientific form and then
 * only moving characters, so no second rounding can creep in.
 */
#include "impedance/value_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

namespace s2p {

namespace {

// Prefixes of 10^-24 to 10^24 in steps of three; "" for 10^0.
constexpr const char* kPrefixes[] = {"y", "z", "a", "f", "p", "n", "u", "m", "",
                                     "k", "M", "G", "T", "P", "E", "Z", "Y"};
// These bounds must match the ends of kPrefixes, which is indexed by (group + 24) / 3, from 0 to
// 16.
constexpr int kSmallestPrefixPower = -24;
constexpr int kLargestPrefixPower = 24;

}  // namespace

std::string engineeringText(double value, std::string_view unit, int digits) {
    std::string text;
    if (std::isnan(value)) {
        text = "nan";
    } else if (std::isinf(value)) {
        text = value < 0 ? "-inf" : "inf";
    } else {
        // d.ddde+XX, rounded once; the prefix follows the rounded exponent,
        // so 999.96 becomes "1.000 k" and not "1000.0".
        char text_digits[32];
        // One digit stands before the point, hence digits - 1 after it. The buffer has room for up
        // to 25 digits with sign and exponent.
        std::to_chars_result scientific =
            std::to_chars(text_digits, text_digits + sizeof text_digits, value, std::chars_format::scientific, digits - 1);
        std::string_view form(text_digits, static_cast<size_t>(scientific.ptr - text_digits));
        size_t mark = form.find('e');
        int exponent = std::atoi(std::string(form.substr(mark + 1)).c_str());
        std::string_view mantissa = form.substr(0, mark);
        bool negative = mantissa[0] == '-';
        if (negative) mantissa.remove_prefix(1);
        if (value == 0.0) exponent = 0;
        // Rounds down to a multiple of three. Integer division truncates toward zero, so negative
        // exponents are rounded up in size first: -8 gives (8 + 2) / 3 * 3 = 9, thus -9.
        int group = exponent >= 0 ? exponent / 3 * 3 : -((-exponent + 2) / 3 * 3);
        if (group < kSmallestPrefixPower || group > kLargestPrefixPower) {
            text.assign(form);
        } else {
            // Move the point of d.ddd right by exponent - group places.
            std::string plain{mantissa[0]};
            std::string fraction(mantissa.size() > 2 ? mantissa.substr(2) : std::string_view{});
            auto shift = static_cast<size_t>(exponent - group);
            // With few digits the fraction can be shorter than the shift of 0 to 2: 0.2 with one
            // digit is "2e-01", group -3, shift 2, and becomes "200 m".
            if (fraction.size() < shift) fraction.append(shift - fraction.size(), '0');
            plain += fraction.substr(0, shift);
            if (fraction.size() > shift) {
                plain += '.';
                plain += fraction.substr(shift);
            }
            if (negative) text = "-";
            text += plain;
            text += ' ';
            text += kPrefixes[(group - kSmallestPrefixPower) / 3];
            text += unit;
            return text;
        }
    }
    // Reached by nan, the infinities and values beyond the prefixes, which take the bare unit.
    text += ' ';
    text += unit;
    return text;
}

std::string significantText(double value, int digits) {
    char text[32];
    char* end = std::to_chars(text, text + sizeof text, value, std::chars_format::general, digits).ptr;
    return std::string(text, end);
}

std::optional<double> frequencyOfText(std::string_view text) {
    double number = 0.0;
    std::from_chars_result read = std::from_chars(text.data(), text.data() + text.size(), number);
    // from_chars skips no leading space and takes no "+", so such text is refused here.
    if (read.ec != std::errc() || read.ptr == text.data()) return std::nullopt;
    std::string_view rest(read.ptr, static_cast<size_t>(text.data() + text.size() - read.ptr));
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    double factor = 1.0;
    if (!rest.empty()) {
        // At most one prefix letter is taken: "2.4GHz" leaves "Hz", while "5MM" leaves "M" and is
        // refused below.
        switch (lower(rest[0])) {
            case 'k': factor = 1e3; rest.remove_prefix(1); break;
            case 'm': factor = 1e6; rest.remove_prefix(1); break;
            case 'g': factor = 1e9; rest.remove_prefix(1); break;
            case 't': factor = 1e12; rest.remove_prefix(1); break;
            default: break;
        }
    }
    if (!rest.empty() && !(rest.size() == 2 && lower(rest[0]) == 'h' && lower(rest[1]) == 'z')) return std::nullopt;
    double hertz = number * factor;
    // The negated test also refuses NaN, since from_chars reads "nan" and "inf" as numbers.
    // "1e300T" overflows to infinity and is refused too.
    if (!(hertz > 0.0) || !std::isfinite(hertz)) return std::nullopt;
    return hertz;
}

char* shortestText(double value, char* destination) {
    // Written by hand because to_chars may add a sign or a suffix to a NaN, depending on the
    // library.
    if (std::isnan(value)) {
        constexpr std::string_view kNan = "nan";
        return std::copy(kNan.begin(), kNan.end(), destination);
    }
    return std::to_chars(destination, destination + 32, value).ptr;
}

}  // namespace s2p
