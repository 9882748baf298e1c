// The floor a conversion is measured against: the same work done plainly,
// with none of the converter's exactness. It reads the file in large blocks,
// reads each number with fast_float, computes the series reflection in
// doubles with the C++ library's functions, lays each value out with nine
// places from one integer and writes in large blocks. Its bytes are close
// to the converter's, not the same (it rounds differently, keeps no
// overflow marks, drops no repeated frequency).
//
//   floor_harness INPUT.s2p OUTPUT.s1p
#include <fast_float/fast_float.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t kBlock = size_t{1} << 20;
constexpr double kDegrees = 57.29577951308232;

enum class Format { RI, MA, DB };

class BlockWriter {
public:
    explicit BlockWriter(std::FILE* file) : file_(file) { bytes_.reserve(kBlock + 256); }
    ~BlockWriter() { flush(); }
    void put(const char* text, size_t size) {
        bytes_.append(text, size);
        if (bytes_.size() >= kBlock) flush();
    }
    void flush() {
        std::fwrite(bytes_.data(), 1, bytes_.size(), file_);
        bytes_.clear();
    }

private:
    std::FILE* file_;
    std::string bytes_;
};

// " dd.ddddddddd" in a field of `positions` integer places: the value
// rounded to nine places as one integer, its digits written from the right.
char* putField(char* end, double value, int positions) {
    const bool negative = value < 0;
    auto scaled = static_cast<uint64_t>(std::llround(std::fabs(value) * 1e9));
    char* p = end;
    for (int i = 0; i < 9; ++i, scaled /= 10) *--p = static_cast<char>('0' + scaled % 10);
    *--p = '.';
    do {
        *--p = static_cast<char>('0' + scaled % 10);
        scaled /= 10;
    } while (scaled != 0);
    if (negative) *--p = '-';
    while (p > end - (positions + 10) - 1) *--p = ' ';
    return p;
}

void putValue(BlockWriter& out, double value, int positions) {
    char text[48];
    char* end = text + sizeof text;
    char* begin = putField(end, value, positions);
    out.put(begin, static_cast<size_t>(end - begin));
}

std::complex<double> rectangular(double a, double b, Format format) {
    if (format == Format::RI) return {a, b};
    const double magnitude = format == Format::DB ? std::pow(10.0, a / 20.0) : a;
    return std::polar(magnitude, b / kDegrees);
}

void convertLine(const char* p, const char* end, Format format, BlockWriter& out) {
    double values[9];
    const char* frequency = p;
    const char* frequencyEnd = p;
    for (int i = 0; i < 9; ++i) {
        while (p < end && (*p == ' ' || *p == '\t')) ++p;
        if (i == 0) frequency = p;
        auto read = fast_float::from_chars(p, end, values[i]);
        if (read.ec != std::errc()) return;
        p = read.ptr;
        if (i == 0) frequencyEnd = p;
    }
    const std::complex<double> s11 = rectangular(values[1], values[2], format);
    const std::complex<double> s21 = rectangular(values[3], values[4], format);
    const std::complex<double> s12 = rectangular(values[5], values[6], format);
    const std::complex<double> s22 = rectangular(values[7], values[8], format);
    const std::complex<double> z = ((1.0 + s11) * (1.0 + s22) - s12 * s21) / (s12 + s21);
    const std::complex<double> gamma = (z - 1.0) / (z + 1.0);
    out.put(frequency, static_cast<size_t>(frequencyEnd - frequency));
    if (format == Format::RI) {
        putValue(out, gamma.real(), 2);
        putValue(out, gamma.imag(), 2);
    } else {
        const double magnitude = std::abs(gamma);
        putValue(out, format == Format::DB ? 20.0 * std::log10(magnitude) : magnitude, 2);
        putValue(out, std::arg(gamma) * kDegrees, 4);
    }
    out.put("\r\n", 2);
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
    {
        BlockWriter out(output);
        std::vector<char> block(kBlock + 1);
        size_t kept = 0;  // an unfinished line carried to the next block
        for (;;) {
            const size_t got = std::fread(block.data() + kept, 1, kBlock - kept, input);
            const size_t filled = kept + got;
            const char* p = block.data();
            const char* const end = p + filled;
            for (;;) {
                const char* lineEnd = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
                if (lineEnd == nullptr && got != 0) break;
                const char* stop = lineEnd == nullptr ? end : lineEnd;
                const char* comment = static_cast<const char*>(std::memchr(p, '!', static_cast<size_t>(stop - p)));
                const char* textEnd = comment == nullptr ? stop : comment;
                if (textEnd > p && textEnd[-1] == '\r') --textEnd;
                if (p < textEnd && *p == '#') {
                    const std::string option(p, textEnd);
                    format = option.find("DB") != std::string::npos   ? Format::DB
                             : option.find("RI") != std::string::npos ? Format::RI
                                                                      : Format::MA;
                    optionSeen = true;
                    out.put(p, static_cast<size_t>(textEnd - p));
                    out.put("\r\n", 2);
                } else if (optionSeen && p < textEnd) {
                    convertLine(p, textEnd, format, out);
                }
                if (lineEnd == nullptr) break;
                p = lineEnd + 1;
            }
            if (got == 0) break;
            kept = static_cast<size_t>(end - p);
            std::memmove(block.data(), p, kept);
        }
    }
    std::fclose(input);
    return std::fclose(output) == 0 ? 0 : 1;
}
