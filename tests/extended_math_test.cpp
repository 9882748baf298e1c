// The extended functions of the polar conversions. The same tests run
// against the backend the build chose and, in a target of their own,
// against the generic backend that machines without an x87 unit use.
#include "platform/extended_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace s2p::platform {
namespace {

TEST(ExtendedFunctions, WholePowersOfTenAreExact) {
    long double expected = 1;
    for (int k = 0; k <= 27; ++k) {
        EXPECT_EQ(extendedTenToThe(k), expected) << "10^" << k;
        expected *= 10;
    }
}

TEST(ExtendedFunctions, TenToTheSpecialValues) {
    const long double infinity = std::numeric_limits<long double>::infinity();
    EXPECT_TRUE(std::isnan(extendedTenToThe(std::numeric_limits<long double>::quiet_NaN())));
    EXPECT_EQ(extendedTenToThe(infinity), infinity);
    EXPECT_EQ(extendedTenToThe(-infinity), 0.0L);
    EXPECT_EQ(extendedTenToThe(6000), infinity) << "beyond the extended range";
    EXPECT_EQ(static_cast<double>(extendedTenToThe(-5000)), 0.0);
}

TEST(ExtendedFunctions, NaturalLogSpecialValues) {
    const long double infinity = std::numeric_limits<long double>::infinity();
    EXPECT_EQ(extendedNaturalLog(1.0L), 0.0L);
    EXPECT_FALSE(std::signbit(extendedNaturalLog(1.0L)));
    EXPECT_EQ(extendedNaturalLog(0.0L), -infinity);
    EXPECT_EQ(extendedNaturalLog(infinity), infinity);
    EXPECT_TRUE(std::isnan(extendedNaturalLog(-1.0L)));
    EXPECT_TRUE(std::isnan(extendedNaturalLog(std::numeric_limits<long double>::quiet_NaN())));
    // ln 2 and ln 0.5 to the last bit of the 64-bit significand.
    EXPECT_EQ(extendedNaturalLog(2.0L), 0xb17217f7d1cf79acp-64L);
    EXPECT_EQ(extendedNaturalLog(0.5L), -0xb17217f7d1cf79acp-64L);
}

#if defined(__GLIBC__) && (defined(__i386__) || defined(__x86_64__)) && !defined(S2P_GENERIC_EXTENDED_MATH)
// The x87 logarithm against the C library's, bit for bit, over magnitudes
// of reflection coefficients, most of them close to 1 where the library
// changes its instruction.
TEST(ExtendedFunctions, NaturalLogIsTheLibraryLogBitForBit) {
    uint64_t state = 0xD1B54A32D192ED03u;
    int mismatches = 0;
    std::string first;
    for (int i = 0; i < 400000; ++i) {
        state ^= state << 13, state ^= state >> 7, state ^= state << 17;
        const double unit = static_cast<double>(state >> 11) * 0x1p-53;
        // A third over (0, 2], the rest over 1 +- 0.3, the edges of the
        // library's near-one range included.
        const double magnitude = i % 3 == 0 ? 2.0 * unit : 0.7 + 0.6 * unit;
        const long double x = magnitude;
        const long double ours = extendedNaturalLog(x);
        const long double library = logl(x);
        if (std::memcmp(&ours, &library, 10) != 0) {
            if (mismatches++ == 0) first = std::to_string(magnitude);
        }
    }
    EXPECT_EQ(mismatches, 0) << "first at " << first;
}

// The x87 routine against the C library's power function, bit for bit,
// over decibel values far beyond what instruments write.
TEST(ExtendedFunctions, TenToTheIsTheLibraryPowerBitForBit) {
    uint64_t state = 0x9E3779B97F4A7C15u;
    int mismatches = 0;
    std::string first;
    for (int i = 0; i < 200000; ++i) {
        state ^= state << 13, state ^= state >> 7, state ^= state << 17;
        double decibels = static_cast<double>(state >> 11) * 0x1p-53 * 1200.0 - 800.0;
        long double x = static_cast<long double>(decibels) * 0.05L;
        if (extendedTenToThe(x) != powl(10.0L, x)) {
            if (mismatches++ == 0) first = std::to_string(decibels);
        }
    }
    EXPECT_EQ(mismatches, 0) << "first at " << first << " dB";
}
#endif

TEST(ExtendedFunctions, SineAndCosineOfHugeAndSpecialAngles) {
    // The sine instruction alone would hand angles from 2^63 on back as they
    // are; they must still come out on the unit circle.
    const long double angles[] = {0x1p63L, -0x1p63L, 1e19L, -3e25L, 1e300L, 0x1p16000L};
    for (long double angle : angles) {
        long double sine = 2, cosine = 2;
        extendedSineAndCosine(angle, sine, cosine);
        EXPECT_LE(fabsl(sine), 1.0L) << static_cast<double>(angle);
        EXPECT_LE(fabsl(cosine), 1.0L) << static_cast<double>(angle);
        EXPECT_NEAR(static_cast<double>(sine * sine + cosine * cosine), 1.0, 1e-15) << static_cast<double>(angle);
    }
    for (long double angle : {std::numeric_limits<long double>::infinity(), std::numeric_limits<long double>::quiet_NaN()}) {
        long double sine = 0, cosine = 0;
        extendedSineAndCosine(angle, sine, cosine);
        EXPECT_TRUE(std::isnan(sine) && std::isnan(cosine)) << static_cast<double>(angle);
    }
}

TEST(ExtendedFunctions, SineAndCosineOnTheAxes) {
    struct Case {
        long double angle;
        long double sine;
        long double cosine;
    };
    const long double halfPi = 1.57079632679489661923132169163975144L;
    const Case cases[] = {{0, 0, 1}, {halfPi, 1, 0}, {-halfPi, -1, 0}, {2 * halfPi, 0, -1}, {3 * halfPi, -1, 0}};
    for (const Case& c : cases) {
        long double sine, cosine;
        extendedSineAndCosine(c.angle, sine, cosine);
        EXPECT_NEAR(static_cast<double>(sine), static_cast<double>(c.sine), 1e-18) << static_cast<double>(c.angle);
        EXPECT_NEAR(static_cast<double>(cosine), static_cast<double>(c.cosine), 1e-18) << static_cast<double>(c.angle);
    }
}

// Random numbers for the bit-for-bit tables below.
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

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The angles a conversion meets and the ones where a short cut goes wrong:
// whole and decimal degrees as the conversion turns them into radians, the
// table's steps and the points halfway between them, the multiples of
// pi / 4 (where sine or cosine is near 0 and the instruction's own pi
// shows) with small offsets, and huge and special angles.
std::vector<double> testAngles() {
    const double degree = 0.017453292519943278;
    std::vector<double> angles;
    Draws draw;
    for (int d = -360; d <= 360; ++d) angles.push_back(static_cast<double>(static_cast<long double>(d) * degree));
    for (int i = 0; i < 200000; ++i) {
        const double degrees = std::round(draw.signedUnit() * 180e6) / 1e6;
        angles.push_back(static_cast<double>(static_cast<long double>(degrees) * degree));
        angles.push_back(draw.signedUnit() * 4);
    }
    for (int k = -256; k <= 256; ++k) {
        for (double offset : {0.0, 0.5, 0x1p-40, -0x1p-40, 0.5 - 0x1p-30}) angles.push_back((k + offset) / 64);
    }
    const long double quarterPi = 0.785398163397448309615660845819875721L;
    for (int k = -5; k <= 5; ++k) {
        const double centre = static_cast<double>(k * quarterPi);
        angles.push_back(centre);
        double below = centre, above = centre;
        for (int n = 0; n < 64; ++n) {
            below = std::nextafter(below, -10.0);
            above = std::nextafter(above, 10.0);
            angles.push_back(below);
            angles.push_back(above);
        }
        for (int e = -60; e <= -10; ++e) {
            angles.push_back(centre + std::ldexp(1.0, e));
            angles.push_back(centre - std::ldexp(1.0, e));
        }
    }
    for (double special : {0.0, -0.0, 4.0, -4.0, 3.9999999999999996, 1e-310, -1e-310, 1e6, -1e20, 1e300,
                           std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        angles.push_back(special);
    }
    return angles;
}

// Magnitudes of reflection coefficients, negative ones (which an MA file
// may hold), the ends of the double range and the extended ones that
// decibels beyond it give.
std::vector<long double> testMagnitudes() {
    std::vector<long double> magnitudes = {1, -1, 0, -0.0L, 0.5, 0.999999, 1e-300, 4.9e-324, 1e300, 1.7e308,
                                           1e-4000L, 1e4000L, 0x1p-16440L, std::numeric_limits<long double>::infinity(),
                                           std::numeric_limits<long double>::quiet_NaN()};
    Draws draw;
    for (int i = 0; i < 64; ++i) magnitudes.push_back(draw.unit() * 2);
    return magnitudes;
}

TEST(ExtendedFunctions, ScaledSineAndCosineAreTheInstructionsBitForBit) {
    const std::vector<double> angles = testAngles();
    const std::vector<long double> magnitudes = testMagnitudes();
    int mismatches = 0;
    std::string first;
    auto check = [&](double angle, long double magnitude) {
        long double s, c;
        extendedSineAndCosine(angle, s, c);
        double sine, cosine;
        scaledSineAndCosine(magnitude, angle, sine, cosine);
        if (sameBits(sine, static_cast<double>(magnitude * s)) && sameBits(cosine, static_cast<double>(magnitude * c))) {
            return;
        }
        if (mismatches++ == 0) {
            char text[96];
            std::snprintf(text, sizeof text, "%a at magnitude %La", angle, magnitude);
            first = text;
        }
    };
    // Each angle with a few magnitudes in turn; the axes and the special
    // angles with every one, the smallest (whose products round to 0) too.
    size_t m = 0;
    for (double angle : angles) {
        for (int n = 0; n < 3; ++n, m = (m + 1) % magnitudes.size()) check(angle, magnitudes[m]);
    }
    for (double angle : {0.0, -0.0, 1.5707963267948966, -3.141592653589793, 1e-310, 4.0}) {
        for (long double magnitude : magnitudes) check(angle, magnitude);
    }
    EXPECT_EQ(mismatches, 0) << "first at angle " << first;
}

// The same with the points whose angles a conversion takes: a table of
// reflection coefficients in every octant, on and near the axes and the
// diagonals and the table's steps, of every size.
TEST(ExtendedFunctions, ScaledArcTangentIsTheInstructionBitForBit) {
    const long double degreesPerRadian = 57.29577951308238;
    Draws draw;
    std::vector<std::pair<double, double>> points;  // (y, x)
    for (int i = 0; i < 200000; ++i) {
        points.emplace_back(draw.signedUnit(), draw.signedUnit());
        const double angle = draw.signedUnit() * 3.2, radius = draw.unit();
        points.emplace_back(radius * std::sin(angle), radius * std::cos(angle));
        const int exponentY = static_cast<int>(draw.below(400)) - 200, exponentX = static_cast<int>(draw.below(400)) - 200;
        points.emplace_back(std::ldexp(draw.signedUnit(), exponentY), std::ldexp(draw.signedUnit(), exponentX));
        // Ratios at and near the steps k / 64 and 1, either way round.
        const double ratio = static_cast<double>(draw.below(65)) / 64 * (1 + draw.signedUnit() * 0x1p-45);
        const double sign = draw.below(2) == 0 ? 1 : -1;
        if (draw.below(2) == 0) {
            points.emplace_back(ratio * sign, draw.below(2) == 0 ? 0.3 : -0.3);
        } else {
            points.emplace_back(0.3 * sign, draw.below(2) == 0 ? ratio : -ratio);
        }
        points.emplace_back(draw.signedUnit() * 1e-12, draw.signedUnit());
    }
    const double zero = 0.0, infinity = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (double y : {zero, -zero, 1.0, -1.0, 1e-310, 1.7e308, infinity, -infinity, nan}) {
        for (double x : {zero, -zero, 1.0, -1.0, 1e-310, -1.7e308, infinity, -infinity, nan}) points.emplace_back(y, x);
    }
    int mismatches = 0;
    std::string first;
    for (auto [y, x] : points) {
        for (long double scale : {degreesPerRadian, 1.0L}) {
            const double expected = static_cast<double>(extendedArcTangent(y, x) * scale);
            if (!sameBits(scaledArcTangent(y, x, scale), expected)) {
                if (mismatches++ == 0) {
                    char text[96];
                    std::snprintf(text, sizeof text, "y %a x %a", y, x);
                    first = text;
                }
            }
        }
    }
    EXPECT_EQ(mismatches, 0) << "first at " << first;
}

#if !defined(S2P_GENERIC_EXTENDED_MATH) && (defined(__i386__) || defined(__x86_64__))
// The short cuts are there for speed: they settle nearly every value, and
// leave the instruction only the few whose rounding they cannot settle.
TEST(ExtendedFunctions, StepSumsSettleNearlyEveryValue) {
    Draws draw;
    int settled = 0, angles = 0;
    const int draws = 100000;
    for (int i = 0; i < draws; ++i) {
        double sine, cosine;
        settled += x87::scaledSineAndCosineByTable(draw.unit() + 0.01, draw.signedUnit() * 3.14, sine, cosine);
        const double y = draw.signedUnit(), x = draw.signedUnit();
        double angle;
        angles += x87::scaledArcTangentBySteps(y, x, 57.29577951308238L, angle);
    }
    EXPECT_GT(settled, draws * 9 / 10);
    EXPECT_GT(angles, draws * 9 / 10);
}
#endif

}  // namespace
}  // namespace s2p::platform
