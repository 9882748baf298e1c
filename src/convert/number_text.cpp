#include "convert/number_text.h"

#include "convert/binary_rounding.h"

#include <fast_float/fast_float.h>

#include <cfloat>
#include <cstdint>
#include <cstring>

namespace s2p {

namespace {

bool isCSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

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

// Exponent values are counted up to this and no further: far beyond any
// double, yet a sum with a digit count of any text stays in 64 bits.
constexpr int64_t kExponentCeiling = 100000000000000000;  // 10^17

// Optional exponent at `p`: a mark, an optional sign, at least one digit.
// Returns where it ends (`p` itself when there is none).
const char* readExponent(const char* p, const char* end, bool binary, int64_t& exponent) {
    exponent = 0;
    if (p == end) return p;
    bool isMark = binary ? (*p == 'p' || *p == 'P') : (*p == 'e' || *p == 'E' || *p == 'd' || *p == 'D');
    if (!isMark) return p;
    const char* q = p + 1;
    bool negative = false;
    if (q < end && (*q == '+' || *q == '-')) negative = *q++ == '-';
    if (q == end || !isDigit(*q)) return p;
    for (; q < end && isDigit(*q); ++q) {
        if (exponent < kExponentCeiling) exponent = exponent * 10 + (*q - '0');
    }
    if (negative) exponent = -exponent;
    return q;
}

// Hexadecimal digit value; "d" and "D" read as "e" (14), since number text
// reads every D as E.
int hexDigitValue(char c) {
    if (c == 'd' || c == 'D') return 14;
    int value = digitValue(c);
    return value < 16 ? value : -1;
}

// After "0x": hexadecimal digits, an optional point and more digits, and an
// optional binary exponent. Without any digit the "0" alone is the number.
double readHexadecimal(const char* p, const char* end, const char*& stop) {
    const char* zero = p - 2;
    uint64_t bits = 0;
    bool sticky = false;
    bool anyDigit = false;
    int64_t binaryExponent = 0;
    auto take = [&](int value, bool afterPoint) {
        anyDigit = true;
        if (bits >> 60 == 0) {
            bits = (bits << 4) | static_cast<uint64_t>(value);
            if (afterPoint && binaryExponent > -kExponentCeiling) binaryExponent -= 4;
        } else {
            sticky = sticky || value != 0;
            if (!afterPoint && binaryExponent < kExponentCeiling) binaryExponent += 4;
        }
    };
    for (; p < end && hexDigitValue(*p) >= 0; ++p) take(hexDigitValue(*p), false);
    if (p < end && *p == '.') {
        for (++p; p < end && hexDigitValue(*p) >= 0; ++p) take(hexDigitValue(*p), true);
    }
    if (!anyDigit) {
        stop = zero + 1;
        return 0.0;
    }
    int64_t exponent;
    stop = readExponent(p, end, true, exponent);
    return roundToDouble(bits, sticky, binaryExponent + exponent);
}

// More significant digits than this cannot change the rounding of a double
// beyond telling whether anything nonzero follows: the longest decimal
// midpoint between two doubles has 767 significant digits.
constexpr size_t kKeptDigits = 800;
// Longer numbers are rewritten before the library reads them: its
// exponent count stops at 2^28, which a digit shift this long could undo.
constexpr ptrdiff_t kLongestDirectText = ptrdiff_t{1} << 26;
constexpr int64_t kExponentClamp = 1000000;

// Reads a decimal number with any exponent mark ("e", "E", "d", "D") and of
// any length by rewriting it as at most 800 significant digits, a digit 1
// standing for a nonzero rest beyond them (it moves the value off any
// midpoint without crossing a rounding boundary), and a plain exponent.
double readRewrittenDecimal(const char* p, const char* end, const char*& stop) {
    char text[kKeptDigits + 32];
    size_t kept = 0;
    int64_t shift = 0;
    bool droppedNonZero = false;
    auto take = [&](char c, bool afterPoint) {
        if (kept == 0 && c == '0') {
            shift -= afterPoint;
        } else if (kept < kKeptDigits) {
            text[kept++] = c;
            shift -= afterPoint;
        } else {
            droppedNonZero = droppedNonZero || c != '0';
            shift += !afterPoint;
        }
    };
    for (; p < end && isDigit(*p); ++p) take(*p, false);
    if (p < end && *p == '.') {
        for (++p; p < end && isDigit(*p); ++p) take(*p, true);
    }
    int64_t exponent;
    stop = readExponent(p, end, false, exponent);
    if (kept == 0) return 0.0;
    if (droppedNonZero) {
        text[kept++] = '1';
        --shift;
    }
    int64_t scale = shift + exponent;
    if (scale > kExponentClamp) scale = kExponentClamp;
    if (scale < -kExponentClamp) scale = -kExponentClamp;
    text[kept++] = 'e';
    if (scale < 0) text[kept++] = '-';
    uint64_t magnitude = static_cast<uint64_t>(scale < 0 ? -scale : scale);
    char reversed[24];
    size_t count = 0;
    do {
        reversed[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    while (count > 0) text[kept++] = reversed[--count];
    double value = 0.0;
    fast_float::from_chars_advanced(text, text + kept, value, fast_float::parse_options{});
    return value;
}

// Where the exponent "D", "d" with an optional sign and digits at `p` ends;
// null when there is none.
const char* exponentDEnd(const char* p, const char* end) {
    if (p == end || (*p != 'd' && *p != 'D')) return nullptr;
    ++p;
    if (p < end && (*p == '+' || *p == '-')) ++p;
    if (p == end || !isDigit(*p)) return nullptr;
    while (p < end && isDigit(*p)) ++p;
    return p;
}

// A number of the usual length with a D exponent: read again from a copy
// with the mark as "e". Longer ones are rewritten.
double readWithExponentD(const char* p, const char* mark, const char* exponentEnd, const char*& stop) {
    constexpr ptrdiff_t kShortNumber = 64;
    if (exponentEnd - p > kShortNumber) return readRewrittenDecimal(p, exponentEnd, stop);
    char copy[kShortNumber];
    size_t length = static_cast<size_t>(exponentEnd - p);
    std::memcpy(copy, p, length);
    copy[mark - p] = 'e';
    double value = 0.0;
    fast_float::from_chars_advanced(copy, copy + length, value, fast_float::parse_options{});
    stop = exponentEnd;
    return value;
}

// Powers of ten that a double holds exactly.
constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int kLargestExactPower = 22;
constexpr uint64_t kLargestExactInteger = uint64_t{1} << 53;
// One operation on two exact doubles is one correct rounding only where
// double expressions are evaluated in double precision. The x87 unit's
// 64-bit significand rounds a quotient twice (9007199254739229e-20 lands
// one unit off), so there every text goes to the general reader, as the
// library guards its own short path.
constexpr bool kOneRoundingPerOperation = FLT_EVAL_METHOD == 0 || FLT_EVAL_METHOD == 1;

// The common number of a measurement file ("5.909285E-02", "-0.25",
// "1D+09"): at most 19 digits, an integer a double holds exactly and a power
// of ten of at most 22. Its double is then one correctly rounded operation
// on two exact doubles, which is cheaper to reach here than through the
// general reader. False, with nothing read, for every other text.
bool readShortDecimal(const char* p, const char* end, double& value, const char*& stop) {
    constexpr ptrdiff_t kMostDigits = 19;
    uint64_t digits = 0;
    const char* q = p;
    for (; q < end && isDigit(*q); ++q) digits = digits * 10 + static_cast<uint64_t>(*q - '0');
    ptrdiff_t count = q - p;
    int64_t scale = 0;
    if (q < end && *q == '.') {
        const char* fraction = ++q;
        for (; q < end && isDigit(*q); ++q) digits = digits * 10 + static_cast<uint64_t>(*q - '0');
        scale = -(q - fraction);
        count += q - fraction;
    }
    if (count == 0 || count > kMostDigits || digits > kLargestExactInteger) return false;
    if (q < end && (*q == 'e' || *q == 'E' || *q == 'd' || *q == 'D')) {
        ++q;
        bool negative = false;
        if (q < end && (*q == '+' || *q == '-')) negative = *q++ == '-';
        const char* exponentStart = q;
        int64_t exponent = 0;
        for (; q < end && isDigit(*q) && q - exponentStart < 4; ++q) exponent = exponent * 10 + (*q - '0');
        // No digit after the mark, or too many for this path: the general reader decides.
        if (q == exponentStart || (q < end && isDigit(*q))) return false;
        scale += negative ? -exponent : exponent;
    }
    if (scale < -kLargestExactPower || scale > kLargestExactPower) return false;
    double exact = static_cast<double>(digits);
    value = scale < 0 ? exact / kExactPowersOfTen[-scale] : exact * kExactPowersOfTen[scale];
    stop = q;
    return true;
}

// The unsigned number at `p` by the rules of strtod after its sign: a
// decimal number, "0x" hexadecimal, inf, infinity or nan. False when there
// is none.
bool readUnsignedNumber(const char* p, const char* end, double& magnitude, const char*& stop) {
    if (end - p >= 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        magnitude = readHexadecimal(p + 2, end, stop);
        return true;
    }
    if (*p == '-') return false;  // the library would take a second sign
    if (kOneRoundingPerOperation && readShortDecimal(p, end, magnitude, stop)) return true;
    fast_float::from_chars_result read = fast_float::from_chars_advanced(p, end, magnitude, fast_float::parse_options{});
    // Newer releases of the library flag infinity and zero from range;
    // the value is set all the same.
    if (read.ec != std::errc() && read.ec != std::errc::result_out_of_range) return false;
    stop = read.ptr;
    bool decimal = isDigit(*p) || *p == '.';  // not inf or nan
    if (!decimal) return true;
    if (const char* exponentEnd = exponentDEnd(stop, end)) {
        magnitude = readWithExponentD(p, stop, exponentEnd, stop);
    } else if (stop - p > kLongestDirectText) {
        magnitude = readRewrittenDecimal(p, end, stop);
    }
    return true;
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

    // The rest is read as strtod reads it: white space, a sign, a number.
    const char* p = rest.data();
    const char* end = p + rest.size();
    while (p < end && isCSpace(*p)) ++p;
    bool skippedSpace = p != rest.data();
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    double magnitude;
    const char* stop;
    // A sign without a number after it is dropped: "-abc" reads +0.
    if (p == end || !readUnsignedNumber(p, end, magnitude, stop)) return 0.0;
    // The number itself holds no space.
    if (start == 0 && !skippedSpace) spaceFreePrefix = static_cast<size_t>(stop - text.data());
    return negative ? -magnitude : magnitude;
}

}  // namespace s2p
