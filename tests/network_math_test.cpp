/*
 * Checks how seriesReflection reduces a two-port's four S-parameters to the reflection (z - 1) /
 * (z + 1) of its series branch, along with the polar and rectangular conversions and the complex
 * product and quotient. For the broad sweep, piNetwork builds S-parameters from known elements,
 * inFormat writes them in the tested notation, and fromFormat turns the answer back for
 * comparison. Other cases use hand-worked numbers or compare two calls with each other.
 */
#include "convert/network_math.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <complex>
#include <limits>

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
