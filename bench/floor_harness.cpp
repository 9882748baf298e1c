// The floor a conversion is measured against: the fastest plain program for
// the same output, with none of the converter's exactness. It reads the file
// in large blocks, reads each number with fast_float straight off the block
// (no copy of the line, no clean-up pass), computes the series reflection in
// doubles with the arithmetic written out (one exp for 10^(x/20), one
// division for the reflection, which is (N - D) / (N + D) when the impedance
// is N / D), lays each value out with nine places from one integer, two
// digits at a time, straight into the output block, and writes in large
// blocks. Its bytes are close to the converter's, not the same: it rounds
// differently, keeps no overflow marks, drops no repeated frequency, does not
// clean up the option line and reads only plain numbers.
//
//   floor_harness INPUT.s2p OUTPUT.s1p
#include <fast_float/fast_float.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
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

// " dd.ddddddddd": a space, `positions` places for the sign and the integer
// part, the point and nine places; the value rounded to nine places as one
// integer, its digits written from the right. Returns the field's end.
char* putField(char* out, double value, int positions) {
    const int width = positions + 11;
    std::memset(out, ' ', 16);
    char* p = out + width;
    double rounded = std::fabs(value) * 1e9 + 0.5;
    if (!(rounded < 1e19)) rounded = 0.0;  // NaN or beyond 64 bits: no digits to show
    auto scaled = static_cast<uint64_t>(rounded);
    uint64_t whole = scaled / 1000000000;
    auto fraction = static_cast<uint32_t>(scaled - whole * 1000000000);
    for (int i = 0; i < 4; ++i, fraction /= 100) {
        p -= 2;
        std::memcpy(p, kPairs + 2 * (fraction % 100), 2);
    }
    *--p = static_cast<char>('0' + fraction);
    *--p = '.';
    do {
        *--p = static_cast<char>('0' + whole % 10);
        whole /= 10;
    } while (whole != 0);
    if (value < 0) *--p = '-';
    // A value too wide for its field pushes the field out to the left.
    if (p < out) {
        const auto spill = static_cast<size_t>(out - p);
        std::memmove(out + 1, p, static_cast<size_t>(width) + spill);
        out[0] = ' ';
        return out + width + spill + 1;
    }
    return out + width;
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
