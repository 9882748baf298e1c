// What each stage of a conversion costs per data line, beside the plain
// form the floor harness uses for the same stage: the nine numbers read
// (the converter's reader against fast_float), the series reflection (the
// extended arithmetic against doubles and the C library), the line laid
// out (the picture fields against nine places from one integer), and the
// line reading itself (the input channel's lines, with and without the
// clean-up of each line). The files are read into memory first, so only
// the stage is timed; each figure is the best of five passes.
//
//   stage_costs FILE.s2p [LINES]     (LINES: the first ones, default 300000)
#include <fast_float/fast_float.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "channels/channels.h"
#include "convert/line_source.h"
#include "convert/network_math.h"
#include "convert/number_text.h"
#include "convert/point_reader.h"
#include "convert/result_writer.h"
#include "convert/two_port_input.h"
#include "platform/extended_math.h"
#include "platform/float_env.h"

namespace {

using s2p::Complex;
using s2p::NumberFormat;

double seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The best of five passes of `pass`, in nanoseconds per line.
double bestPerLine(size_t lines, const std::function<void()>& pass) {
    // Starts far above what a pass takes, so the first pass replaces it.
    double best = 1e300;
    for (int i = 0; i < 5; ++i) {
        const double start = seconds();
        pass();
        best = std::min(best, seconds() - start);
    }
    // `lines` must not be zero. A best pass of 0.03 s over 300000 lines gives 100 ns per line.
    return best / static_cast<double>(lines) * 1e9;
}

// The plain reflection of the floor harness: doubles, the C library.
Complex plainReflection(const double* v, NumberFormat format) {
    // Turns one pair into real and imaginary parts. The DB factor is ln(10)/20, so 20 dB gives
    // exp(2.3026) = 10; angles come in degrees.
    auto rectangular = [format](double a, double b) -> Complex {
        if (format == NumberFormat::RI) return {a, b};
        const double magnitude = format == NumberFormat::DB ? std::exp(a * 0.11512925464970229) : a;
        const double radians = b * 0.017453292519943295;
        return {magnitude * std::cos(radians), magnitude * std::sin(radians)};
    };
    const Complex s11 = rectangular(v[1], v[2]), s21 = rectangular(v[3], v[4]);
    const Complex s12 = rectangular(v[5], v[6]), s22 = rectangular(v[7], v[8]);
    // With N = (1+S11)(1+S22) - S12*S21 and D = S12+S21, the result is (N-D)/(N+D). A perfect
    // through (S11 = S22 = 0, S12 = S21 = 1) has N = 0 and D = 2 and gives -1; no transmission and
    // no reflection gives +1.
    const double a = 1.0 + s11.first, b = s11.second, c = 1.0 + s22.first, d = s22.second;
    const double nRe = a * c - b * d - (s12.first * s21.first - s12.second * s21.second);
    const double nIm = a * d + b * c - (s12.first * s21.second + s12.second * s21.first);
    const double dRe = s12.first + s21.first, dIm = s12.second + s21.second;
    const double topRe = nRe - dRe, topIm = nIm - dIm, bottomRe = nRe + dRe, bottomIm = nIm + dIm;
    // The complex quotient is formed by multiplying with the conjugate of the bottom, so one real
    // division serves both parts.
    const double scale = 1.0 / (bottomRe * bottomRe + bottomIm * bottomIm);
    const double re = (topRe * bottomRe + topIm * bottomIm) * scale;
    const double im = (topIm * bottomRe - topRe * bottomIm) * scale;
    if (format == NumberFormat::RI) return {re, im};
    const double power = re * re + im * im;
    // 10/ln(10) times the log of the squared magnitude equals 20*log10 of the magnitude, so DB
    // needs no square root: magnitude 0.1 has power 0.01 and gives -20.
    const double first = format == NumberFormat::DB ? 4.3429448190325175 * std::log(power) : std::sqrt(power);
    return {first, std::atan2(im, re) * 57.29577951308232};
}

// The floor harness's field: nine places from one integer (values that fit).
char* plainField(char* out, double value, int positions) {
    // The two digits of n stand at offset 2n, so one division by 100 yields two characters.
    static constexpr char kPairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    // Blanks what the digits may leave free on the left; the field is 13 characters long for
    // `positions` 2 and 15 for 4, both within these 16.
    std::fill(out, out + 16, ' ');
    // Digits are written backwards from the field's end. Nine places, the point and one whole
    // digit take 11 characters; `positions` is the room left for the sign and further whole
    // digits.
    char* p = out + positions + 11;
    // Rounds the magnitude at the ninth place; the sign is added last. -12.5 becomes 12500000000,
    // which splits into whole 12 and fraction 500000000.
    const auto scaled = static_cast<uint64_t>(std::fabs(value) * 1e9 + 0.5);
    auto whole = static_cast<uint32_t>(scaled / 1000000000);
    auto fraction = static_cast<uint32_t>(scaled - uint64_t{whole} * 1000000000);
    // Four pairs take the last eight places and leave the first one in `fraction`: 123456789 gives
    // 89, 67, 45, 23 and leaves 1.
    for (int i = 0; i < 4; ++i, fraction /= 100) {
        p -= 2;
        std::copy(kPairs + 2 * (fraction % 100), kPairs + 2 * (fraction % 100) + 2, p);
    }
    *--p = static_cast<char>('0' + fraction);
    *--p = '.';
    // The test comes after the digit, so a whole part of zero still writes its "0".
    do {
        *--p = static_cast<char>('0' + whole % 10);
        whole /= 10;
    } while (whole != 0);
    if (value < 0) *--p = '-';
    return out + positions + 11;
}

}  // namespace

// Loads the fields, then times the stages in the order of their data: reading fills `values`, the
// reflection turns those into `gammas`, and the layout prints them. Moving a stage ahead of the
// one that feeds it would time it on zeros.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: stage_costs FILE.s2p [LINES]\n");
        return 2;
    }
    // Text that is not a number gives 0, which stores no line and ends in the "no data lines"
    // message.
    const size_t wanted = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 300000;
    // Set before the first stage, so that both columns are measured under the same precision
    // setting.
    s2p::platform::setExtendedPrecision();
    std::ifstream in(argv[1]);
    std::string text;
    std::vector<std::string> fields;
    NumberFormat format = NumberFormat::MA;
    // Each data line adds exactly nine fields, so the size tells how many lines are stored.
    while (std::getline(in, text) && fields.size() < 9 * wanted) {
        if (text.empty() || text[0] == '!') continue;
        if (text[0] == '#') {
            // One format serves the whole run: the last option line met before the reading stops
            // applies to all stored lines.
            format = s2p::numberFormatOf(text);
            continue;
        }
        size_t at = 0;
        for (int i = 0; i < 9; ++i) {
            // Fields must be parted by single spaces, as a doubled one would count as an empty
            // field. The minimum turns "not found" into the end of the line for the last field.
            const size_t space = std::min(text.find(' ', at), text.size());
            fields.push_back(text.substr(at, space - at));
            at = space + 1;
        }
    }
    const size_t lines = fields.size() / 9;
    // The per-line figures divide by this count.
    if (lines == 0) {
        std::fprintf(stderr, "stage_costs: no data lines in %s\n", argv[1]);
        return 1;
    }
    std::vector<double> values(fields.size());
    std::vector<Complex> gammas(lines);
    std::vector<char> out(64 + 2 * s2p::dataLineRoom(64));
    // Collects results of the timed work, so that the compiler cannot drop it as unused.
    double sink = 0;

    // Each pass stores the same numbers again; both reflection stages then work on these, not on
    // the plain reader's.
    const double readConverter = bestPerLine(lines, [&] {
        for (size_t i = 0; i < fields.size(); ++i) {
            size_t spaceFree;
            values[i] = s2p::textToNumber(fields[i], spaceFree);
        }
    });
    const double readPlain = bestPerLine(lines, [&] {
        for (const std::string& field : fields) {
            double value = 0;
            fast_float::from_chars(field.data(), field.data() + field.size(), value);
            sink += value;
        }
    });
    const double reflectConverter = bestPerLine(lines, [&] {
        for (size_t i = 0; i < lines; ++i) {
            // v[0] is the frequency, so the four pairs start at v[1].
            const double* v = &values[9 * i];
            gammas[i] = s2p::seriesReflection({v[1], v[2]}, {v[3], v[4]}, {v[5], v[6]}, {v[7], v[8]}, format);
        }
    });
    const double reflectPlain = bestPerLine(lines, [&] {
        for (size_t i = 0; i < lines; ++i) sink += plainReflection(&values[9 * i], format).first;
    });
    const double layOutConverter = bestPerLine(lines, [&] {
        for (size_t i = 0; i < lines; ++i) sink += *s2p::layOutDataLine(fields[9 * i], gammas[i], format, out.data());
    });
    // An angle needs more room than an imaginary part: "-180.000000000" is 14 characters, which
    // fits the 15 of `positions` 4 but not the 13 of 2.
    const int secondPositions = format == NumberFormat::RI ? 2 : 4;
    const double layOutPlain = bestPerLine(lines, [&] {
        for (size_t i = 0; i < lines; ++i) {
            // The frequency is copied as the text read, never formatted from its number.
            const std::string& frequency = fields[9 * i];
            char* p = std::copy(frequency.begin(), frequency.end(), out.data());
            p = plainField(p, gammas[i].first, 2);
            p = plainField(p, gammas[i].second, secondPositions);
            sink += p[-1];
        }
    });
    // The whole file through the input channel, line by line.
    size_t fileLines = 0;
    auto readLines = [&](bool cleanUp) {
        // `cleanUp` is captured by value because the returned pass runs after the parameter is
        // gone.
        return [&, cleanUp] {
            // Opening and closing belong to the pass, so every pass reads from the start of the
            // file and its time includes both.
            if (!s2p::openInputFileNamed(argv[1])) std::exit(1);
            s2p::LineSource source = s2p::LineSource::ofChannel(s2p::kInputChannel);
            s2p::LineBuffer line;
            fileLines = 0;
            while (source.next(line)) {
                if (cleanUp) s2p::normalizeLine(line);
                ++fileLines;
            }
            s2p::closeChannel(s2p::kInputChannel);
        };
    };
    // An untimed pass comes first, since the line count must be known before bestPerLine can
    // divide by it. It covers comment and option lines too, unlike `lines`.
    readLines(false)();
    const size_t counted = fileLines;
    const double linesOnly = bestPerLine(counted, readLines(false));
    const double linesCleaned = bestPerLine(counted, readLines(true));

    std::printf("%s: %zu lines timed, %zu lines read through the channel; ns per line, best of 5\n", argv[1], lines,
                counted);
    std::printf("%-34s %10s %10s %7s\n", "stage", "converter", "plain", "ratio");
    // A ratio above 1 means the converter's form is the slower one.
    auto row = [](const char* stage, double converter, double plain) {
        std::printf("%-34s %10.1f %10.1f %7.2f\n", stage, converter, plain, converter / plain);
    };
    row("nine numbers read", readConverter, readPlain);
    row("series reflection", reflectConverter, reflectPlain);
    row("line laid out", layOutConverter, layOutPlain);
    std::printf("%-34s %10.1f\n", "lines of the input channel", linesOnly);
    std::printf("%-34s %10.1f\n", "the same, each line cleaned up", linesCleaned);

    // The extended functions of the polar forms one at a time, on arguments
    // of the sizes they get, beside the C library's doubles; ns per call.
    std::vector<double> arguments(lines);
    // Takes the third field of each line; where that is an angle in degrees, 180 becomes about
    // 3.39, and 0 becomes 0.25 rather than a zero argument.
    for (size_t i = 0; i < lines; ++i) arguments[i] = values[9 * i + 2] * 0.017453292519943295 + 0.25;
    // There is one argument per line, so the time per line is the time per call; the std::function
    // call weighs on both columns alike.
    auto perCall = [&](const std::function<double(double)>& f) {
        return bestPerLine(lines, [&] {
            for (double x : arguments) sink += f(x);
        });
    };
    std::printf("\n%-34s %10s %10s %7s\n", "function, ns per call", "extended", "double", "ratio");
    auto function = [&](const char* name, const std::function<double(double)>& extended,
                        const std::function<double(double)>& plain) {
        row(name, perCall(extended), perCall(plain));
    };
    function(
        "10^x", [](double x) { return static_cast<double>(s2p::platform::extendedTenToThe(x)); },
        [](double x) { return std::exp(x * 2.302585092994046); });
    function(
        "sine and cosine",
        [](double x) {
            long double sine, cosine;
            s2p::platform::extendedSineAndCosine(x, sine, cosine);
            // Adding the two keeps both results in use.
            return static_cast<double>(sine + cosine);
        },
        [](double x) { return std::sin(x) + std::cos(x); });
    function(
        "angle of a point", [](double x) { return static_cast<double>(s2p::platform::extendedArcTangent(x, 0.5L)); },
        [](double x) { return std::atan2(x, 0.5); });
    function(
        "natural logarithm",
        [](double x) { return static_cast<double>(s2p::platform::extendedNaturalLog(std::fabs(x) + 0.5L)); },
        [](double x) { return std::log(std::fabs(x) + 0.5); });
    function(
        "square root", [](double x) { return static_cast<double>(sqrtl(std::fabs(x))); },
        [](double x) { return std::sqrt(std::fabs(x)); });
    // Testing the sum makes it part of the program's result; exit code 3 has no other meaning.
    return sink == 0.125 ? 3 : 0;
}
