#include "convert/number_text.h"

#include <cfloat>
#include <cstdint>

#include "convert/decimal_conversion.h"

namespace s2p {

namespace {

bool isCSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isExponentMark(char c) { return c == 'e' || c == 'E' || c == 'd' || c == 'D'; }

int digitValue(char c) {
    if (isDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 99;
}

// "&B101", "&H1F", "&O17" or "&17": an unsigned 64-bit accumulation that
// wraps, read back as a signed 64-bit integer.
double readRadixInteger(std::string_view text) {
    char selector = text[1];
    unsigned radix = 8;
    size_t start = 1;
    if (selector == 'B' || selector == 'b') {
        radix = 2, start = 2;
    } else if (selector == 'H' || selector == 'h') {
        radix = 16, start = 2;
    } else if (selector == 'O' || selector == 'o') {
        radix = 8, start = 2;
    }
    uint64_t value = 0;
    for (size_t i = start; i < text.size(); ++i) {
        int digit = digitValue(text[i]);
        if (digit >= static_cast<int>(radix)) break;
        value = value * radix + static_cast<unsigned>(digit);
    }
    return static_cast<double>(static_cast<int64_t>(value));
}

constexpr double kExactPowersOfTen[] = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22,
};

// Plain decimal numbers, [sign] digits [. digits] [exponent], whose digits
// fit 2^53 and whose power of ten is exact as a double are one correctly
// rounded multiplication or division away. Needs double arithmetic without
// wider intermediates. False sends the text to the general reader.
bool readPlainDecimal(const char* p, const char* end, double& value, const char*& stop) {
#if FLT_EVAL_METHOD == 0
    bool negative = false;
    if (p < end && (*p == '-' || *p == '+')) negative = *p++ == '-';
    uint64_t digits = 0;
    const char* integerStart = p;
    while (p < end && isDigit(*p)) digits = digits * 10 + static_cast<unsigned>(*p++ - '0');
    const char* integerEnd = p;
    const char* fractionStart = p;
    if (p < end && *p == '.') {
        fractionStart = ++p;
        while (p < end && isDigit(*p)) digits = digits * 10 + static_cast<unsigned>(*p++ - '0');
    }
    size_t digitCount = static_cast<size_t>(integerEnd - integerStart) + static_cast<size_t>(p - fractionStart);
    if (digitCount == 0 || digitCount > 19 || digits > (uint64_t{1} << 53)) return false;
    if (p < end && (*p == 'x' || *p == 'X')) return false;  // hexadecimal after a sign
    int scale = -static_cast<int>(p - fractionStart);
    if (p < end && isExponentMark(*p)) {
        const char* q = p + 1;
        bool negativeExponent = false;
        if (q < end && (*q == '+' || *q == '-')) negativeExponent = *q++ == '-';
        // A mark without digits is not part of the number.
        if (q < end && isDigit(*q)) {
            int exponent = 0;
            for (; q < end && isDigit(*q); ++q) {
                if (exponent > 100000) return false;
                exponent = exponent * 10 + (*q - '0');
            }
            scale += negativeExponent ? -exponent : exponent;
            p = q;
        }
    }
    double magnitude = 0.0;
    if (digits != 0) {
        if (scale < -22 || scale > 22) return false;
        double exact = static_cast<double>(digits);
        magnitude = scale >= 0 ? exact * kExactPowersOfTen[scale] : exact / kExactPowersOfTen[-scale];
    }
    value = negative ? -magnitude : magnitude;
    stop = p;
    return true;
#else
    (void)p, (void)end, (void)value, (void)stop;
    return false;
#endif
}

// The remaining text read by the rules of the C library's strtod.
double readDecimal(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && isCSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::string_view body = text.substr(i);
    if (body.empty() || body[0] == '+' || body[0] == '-') return 0.0;
    body = body.substr(0, body.find(' '));
    double magnitude = 0.0;
    // A sign without a number after it is dropped: "-abc" reads +0.
    if (!readUnsignedNumber(body, magnitude)) return 0.0;
    return negative ? -magnitude : magnitude;
}

}  // namespace

double textToNumber(std::string_view text, size_t& spaceFreePrefix) {
    spaceFreePrefix = 0;
    size_t start = 0;
    while (start < text.size() && text[start] == ' ') ++start;
    if (start == text.size()) return 0.0;
    std::string_view rest = text.substr(start);
    if (rest.size() >= 2 && rest[0] == '&') return readRadixInteger(rest);
    if (rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) return 0.0;
    double value;
    const char* stop;
    if (readPlainDecimal(rest.data(), rest.data() + rest.size(), value, stop)) {
        // The number itself holds no space; leading spaces were skipped.
        if (start == 0) spaceFreePrefix = static_cast<size_t>(stop - rest.data());
        return value;
    }
    return readDecimal(rest);
}

double textToNumber(std::string_view text) {
    size_t ignored;
    return textToNumber(text, ignored);
}

}  // namespace s2p
