#include "convert/network_math.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <complex>
#include <cstdio>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "platform/extended_math.h"

namespace s2p {
namespace {

using C = std::complex<double>;

// Filled by position, with s21 ahead of s12, the same order in which seriesReflection takes its
// arguments.
struct TwoPort {
    C s11, s21, s12, s22;
};

// A series impedance z between a shunt admittance y1 at port 1 and y2 at
// port 2, all normalised to the reference impedance, from its chain matrix.
TwoPort piNetwork(C y1, C z, C y2) {
    // With z = 1 and no shunts, a = b = d = 1 and c = 0, so sum is 3, s11 is 1/3 and s21 is 2/3.
    // Because ad - bc = 1 for this network, s12 equals s21.
    C a = 1.0 + z * y2, b = z, c = y1 + y2 + y1 * y2 * z, d = 1.0 + z * y1;
    C sum = a + b + c + d;
    return {(a + b - c - d) / sum, 2.0 / sum, 2.0 / sum, (-a + b - c + d) / sum};
}

Complex inFormat(C value, NumberFormat format) {
    double degrees = std::arg(value) * 180.0 / 3.14159265358979323846;
    if (format == NumberFormat::RI) return {value.real(), value.imag()};
    if (format == NumberFormat::MA) return {std::abs(value), degrees};
    return {20.0 * std::log10(std::abs(value)), degrees};
}

// Undoes inFormat; a magnitude of minus infinity decibels comes back as zero.
C fromFormat(Complex value, NumberFormat format) {
    if (format == NumberFormat::RI) return {value.first, value.second};
    double magnitude = format == NumberFormat::MA ? value.first : std::pow(10.0, value.first / 20.0);
    return std::polar(magnitude, value.second * 3.14159265358979323846 / 180.0);
}

TEST(SeriesReflection, WorkedExamplesAreExact) {
    Complex through = seriesReflection({0, 0}, {1, 0}, {1, 0}, {0, 0}, NumberFormat::RI);
    EXPECT_EQ(through.first, -1.0);
    EXPECT_EQ(through.second, 0.0);
    // A series z = 1 gives (1 - 1) / (1 + 1) = 0; thirds are inexact in binary, hence the
    // tolerance.
    Complex matched =
        seriesReflection({1.0 / 3, 0}, {2.0 / 3, 0}, {2.0 / 3, 0}, {1.0 / 3, 0}, NumberFormat::RI);
    EXPECT_NEAR(matched.first, 0.0, 1e-16);
    EXPECT_NEAR(matched.second, 0.0, 1e-16);
    Complex throughPolar = seriesReflection({0, 0}, {1, 0}, {1, 0}, {0, 0}, NumberFormat::MA);
    EXPECT_EQ(throughPolar.first, 1.0);
    EXPECT_NEAR(throughPolar.second, 180.0, 1e-12);
}

// Gamma depends on the series branch only: the shunt elements must drop out.
TEST(SeriesReflection, ShuntElementsDoNotChangeGamma) {
    const C impedances[] = {{1, 0}, {3, 0}, {0.2, 1.7}, {0, -2}, {25, 40}};
    const C shunts[][2] = {{{0, 0}, {0, 0}}, {{0.5, 0}, {0, 1}}, {{0.1, -0.3}, {2, 0.5}}};
    for (NumberFormat format : {NumberFormat::RI, NumberFormat::MA, NumberFormat::DB}) {
        for (C z : impedances) {
            for (const auto& shunt : shunts) {
                TwoPort s = piNetwork(shunt[0], z, shunt[1]);
                Complex gamma = seriesReflection(inFormat(s.s11, format), inFormat(s.s21, format),
                                                 inFormat(s.s12, format), inFormat(s.s22, format), format);
                C expected = (z - 1.0) / (z + 1.0);
                // Compared in rectangular form because z = 1 makes gamma zero, where the angle
                // means nothing and the decibels run towards minus infinity.
                C got = fromFormat(gamma, format);
                EXPECT_NEAR(got.real(), expected.real(), 1e-9) << static_cast<int>(format) << " z=" << z;
                EXPECT_NEAR(got.imag(), expected.imag(), 1e-9) << static_cast<int>(format) << " z=" << z;
                if (format != NumberFormat::RI) {
                    EXPECT_LE(std::abs(gamma.second), 180.0);
                }
            }
        }
    }
}

TEST(SeriesReflection, MissingReverseParametersMirrorTheForwardOnes) {
    Complex s11{0.5, 30}, s21{0.8, -60};
    Complex substituted = seriesReflection(s11, s21, {0, 0}, {0, 0}, NumberFormat::MA);
    Complex explicitCopy = seriesReflection(s11, s21, s21, s11, NumberFormat::MA);
    // Comparing bits leaves no room for rounding: the substituted values must go through the same
    // arithmetic as explicit ones.
    EXPECT_EQ(std::bit_cast<uint64_t>(substituted.first), std::bit_cast<uint64_t>(explicitCopy.first));
    EXPECT_EQ(std::bit_cast<uint64_t>(substituted.second), std::bit_cast<uint64_t>(explicitCopy.second));
    // Only the second numbers are looked at.
    Complex realOnly = seriesReflection({0.25, 0}, {0.5, 0}, {0.3, 0}, {0.2, 0}, NumberFormat::RI);
    // The 0.3 and 0.2 above count as missing because their second numbers are zero, so 0.5 and
    // 0.25 replace them.
    Complex mirrored = seriesReflection({0.25, 0}, {0.5, 0}, {0.5, 0}, {0.25, 0}, NumberFormat::RI);
    EXPECT_EQ(realOnly.first, mirrored.first);
}

TEST(SeriesReflection, ZeroTransmissionGivesTheIndefiniteNan) {
    Complex gamma = seriesReflection({0.5, 0}, {0, 0}, {0, 0}, {0.5, 0}, NumberFormat::RI);
    EXPECT_TRUE(std::isnan(gamma.first));
    EXPECT_TRUE(std::isnan(gamma.second));
#if defined(__i386__) || defined(__x86_64__)
    // 0/0 on x86 yields the negative quiet NaN, which the output shows as #IND.
    EXPECT_EQ(std::bit_cast<uint64_t>(gamma.first), 0xFFF8000000000000u);
#endif
}

TEST(ToPolar, ZeroMagnitudeIsMinusInfinityDecibels) {
    Complex c{0, 0};
    toPolar(c, NumberFormat::DB);
    EXPECT_EQ(c.first, -std::numeric_limits<double>::infinity());
    EXPECT_EQ(c.second, 0.0);
}

TEST(ToRectangular, AnglesOutsideTheHalfCircleWrap) {
    // 450 degrees is one full turn plus 90, so the point is (0, 2), and converting back gives 90
    // rather than 450.
    Complex c{2, 450};
    toRectangular(c, NumberFormat::MA);
    EXPECT_NEAR(c.first, 0.0, 1e-12);
    EXPECT_NEAR(c.second, 2.0, 1e-12);
    toPolar(c, NumberFormat::MA);
    EXPECT_NEAR(c.second, 90.0, 1e-9);
    // This is 20 log10(0.5), so at -90 degrees the point is (0, -0.5).
    Complex db{-6.020599913279624, -90};
    toRectangular(db, NumberFormat::DB);
    EXPECT_NEAR(db.second, -0.5, 1e-15);
}

// The polar conversions give the bits of the machine's own sine, cosine and
// angle, each product with a magnitude or the degree factor taken in
// extended precision and rounded once: the three builds write the same
// files only so. A short cut that rounds differently at one angle shows
// in the ninth decimal of some line.
using Extended = long double;

Extended ext(double value) { return static_cast<Extended>(value); }

double radiansOf(double degrees) { return static_cast<double>(ext(degrees) * ext(kDegreesToRadians)); }

Complex instructionRectangular(Complex field, NumberFormat format) {
    Extended magnitude = ext(field.first);
    if (format == NumberFormat::DB) {
        magnitude = platform::extendedTenToThe(ext(field.first) * ext(kDecibelExponentFactor));
    }
    Extended sine, cosine;
    platform::extendedSineAndCosine(ext(radiansOf(field.second)), sine, cosine);
    return {static_cast<double>(magnitude * cosine), static_cast<double>(magnitude * sine)};
}

bool sameBits(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

// Counts the fields whose conversion differs from the instruction's in any
// bit and keeps the first of them.
class Mismatches {
public:
    void checkRectangular(Complex field, NumberFormat format) {
        Complex converted = field;
        toRectangular(converted, format);
        const Complex expected = instructionRectangular(field, format);
        if (!sameBits(converted.first, expected.first) || !sameBits(converted.second, expected.second)) {
            note(field, format);
        }
    }
    void checkAngle(double y, double x) {
        Complex point{x, y};
        toPolar(point, NumberFormat::MA);
        const double expected = static_cast<double>(platform::extendedArcTangent(y, x) * ext(kRadiansToDegrees));
        if (!sameBits(point.second, expected)) note({x, y}, NumberFormat::RI);
    }
    int count() const { return count_; }
    const std::string& first() const { return first_; }

private:
    void note(Complex field, NumberFormat format) {
        if (count_++ > 0) return;
        char text[128];
        std::snprintf(text, sizeof text, "%.17g %.17g (%a %a) in format %d", field.first, field.second, field.first,
                      field.second, static_cast<int>(format));
        first_ = text;
    }
    int count_ = 0;
    std::string first_;
};

// Random numbers for the tables below.
class Draws {
public:
    double unit() { return static_cast<double>(next() >> 11) * 0x1p-53; }  // [0, 1)
    double signedUnit() { return 2 * unit() - 1; }
    uint64_t below(uint64_t n) { return next() % n; }

private:
    uint64_t next() {
        state_ ^= state_ << 13, state_ ^= state_ >> 7, state_ ^= state_ << 17;
        return state_;
    }
    uint64_t state_ = 0x2545F4914F6CDD1Du;
};

// `centre` and `count` doubles on either side of it.
void addWithNeighbours(std::vector<double>& values, double centre, int count) {
    values.push_back(centre);
    double below = centre, above = centre;
    for (int n = 0; n < count; ++n) {
        below = std::nextafter(below, -INFINITY);
        above = std::nextafter(above, INFINITY);
        values.push_back(below);
        values.push_back(above);
    }
}

// The degree fields of an MA file whose angle in radians rounds to the last
// double below 1/128 and its negative. A sum from the nearest multiple of
// 1/64 rounded angle x 64 + 1/2 up there and lost its rest's exactness.
TEST(PolarConversion, TheAnglesNextToHalfASixtyFourthAreTheInstructions) {
    const double tied = 0.44762327744595604;
    ASSERT_EQ(radiansOf(tied), 0x1.fffffffffffffp-8);
    ASSERT_EQ(radiansOf(-tied), -0x1.fffffffffffffp-8);
    std::vector<double> degrees;
    addWithNeighbours(degrees, tied, 8);
    addWithNeighbours(degrees, -tied, 8);
    Mismatches mismatches;
    for (double angle : degrees) {
        for (int hundredths = 1; hundredths <= 99; ++hundredths) {
            mismatches.checkRectangular({hundredths / 100.0, angle}, NumberFormat::MA);
            mismatches.checkRectangular({-hundredths / 10.0, angle}, NumberFormat::DB);
        }
    }
    EXPECT_EQ(mismatches.count(), 0) << "first at " << mismatches.first();
}

// The angles a conversion meets and the ones where a short cut goes wrong:
// whole and decimal degrees, the degrees nearest every multiple of 1/128
// radian within 4 (the steps of a table of sixty-fourths and the ties
// halfway between them) and of 45 degrees (where the sine or the cosine is
// near 0 and the instruction's own pi shows), each with its neighbours,
// and huge and special angles.
std::vector<double> testDegrees() {
    std::vector<double> degrees;
    Draws draw;
    for (int d = -360; d <= 360; ++d) degrees.push_back(d);
    for (int i = 0; i < 100000; ++i) {
        degrees.push_back(std::round(draw.signedUnit() * 180e6) / 1e6);
        degrees.push_back(draw.signedUnit() * 230);
    }
    for (int k = -512; k <= 512; ++k) {
        addWithNeighbours(degrees, static_cast<double>(ext(k) / 128 / ext(kDegreesToRadians)), 16);
    }
    for (int k = -8; k <= 8; ++k) addWithNeighbours(degrees, 45.0 * k, 64);
    for (double special : {1e-310, -1e-310, 1e6, -1e20, 1e300, std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN()}) {
        degrees.push_back(special);
    }
    return degrees;
}

// Magnitudes of reflection coefficients, negative ones (which an MA file
// may hold), zeros and the ends of the double range; in DB also fields
// whose magnitudes leave the double range, which an extended product keeps.
std::vector<Complex> testFields(double degrees, size_t& turn) {
    static const double magnitudes[] = {1, -1, 0, -0.0, 0.5, 0.999999, 0.01, 1e-300, 4.9e-324, 1.7e308,
                                        std::numeric_limits<double>::infinity(),
                                        std::numeric_limits<double>::quiet_NaN()};
    static const double decibels[] = {0, -0.0, -3.0103, -40, -120, -6500, 6500, -80000, 1e6};
    const size_t m = turn % std::size(magnitudes), d = turn % std::size(decibels);
    ++turn;
    return {{magnitudes[m], degrees}, {magnitudes[(m + 5) % std::size(magnitudes)], degrees}, {decibels[d], degrees}};
}

TEST(PolarConversion, SineAndCosineProductsAreTheInstructionsBitForBit) {
    Mismatches mismatches;
    size_t turn = 0;
    for (double degrees : testDegrees()) {
        const std::vector<Complex> fields = testFields(degrees, turn);
        mismatches.checkRectangular(fields[0], NumberFormat::MA);
        mismatches.checkRectangular(fields[1], NumberFormat::MA);
        mismatches.checkRectangular(fields[2], NumberFormat::DB);
    }
    EXPECT_EQ(mismatches.count(), 0) << "first at " << mismatches.first();
}

// The same for the angle of Γ: points in every octant, on and near the
// axes and the diagonals, at and next to every ratio k/128 of the smaller
// to the larger coordinate, of every size.
TEST(PolarConversion, AnglesAreTheInstructionBitForBit) {
    Draws draw;
    std::vector<std::pair<double, double>> points;  // (y, x)
    for (int i = 0; i < 200000; ++i) {
        points.emplace_back(draw.signedUnit(), draw.signedUnit());
        const double angle = draw.signedUnit() * 3.2, radius = draw.unit();
        points.emplace_back(radius * std::sin(angle), radius * std::cos(angle));
        const int exponentY = static_cast<int>(draw.below(400)) - 200, exponentX = static_cast<int>(draw.below(400)) - 200;
        points.emplace_back(std::ldexp(draw.signedUnit(), exponentY), std::ldexp(draw.signedUnit(), exponentX));
        points.emplace_back(draw.signedUnit() * 1e-12, draw.signedUnit());
    }
    for (int k = 0; k <= 128; ++k) {
        std::vector<double> ratios;
        addWithNeighbours(ratios, k / 128.0, 8);
        // A quarter keeps the ratio exact.
        for (double ratio : ratios) {
            for (double y : {0.25, -0.25}) {
                for (double x : {0.25, -0.25}) {
                    points.emplace_back(y * ratio, x);
                    points.emplace_back(y, x * ratio);
                }
            }
        }
    }
    const double zero = 0.0, infinity = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (double y : {zero, -zero, 1.0, -1.0, 1e-310, 1.7e308, infinity, -infinity, nan}) {
        for (double x : {zero, -zero, 1.0, -1.0, 1e-310, -1.7e308, infinity, -infinity, nan}) points.emplace_back(y, x);
    }
    Mismatches mismatches;
    for (auto [y, x] : points) mismatches.checkAngle(y, x);
    EXPECT_EQ(mismatches.count(), 0) << "first at " << mismatches.first();
}

TEST(ComplexArithmetic, MultiplyAndDivideInvert) {
    Complex a{3, -4}, b{0.5, 2}, product, back;
    complexMultiply(product, a, b);
    // 3 x 0.5 + 4 x 2 = 9.5 and 3 x 2 - 4 x 0.5 = 4, all exact in binary.
    EXPECT_EQ(product.first, 9.5);
    EXPECT_EQ(product.second, 4.0);
    complexDivide(back, product, b);
    EXPECT_NEAR(back.first, 3.0, 1e-15);
    EXPECT_NEAR(back.second, -4.0, 1e-15);
    // Storing the first part, -7, before computing the second would give 56 instead of -24.
    complexMultiply(a, a, a);  // result may alias an operand
    EXPECT_EQ(a.first, -7.0);
    EXPECT_EQ(a.second, -24.0);
}

}  // namespace
}  // namespace s2p
