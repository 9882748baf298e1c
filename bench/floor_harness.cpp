// The floor a conversion is measured against: the fastest plain program for
// the same output, with none of the converter's exactness. It reads the file
// in large blocks, reads each number with fast_float straight off the block
// (no copy of the line, no clean-up pass), computes the series reflection in
// doubles with the arithmetic written out (one exp for 10^(x/20), one
// division for the reflection, which is (N - D) / (N + D) when the impedance
// is N / D), lays each value out with nine places from one integer, two
// digits at a time, straight into the output block, and writes in large
// blocks. Its lines have the converter's shape (the same fields, widths and
// overflow marks), its bytes are close to the converter's, not the same: it
// rounds differently (in doubles, not to the nearest of the exact value),
// writes the limit 1 where S12 + S21 = 0 (the converter: "-1.#IND00000"),
// drops no repeated frequency, does not clean up the option line and reads
// only plain numbers.
//
//   floor_harness INPUT.s2p OUTPUT.s1p
#include <fast_float/fast_float.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr size_t kBlock = size_t{1} << 20;
// Room for the longest line the output block takes before it is written.
constexpr size_t kLineRoom = 4096;
constexpr double kRadiansPerDegree = 0.017453292519943295;
constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr double kNepersPerDecibelAmplitude = 0.11512925464970229;  // ln(10) / 20
constexpr double kDecibelsPerNeperPower = 4.3429448190325175;      // 10 / ln(10)

enum class Format { RI, MA, DB };

constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// A field the plain layout cannot take: NaN, an infinity, or an integer
// part more than three places wider than its positions. Such a value shows
// as the converter shows it: "1.#IND00000" (the indefinite NaN, with its
// sign), "1.#NAN00000", "1.#INF00000", or behind the overflow mark "%" in
// exponent form with positions - 1 digits before the point ("% 1.041632906E+6",
// an exponent of two digits or more as "E+%12"). Rare, so snprintf is fast
// enough here.
char* putRareField(char* out, double value, int positions) {
    *out++ = ' ';
    if (!std::isfinite(value)) {
        uint64_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        const char* text = std::isinf(value) ? "1.#INF00000" : bits == 0xFFF8000000000000ull ? "1.#IND00000" : "1.#NAN00000";
        const int pad = positions - 1 - (std::signbit(value) ? 1 : 0);
        for (int i = 0; i < pad; ++i) *out++ = ' ';
        if (std::signbit(value)) *out++ = '-';
        std::memcpy(out, text, 11);
        return out + 11;
    }
    const int before = positions - 1;  // digits before the point
    char text[64];
    std::snprintf(text, sizeof text, "%.*e", before + 8, std::fabs(value));
    const char* mark = std::strchr(text, 'e');
    const int exponent = std::atoi(mark + 1) - (before - 1);
    *out++ = '%';
    *out++ = value < 0 ? '-' : ' ';
    const char* digit = text;
    for (int i = 0; i < before; ++i, ++digit) {
        if (*digit == '.') ++digit;
        *out++ = *digit;
    }
    *out++ = '.';
    for (const char* q = digit; q < mark; ++q)
        if (*q != '.') *out++ = *q;
    *out++ = 'E';
    *out++ = exponent < 0 ? '-' : '+';
    const int magnitude = exponent < 0 ? -exponent : exponent;
    if (magnitude >= 10) *out++ = '%';
    return out + std::snprintf(out, 8, "%d", magnitude);
}

// Digits of an integer part below 10^9.
int digitCount(uint32_t whole) {
    int count = 1;
    while (whole >= 10) {
        whole /= 10;
        ++count;
    }
    return count;
}

// " dd.ddddddddd": a space, `positions` places for the sign and the integer
// part, the point and nine places; the value rounded to nine places as one
// integer, its digits written from the right. An integer part up to three
// places wider than its positions takes them behind the overflow mark
// (" %-21.622979778"), as the converter writes it. Returns the field's end.
char* putField(char* out, double value, int positions) {
    const double rounded = std::fabs(value) * 1e9 + 0.5;
    // NaN, or an integer part of more than nine digits (every field takes at
    // least that many with the three of the overflow).
    if (!(rounded < 1e18)) return putRareField(out, value, positions);
    const auto scaled = static_cast<uint64_t>(rounded);
    const auto whole = static_cast<uint32_t>(scaled / 1000000000);
    auto fraction = static_cast<uint32_t>(scaled - uint64_t{whole} * 1000000000);
    const bool negative = value < 0;
    const int digits = whole < 10 ? 1 : digitCount(whole);
    const int room = positions - (negative ? 1 : 0);
    char* fieldEnd;
    if (digits <= room) {
        std::memset(out, ' ', 16);
        fieldEnd = out + positions + 11;
    } else if (digits <= room + 3) {
        out[0] = ' ';
        out[1] = '%';
        fieldEnd = out + 2 + (negative ? 1 : 0) + digits + 10;
    } else {
        return putRareField(out, value, positions);
    }
    char* p = fieldEnd;
    for (int i = 0; i < 4; ++i, fraction /= 100) {
        p -= 2;
        std::memcpy(p, kPairs + 2 * (fraction % 100), 2);
    }
    *--p = static_cast<char>('0' + fraction);
    *--p = '.';
    uint32_t rest = whole;
    do {
        *--p = static_cast<char>('0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    if (negative) *--p = '-';
    return fieldEnd;
}

struct Rectangular {
    double re;
    double im;
};

Rectangular rectangular(double a, double b, Format format) {
    if (format == Format::RI) return {a, b};
    const double magnitude = format == Format::DB ? std::exp(a * kNepersPerDecibelAmplitude) : a;
    const double radians = b * kRadiansPerDegree;
    return {magnitude * std::cos(radians), magnitude * std::sin(radians)};
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// One data line [p, end): the frequency as spelled and the reflection in two
// fields. False, with nothing written, when it does not hold nine numbers.
bool convertLine(const char* p, const char* end, Format format, char*& out) {
    double v[9];
    const char* frequency = nullptr;
    const char* frequencyEnd = nullptr;
    for (int i = 0; i < 9; ++i) {
        while (p < end && isBlank(*p)) ++p;
        if (i == 0) frequency = p;
        auto read = fast_float::from_chars(p, end, v[i]);
        if (read.ec != std::errc()) return false;
        p = read.ptr;
        if (i == 0) frequencyEnd = p;
    }
    const Rectangular s11 = rectangular(v[1], v[2], format);
    const Rectangular s21 = rectangular(v[3], v[4], format);
    const Rectangular s12 = rectangular(v[5], v[6], format);
    const Rectangular s22 = rectangular(v[7], v[8], format);
    // z = N / D with N = (1 + S11)(1 + S22) - S12 S21 and D = S12 + S21;
    // gamma = (z - 1) / (z + 1) = (N - D) / (N + D).
    const double a = 1.0 + s11.re, b = s11.im, c = 1.0 + s22.re, d = s22.im;
    const double nRe = a * c - b * d - (s12.re * s21.re - s12.im * s21.im);
    const double nIm = a * d + b * c - (s12.re * s21.im + s12.im * s21.re);
    const double dRe = s12.re + s21.re, dIm = s12.im + s21.im;
    const double topRe = nRe - dRe, topIm = nIm - dIm;
    const double bottomRe = nRe + dRe, bottomIm = nIm + dIm;
    const double scale = 1.0 / (bottomRe * bottomRe + bottomIm * bottomIm);
    const double re = (topRe * bottomRe + topIm * bottomIm) * scale;
    const double im = (topIm * bottomRe - topRe * bottomIm) * scale;

    const auto frequencySize = static_cast<size_t>(frequencyEnd - frequency);
    std::memcpy(out, frequency, frequencySize);
    out += frequencySize;
    if (format == Format::RI) {
        out = putField(out, re, 2);
        out = putField(out, im, 2);
    } else {
        const double power = re * re + im * im;
        const double first = format == Format::DB ? kDecibelsPerNeperPower * std::log(power) : std::sqrt(power);
        out = putField(out, first, 2);
        out = putField(out, std::atan2(im, re) * kDegreesPerRadian, 4);
    }
    *out++ = '\r';
    *out++ = '\n';
    return true;
}

bool contains(const char* p, const char* end, const char* word) {
    for (; p + 1 < end; ++p)
        if (p[0] == word[0] && p[1] == word[1]) return true;
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: floor_harness INPUT OUTPUT\n");
        return 2;
    }
    std::FILE* input = std::fopen(argv[1], "rb");
    std::FILE* output = std::fopen(argv[2], "wb");
    if (input == nullptr || output == nullptr) {
        std::perror("floor_harness");
        return 1;
    }
    Format format = Format::MA;
    bool optionSeen = false;
    std::vector<char> block(kBlock + 1);
    std::vector<char> written(kBlock + kLineRoom);
    char* const writtenBegin = written.data();
    char* out = writtenBegin;
    size_t kept = 0;  // an unfinished line carried to the next block
    for (;;) {
        const size_t got = std::fread(block.data() + kept, 1, kBlock - kept, input);
        const char* p = block.data();
        const char* const end = p + kept + got;
        for (;;) {
            const auto* lineEnd = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
            if (lineEnd == nullptr && got != 0) break;
            const char* stop = lineEnd == nullptr ? end : lineEnd;
            if (p < stop && *p == '#') {
                const char* textEnd = stop;
                if (textEnd > p && textEnd[-1] == '\r') --textEnd;
                format = contains(p, textEnd, "DB")   ? Format::DB
                         : contains(p, textEnd, "RI") ? Format::RI
                                                      : Format::MA;
                optionSeen = true;
                const auto size = static_cast<size_t>(textEnd - p) < kLineRoom - 2 ? static_cast<size_t>(textEnd - p)
                                                                                    : kLineRoom - 2;
                std::memcpy(out, p, size);
                out += size;
                *out++ = '\r';
                *out++ = '\n';
            } else if (optionSeen && p < stop && *p != '!' && static_cast<size_t>(stop - p) < kLineRoom / 2) {
                convertLine(p, stop, format, out);
            }
            if (static_cast<size_t>(out - writtenBegin) >= kBlock) {
                std::fwrite(writtenBegin, 1, static_cast<size_t>(out - writtenBegin), output);
                out = writtenBegin;
            }
            if (lineEnd == nullptr) break;
            p = lineEnd + 1;
        }
        if (got == 0) break;
        kept = static_cast<size_t>(end - p);
        std::memmove(block.data(), p, kept);
    }
    std::fwrite(writtenBegin, 1, static_cast<size_t>(out - writtenBegin), output);
    std::fclose(input);
    return std::fclose(output) == 0 ? 0 : 1;
}
